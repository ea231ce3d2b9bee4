#pragma once

#include "model/TerminalModel.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace ct {

class TerminalContext;

// Masks a secret field and puts a small "Show" toggle at its right end that
// reveals the text while it is down. The toggle is a child of the field, so
// it is enabled and disabled with it.
QToolButton *addRevealToggle(QLineEdit *field);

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
    QToolButton *PINRevealbutton;
    QToolButton *PasswordRevealbutton;

    void ReadGPRSSettingsbutton_Click();
    void WriteGPRSSettingsbutton_Click();
    void LoadNetAPNbutton_Click();
    void LoadOrangeAPNbutton_Click();
    void LoadVodafoneAPNbutton_Click();
    void Load1NCEAPNbutton_Click();

    // Shows one of the model's four mobile-data texts (a Block of the
    // mobile-data read); puts the four fields into the model.
    void show(Block block);
    void commit();

private:
    // Fills the three access-point fields; the PIN is left alone.
    void fillApn(const QString &name, const QString &user, const QString &password);

    TerminalContext &ctx;
};

} // namespace ct
