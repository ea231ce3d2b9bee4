#include "firmware/Maintenance.h"

#include "firmware/BootloaderUpdatePage.h"
#include "firmware/Crc.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LongOperation.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalContext.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ct {

namespace {

const QString CrcMismatch = QStringLiteral("ERROR: Calculated crc doesn't match with the provided crc file.");
const QString SameFirmware = QStringLiteral("FW WRITE ERROR OR SAME FW WRITTEN!");
constexpr int WaitCycles = 60;
constexpr int ExamineEvery = 10;
constexpr std::int64_t CycleMs = 1000;
// A new device node becomes accessible a moment after it appears.
constexpr std::int64_t ReopenRetryMs = 3000;
constexpr int ReopenPauseMs = 250;
// How long a terminal may stay off USB after the bootloader installation's
// restart before the version read that decides on the format.
constexpr int BootloaderReturnLooks = 30;
// The wait before an unattended format.
constexpr int UnattendedFormatPauseMs = 7000;

const QString StoppedWaiting = QStringLiteral("Stopped waiting: the terminal may still be updating.");

std::string fileName(const QString &path) { return QFile::encodeName(path).toStdString(); }
QString text(const std::string &bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

} // namespace

Maintenance::Maintenance(TerminalContext &ctx_, QObject *parent) : QObject(parent), ctx(ctx_)
{
    chooseDriveFolder = [this] {
        QFileDialog dialog(dialogParent(), QStringLiteral("Select terminal drive"), QDir::rootPath());
        dialog.setFileMode(QFileDialog::Directory);
        // Read-only: no button for making new folders.
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
        // The mounted volumes stand in for the computer's list of drives.
        QList<QUrl> drives{QUrl::fromLocalFile(QDir::rootPath())};
        for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
            if (volume.isValid() && volume.isReady() && volume.rootPath() != QDir::rootPath())
                drives << QUrl::fromLocalFile(volume.rootPath());
        dialog.setSidebarUrls(drives);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    chooseImageFile = [this] {
        // "*" rather than "*.*": here every file should be offered, also
        // those without a dot in their name.
        return QFileDialog::getOpenFileName(dialogParent(), QStringLiteral("Select new firmware file"), QString(),
                                            QStringLiteral("Firmware file (*.bin);;All files (*)"));
    };
    confirmFormat = [this] {
        return QMessageBox::question(dialogParent(), QStringLiteral("Format file system"),
                                     QStringLiteral("Do you really want to format the file system ?\n"
                                                    "All downloaded data will be erased."),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
}

QWidget *Maintenance::dialogParent() const { return qobject_cast<QWidget *>(parent()); }

QString Maintenance::lastStatusLine() const
{
    const QStringList lines = ctx.statusLines();
    return lines.isEmpty() ? QString() : lines.constLast();
}

bool Maintenance::bootloaderUpdateSupported(std::uint8_t type, std::uint32_t version)
{
    return ((type == TypeGPRS || type == TypePelmo) && version >= 33) || (type > TypeLTE && version >= 1);
}

void Maintenance::Select_Drive_button_Click()
{
    QString folder = chooseDriveFolder ? chooseDriveFolder() : QString();
    if (folder.isEmpty())
        return;
    // Written like a drive root, so that file names can be appended to it.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    ctx.setTerminalDrive(folder);
}

void Maintenance::Select_FW_button_Click()
{
    const QString chosen = chooseImageFile ? chooseImageFile() : QString();
    if (chosen.isEmpty())
        return;
    if (chosen.endsWith(QStringLiteral("Bootloader.bin"))) {
        ctx.AddStatus("ERROR: This is a Bootloader file not a FW file.");
        return;
    }
    firmware = chosen;
    if (ctx.pages.commands)
        ctx.pages.commands->FW_file_richTextBox->setPlainText(firmware);
}

void Maintenance::SelectBootloaderbutton_Click()
{
    const QString chosen = chooseImageFile ? chooseImageFile() : QString();
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(QStringLiteral("Bootloader.bin"))) {
        ctx.AddStatus("ERROR: This is not a Bootloader file.");
        return;
    }
    bootloader = chosen;
    if (ctx.pages.bootloader)
        ctx.pages.bootloader->BootloaderFilerichTextBox->setPlainText(bootloader);
}

bool Maintenance::checkAndDeliver(const QString &image, const char *imageName, const char *companionName,
                                  const QString &copyError, const QString &copied)
{
    const std::string imagePath = fileName(image);
    const std::string companion = companionPath(imagePath);
    std::error_code ec;
    if (!std::filesystem::exists(companion, ec) || std::filesystem::is_directory(companion, ec)) {
        ctx.AddStatus("ERROR: CRC file doesn't exist.");
        return false;
    }

    const CrcResult crc = crc32File(imagePath);
    if (!crc.ok) {
        ctx.AddStatus(crc.notFound ? QStringLiteral("ERROR CRC Calculation: File '") + image + QStringLiteral("' not found")
                                   : QStringLiteral("ERROR CRC Calculation: ") + text(crc.error));
        // Whatever the companion states, an image that could not be read is
        // never delivered.
        ctx.AddStatus(CrcMismatch);
        return false;
    }
    const CrcComparison comparison = compareCRC(companion, crc.value);
    if (!comparison.error.empty())
        ctx.AddStatus(QStringLiteral("ERROR CRC Compare: ") + text(comparison.error));
    if (!comparison.match) {
        ctx.AddStatus(CrcMismatch);
        return false;
    }

    // A drive path outlives the drive: its folder may be an empty mount point.
    const std::string folder = fileName(ctx.TerminalDrive());
    if (!std::filesystem::exists(joinPath(folder, TerminalMarkerFile), ec)) {
        ctx.AddStatus(QStringLiteral("The terminal drive %1 does not hold Config.cfg: nothing copied.")
                          .arg(ctx.TerminalDrive()));
        return false;
    }
    const FileDelivery::Room room = delivery.makeRoom(folder, {{imagePath, imageName}, {companion, companionName}});
    if (!room.ok) {
        ctx.AddStatus(copyError + QStringLiteral("failed: ") + text(room.error));
        return false;
    }
    for (const std::string &removed : room.removed)
        ctx.AddStatus(QStringLiteral("Old %1 removed to make room.").arg(text(removed)));
    DeliveryResult done = delivery.deliver(imagePath, folder, imageName, crc.value);
    if (!done.ok) {
        ctx.AddStatus(copyError + QStringLiteral("failed: ") + text(done.error));
        return false;
    }
    ctx.AddStatus(copied);
    done = delivery.deliver(companion, folder, companionName);
    if (!done.ok) {
        ctx.AddStatus(QStringLiteral("ERROR: CRC file creation failed: ") + text(done.error));
        return false;
    }
    ctx.AddStatus("CRC file copied.");
    return true;
}

bool Maintenance::driveAndImageChosen(const QString &image, void (Maintenance::*chooseImage)())
{
    if (ctx.TerminalDrive().isEmpty()) {
        Select_Drive_button_Click();
        if (ctx.TerminalDrive().isEmpty())
            return false;
    }
    if (image.isEmpty()) {
        (this->*chooseImage)();
        if (image.isEmpty())
            return false;
    }
    return true;
}

void Maintenance::Write_FW_button_Click()
{
    if (!driveAndImageChosen(firmware, &Maintenance::Select_FW_button_Click))
        return;
    LongOperation op(ctx);
    ctx.ClearStatus();
    if (!checkAndDeliver(firmware, "NewFW.bin", "NewFW.crc", QStringLiteral("ERROR: FW copy "),
                         QStringLiteral("FW copied.")))
        return;

    // The version read, the pause, the restart, the minute's watch and its
    // last look (a reopen and two reads).
    const Timeouts &t = ctx.exchange().timeouts();
    const std::int64_t normal = t.normal.count();
    op.setDeadline(ctx.now() + normal + 3000 + normal + WaitCycles * CycleMs + ReopenRetryMs + 2 * normal);
    const bool attached = ctx.link.MyDeviceAttachedStatus == 1;
    const std::optional<std::string> serial = attached ? ctx.terminalSerial : std::nullopt;
    ctx.pages.commands->ReadVersion_Click();
    const QString reference = lastStatusLine();
    ctx.wait(3000);
    ctx.pages.commands->RestartTerminalbutton_Click();
    waitForNewFirmware(op, reference, attached, serial);

    ctx.keepStatusLines();
    if (attached) {
        // Attached afresh once this operation is over, so that the window
        // fits the firmware that runs now.
        ctx.link.MyDeviceAttachedStatus = 0;
        ctx.requestDeviceSearch();
    }
}

void Maintenance::waitUntil(std::int64_t deadline)
{
    const std::int64_t left = deadline - ctx.now();
    if (left > 0)
        ctx.wait(static_cast<int>(left));
}

DeviceLink::Reopen Maintenance::reopenTerminal()
{
    const std::int64_t start = ctx.now();
    for (int attempt = 1;; ++attempt) {
        const DeviceLink::Reopen result = ctx.link.reopen();
        if (result != DeviceLink::Reopen::NotOpened || ctx.now() - start >= ReopenRetryMs
            || attempt * ReopenPauseMs >= ReopenRetryMs)
            return result;
        ctx.wait(ReopenPauseMs);
    }
}

std::optional<std::string> Maintenance::readSerialQuietly()
{
    Exchange &x = ctx.exchange();
    x.begin(CmdGetSerial);
    if (!x.transact())
        return std::nullopt;
    return x.textAt(3).substr(0, SerialLength);
}

void Maintenance::waitForNewFirmware(LongOperation &op, const QString &referenceText, bool attached,
                                     const std::optional<std::string> &serial)
{
    // The files are on the drive and the terminal has restarted: the
    // operator may stop watching it without harm.
    bool stopped = false;
    op.offerStop([this, &stopped] {
        stopped = true;
        ctx.endWait();
    });
    struct StopGuard {
        LongOperation &op;
        ~StopGuard() { op.withdrawStop(); }
    } stopGuard{op};
    auto stopHere = [this, &stopped] {
        if (stopped)
            ctx.AddVerdict(StoppedWaiting);
        return stopped;
    };

    const std::uint32_t oldVersion = ctx.version;
    const std::uint8_t oldType = ctx.type;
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
    const std::int64_t start = ctx.now();
    for (int n = 0; n < WaitCycles;
         n = std::max(n + 1, static_cast<int>(std::min<std::int64_t>((ctx.now() - start) / CycleMs, WaitCycles)))) {
        waitUntil(start + (n + 1) * CycleMs);
        if (stopHere())
            return;
        ctx.AddStatus(QStringLiteral("Waiting for FW Update: ") + QString::number(n));
        if (n < nextExamination)
            continue;
        nextExamination = n + 1;
        if (lost) {
            const DeviceLink::Reopen reopened = reopenTerminal();
            if (stopHere())
                return;
            if (reopened != DeviceLink::Reopen::Opened)
                continue;
            serialUnchecked = serial.has_value();
        }
        ctx.pages.commands->ReadVersion_Click();
        if (ctx.type != TypeBootloader) {
            // An application answered.
            lost = false;
            if (serialUnchecked) {
                // Only an application is known to answer the serial read.
                serialUnchecked = false;
                const std::optional<std::string> now = readSerialQuietly();
                if (now && *now != *serial) {
                    ctx.AddVerdict("Another terminal was connected during the update.");
                    return;
                }
            }
            if (ctx.version != oldVersion || lastStatusLine() != referenceText) {
                ctx.AddVerdict("FW Changed.");
                return;
            }
            if (bootloaderSeen) {
                ctx.AddVerdict(SameFirmware);
                return;
            }
        } else if (ctx.version != 0) {
            // The bootloader answered.
            lost = false;
            if (oldType != TypeBootloader) {
                bootloaderSeen = true;
                if (ctx.version == oldVersion) {
                    ctx.AddVerdict(SameFirmware);
                    return;
                }
            }
        } else {
            // No valid answer.
            if (!attached) {
                // There was no terminal to wait for.
                ctx.AddVerdict("Device disconnected.");
                return;
            }
            ctx.link.MyDeviceAttachedStatus = 0;
            lost = true;
            if (bootloaderSeen && oldVersion == 0) {
                ctx.AddVerdict(SameFirmware);
                return;
            }
        }
        if (!lost)
            nextExamination = (n / ExamineEvery + 1) * ExamineEvery;
    }
    // A terminal that came back but never gave a verdict has run out of
    // time like one that kept answering.
    if (lost && !ctx.link.terminalListed())
        ctx.AddVerdict("Device disconnected.");
    else
        ctx.AddVerdict("FW WRITE ERROR TIMEOUT.");
}

void Maintenance::UpdateBootloaderbutton_Click()
{
    ctx.pages.commands->ReadVersion_Click();
    if (!bootloaderUpdateSupported(ctx.type, ctx.version)) {
        ctx.AddStatus("ERROR: Bootloader update not supported.");
        return;
    }
    if (!driveAndImageChosen(bootloader, &Maintenance::SelectBootloaderbutton_Click))
        return;
    LongOperation op(ctx);
    ctx.ClearStatus();
    if (!checkAndDeliver(bootloader, "NewBTLD.bin", "NewBTLD.crc", QStringLiteral("ERROR: Bootloader copy "),
                         QStringLiteral("Bootloader copied.")))
        return;

    // The installation, the restart and the terminal's return, the version
    // read and the format that may follow, each at its longest.
    const Timeouts &t = ctx.exchange().timeouts();
    const std::int64_t normal = t.normal.count();
    op.setDeadline(ctx.now() + t.bootloader.count() + normal + 1000 + BootloaderReturnLooks * CycleMs
                   + ReopenRetryMs + normal + UnattendedFormatPauseMs + t.format.count() + 1000);

    // From here on the terminal changes: whatever this ends with stays in
    // view through the clears that follow on their own.
    struct KeepGuard {
        TerminalContext &ctx;
        ~KeepGuard() { ctx.keepStatusLines(); }
    } keep{ctx};

    Exchange &x = ctx.exchange();
    x.begin(CmdUpdateBootloader);
    // The terminal answers when the installation is over.
    if (x.write() == 0 || !x.read(Wait::Bootloader)) {
        ctx.AddVerdict("Bootloader update: no answer from the terminal.");
        return;
    }
    if (!replyAccepted(x.InputPacketBuffer, CmdUpdateBootloader, findCommand(CmdUpdateBootloader)->check))
        return;
    const std::uint8_t code = x.InputPacketBuffer[3];
    constexpr const char *Reprogram = "UNIT NEEDS TO BE REPROGRAMED OVER PROGRAMER PORT!!!!!";
    switch (code) {
    case 0:
        ctx.AddVerdict("BOOTLOADER UPDATED.");
        break;
    case 1:
        ctx.AddVerdict("BOOTLOADER FILE NOT FOUND.");
        return;
    case 2:
    case 4:
        ctx.AddVerdict("BOOTLOADER WRITE ERROR, OLD BOOTLOADER IS INTACT.");
        return;
    case 3:
        ctx.AddVerdict("BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED!");
        ctx.AddVerdict(Reprogram);
        return;
    case 5:
        ctx.AddVerdict("BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED AND NOT FOUND.");
        ctx.AddVerdict(Reprogram);
        return;
    default:
        return;
    }

    ctx.pages.commands->RestartTerminalbutton_Click();
    ctx.wait(1000);
    // The restart takes the terminal off USB for a while; the channel opened
    // before is dead once it is back.
    const std::int64_t since = ctx.now();
    for (int look = 1; reopenTerminal() != DeviceLink::Reopen::Opened; ++look) {
        if (look >= BootloaderReturnLooks || ctx.now() - since >= (BootloaderReturnLooks - 1) * CycleMs)
            break;
        ctx.wait(static_cast<int>(CycleMs));
    }
    ctx.pages.commands->ReadVersion_Click();
    // The new bootloader starts with a fresh file system.
    if (ctx.type == TypeBootloader && ctx.version >= 8)
        Format_FS_button_Click(nullptr);
}

void Maintenance::Format_FS_button_Click(QObject *sender)
{
    if (sender && ctx.pages.commands && sender == ctx.pages.commands->Format_FS_button) {
        if (!confirmFormat || !confirmFormat())
            return;
    }

    // Both writes are quick; the read is the one that takes its time.
    LongOperation op(ctx, ctx.now() + (sender ? 0 : UnattendedFormatPauseMs)
                              + ctx.exchange().timeouts().format.count() + 1000);
    if (!sender) {
        ctx.AddStatus("Waiting 7 seconds.");
        ctx.wait(UnattendedFormatPauseMs);
    }

    Exchange &x = ctx.exchange();
    x.begin(CmdFormatFS);
    // A report that did not go out is sent once more. The read is paced:
    // a format may take a minute.
    if (x.write() > 0 || x.write() > 0)
        x.read(Wait::Format);
    else
        x.InputPacketBuffer.fill(0); // nothing went out, so no reply can be for it
    if (!replyAccepted(x.InputPacketBuffer, CmdFormatFS, findCommand(CmdFormatFS)->check)) {
        ctx.AddVerdict("Format NOT supported.");
        return;
    }
    const std::uint8_t result = x.InputPacketBuffer[3];
    if (result == 0) {
        ctx.AddVerdict("Format successfull.");
        ctx.AddStatus("Unplug and reconnect the USB cable.");
    } else {
        ctx.AddVerdict(QStringLiteral("Format Error : %1").arg(result));
    }
}

} // namespace ct
