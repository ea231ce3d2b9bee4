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
    std::uint16_t &StartSettings;

    void ReadValidStartSettingsbutton_Click();
    void WriteValidStartSettingsbutton_Click();
    void ValidStartEnablecheckBox_CheckedChanged();
    void SoundAlertEnablecheckBox_CheckedChanged();
    void LightAlertcheckBox_CheckedChanged();

    // Index of the item whose text the list shows, -1 when the text is no
    // item (nothing selected, or typed text that matches none).
    static int selectedFunction(const QComboBox *list);

    // Shows the first `applied` valid-start fields of the model, the
    // function lists trimmed to what the terminal offers.
    void show(int applied);
    // Before a read: the selections shown are the ones a read keeps when
    // the terminal's function is not in the list.
    void keepSelections();
    void commit();

private:
    TerminalContext &ctx;
};

} // namespace ct
