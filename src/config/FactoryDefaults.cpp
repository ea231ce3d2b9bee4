/*
 * Fills the controls of each configuration page with factory values, page by page, without talking
 * to the terminal. RestoreDefaultSettings skips any page that is absent and hands each present
 * page to one helper. The helpers set widgets directly, so each page's own change handlers react
 * as they would to a user. Three texts and the server address come from the application settings
 * under the FactoryDefaults group. The two list helpers tolerate lists that lack the wanted entry.
 */
#include "config/FactoryDefaults.h"

#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/UInt32SpinBox.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "terminal/TerminalContext.h"
#include "terminal/TimeConversion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSpinBox>

namespace ct {

namespace {
// Selects the entry with this text; an editable list without such an entry
// shows the text as typed.
void setListText(QComboBox *list, const QString &text)
{
    // findText returns -1 when no entry matches, so an absent text on a non-editable list leaves
    // the current selection as it was.
    const int index = list->findText(text);
    if (index >= 0)
        list->setCurrentIndex(index);
    else if (list->isEditable())
        list->setEditText(text);
}

// A list can lose entries (a valid-start read trims XOUT/XIN); a default
// whose entry is gone is skipped.
void setListIndex(QComboBox *list, int index)
{
    // Every caller passes 0 or 1, so on a list trimmed to a single entry a default of 1 is simply
    // not applied.
    if (index < list->count())
        list->setCurrentIndex(index);
}

void settingsPage(SettingsPage &s)
{
    // Baud rates and UART framing are matched by their displayed text, so a list whose entries are
    // worded differently keeps its old choice.
    setListText(s.CAN1Baudrate, QStringLiteral("250000"));
    setListText(s.CAN2Baudrate, QStringLiteral("250000"));
    s.CANAddressnumericUpDown->setValue(251);
    setListText(s.UartBaudrate, QStringLiteral("115200"));
    setListText(s.UartDataBits, QStringLiteral("8"));
    setListText(s.UartStopBits, QStringLiteral("1"));
    setListText(s.UartParity, QStringLiteral("None"));
    s.FrontDownloadcheckBox->setChecked(false);
    // Index-based defaults depend on the entry order built by the page; the trailing comments name
    // the entries expected at those positions.
    setListIndex(s.FrontDownloadOption, 1); // "From last download"
    s.FrontDownloadDays->setValue(90);
    s.RemoteDownloadOverFrontConnector->setChecked(false);
    s.DownloadDetailedSpeedcheckBox->setChecked(false);
    s.DownloadButtoncheckBox->setChecked(true);
    s.DisplayStartupTextcheckBox->setChecked(false);
    setListIndex(s.D8TypecomboBox, 1);     // "Siemens VDO"
    setListIndex(s.D8SendDatacomboBox, 1); // "Send driver card changed"
}

void keepAlive(GprsSettingsPage &g)
{
    g.ConnectionKeepAlivecheckBox->setChecked(true);
    g.ConnectionKeepAlivenumericUpDown->setValue(5);
}

void veyraSettings(VeyraSettingsPage &v, const AppSettings &settings)
{
    // The password, like the SIM PIN, APN password and server address below, is read from the
    // application settings at each restore, so every restore uses what the settings hold at that
    // moment.
    v.VeyraPasswordtextBox->setText(settings.text(QStringLiteral("FactoryDefaults/TerminalPassword")));
    v.User1textBox->setText(QStringLiteral("+40700111222"));
    // These are cleared rather than set, so only the first user slot and the first server slot
    // hold a number after a restore.
    v.User2textBox->clear();
    v.User3textBox->clear();
    v.Server1textBox->setText(QStringLiteral("+43"));
    v.Server2textBox->clear();
    v.Server3textBox->clear();
    v.P1numericUpDown->setValue(10);
    v.P2numericUpDown->setValue(20);
    v.P3numericUpDown->setValue(10);
    v.MeasurementtextBox->setText(QStringLiteral("+40700333444"));
}

void messages(MessagesPage &m)
{
    // One moment for every picker: the moment of the restore.
    const QDateTime now = currentWallClock();
    // Captures now by reference, so the from and to pickers of every slot get the identical
    // timestamp.
    auto reset = [&now](MessageSlot &s) {
        s.enable->setChecked(false);
        s.from->setDateTime(now);
        s.to->setDateTime(now);
        s.text->clear();
    };
    // The priority slot is reset first, then the ordinary slots numbered from 1 up to but not
    // including PriorityMessageSlot.
    reset(m.slot(PriorityMessageSlot));
    for (int number = 1; number < PriorityMessageSlot; ++number)
        reset(m.slot(number));
}

void server(ServerSettingsPage &s, const AppSettings &settings)
{
    s.ServerAddresstextBox->setText(settings.text(QStringLiteral("FactoryDefaults/ServerAddress")));
    s.ServerPorttextBox->setText(QStringLiteral("4040"));
}

void mobileData(GprsSettingsPage &g, const AppSettings &settings)
{
    g.PINtextBox->setText(settings.text(QStringLiteral("FactoryDefaults/SimPin")));
    g.APNtextBox->setText(QStringLiteral("Internet"));
    g.UsernametextBox->setText(QStringLiteral("Internet"));
    g.PasswordtextBox->setText(settings.text(QStringLiteral("FactoryDefaults/ApnPassword")));
    g.EnableRoamingcheckBox->setChecked(true);
}

void errors(ErrorsPage &e)
{
    // Clears every checkbox in the page's list, however many it holds.
    for (QCheckBox *box : e.boxes)
        box->setChecked(false);
}

void validStart(ValidStartPage &v)
{
    v.ValidStartEnablecheckBox->setChecked(true);
    v.RefreshRatenumericUpDown->setValue(100);
    v.SoundAlertEnablecheckBox->setChecked(true);
    v.SoundAlertnumericUpDown->setValue(10);
    v.LightAlertcheckBox->setChecked(true);
    v.LightAlertnumericUpDown->setValue(60);
    // After a valid-start read has trimmed the lists, index 0 remains as long as the terminal
    // offers at least one function.
    setListIndex(v.XOUTcomboBox, 0); // "Not Used"
    setListIndex(v.XINcomboBox, 0);  // "Not Used"
    v.EnableRelayBeforeStartInputcheckBox->setChecked(true);
}
} // namespace

void RestoreDefaultSettings(TerminalContext &ctx)
{
    // Page by page in a fixed order; every change handler runs as usual,
    // so the enable and colour rules follow the new values.
    Pages &p = ctx.pages;
    // A null pointer means that page was not created; it is skipped and the remaining pages still
    // get their defaults.
    if (p.settings)
        settingsPage(*p.settings);
    // The GPRS page is visited twice: keep-alive here, and the mobile-data fields after the server
    // page.
    if (p.gprs)
        keepAlive(*p.gprs);
    if (p.veyraSettings)
        veyraSettings(*p.veyraSettings, ctx.settings);
    if (p.messages)
        messages(*p.messages);
    if (p.server)
        server(*p.server, ctx.settings);
    if (p.gprs)
        mobileData(*p.gprs, ctx.settings);
    if (p.errors)
        errors(*p.errors);
    if (p.validStart)
        validStart(*p.validStart);
}

} // namespace ct
