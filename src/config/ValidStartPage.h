#pragma once

#include <QWidget>

#include <cstdint>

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

    // The valid-start flags word as last read or written; bits 4-15 have
    // no control and go back as last read.
    std::uint16_t StartSettings = 0;

    void ReadValidStartSettingsbutton_Click();
    void WriteValidStartSettingsbutton_Click();
    void ValidStartEnablecheckBox_CheckedChanged();
    void SoundAlertEnablecheckBox_CheckedChanged();
    void LightAlertcheckBox_CheckedChanged();

    // Index of the item whose text the list shows, -1 when the text is no
    // item (nothing selected, or typed text that matches none).
    static int selectedFunction(const QComboBox *list);

private:
    TerminalContext &ctx;
};

} // namespace ct
