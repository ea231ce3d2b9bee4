#include "firmware/Maintenance.h"

#include "firmware/BootloaderUpdate.h"
#include "firmware/BootloaderUpdatePage.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/FormatDrive.h"
#include "terminal/CommandsPage.h"
#include "terminal/LongOperation.h"
#include "terminal/TerminalContext.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTextEdit>
#include <QUrl>

#include <memory>
#include <optional>

namespace ct {

Maintenance::Maintenance(TerminalContext &ctx_, QObject *parent)
    : QObject(parent), drives(platformDriveDevices()), ctx(ctx_)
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

Maintenance::~Maintenance() = default;

QWidget *Maintenance::dialogParent() const { return qobject_cast<QWidget *>(parent()); }

WorkflowParts Maintenance::workflowParts(std::optional<LongOperation> *op, std::function<void()> onStop)
{
    WorkflowParts p(ctx.model, ctx.link, ctx);
    p.delivery = delivery;
    p.drives = drives.get();
    if (op) {
        // The window goes out of use at the workflow's first step, knowing
        // how long it may take when the step says so.
        p.onProgress = [this, op, onStop = std::move(onStop),
                        shown = std::make_shared<std::optional<std::int64_t>>()](const WorkflowProgress &progress) {
            if (!op->has_value()) {
                op->emplace(ctx, progress.deadline);
                *shown = progress.deadline;
            } else if (progress.deadline && progress.deadline != *shown) {
                // A deadline given again must not start the bar over.
                *shown = progress.deadline;
                (*op)->setDeadline(*progress.deadline);
            }
            if (progress.stoppable && onStop)
                (*op)->offerStop(onStop);
            else
                (*op)->withdrawStop();
        };
    }
    return p;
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

bool Maintenance::driveAndImageChosen(const QString &image, void (Maintenance::*chooseImage)())
{
    if (ctx.TerminalDrive().isEmpty()) {
        // A folder chosen now would not be the terminal's drive.
        if (const QString unmounted = unmountedDriveLine(workflowParts()); !unmounted.isEmpty()) {
            ctx.AddStatus(unmounted);
            ctx.showVerdict({Verdict::Kind::Failure, unmounted});
            return false;
        }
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
    const bool attached = ctx.link.MyDeviceAttachedStatus == 1;
    std::optional<LongOperation> op;
    FirmwareUpdate *running = nullptr;
    WorkflowParts p = workflowParts(&op, [this, &running] {
        running->stop();
        ctx.endWait();
    });
    FirmwareUpdate update(p);
    running = &update;
    const FirmwareResult result = update.run(firmware, ctx.terminalSerial);
    if (!result.delivered()) {
        showNotDelivered();
        return;
    }
    ctx.keepStatusLines();
    // It stays through the attach that follows.
    ctx.showVerdict({result.verdict == FirmwareVerdict::Changed   ? Verdict::Kind::Success
                     : result.verdict == FirmwareVerdict::Stopped ? Verdict::Kind::Warning
                                                                  : Verdict::Kind::Failure,
                     result.line},
                    /*hold*/ true);
    if (attached) {
        // Attached afresh once this operation is over, so that the window
        // fits the firmware that runs now.
        ctx.link.MyDeviceAttachedStatus = 0;
        ctx.requestDeviceSearch();
    }
}

void Maintenance::UpdateBootloaderbutton_Click()
{
    WorkflowParts check = workflowParts();
    if (!BootloaderUpdate(check).checkSupported()) {
        showNotDelivered();
        return;
    }
    if (!driveAndImageChosen(bootloader, &Maintenance::SelectBootloaderbutton_Click))
        return;
    std::optional<LongOperation> op;
    WorkflowParts p = workflowParts(&op);
    const BootloaderResult result = BootloaderUpdate(p).run(bootloader);
    if (!result.delivered()) {
        showNotDelivered();
        return;
    }
    // Once the files are delivered the terminal changes: whatever this ends
    // with stays in view through the clears that follow on their own.
    ctx.keepStatusLines();
    if (result.format && result.format->verdict != FormatVerdict::Formatted)
        ctx.showVerdict({Verdict::Kind::Failure, result.format->line}, /*hold*/ true);
    else if (!result.line.isEmpty())
        ctx.showVerdict({result.verdict == BootloaderVerdict::Updated ? Verdict::Kind::Success : Verdict::Kind::Failure,
                         result.line},
                        /*hold*/ true);
}

void Maintenance::showNotDelivered()
{
    // The image was refused or not copied, or the terminal cannot take it:
    // the last line says why.
    const QStringList lines = ctx.statusLines();
    if (!lines.isEmpty())
        ctx.showVerdict({Verdict::Kind::Failure, lines.constLast()});
}

void Maintenance::Format_FS_button_Click(QObject *sender)
{
    if (sender && ctx.pages.commands && sender == ctx.pages.commands->Format_FS_button) {
        if (!confirmFormat || !confirmFormat())
            return;
    }
    std::optional<LongOperation> op;
    WorkflowParts p = workflowParts(&op);
    const FormatResult result = FormatDrive(p).run(!sender);
    ctx.showVerdict(
        {result.verdict == FormatVerdict::Formatted ? Verdict::Kind::Success : Verdict::Kind::Failure, result.line});
}

} // namespace ct
