#include "firmware/BootloaderUpdate.h"

#include "firmware/Workflow.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

namespace ct {

namespace {

constexpr int PauseAfterRestartMs = 1000;
// How long a terminal may stay off USB after the installation's restart
// before the version read that decides on the format.
constexpr int ReturnLooks = 30;
constexpr std::int64_t LookMs = 1000;

} // namespace

bool BootloaderUpdate::supported(std::uint8_t type, std::uint32_t version)
{
    return ((type == TypeGPRS || type == TypePelmo) && version >= 33) || (type > TypeLTE && version >= 1);
}

bool BootloaderUpdate::checkSupported()
{
    TerminalModel &model = parts_.model;
    model.readVersion();
    if (supported(model.identity.type, model.identity.version))
        return true;
    model.status().addStatus(QStringLiteral("ERROR: Bootloader update not supported."));
    return false;
}

BootloaderResult BootloaderUpdate::finish(BootloaderVerdict verdict, const QString &line)
{
    result_.verdict = verdict;
    result_.line = line;
    if (!line.isEmpty())
        parts_.status().addVerdict(line);
    return result_;
}

BootloaderResult BootloaderUpdate::run(const QString &image)
{
    result_ = BootloaderResult();
    TerminalModel &model = parts_.model;
    StatusSink &status = model.status();
    parts_.progress(QStringLiteral("Copying the bootloader to the terminal's drive"), std::nullopt);
    status.clearStatus();
    if (!deliverImage(parts_, image, BootloaderTarget))
        return result_;

    // The installation, the restart and the terminal's return, the version
    // read and the format that may follow, each at its longest.
    Exchange &x = parts_.exchange();
    const Timeouts &t = x.timeouts();
    const std::int64_t normal = t.normal.count();
    parts_.progress(QStringLiteral("Installing the bootloader"),
                    parts_.clock.now() + t.bootloader.count() + normal + PauseAfterRestartMs + ReturnLooks * LookMs
                        + ReopenRetryMs + normal + FormatDrive::UnattendedPauseMs + t.format.count() + 1000);

    x.begin(CmdUpdateBootloader);
    // The terminal answers when the installation is over.
    if (x.write() == 0 || !x.read(Wait::Bootloader))
        return finish(BootloaderVerdict::NoAnswer, QStringLiteral("Bootloader update: no answer from the terminal."));
    if (!replyAccepted(x.InputPacketBuffer, CmdUpdateBootloader, findCommand(CmdUpdateBootloader)->check))
        return finish(BootloaderVerdict::NotAccepted, QString());
    result_.code = x.InputPacketBuffer[3];
    const QString reprogram = QStringLiteral("UNIT NEEDS TO BE REPROGRAMED OVER PROGRAMER PORT!!!!!");
    switch (result_.code) {
    case 0:
        finish(BootloaderVerdict::Updated, QStringLiteral("BOOTLOADER UPDATED."));
        break;
    case 1:
        return finish(BootloaderVerdict::FileNotFound, QStringLiteral("BOOTLOADER FILE NOT FOUND."));
    case 2:
    case 4:
        return finish(BootloaderVerdict::OldIntact, QStringLiteral("BOOTLOADER WRITE ERROR, OLD BOOTLOADER IS INTACT."));
    case 3:
        finish(BootloaderVerdict::OldErased, QStringLiteral("BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED!"));
        status.addVerdict(reprogram);
        return result_;
    case 5:
        finish(BootloaderVerdict::ErasedNotFound,
               QStringLiteral("BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED AND NOT FOUND."));
        status.addVerdict(reprogram);
        return result_;
    default:
        return finish(BootloaderVerdict::UnknownCode, QString());
    }

    restartTerminal(x, status);
    parts_.clock.wait(PauseAfterRestartMs);
    // The restart takes the terminal off USB for a while; the channel opened
    // before is dead once it is back.
    const std::int64_t since = parts_.clock.now();
    for (int look = 1; reopenTerminal(parts_) != DeviceLink::Reopen::Opened; ++look) {
        if (look >= ReturnLooks || parts_.clock.now() - since >= (ReturnLooks - 1) * LookMs)
            break;
        parts_.clock.wait(static_cast<int>(LookMs));
    }
    model.readVersion();
    // The new bootloader starts with a fresh file system.
    if (model.identity.type == TypeBootloader && model.identity.version >= 8)
        result_.format = FormatDrive(parts_).run(true);
    return result_;
}

} // namespace ct
