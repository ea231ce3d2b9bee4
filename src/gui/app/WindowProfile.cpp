/*
 * Fits the main window to the terminal model that has connected: which pages the strip shows and
 * their captions, which controls are enabled or visible, and the window title. page() maps a
 * PageId to the widgets held in the context; showPages rebuilds the strip from nothing.
 * apply(type, version) takes the model's profile and, after showing its pages and trimming lists,
 * sets controls from field availability; reset() returns to the disconnected state, showing only
 * the Connect Device page under the default title.
 */
#include "app/WindowProfile.h"

#include "app/ConnectDevicePage.h"
#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "firmware/BootloaderUpdatePage.h"
#include "model/ConfigFields.h"
#include "production/ProductionPage.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LogPage.h"
#include "terminal/TerminalContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <initializer_list>
#include <set>
#include <string_view>
#include <string>

namespace ct {

namespace {

// The caption of a page. The Alt keys differ from every other page's and
// from the status area's; pages never shown together may share one.
QString caption(PageId id)
{
    switch (id) {
    case PageId::Settings:
    case PageId::VeyraSettings:
        return QStringLiteral("&Settings");
    case PageId::ValidStart:
        return QStringLiteral("V&alid Start");
    case PageId::Messages:
        return QStringLiteral("Mess&ages");
    case PageId::Server:
        return QStringLiteral("Server | Ser&ial");
    case PageId::Gprs:
        return QStringLiteral("&GPRS");
    case PageId::Errors:
        return QStringLiteral("&Errors");
    case PageId::Debug:
        return QStringLiteral("De&bug");
    case PageId::Commands:
        return QStringLiteral("Co&mmands");
    case PageId::ConnectDevice:
        return QStringLiteral("Co&nnect Device");
    case PageId::Production:
        return QStringLiteral("&Production");
    case PageId::BootloaderUpdate:
        return QStringLiteral("&Update Bootloader");
    case PageId::Log:
        return QStringLiteral("&Log");
    }
    // Reached only by a value outside the enumerators; its tab then has no caption.
    return QString();
}

} // namespace

const QString WindowProfile::DefaultTitle = QStringLiteral("Configuration Tool");

WindowProfile::WindowProfile(TerminalContext &ctx, QWidget &window, QTabWidget &strip)
    : ctx_(ctx), window_(window), strip_(strip)
{}

// The widgets come from the context's page set; a value outside the enumerators gives null.
QWidget *WindowProfile::page(PageId id) const
{
    const Pages &p = ctx_.pages;
    switch (id) {
    case PageId::Settings:
        return p.settings;
    case PageId::VeyraSettings:
        return p.veyraSettings;
    case PageId::ValidStart:
        return p.validStart;
    case PageId::Messages:
        return p.messages;
    case PageId::Server:
        return p.server;
    case PageId::Gprs:
        return p.gprs;
    case PageId::Errors:
        return p.errors;
    case PageId::Debug:
        return p.debug;
    case PageId::Commands:
        return p.commands;
    case PageId::ConnectDevice:
        return p.connect;
    case PageId::Production:
        return p.production;
    case PageId::BootloaderUpdate:
        return p.bootloader;
    case PageId::Log:
        return p.log;
    }
    return nullptr;
}

void WindowProfile::showAllPages()
{
    std::vector<PageId> all;
    // Every integer from Settings to Log is cast to a PageId, so the strip lists pages in
    // enumeration order.
    for (int id = int(PageId::Settings); id <= int(PageId::Log); ++id)
        all.push_back(PageId(id));
    showPages(all);
}

void WindowProfile::showPages(const std::vector<PageId> &pages)
{
    // QTabWidget::clear removes the tabs without deleting the page widgets, so they can be added
    // again.
    strip_.clear();
    for (const PageId id : pages)
        appendPage(id);
}

void WindowProfile::appendPage(PageId id) { strip_.addTab(page(id), caption(id)); }

// True when the page is anywhere in the strip, not only when it is in front.
bool WindowProfile::showing(PageId id) const { return strip_.indexOf(page(id)) >= 0; }

void WindowProfile::select(PageId id) { strip_.setCurrentWidget(page(id)); }

// Out of all field controls only the listed UART, CAN and startup-text fields and those named
// errors.error… are returned; apply sets each of these from its availability.
std::vector<FieldControl> WindowProfile::fieldControls() const
{
    // The other fields' controls follow their areas and their pages' own
    // rules.
    static const std::set<std::string_view> own{"settings.uart.baud",     "settings.uart.dataBits",
                                                "settings.uart.stopBits", "settings.uart.parity",
                                                "settings.can1.baud",     "settings.can2.baud",
                                                "settings.displayStartupText"};
    std::vector<FieldControl> controls;
    for (const FieldControl &c : ct::fieldControls(ctx_.pages))
        if (own.count(c.field->name) != 0 || c.field->name.starts_with("errors.error"))
            controls.push_back(c);
    return controls;
}

std::vector<QWidget *> WindowProfile::mobileDataControls() const
{
    const GprsSettingsPage *g = ctx_.pages.gprs;
    return {g->PINtextBox,          g->APNtextBox,          g->UsernametextBox,        g->PasswordtextBox,
            g->EnableRoamingcheckBox, g->LoadVodafoneAPNbutton, g->LoadOrangeAPNbutton, g->LoadNetAPNbutton,
            g->Load1NCEAPNbutton,   g->ReadGPRSSettingsbutton, g->WriteGPRSSettingsbutton};
}

void WindowProfile::fitListsToTerminal()
{
    // Entries the terminal lacks go for the rest of the run: nothing puts
    // them back.
    ctx_.model.fitListsToTerminal();
    QComboBox *d8 = ctx_.pages.settings->D8TypecomboBox;
    // Measured before removing items, since a removal changes the current index. Example: 3 types
    // offered, 5 items, index 4: items 4 and 3 go and the box shows no choice; index 1 stays
    // selected.
    const bool selectedGoes = d8->currentIndex() >= ctx_.model.offered.d8Types;
    while (d8->count() > ctx_.model.offered.d8Types)
        d8->removeItem(d8->count() - 1);
    // Qt would move the selection to "Stoneridge", which the next write
    // would then send as if the operator had chosen it.
    if (selectedGoes)
        d8->setCurrentIndex(-1);
}

void WindowProfile::apply(std::uint8_t type, std::uint32_t version)
{
    // An unknown type leaves the window as it is.
    const ModelProfile *profile = modelProfile(type);
    if (!profile)
        return;
    Pages &p = ctx_.pages;
    showPages(profile->pages);
    fitListsToTerminal();
    // apply only turns these two off; it never turns them on.
    if (!profile->restoreDefaults)
        p.commands->RestoreDefaultSettings->setEnabled(false);
    if (!profile->writeAll)
        writeAll_->setEnabled(false);
    // Mobile data controls are switched on only when areaRead holds for this type and version;
    // reset switches them off.
    if (areaRead(FieldArea::MobileData, type, version))
        for (QWidget *w : mobileDataControls())
            w->setEnabled(true);
    for (const FieldControl &c : fieldControls()) {
        const FieldAvailability::State state = controlAvailability(*c.field, type, version).state;
        c.control->setEnabled(state == FieldAvailability::Editable);
        c.control->setVisible(state != FieldAvailability::Hidden);
        // A hidden check box is also unchecked, so a flag the operator cannot see is not left set.
        if (auto *box = qobject_cast<QCheckBox *>(c.control); box && state == FieldAvailability::Hidden)
            box->setChecked(false);
    }
    // The field must exist, since the lookup is dereferenced; the label and box for the last modem
    // error follow its visibility.
    const bool modemError =
        controlAvailability(*findField("errors.lastModemError"), type, version).state != FieldAvailability::Hidden;
    p.errors->LastCMEErrorlabel->setVisible(modemError);
    p.errors->LastCMEErrortextBox->setVisible(modemError);
    if (profile->setsErrorCaptions) {
        const bool newer = newerErrorCaptions(type, version);
        // Error captions 5 and 17 take their wording from newerErrorCaptions.
        p.errors->ErrorBTDonglecheckBox->setText(errorCaption(5, newer));
        p.errors->ErrorLowOrNoMobileSignal->setText(errorCaption(17, newer));
    }
    // The debug list must have at least eight items.
    p.debug->DebugcheckedListBox->item(7)->setText(debugCaption(7, type));
    // An unset serialEditable leaves the serial field as it was; false makes it read-only and
    // disables its write button.
    if (profile->serialEditable) {
        p.server->SerialNumber->setReadOnly(!*profile->serialEditable);
        if (!*profile->serialEditable)
            p.server->WriteSerial_btn->setEnabled(false);
    }
    // Each message's controls follow its enable box.
    if (showing(PageId::Messages)) {
        // Slots 1 to 10 and the priority slot are each run through their enable handler so their
        // controls match their boxes again.
        for (int number = 1; number <= 10; ++number)
            p.messages->MessageEnablecheckBox_CheckedChanged(number);
        p.messages->MessageEnablecheckBox_CheckedChanged(PriorityMessageSlot);
    }
    window_.setWindowTitle(profile->title());
}

// Each control below is disabled; apply later enables only what the profile allows.
void WindowProfile::reset()
{
    Pages &p = ctx_.pages;
    for (QWidget *w : commonControls())
        w->setEnabled(false);
    p.settings->CANAddressnumericUpDown->setEnabled(false);
    p.settings->RemoteDownloadOverFrontConnector->setEnabled(false);
    for (QWidget *w : mobileDataControls())
        w->setEnabled(false);
    p.server->SerialNumber->setReadOnly(true);
    // Error boxes are made visible again, undoing any hiding by an earlier apply, and unchecked.
    for (QCheckBox *box : p.errors->boxes) {
        box->setEnabled(false);
        box->setChecked(false);
        box->setVisible(true);
    }
    p.errors->LastCMEErrorlabel->setVisible(false);
    p.errors->LastCMEErrortextBox->setVisible(false);
    // Debug item 7 and error 16 go back to the captions used before a model is known.
    p.debug->DebugcheckedListBox->item(7)->setText(debugCaption(7, TypeBootloader));
    p.errors->ErrorBTMissingFromFWcheckBox->setText(errorCaption(16, false));
    showPages({PageId::ConnectDevice});
    window_.setWindowTitle(DefaultTitle);
}

// writeAll_ is listed among these, so it must be set before reset or apply use it.
std::vector<QWidget *> WindowProfile::commonControls() const
{
    const Pages &p = ctx_.pages;
    return {p.commands->GetTime_btn,
            p.commands->WriteTime_btn,
            p.settings->GetSettings_btn,
            p.settings->WriteSettings_btn,
            p.server->GetSerial_btn,
            p.server->WriteSerial_btn,
            p.commands->ReadVersion_btn,
            p.settings->CAN1Baudrate,
            p.settings->CAN2Baudrate,
            p.settings->FrontDownloadcheckBox,
            p.settings->DownloadButtoncheckBox,
            p.settings->DisplayStartupTextcheckBox,
            p.commands->RestoreDefaultSettings,
            p.settings->UartBaudrate,
            p.settings->UartDataBits,
            p.settings->UartParity,
            p.settings->UartStopBits,
            p.settings->D8TypecomboBox,
            p.settings->D8SendDatacomboBox,
            p.gprs->ConnectionKeepAlivecheckBox,
            p.gprs->ConnectionKeepAlivenumericUpDown,
            p.settings->FrontDownloadOption,
            p.settings->FrontDownloadDays,
            p.commands->RestartTerminalbutton,
            p.commands->Format_FS_button,
            p.server->ReadServerSettingsbutton,
            p.server->WriteServerSettingsbutton,
            p.server->SerialNumber,
            p.server->CopyToClipboardbutton,
            p.server->ServerAddresstextBox,
            p.server->ServerPorttextBox,
            writeAll_,
            p.errors->ErrorFlashcheckBox,
            p.errors->ErrorCANcheckBox,
            p.errors->ErrorRemotecheckBox,
            p.errors->ErrorNotInDatabasecheckBox,
            p.errors->ErrorWrongServercheckBox,
            p.errors->ErrorTimecheckBox,
            p.errors->ErrorBTDonglecheckBox,
            p.errors->ReadErrorsbutton,
            p.errors->WriteErrorsbutton,
            p.debug->ReadDebugbutton,
            p.debug->WriteDebugbutton};
}

} // namespace ct
