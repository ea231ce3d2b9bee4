#pragma once

#include <QObject>
#include <QString>

namespace ct {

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

    QString firmware;   // chosen firmware image
    QString bootloader; // chosen bootloader image

private:
    TerminalContext &ctx;
};

} // namespace ct
