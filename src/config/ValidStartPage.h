#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace ct {

class TerminalContext;
class UInt32SpinBox;

// "Valid Start": relay and alarm settings of the valid-start terminal.
class ValidStartPage : public QWidget {
    Q_OBJECT
public:
    explicit ValidStartPage(TerminalContext &ctx, QWidget *parent = nullptr);

    QGroupBox *ValidStartgroupBox;
    QCheckBox *ValidStartEnablecheckBox;
    UInt32SpinBox *RefreshRatenumericUpDown;
    QGroupBox *SoundAlertEnablegroupBox;
    QCheckBox *SoundAlertEnablecheckBox;
    UInt32SpinBox *SoundAlertnumericUpDown;
    QGroupBox *LightAlertgroupBox;
    QCheckBox *LightAlertcheckBox;
    UInt32SpinBox *LightAlertnumericUpDown;
    QGroupBox *groupBox23;
    QComboBox *XOUTcomboBox;
    QComboBox *XINcomboBox;
    QCheckBox *EnableRelayBeforeStartInputcheckBox;
    QPushButton *ReadValidStartSettingsbutton;
    QPushButton *WriteValidStartSettingsbutton;

    void ReadValidStartSettingsbutton_Click();
    void WriteValidStartSettingsbutton_Click();
    void ValidStartEnablecheckBox_CheckedChanged();
    void SoundAlertEnablecheckBox_CheckedChanged();
    void LightAlertcheckBox_CheckedChanged();

private:
    TerminalContext &ctx;
};

} // namespace ct
