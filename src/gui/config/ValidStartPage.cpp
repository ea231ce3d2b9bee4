/*
 * Builds the Valid Start page and moves its values between the controls and
 * ctx.model.config.validStart. show copies the model fields in a fixed order up to a count,
 * trimming the XOUT and XIN lists to what the terminal offers. keepSelections saves the list
 * indexes before a read, and commit copies every control back before a write. The read and write
 * buttons only call the model, and the checkbox handlers enable or disable the controls that
 * depend on them.
 */
#include "config/ValidStartPage.h"

#include "config/UInt32SpinBox.h"
#include "model/ConfigFields.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>
#include <iterator>

namespace ct {

namespace {
// Number field from min up to the top of the unsigned 32-bit range, moving by step per arrow. The
// range is set first, so the start value is clamped against min and not against the default
// minimum of 0.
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

ValidStartPage::ValidStartPage(TerminalContext &ctx_, QWidget *parent)
    : QWidget(parent), StartSettings(ctx_.model.config.validStart.flags), ctx(ctx_)
{
    setObjectName(QStringLiteral("ValidStartPage"));

    ValidStartgroupBox = ui::groupBox(this, "ValidStartgroupBox", QStringLiteral("Valid Start"));
    ValidStartEnablecheckBox = ui::checkBox(ValidStartgroupBox, "ValidStartEnablecheckBox",
                                            QStringLiteral("Enable Valid Start"), true);
    // Refresh rate in mS: at least 10, steps of 10, starting at 500.
    RefreshRatenumericUpDown = numberBox(ValidStartgroupBox, "RefreshRatenumericUpDown", 10, 10, 500);

    SoundAlertEnablegroupBox = ui::groupBox(ValidStartgroupBox, "SoundAlertEnablegroupBox", QStringLiteral("Sound Alert"));
    SoundAlertEnablecheckBox = ui::checkBox(SoundAlertEnablegroupBox, "SoundAlertEnablecheckBox",
                                            QStringLiteral("Enable Sound Alert"), true);
    // Alert period in seconds from 0, steps of 1, starting at 30; the light alert field below is
    // built the same way.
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
    XOUTcomboBox = ui::comboBox(groupBox23, "XOUTcomboBox",
                                {QStringLiteral("Not Used"), QStringLiteral("Driver Card Inserted"),
                                 QStringLiteral("Driver Card Removed"), QStringLiteral("Connected"),
                                 QStringLiteral("Not Connected"), QStringLiteral("Pulse When Driver Card Removed")},
                                true);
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

    ReadValidStartSettingsbutton = ui::button(this, "ReadValidStartSettingsbutton", QStringLiteral("&Read Valid Start Settings"));
    WriteValidStartSettingsbutton = ui::button(this, "WriteValidStartSettingsbutton",
                                               QStringLiteral("&Write Valid Start Settings"));
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(ValidStartgroupBox);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReadValidStartSettingsbutton);
    buttons->addWidget(WriteValidStartSettingsbutton);
    layout->addLayout(buttons);

