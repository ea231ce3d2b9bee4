#pragma once

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace ct {

class TerminalContext;

// "Settings": UART, CAN, D8 and front-download settings of the terminal.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QGroupBox *groupBox4;
    QComboBox *CAN2Baudrate;
    QSpinBox *CANAddressnumericUpDown;
    QGroupBox *groupBox3;
    QComboBox *UartBaudrate;
    QComboBox *UartDataBits;
    QComboBox *UartStopBits;
    QComboBox *UartParity;
    QGroupBox *groupBox1;
    QCheckBox *FrontDownloadcheckBox;
    QComboBox *FrontDownloadOption;
    QSpinBox *FrontDownloadDays;
    QCheckBox *DownloadDetailedSpeedcheckBox;
    QCheckBox *RemoteDownloadOverFrontConnector;
    QGroupBox *groupBox5;
    QCheckBox *DownloadButtoncheckBox;
    QCheckBox *DisplayStartupTextcheckBox;
    QComboBox *D8TypecomboBox;
    QComboBox *D8SendDatacomboBox;
    QLabel *CAN1Baudratelabel;
    QComboBox *CAN1Baudrate;
    QPushButton *GetSettings_btn;
    QPushButton *WriteSettings_btn;

    // The packed settings word as last read or written; kept for the run.
    std::uint32_t &Settings;

    void GetSettings_btn_Click();
    void WriteSettings_btn_Click();
    void FrontDownloadcheckBox_CheckedChanged();
    void FrontDownloadOption_SelectedIndexChanged();
    void D8TypecomboBox_SelectedIndexChanged();

    // Shows the first `applied` settings fields of the model (the roaming
    // and keep-alive ones on the mobile-data page).
    void show(int applied);
    // Puts the controls into the model; false, with a status line naming
    // the field, when one cannot be sent.
    bool commit();

private:
    TerminalContext &ctx;
};

} // namespace ct
