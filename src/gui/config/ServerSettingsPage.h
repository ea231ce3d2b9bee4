#pragma once

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace ct {

class TerminalContext;

// "Server | Serial": server address and port, and the serial number.
class ServerSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit ServerSettingsPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QGroupBox *groupBox7;
    QLineEdit *ServerAddresstextBox;
    QLineEdit *ServerPorttextBox;
    QPushButton *ReadServerSettingsbutton;
    QPushButton *WriteServerSettingsbutton;
    QGroupBox *SerialNumbergroupBox;
    QLineEdit *SerialNumber;
    QPushButton *GetSerial_btn;
    QPushButton *WriteSerial_btn;
    QPushButton *CopyToClipboardbutton;

    void ReadServerSettingsbutton_Click();
    void WriteServerSettingsbutton_Click();
    void GetSerial_btn_Click();
    // `sender` WriteSerial_btn writes SerialNumber; anything else (the
    // production button, write-all, the production run) writes the
    // production field.
    void WriteSerial_btn_Click(QObject *sender);
    // Sends `serial` unless it is not a writable serial, with the status
    // line either way; true when the terminal confirmed it.
    bool writeSerial(const QString &serial);
    void CopyToClipboardbutton_Click();

    // Shows the model's server settings / the serial the terminal reported;
    // puts the server fields into the model.
    void showServer();
    void showSerial();
    void commitServer();

private:
    TerminalContext &ctx;
};

} // namespace ct
