#pragma once

#include <QWidget>

class QGroupBox;
class QPushButton;
class QTextEdit;

namespace ct {

class TerminalContext;

// "Commands": one-shot commands and the firmware writer.
class CommandsPage : public QWidget {
    Q_OBJECT
public:
    explicit CommandsPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QPushButton *ReadVersion_btn;
    QPushButton *GetTime_btn;
    QPushButton *WriteTime_btn;
    QPushButton *RestartTerminalbutton;
    QPushButton *Format_FS_button;
    QPushButton *RestoreDefaultSettings;
    QGroupBox *groupBox22;
    QPushButton *Write_FW_button;
    QPushButton *Select_Drive_button;
    QTextEdit *Terminal_Drive_richTextBox;
    QPushButton *Select_FW_button;
    QTextEdit *FW_file_richTextBox;

    void ReadVersion_Click();
    void GetTime_btn_Click();
    void WriteTime_btn_Click();
    void RestartTerminalbutton_Click();
    // `sender`: Format_FS_button asks first; nullptr waits 7 s first
    // (unattended); any other sender goes on at once.
    void Format_FS_button_Click(QObject *sender);
    void RestoreDefaultSettings_Click();
    void Write_FW_button_Click();
    void Select_Drive_button_Click();
    void Select_FW_button_Click();

private:
    TerminalContext &ctx;
};

} // namespace ct
