/*
 * Pairs each configuration field with the widget that shows it on the window's pages.
 * fieldControls walks four groups in turn: a fixed table of named fields, the numbered error
 * flags, the debug switches and the four fields of each message slot. It looks each field up by
 * its name with findField. Only the debug switches share one control, the debug list, and are told
 * apart by their entry; every other pair carries -1. The pages must already hold their controls,
 * since each widget pointer is copied as the page has it at the time of the call.
 */
#include "app/FieldControls.h"

#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/UInt32SpinBox.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "terminal/Pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <string>
#include <utility>

namespace ct {

std::vector<FieldControl> fieldControls(const Pages &p)
{
    // A name's prefix need not match the page that shows it: settings.roaming and
    // settings.keepAlive sit on the GPRS page, not on the settings page.
    const std::vector<std::pair<const char *, QWidget *>> named{
        {"settings.uart.baud", p.settings->UartBaudrate},
        {"settings.uart.dataBits", p.settings->UartDataBits},
        {"settings.uart.stopBits", p.settings->UartStopBits},
        {"settings.uart.parity", p.settings->UartParity},
        {"settings.can1.baud", p.settings->CAN1Baudrate},
        {"settings.can2.baud", p.settings->CAN2Baudrate},
        {"settings.downloadButton", p.settings->DownloadButtoncheckBox},
        {"settings.frontDownload", p.settings->FrontDownloadcheckBox},
        {"settings.remoteDownloadOverFront", p.settings->RemoteDownloadOverFrontConnector},
        {"settings.displayStartupText", p.settings->DisplayStartupTextcheckBox},
        {"settings.downloadDetailedSpeed", p.settings->DownloadDetailedSpeedcheckBox},
        {"settings.frontDownloadOption", p.settings->FrontDownloadOption},
        {"settings.frontDownloadDays", p.settings->FrontDownloadDays},
        {"settings.d8Type", p.settings->D8TypecomboBox},
        {"settings.d8SendData", p.settings->D8SendDatacomboBox},
        {"settings.roaming", p.gprs->EnableRoamingcheckBox},
        {"settings.keepAlive", p.gprs->ConnectionKeepAlivecheckBox},
        {"settings.keepAliveMinutes", p.gprs->ConnectionKeepAlivenumericUpDown},
        {"settings.canAddress", p.settings->CANAddressnumericUpDown},
        {"errors.lastModemError", p.errors->LastCMEErrortextBox},
        {"validStart.enabled", p.validStart->ValidStartEnablecheckBox},
        {"validStart.soundAlert", p.validStart->SoundAlertEnablecheckBox},
        {"validStart.lightAlert", p.validStart->LightAlertcheckBox},
        {"validStart.relayBeforeStartInput", p.validStart->EnableRelayBeforeStartInputcheckBox},
        {"validStart.xout", p.validStart->XOUTcomboBox},
        {"validStart.xin", p.validStart->XINcomboBox},
        {"validStart.refreshRate", p.validStart->RefreshRatenumericUpDown},
        {"validStart.soundPeriod", p.validStart->SoundAlertnumericUpDown},
        {"validStart.lightPeriod", p.validStart->LightAlertnumericUpDown},
        {"server.address", p.server->ServerAddresstextBox},
        {"server.port", p.server->ServerPorttextBox},
        {"mobileData.simPin", p.gprs->PINtextBox},
        {"mobileData.apnName", p.gprs->APNtextBox},
        {"mobileData.apnUsername", p.gprs->UsernametextBox},
        {"mobileData.apnPassword", p.gprs->PasswordtextBox},
        {"display.password", p.veyraSettings->VeyraPasswordtextBox},
        {"display.userPhone1", p.veyraSettings->User1textBox},
        {"display.userPhone2", p.veyraSettings->User2textBox},
        {"display.userPhone3", p.veyraSettings->User3textBox},
        {"display.serverPhone1", p.veyraSettings->Server1textBox},
        {"display.serverPhone2", p.veyraSettings->Server2textBox},
        {"display.serverPhone3", p.veyraSettings->Server3textBox},
        {"display.p1", p.veyraSettings->P1numericUpDown},
        {"display.p2", p.veyraSettings->P2numericUpDown},
        {"display.p3", p.veyraSettings->P3numericUpDown},
        {"display.measurementPhone", p.veyraSettings->MeasurementtextBox},
    };
    std::vector<FieldControl> controls;
    for (const auto &[name, control] : named)
        controls.push_back({findField(name), control, -1});
    // Flag names count from 1 but the boxes from 0: errors.error1 goes with boxes[0], and
    // errors.error<ErrorFlagCount> with the last box.
    for (int n = 1; n <= ErrorFlagCount; ++n)
        controls.push_back({findField("errors.error" + std::to_string(n)), p.errors->boxes[static_cast<std::size_t>(n - 1)], -1});
    // bit counts only the debug fields, in the order configFields gives them, so the debug list
    // must hold its rows in that same order. For example, the third debug field gets entry 2
    // however many other fields lie between them.
    int bit = 0;
    for (const FieldDef &f : configFields())
        if (f.area == FieldArea::Debug)
            controls.push_back({&f, p.debug->DebugcheckedListBox, bit++});
    // Slots run from 1 to MessageSlotCount. The slot equal to PriorityMessageSlot is named
    // "messages.priority.", and any other slot by its number, so slot 3 gives
    // "messages.3.enabled", "messages.3.from" and so on.
    for (int slot = 1; slot <= MessageSlotCount; ++slot) {
        const MessageSlot &m = p.messages->slot(slot);
        const std::string prefix = slot == PriorityMessageSlot ? std::string("messages.priority.")
                                                                : "messages." + std::to_string(slot) + ".";
        controls.push_back({findField(prefix + "enabled"), m.enable, -1});
        controls.push_back({findField(prefix + "from"), m.from, -1});
        controls.push_back({findField(prefix + "to"), m.to, -1});
        controls.push_back({findField(prefix + "text"), m.text, -1});
    }
    return controls;
}

} // namespace ct
