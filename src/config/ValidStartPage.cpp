/*
 * Builds the valid-start page and moves its settings between the terminal and the controls. A read
 * stores the reply's packed flag word in StartSettings and splits it into four switches. It then
 * selects the XOUT and XIN functions, trims both lists to what the terminal offers, and fills the
 * number boxes. A write folds the switches back into that word and sends it with the selected list
 * positions and the three numbers. Toggling the switches enables or disables the controls that
 * depend on them; the relay switch also depends on the terminal version.
 */
#include "config/ValidStartPage.h"

#include "config/UInt32SpinBox.h"
#include "protocol/Commands.h"
#include "protocol/ValidStartRecord.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ct {

namespace {
// Every number box here is unsigned 32-bit and unbounded above; only the minimum, step and start
// value differ. Example: the refresh rate starts at 500, steps by 10 and cannot go below 10.
UInt32SpinBox *numberBox(QWidget *parent, const char *name, std::uint32_t min, std::uint32_t step, std::uint32_t value)
{
    auto *s = new UInt32SpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, 0xFFFFFFFFu);
    s->setSingleStep(step);
    s->setValue(value);
    return s;
}
} // namespace

ValidStartPage::ValidStartPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("ValidStartPage"));

    ValidStartgroupBox = ui::groupBox(this, "ValidStartgroupBox", QStringLiteral("Valid Start"));
    ValidStartEnablecheckBox = ui::checkBox(ValidStartgroupBox, "ValidStartEnablecheckBox",
                                            QStringLiteral("Enable Valid Start"), true);
    RefreshRatenumericUpDown = numberBox(ValidStartgroupBox, "RefreshRatenumericUpDown", 10, 10, 500);

    SoundAlertEnablegroupBox = ui::groupBox(ValidStartgroupBox, "SoundAlertEnablegroupBox", QStringLiteral("Sound Alert"));
    SoundAlertEnablecheckBox = ui::checkBox(SoundAlertEnablegroupBox, "SoundAlertEnablecheckBox",
                                            QStringLiteral("Enable Sound Alert"), true);
    SoundAlertnumericUpDown = numberBox(SoundAlertEnablegroupBox, "SoundAlertnumericUpDown", 0, 1, 30);
    auto *soundGrid = new QGridLayout(SoundAlertEnablegroupBox);
    soundGrid->addWidget(SoundAlertEnablecheckBox, 0, 0, 1, 3);
    soundGrid->addWidget(ui::label(SoundAlertEnablegroupBox, QStringLiteral("Period:"), SoundAlertnumericUpDown), 1, 0);
    soundGrid->addWidget(SoundAlertnumericUpDown, 1, 1);
    soundGrid->addWidget(ui::label(SoundAlertEnablegroupBox, QStringLiteral("Second")), 1, 2);

    LightAlertgroupBox = ui::groupBox(ValidStartgroupBox, "LightAlertgroupBox", QStringLiteral("Light Alert"));
    LightAlertcheckBox = ui::checkBox(LightAlertgroupBox, "LightAlertcheckBox", QStringLiteral("Enable Light Alert"), true);
    LightAlertnumericUpDown = numberBox(LightAlertgroupBox, "LightAlertnumericUpDown", 0, 1, 30);
    auto *lightGrid = new QGridLayout(LightAlertgroupBox);
    lightGrid->addWidget(LightAlertcheckBox, 0, 0, 1, 3);
    lightGrid->addWidget(ui::label(LightAlertgroupBox, QStringLiteral("Period:"), LightAlertnumericUpDown), 1, 0);
    lightGrid->addWidget(LightAlertnumericUpDown, 1, 1);
    lightGrid->addWidget(ui::label(LightAlertgroupBox, QStringLiteral("Second")), 1, 2);

    groupBox23 = ui::groupBox(ValidStartgroupBox, "groupBox23", QStringLiteral("Xout / Xin"));
    // A function is sent as its position in this list, so the entry order is the order the
    // terminal uses.
    XOUTcomboBox = ui::comboBox(groupBox23, "XOUTcomboBox",
                                {QStringLiteral("Not Used"), QStringLiteral("Driver Card Inserted"),
                                 QStringLiteral("Driver Card Removed"), QStringLiteral("Connected"),
                                 QStringLiteral("Not Connected"), QStringLiteral("Pulse When Driver Card Removed")},
                                true);
    // Likewise for XIN: the position of the selected entry is the value sent.
    XINcomboBox = ui::comboBox(groupBox23, "XINcomboBox",
                               {QStringLiteral("Not Used"), QStringLiteral("Xout"), QStringLiteral("Not Xout"),
                                QStringLiteral("Alarm"), QStringLiteral("Not Alarm"), QStringLiteral("Indication"),
                                QStringLiteral("Not Indication"), QStringLiteral("Warning"),
                                QStringLiteral("Not Warning"), QStringLiteral("Start Output"),
                                QStringLiteral("Not Start Output")},
                               true);
    auto *xGrid = new QGridLayout(groupBox23);
    xGrid->addWidget(ui::label(groupBox23, QStringLiteral("XOUT:"), XOUTcomboBox), 0, 0);
    xGrid->addWidget(XOUTcomboBox, 0, 1);
    xGrid->addWidget(ui::label(groupBox23, QStringLiteral("XIN:"), XINcomboBox), 1, 0);
    xGrid->addWidget(XINcomboBox, 1, 1);
    xGrid->setColumnStretch(1, 1);

    EnableRelayBeforeStartInputcheckBox = ui::checkBox(ValidStartgroupBox, "EnableRelayBeforeStartInputcheckBox",
                                                       QStringLiteral("Enable Relay before Start Input"));

    auto *vsLayout = new QVBoxLayout(ValidStartgroupBox);
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(ValidStartEnablecheckBox);
    rateRow->addStretch();
    rateRow->addWidget(ui::label(ValidStartgroupBox, QStringLiteral("Refresh rate:"), RefreshRatenumericUpDown));
    rateRow->addWidget(RefreshRatenumericUpDown);
    rateRow->addWidget(ui::label(ValidStartgroupBox, QStringLiteral("mS")));
    vsLayout->addLayout(rateRow);
    vsLayout->addWidget(SoundAlertEnablegroupBox);
    vsLayout->addWidget(LightAlertgroupBox);
    vsLayout->addWidget(groupBox23);
    vsLayout->addWidget(EnableRelayBeforeStartInputcheckBox);

    ReadValidStartSettingsbutton = ui::button(this, "ReadValidStartSettingsbutton", QStringLiteral("Read Valid Start Settings"));
    WriteValidStartSettingsbutton = ui::button(this, "WriteValidStartSettingsbutton",
                                               QStringLiteral("Write Valid Start Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ValidStartgroupBox);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReadValidStartSettingsbutton);
    buttons->addWidget(WriteValidStartSettingsbutton);
    layout->addLayout(buttons);

    // toggled fires on every change of state, so the dependent controls follow setChecked calls
    // from reads and restores as well as clicks.
    connect(ValidStartEnablecheckBox, &QCheckBox::toggled, this, [this] { ValidStartEnablecheckBox_CheckedChanged(); });
    connect(SoundAlertEnablecheckBox, &QCheckBox::toggled, this, [this] { SoundAlertEnablecheckBox_CheckedChanged(); });
    connect(LightAlertcheckBox, &QCheckBox::toggled, this, [this] { LightAlertcheckBox_CheckedChanged(); });
    ctx.onClick(ReadValidStartSettingsbutton, [this] { ReadValidStartSettingsbutton_Click(); });
    ctx.onClick(WriteValidStartSettingsbutton, [this] { WriteValidStartSettingsbutton_Click(); });
}

namespace {
// Selects the terminal's function when the list has it, then drops the
// items the terminal does not offer. They stay dropped for the run.
void showFunction(QComboBox *list, std::uint8_t index, std::uint8_t count)
{
    // An index the list does not hold leaves the earlier selection in place. Example: with six
    // XOUT entries, index 2 and count 4, entry 2 is selected and entries 4 and 5 are removed. With
    // index 5 and count 4, entry 5 is selected, then removed, and the selection is cleared.
    if (index < list->count())
        list->setCurrentIndex(index);
    const int selected = list->currentIndex();
    // removeItem(count) always drops the entry just past the kept ones, so the loop shortens the
    // list from the end until it holds count entries.
    while (list->count() > count)
        list->removeItem(count);
    // Qt would move the selection to a remaining item; a trimmed-away
    // function must not pass for another one.
    if (selected >= list->count())
        list->setCurrentIndex(-1);
}
} // namespace

int ValidStartPage::selectedFunction(const QComboBox *list)
{
    // Matches the shown text exactly and case-sensitively against the remaining entries, so any
    // text that is not exactly one of them gives -1 and the write is refused.
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ValidStartPage::ReadValidStartSettingsbutton_Click()
{
    Exchange &x = ctx.exchange();
    x.begin(CmdReadValidStart);
    // transact without an argument uses its default reply check; on failure no control is touched.
    if (!x.transact()) {
        ctx.AddStatus(status::readError("Valid Start"));
        return;
    }
    const ValidStartReply reply = decodeValidStartReply(x.InputPacketBuffer);
    // The flag word is kept in StartSettings; the write handler starts from it when it folds the
    // switches back in.
    StartSettings = reply.flags;
    const ValidStartSwitches s = decodeValidStartSwitches(StartSettings);
    // Setting the switches fires their toggled handlers, so the enabled state of the dependent
    // controls follows the terminal's values at once.
    ValidStartEnablecheckBox->setChecked(s.validStart);
    SoundAlertEnablecheckBox->setChecked(s.soundAlert);
    LightAlertcheckBox->setChecked(s.lightAlert);
    EnableRelayBeforeStartInputcheckBox->setChecked(s.relayBeforeStartInput);
    showFunction(XOUTcomboBox, reply.xout, reply.xoutCount);
    showFunction(XINcomboBox, reply.xin, reply.xinCount);
    // The number box would raise a short refresh rate to its minimum; the
    // terminal's value must not be shown as something else.
    if (reply.refreshRate < RefreshRatenumericUpDown->minimum()) {
        ctx.AddStatus(status::cannotRead("Valid Start"));
        return;
    }
    RefreshRatenumericUpDown->setValue(reply.refreshRate);
    SoundAlertnumericUpDown->setValue(reply.soundPeriod);
    LightAlertnumericUpDown->setValue(reply.lightPeriod);
    ctx.AddStatus(status::read("Valid Start"));
}

void ValidStartPage::WriteValidStartSettingsbutton_Click()
{
    const int xout = selectedFunction(XOUTcomboBox);
    const int xin = selectedFunction(XINcomboBox);
    // A list whose text matches no entry blocks the write; XOUT is the one reported when both
    // fail.
    if (xout < 0 || xin < 0) {
        ctx.AddStatus(QStringLiteral("Valid Start not written: no %1 function selected.")
                          .arg(xout < 0 ? QStringLiteral("XOUT") : QStringLiteral("XIN")));
        return;
    }
    // StartSettings is updated before the exchange, so it holds the new switches even when the
    // write then fails.
    StartSettings = applyValidStartSwitches(
        StartSettings, {ValidStartEnablecheckBox->isChecked(), SoundAlertEnablecheckBox->isChecked(),
                        LightAlertcheckBox->isChecked(), EnableRelayBeforeStartInputcheckBox->isChecked()});
    ValidStartRequest request;
    request.flags = StartSettings;
    // Both lists hold at most eleven entries, so the positions fit a byte unchanged.
    request.xout = static_cast<std::uint8_t>(xout);
    request.xin = static_cast<std::uint8_t>(xin);
    request.refreshRate = RefreshRatenumericUpDown->value();
    request.soundPeriod = SoundAlertnumericUpDown->value();
    request.lightPeriod = LightAlertnumericUpDown->value();
    Exchange &x = ctx.exchange();
    x.begin(CmdWriteValidStart);
    // begin comes first; the encoder then fills in the request fields.
    encodeWriteValidStart(x.OutputPacketBuffer, request);
    ctx.AddStatus(x.transact() ? status::written("Valid Start") : status::writeError("Valid Start"));
}

void ValidStartPage::ValidStartEnablecheckBox_CheckedChanged()
{
    const bool on = ValidStartEnablecheckBox->isChecked();
    RefreshRatenumericUpDown->setEnabled(on);
    SoundAlertEnablecheckBox->setEnabled(on);
    SoundAlertnumericUpDown->setEnabled(on);
    LightAlertcheckBox->setEnabled(on);
    LightAlertnumericUpDown->setEnabled(on);
    // The relay switch needs valid start on and a terminal version above 25; at version 25 or
    // lower it stays disabled.
    EnableRelayBeforeStartInputcheckBox->setEnabled(ctx.version > 25 && on);
}

void ValidStartPage::SoundAlertEnablecheckBox_CheckedChanged()
{
    // Follows the sound switch alone, whatever the valid-start switch shows.
    SoundAlertnumericUpDown->setEnabled(SoundAlertEnablecheckBox->isChecked());
}

void ValidStartPage::LightAlertcheckBox_CheckedChanged()
{
    // Follows the light switch alone, in the same way.
    LightAlertnumericUpDown->setEnabled(LightAlertcheckBox->isChecked());
}

} // namespace ct
