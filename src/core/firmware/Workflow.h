#pragma once

#include "device/DeviceLink.h"
#include "firmware/Delivery.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ct {

class OperationClock;
class StatusSink;
class TerminalModel;

// How far a maintenance workflow got, for a progress bar or a line on
// standard error.
struct WorkflowProgress {
    QString step;                         // what it does now
    std::optional<std::int64_t> deadline; // over by then at the latest, on the workflow's clock
    bool stoppable = false;               // what is left is a watch that may be ended without harm
};

// What the maintenance workflows work over: the attached terminal's model
// (its exchange, its identity and the status lines), the link that knows
// the terminal's drive and finds the terminal again when a restart brings
// it back as a new device, the clock the waits run on, and how files reach
// the drive. The window and the command line each make one.
struct WorkflowParts {
    WorkflowParts(TerminalModel &model, DeviceLink &link, OperationClock &clock)
        : model(model), link(link), clock(clock)
    {}

    TerminalModel &model;
    DeviceLink &link;
    OperationClock &clock;
    FileDelivery delivery;
    // Names the block device of a drive that is not mounted (no hint
    // without it).
    DriveDevices *drives = nullptr;
    std::function<void(const WorkflowProgress &)> onProgress;

    Exchange &exchange() const { return link.exchange; }
    StatusSink &status() const;
    void progress(const QString &step, std::optional<std::int64_t> deadline, bool stoppable = false) const;
    // Waits until `deadline` on the clock (not at all when it has passed).
    void waitUntil(std::int64_t deadline) const;
};

// "Restart Terminal": the restart command, which the terminal does not
// answer. Adds "Restart command sent." or "Restart command NOT sent.".
bool restartTerminal(Exchange &exchange, StatusSink &status);

// An image checked against its companion ".crc" file.
struct ImageCheck {
    bool ok = false;
    std::uint32_t crc = 0;
    std::string image;     // both paths in the platform's file-name encoding
    std::string companion;
    QStringList lines;     // why not, as status lines
};
ImageCheck checkImage(const QString &image);

// What an image becomes on the terminal's drive, and the lines that say so.
struct ImageTarget {
    const char *imageName;     // "NewFW.bin"
    const char *companionName; // "NewFW.crc"
    QString copyError;         // "ERROR: FW copy "
    QString copied;            // "FW copied."
};
inline const ImageTarget FirmwareTarget{"NewFW.bin", "NewFW.crc", QStringLiteral("ERROR: FW copy "),
                                        QStringLiteral("FW copied.")};
inline const ImageTarget BootloaderTarget{"NewBTLD.bin", "NewBTLD.crc", QStringLiteral("ERROR: Bootloader copy "),
                                          QStringLiteral("Bootloader copied.")};

// Checks the image and puts it and its companion on the terminal's drive
// under the target's names; false (with its status lines) when anything
// stops it, before anything reaches a drive that is not the terminal's.
bool deliverImage(WorkflowParts &parts, const QString &image, const ImageTarget &target);

// The line for a terminal whose drive is not mounted: its block device and
// the command that mounts it. Empty when the drive is mounted or its device
// cannot be told.
QString unmountedDriveLine(const WorkflowParts &parts);

// Looks for the terminal and opens it afresh, retrying a failed open for a
// moment (access to a new device node is granted shortly after it appears).
inline constexpr std::int64_t ReopenRetryMs = 3000;
DeviceLink::Reopen reopenTerminal(WorkflowParts &parts);

} // namespace ct
