#pragma once

#include "device/DeviceLink.h"
#include "firmware/Delivery.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ct {

class LongOperation;
class TerminalContext;

// Firmware and bootloader delivery through the terminal's drive, and the
// file-system format. Shared by the "Commands" and "Update Bootloader" pages.
class Maintenance : public QObject {
    Q_OBJECT
public:
    explicit Maintenance(TerminalContext &ctx, QObject *parent = nullptr);

    void Select_Drive_button_Click();
    void Select_FW_button_Click();
    void Write_FW_button_Click();
    void SelectBootloaderbutton_Click();
    void UpdateBootloaderbutton_Click();
    // `sender`: the "Format File System" button asks first; nullptr waits
    // 7 s first (unattended); any other sender goes on at once.
    void Format_FS_button_Click(QObject *sender);

    // Whether a terminal of this model and version can replace its
    // bootloader.
    static bool bootloaderUpdateSupported(std::uint8_t type, std::uint32_t version);

    QString firmware;   // chosen firmware image
    QString bootloader; // chosen bootloader image

    // The dialogs, replaceable in tests. The choosers return an empty text
    // when cancelled; confirmFormat is true only for Yes.
    std::function<QString()> chooseDriveFolder;
    std::function<QString()> chooseImageFile;
    std::function<bool()> confirmFormat;

    FileDelivery delivery;

private:
    // Checks the image against its companion and copies both to the drive
    // under the given names; false (with its status lines) on failure.
    bool checkAndDeliver(const QString &image, const char *imageName, const char *companionName,
                         const QString &copyError, const QString &copied);
    // The minute after the restart: watches the version reports until one
    // of the verdicts, following the terminal when it drops off USB.
    // `attached`: a terminal was attached when the update started;
    // `serial`: its serial number as read at the attach.
    // Offers "Stop waiting", which ends only the watch.
    void waitForNewFirmware(LongOperation &op, const QString &referenceText, bool attached,
                            const std::optional<std::string> &serial);
    // Looks for the terminal and opens it afresh, retrying a failed open for
    // a moment (access to a new device node is granted shortly after it
    // appears).
    DeviceLink::Reopen reopenTerminal();
    // Waits until `deadline` on the context's clock.
    void waitUntil(std::int64_t deadline);
    // The serial number, read without a status line; nullopt when the
    // terminal does not give it.
    std::optional<std::string> readSerialQuietly();
    // Asks for the drive and the image that are not known yet; false when
    // the operator cancels either.
    bool driveAndImageChosen(const QString &image, void (Maintenance::*chooseImage)());
    QString lastStatusLine() const;
    QWidget *dialogParent() const;

    TerminalContext &ctx;
};

} // namespace ct