    // Handlers run on toggled, which Qt emits only when the state changes, so show setting a
    // checkbox to its current state does not re-run them.
    connect(ValidStartEnablecheckBox, &QCheckBox::toggled, this, [this] { ValidStartEnablecheckBox_CheckedChanged(); });
    connect(SoundAlertEnablecheckBox, &QCheckBox::toggled, this, [this] { SoundAlertEnablecheckBox_CheckedChanged(); });
    connect(LightAlertcheckBox, &QCheckBox::toggled, this, [this] { LightAlertcheckBox_CheckedChanged(); });
    ctx.onClick(ReadValidStartSettingsbutton, [this] { ReadValidStartSettingsbutton_Click(); });
    ctx.onClick(WriteValidStartSettingsbutton, [this] { WriteValidStartSettingsbutton_Click(); });
}

namespace {
// Drops the functions the terminal does not offer (they stay dropped for
// the run) and shows the model's selection, none when it has none.
void showFunction(QComboBox *list, int offered, int selected)
{
    // Removes the tail one item at a time: with 11 items and 5 offered, index 5 is removed six
    // times, leaving indexes 0-4.
    while (list->count() > offered)
        list->removeItem(offered);
    // A selection the trimmed list cannot show becomes -1, an empty choice; e.g. selected 7
    // against 6 items.
    list->setCurrentIndex(selected < list->count() ? selected : -1);
}
} // namespace

int ValidStartPage::selectedFunction(const QComboBox *list)
{
    // Only an exact, case-sensitive match counts, and with duplicate texts the first matching
    // index is returned.
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ValidStartPage::ReadValidStartSettingsbutton_Click() { ctx.model.readValidStart(); }

void ValidStartPage::WriteValidStartSettingsbutton_Click() { ctx.model.writeValidStart(); }

void ValidStartPage::show(int applied)
{
    const ValidStartConfig &v = ctx.model.config.validStart;
    const OfferedEntries &offered = ctx.model.offered;
    // One step per model field, in the order the fields are applied; reordering them changes which
    // fields a partial count shows.
    const std::function<void()> steps[] = {
        [&] { ValidStartEnablecheckBox->setChecked(v.validStart); },
        [&] { SoundAlertEnablecheckBox->setChecked(v.soundAlert); },
        [&] { LightAlertcheckBox->setChecked(v.lightAlert); },
        [&] { EnableRelayBeforeStartInputcheckBox->setChecked(v.relayBeforeStartInput); },
        [&] { showFunction(XOUTcomboBox, offered.xoutFunctions, v.xout); },
        [&] { showFunction(XINcomboBox, offered.xinFunctions, v.xin); },
        [&] { RefreshRatenumericUpDown->setValue(v.refreshRate); },
        [&] { SoundAlertnumericUpDown->setValue(v.soundPeriod); },
        [&] { LightAlertnumericUpDown->setValue(v.lightPeriod); },
    };
    // Runs the first applied steps, capped at nine. Applied 0 shows nothing, applied 5 sets the
    // four checkboxes and the XOUT list, and any larger count shows all.
    for (int k = 0; k < applied && k < static_cast<int>(std::size(steps)); ++k)
        steps[k]();
}

void ValidStartPage::keepSelections()
{
    // Stores the current indexes, -1 when a list shows nothing.
    ctx.model.config.validStart.xout = XOUTcomboBox->currentIndex();
    ctx.model.config.validStart.xin = XINcomboBox->currentIndex();
}

void ValidStartPage::commit()
{
    ValidStartConfig &v = ctx.model.config.validStart;
    // Every field is overwritten from the controls, including ones the handlers below have
    // disabled.
    v.validStart = ValidStartEnablecheckBox->isChecked();
    v.soundAlert = SoundAlertEnablecheckBox->isChecked();
    v.lightAlert = LightAlertcheckBox->isChecked();
    v.relayBeforeStartInput = EnableRelayBeforeStartInputcheckBox->isChecked();
    // The function whose text the list shows: typed text that matches none
    // is no function.
    v.xout = selectedFunction(XOUTcomboBox);
    v.xin = selectedFunction(XINcomboBox);
    // The spin boxes clamp to their ranges, so these values are at least 10, 0 and 0.
    v.refreshRate = RefreshRatenumericUpDown->value();
    v.soundPeriod = SoundAlertnumericUpDown->value();
    v.lightPeriod = LightAlertnumericUpDown->value();
}

void ValidStartPage::ValidStartEnablecheckBox_CheckedChanged()
{
    const bool on = ValidStartEnablecheckBox->isChecked();
    // The refresh rate and both alert sections are enabled or disabled together with the main
    // checkbox.
    RefreshRatenumericUpDown->setEnabled(on);
    SoundAlertEnablecheckBox->setEnabled(on);
    SoundAlertnumericUpDown->setEnabled(on);
    LightAlertcheckBox->setEnabled(on);
    LightAlertnumericUpDown->setEnabled(on);
    // The relay option also needs fieldEditable to allow it for the connected terminal type and
    // version, so it stays disabled for terminals that cannot change it, even with valid start on.
    EnableRelayBeforeStartInputcheckBox->setEnabled(
        fieldEditable("validStart.relayBeforeStartInput", ctx.type, ctx.version) && on);
}

void ValidStartPage::SoundAlertEnablecheckBox_CheckedChanged()
{
    // The period can be edited only while its alert is enabled.
    SoundAlertnumericUpDown->setEnabled(SoundAlertEnablecheckBox->isChecked());
}

void ValidStartPage::LightAlertcheckBox_CheckedChanged()
{
    // Same rule for the light alert period.
    LightAlertnumericUpDown->setEnabled(LightAlertcheckBox->isChecked());
}

} // namespace ct
