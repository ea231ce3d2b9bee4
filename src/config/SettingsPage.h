#pragma once

#include <QWidget>

#include "protocol/SettingsRecord.h"

#include <cstdint>
#include <optional>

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
    std::uint32_t Settings = 0;

    void GetSettings_btn_Click();
    void WriteSettings_btn_Click();
    void FrontDownloadcheckBox_CheckedChanged();
    void FrontDownloadOption_SelectedIndexChanged();
    void D8TypecomboBox_SelectedIndexChanged();

private:
    // Shows a settings reply; false when a field does not fit its control
    // (the fields before it are shown, the later ones are not).
    bool showSettings(const SettingsPayload &p);
    // The write request from the controls, or nothing (with a status line
    // naming the field) when a field cannot be sent.
    std::optional<SettingsPayload> settingsToSend();

    TerminalContext &ctx;
};

} // namespace ct
