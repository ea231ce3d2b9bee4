/*
 * Puts the factory values of "Restore Default Settings" into a TerminalConfig. Fixed numbers and
 * texts go straight into the settings, display, message, server, mobile-data and valid-start
 * areas. The terminal password, server address, SIM PIN and APN password come from AppSettings
 * keys under FactoryDefaults instead.
 */
#include "model/TerminalConfig.h"

#include "terminal/AppSettings.h"

namespace ct {

void applyFactoryDefaults(TerminalConfig &c, const OfferedEntries &offered, const AppSettings &settings,
                          std::uint32_t now)
{
    SettingsConfig &s = c.settings;
    s.can1Baudrate = 250000;
    s.can2Baudrate = 250000;
    s.canAddress = 251;
    s.uartBaudrate = 115200;
    s.uart = UartFrame{8, false, UartParity::None};
    SettingsFields &f = s.fields;
    f.frontDownload = false;
    f.frontDownloadOption = 1; // "From last download"
    f.frontDownloadDays = 90;
    f.remoteDownloadOverFront = false;
    f.downloadDetailedSpeed = false;
    f.downloadButton = true;
    f.displayStartupText = false;
    f.d8Type = 1;     // "Siemens VDO"
    f.d8SendData = 1; // "Send driver card changed"
    f.keepAlive = true;
    f.keepAliveMinutes = 5;

    DisplayConfig &d = c.display;
    d.password = settings.text(QStringLiteral("FactoryDefaults/TerminalPassword"));
    d.userPhones = {QStringLiteral("+40700111222"), QString(), QString()};
    d.serverPhones = {QStringLiteral("+43"), QString(), QString()};
    d.p1 = 10;
    d.p2 = 20;
    d.p3 = 10;
    d.measurementPhone = QStringLiteral("+40700333444");

    // Every slot, the priority slot 11 among them, becomes disabled with an empty text and a
    // validity window that starts and ends at `now`.
    for (MessageConfig &m : c.messages)
        m = MessageConfig{false, now, now, QString()};

    c.server.address = settings.text(QStringLiteral("FactoryDefaults/ServerAddress"));
    c.server.port = QStringLiteral("4040");

    MobileDataConfig &md = c.mobileData;
    md.simPin = settings.text(QStringLiteral("FactoryDefaults/SimPin"));
    md.apnName = QStringLiteral("Internet");
    md.apnUsername = QStringLiteral("Internet");
    md.apnPassword = settings.text(QStringLiteral("FactoryDefaults/ApnPassword"));
    // Roaming is set here because it travels in the settings word, not in MobileDataConfig.
    f.roaming = true;

    // Only the flags are cleared. Bits 17-31 of `word` stay as last read and are merged back on
    // the next write.
    c.errors.flags = 0;

    ValidStartConfig &v = c.validStart;
    v.validStart = true;
    v.refreshRate = 100;
    v.soundAlert = true;
    v.soundPeriod = 10;
    v.lightAlert = true;
    v.lightPeriod = 60;
    // "Not Used", unless the terminal's lists were trimmed to nothing.
    if (offered.xoutFunctions > 0)
        v.xout = 0;
    if (offered.xinFunctions > 0)
        v.xin = 0;
    v.relayBeforeStartInput = true;
}

} // namespace ct
