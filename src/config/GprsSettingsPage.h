/*
 * Declares the GPRS configuration page: fields for the SIM PIN, access-point credentials, roaming
 * and keep-alive, buttons that read and write them, and four buttons that load preset access
 * points. The click handlers are public. The page holds a reference to the shared terminal
 * context, which must outlive it.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ct {

class TerminalContext;

// "GPRS": SIM PIN, access point, roaming and keep-alive.
class GprsSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GprsSettingsPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QLineEdit *PINtextBox;
    QLineEdit *APNtextBox;
    QLineEdit *UsernametextBox;
    QLineEdit *PasswordtextBox;
    QCheckBox *EnableRoamingcheckBox;
    QCheckBox *ConnectionKeepAlivecheckBox;
    QSpinBox *ConnectionKeepAlivenumericUpDown;
    QPushButton *LoadNetAPNbutton;
    QPushButton *LoadOrangeAPNbutton;
    QPushButton *LoadVodafoneAPNbutton;
    QPushButton *Load1NCEAPNbutton;
    QPushButton *ReadGPRSSettingsbutton;
    QPushButton *WriteGPRSSettingsbutton;

    void ReadGPRSSettingsbutton_Click();
    void WriteGPRSSettingsbutton_Click();
    void LoadNetAPNbutton_Click();
    void LoadOrangeAPNbutton_Click();
    void LoadVodafoneAPNbutton_Click();
    void Load1NCEAPNbutton_Click();

private:
    TerminalContext &ctx;
};

} // namespace ct
