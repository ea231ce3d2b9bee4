/*
 * Declares the Update Bootloader page, with its buttons and two path fields as public members and
 * two click handlers; it keeps the terminal context by reference, so the context must outlive the
 * page.
 */
#pragma once

#include <QWidget>

class QPushButton;
class QTextEdit;

namespace ct {

class TerminalContext;

// "Update Bootloader": replaces the terminal's bootloader through its drive.
class BootloaderUpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit BootloaderUpdatePage(TerminalContext &ctx, QWidget *parent = nullptr);

    QPushButton *UpdateBootloaderbutton;
    QPushButton *Select_Drive_button2;
    QTextEdit *Terminal_Drive_richTextBox2;
    QPushButton *SelectBootloaderbutton;
    QTextEdit *BootloaderFilerichTextBox;

    void UpdateBootloaderbutton_Click();
    void SelectBootloaderbutton_Click();

private:
    TerminalContext &ctx;
};

} // namespace ct
