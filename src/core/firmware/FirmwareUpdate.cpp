#include "firmware/FirmwareUpdate.h"

#include "firmware/Workflow.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalText.h"

#include <algorithm>

namespace ct {

namespace {

constexpr int WaitCycles = 60;
constexpr int ExamineEvery = 10;
constexpr std::int64_t CycleMs = 1000;
constexpr int PauseBeforeRestartMs = 3000;

} // namespace

QString FirmwareUpdate::versionLine(bool ok) const
{
    return ok ? fromWire(parts_.model.identity.description) : fromWire(status::readError("Version"));
}

std::optional<std::string> FirmwareUpdate::readSerialQuietly()
{
    Exchange &x = parts_.exchange();
    x.begin(CmdGetSerial);
    if (!x.transact())
        return std::nullopt;
    return x.textAt(3).substr(0, SerialLength);
}

FirmwareResult FirmwareUpdate::verdict(FirmwareVerdict v, const QString &line)
{
    result_.verdict = v;
    result_.line = line;
    result_.typeAfter = parts_.model.identity.type;
    result_.versionAfter = parts_.model.identity.version;
    parts_.status().addVerdict(line);
    return result_;
}

FirmwareResult FirmwareUpdate::run(const QString &image, const std::optional<std::string> &serial)
{
    stopped_ = false;
    result_ = FirmwareResult();
    TerminalModel &model = parts_.model;
    parts_.progress(QStringLiteral("Copying the firmware to the terminal's drive"), std::nullopt);
    model.status().clearStatus();
    if (!deliverImage(parts_, image, FirmwareTarget))
        return result_;

    // The version read, the pause, the restart, the minute's watch and its
    // last look (a reopen and two reads).
    const std::int64_t normal = parts_.exchange().timeouts().normal.count();
    parts_.progress(QStringLiteral("Restarting the terminal"),
                    parts_.clock.now() + normal + PauseBeforeRestartMs + normal + WaitCycles * CycleMs
                        + ReopenRetryMs + 2 * normal);
    const bool attached = parts_.link.MyDeviceAttachedStatus == 1;
    const QString reference = versionLine(model.readVersion());
    result_.typeBefore = model.identity.type;
    result_.versionBefore = model.identity.version;
    parts_.clock.wait(PauseBeforeRestartMs);
    restartTerminal(parts_.exchange(), model.status());
    return watch(reference, attached, attached ? serial : std::nullopt);
}

// The minute after the restart: watches the version reports until one of
// the verdicts, following the terminal when it drops off USB.
FirmwareResult FirmwareUpdate::watch(const QString &referenceText, bool attached,
                                     const std::optional<std::string> &serial)
{
    // The files are on the drive and the terminal has restarted: the
    // operator may stop watching it without harm.
    parts_.progress(QStringLiteral("Waiting for the new firmware"), std::nullopt, true);
    struct Withdraw {
        WorkflowParts &parts;
        ~Withdraw() { parts.progress(QString(), std::nullopt, false); }
    } withdraw{parts_};
    TerminalModel &model = parts_.model;
    const TerminalIdentity &id = model.identity;
    StatusSink &status = model.status();
    auto stopHere = [this] { return stopped_; };
    const QString stoppedLine = QStringLiteral("Stopped waiting: the terminal may still be updating.");
    const QString same = QStringLiteral("FW WRITE ERROR OR SAME FW WRITTEN!");

    const std::uint32_t oldVersion = id.version;
    const std::uint8_t oldType = id.type;
    bool bootloaderSeen = false;
    // The last examination got no valid answer: the terminal has probably
    // dropped off USB to restart. Until it answers again it is looked for,
    // opened afresh and examined every second.
    bool lost = false;
    // Opened afresh since its serial number was last compared.
    bool serialUnchecked = false;
    int nextExamination = 0;

    // The cycles follow the clock, so that slow reads and the search for a
    // terminal that went away do not stretch the wait.
    const std::int64_t start = parts_.clock.now();
    for (int n = 0; n < WaitCycles;
         n = std::max(n + 1,
                      static_cast<int>(std::min<std::int64_t>((parts_.clock.now() - start) / CycleMs, WaitCycles)))) {
        parts_.waitUntil(start + (n + 1) * CycleMs);
        if (stopHere())
            return verdict(FirmwareVerdict::Stopped, stoppedLine);
        status.addStatus(QStringLiteral("Waiting for FW Update: ") + QString::number(n));
        if (n < nextExamination)
            continue;
        nextExamination = n + 1;
        if (lost) {
            const DeviceLink::Reopen reopened = reopenTerminal(parts_);
            if (stopHere())
                return verdict(FirmwareVerdict::Stopped, stoppedLine);
            if (reopened != DeviceLink::Reopen::Opened)
                continue;
            serialUnchecked = serial.has_value();
        }
        const bool read = model.readVersion();
        if (id.type != TypeBootloader) {
            // An application answered.
            lost = false;
            if (serialUnchecked) {
                // Only an application is known to answer the serial read.
                serialUnchecked = false;
                const std::optional<std::string> now = readSerialQuietly();
                if (now && *now != *serial)
                    return verdict(FirmwareVerdict::AnotherTerminal,
                                   QStringLiteral("Another terminal was connected during the update."));
            }
            if (id.version != oldVersion || versionLine(read) != referenceText)
                return verdict(FirmwareVerdict::Changed, QStringLiteral("FW Changed."));
            if (bootloaderSeen)
                return verdict(FirmwareVerdict::SameOrWriteError, same);
        } else if (id.version != 0) {
            // The bootloader answered.
            lost = false;
            if (oldType != TypeBootloader) {
                bootloaderSeen = true;
                if (id.version == oldVersion)
                    return verdict(FirmwareVerdict::SameOrWriteError, same);
            }
        } else {
            // No valid answer.
            if (!attached) // there was no terminal to wait for
                return verdict(FirmwareVerdict::Disconnected, QStringLiteral("Device disconnected."));
            parts_.link.MyDeviceAttachedStatus = 0;
            lost = true;
            if (bootloaderSeen && oldVersion == 0)
                return verdict(FirmwareVerdict::SameOrWriteError, same);
        }
        if (!lost)
            nextExamination = (n / ExamineEvery + 1) * ExamineEvery;
    }
    // A terminal that came back but never gave a verdict has run out of
    // time like one that kept answering.
    if (lost && !parts_.link.terminalListed())
        return verdict(FirmwareVerdict::Disconnected, QStringLiteral("Device disconnected."));
    return verdict(FirmwareVerdict::Timeout, QStringLiteral("FW WRITE ERROR TIMEOUT."));
}

} // namespace ct
