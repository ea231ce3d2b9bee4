#pragma once

#include "device/DeviceLink.h"
#include "firmware/Delivery.h"
#include "firmware/Workflow.h"
#include "terminal/LongOperation.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ct {

class TerminalContext;

// The window's side of the firmware and bootloader updates and the format,
// shared by the "Commands" and "Update Bootloader" pages: it collects the
// choices, asks what needs a person (the choosers, the format question),
// runs the workflow and shows its progress.
class Maintenance : public QObject {
    Q_OBJECT
public:
    explicit Maintenance(TerminalContext &ctx, QObject *parent = nullptr);
    ~Maintenance() override;

    void Select_Drive_button_Click();
    void Select_FW_button_Click();
    void Write_FW_button_Click();
    void SelectBootloaderbutton_Click();
    void UpdateBootloaderbutton_Click();
    // `sender`: the "Format File System" button asks first; nullptr waits
    // 7 s first (unattended); any other sender goes on at once.
    void Format_FS_button_Click(QObject *sender);

    QString firmware;   // chosen firmware image
    QString bootloader; // chosen bootloader image

    // The dialogs, replaceable in tests. The choosers return an empty text
    // when cancelled; confirmFormat is true only for Yes.
    std::function<QString()> chooseDriveFolder;
    std::function<QString()> chooseImageFile;
    std::function<bool()> confirmFormat;

    FileDelivery delivery;
    // Names the block device of a terminal drive that is not mounted.
    std::unique_ptr<DriveDevices> drives;

    // What the workflows run over (the production step's too); with `op`,
    // their progress shows on the bar of the long operation made there at
    // their first step, and `onStop` is what "Stop waiting" does.
    WorkflowParts workflowParts(std::optional<LongOperation> *op = nullptr, std::function<void()> onStop = {});

private:
    // Asks for the drive and the image that are not known yet; false when
    // the operator cancels either, or when the terminal's drive is there
    // but not mounted.
    bool driveAndImageChosen(const QString &image, void (Maintenance::*chooseImage)());
    QWidget *dialogParent() const;
    // The verdict of an update that delivered nothing: its last line.
    void showNotDelivered();

    TerminalContext &ctx;
};

} // namespace ct
