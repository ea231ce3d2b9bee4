#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace ct {

struct WorkflowParts;

// How a firmware update ended.
enum class FirmwareVerdict {
    NotDelivered,     // the image was refused or not copied: the lines before say why
    Changed,          // "FW Changed."
    SameOrWriteError, // "FW WRITE ERROR OR SAME FW WRITTEN!"
    Timeout,          // "FW WRITE ERROR TIMEOUT."
    Disconnected,     // "Device disconnected."
    AnotherTerminal,  // another terminal came back in its place
    Stopped,          // the watch was ended; the terminal may still be updating
};

struct FirmwareResult {
    FirmwareVerdict verdict = FirmwareVerdict::NotDelivered;
    QString line; // the verdict's status line (empty when not delivered)
    // The version read before the restart, and the last one of the watch
    // (0 and 0 for a read that failed).
    std::uint8_t typeBefore = 0;
    std::uint32_t versionBefore = 0;
    std::uint8_t typeAfter = 0;
    std::uint32_t versionAfter = 0;
    bool delivered() const { return verdict != FirmwareVerdict::NotDelivered; }
};

// "Write new FW": the image and its companion go to the terminal's drive as
// "NewFW.bin" and "NewFW.crc", the terminal restarts, and its version
// reports are watched for about a minute until one of the verdicts. A
// terminal that drops off USB to restart is looked for and opened afresh.
class FirmwareUpdate {
public:
    explicit FirmwareUpdate(WorkflowParts &parts) : parts_(parts) {}

    // `serial`: the attached terminal's serial number as read before, so
    // that another terminal coming back in its place is told apart. The
    // link's attached flag says whether a terminal is there to wait for.
    FirmwareResult run(const QString &image, const std::optional<std::string> &serial);
    // Ends the watch at its next look at the clock ("Stop waiting",
    // Ctrl+C); the files are on the drive and the terminal has restarted.
    void stop() { stopped_ = true; }

private:
    FirmwareResult watch(const QString &referenceText, bool attached, const std::optional<std::string> &serial);
    FirmwareResult verdict(FirmwareVerdict verdict, const QString &line);
    // The last line the version read added.
    QString versionLine(bool ok) const;
    std::optional<std::string> readSerialQuietly();

    WorkflowParts &parts_;
    bool stopped_ = false;
    FirmwareResult result_;
};

} // namespace ct
