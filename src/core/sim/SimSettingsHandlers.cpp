/*
 * Registers the simulated terminal's handlers for settings, errors, valid start and debug, all
 * kept in settingsState. Installing first sets the settings word to fresh defaults and the error
 * word by model. Each read handler then echoes the command byte and encodes the stored state. Each
 * write handler checks the request's length byte, stores the decoded payload only when the check
 * passes and answers with a one-byte acknowledgement.
 */
#include "sim/SimTerminal.h"

#include "protocol/Commands.h"
#include "protocol/ErrorsRecord.h"
#include "protocol/SettingsRecord.h"
#include "protocol/ValidStartRecord.h"
#include "protocol/Version.h"

namespace ct {

namespace {
// Builds a reply with the request's command byte and every other byte zero, so the length stays 0
// until an encoder sets it.
Report echoOf(const Report &request)
{
    Report r{};
    r[1] = request[1];
    return r;
}

// Sets length 1, with byte 3 at 1 when the write was accepted and 0 when it was refused.
Report acknowledge(const Report &request, bool done)
{
    Report r = echoOf(request);
    r[2] = 1;
    r[3] = done ? 1 : 0;
    return r;
}

// Models with a mobile modem report their last modem error with the flags.
bool hasModem(std::uint8_t type)
{
    return type == TypeGPRS || type == TypeVeyraDisplay || type == TypeLTE || type == TypeRuvTemp;
}
} // namespace

// Handlers for the settings, errors, valid start and debug commands.
void SimTerminal::installSettingsHandlers()
{
    SimSettingsState &s = settingsState;

    SettingsFields fresh;
    fresh.downloadButton = true;
    fresh.d8Type = 1;
    fresh.d8SendData = 1;
    fresh.frontDownloadOption = 1;
    fresh.frontDownloadDays = 90;
    fresh.roaming = true;
    fresh.keepAlive = true;
    fresh.keepAliveMinutes = 5;
    // Packing the defaults into a zero word leaves bit 31 clear; e.g. keepAliveMinutes 5 lands in
    // bits 24-29 as 0x05000000.
    s.settingsWord = applySettingsFields(0, fresh);
    // The modem units come up without a network clock: "Time not set",
    // which on its own does not call for the Errors page.
    s.errorWord = (type == TypeGPRS || type == TypeLTE || type == TypeRuvTemp) ? 0x00000400u : 0u;

    setHandler(CmdGetSettings, [this](const Report &req) -> std::optional<Report> {
        const SimSettingsState &st = settingsState;
        Report r = echoOf(req);
        SettingsPayload p{st.uartBaudrate, st.uartFrame, st.can1Baudrate, st.can2Baudrate, st.settingsWord, {}};
        // canAddressInSettings overrides the firmware rule when it is set; when it is unset,
        // version 30 or later adds byte 23.
        if (st.canAddressInSettings.value_or(settingsCarryCanAddress(version)))
            p.canAddress = st.canAddress;
        encodeSettingsPayload(r, p);
        return r;
    });
    setHandler(CmdWriteSettings, [this](const Report &req) -> std::optional<Report> {
        SimSettingsState &st = settingsState;
        // Both payload lengths are accepted on every model, so a 21-byte write to a terminal
        // without the address still stores the other fields and drops the address.
        const bool ok = req[2] == 20 || req[2] == 21;
        if (ok) {
            const SettingsPayload p = decodeSettingsPayload(req);
            st.uartBaudrate = p.uartBaudrate;
            st.uartFrame = p.uartFrame;
            st.can1Baudrate = p.can1Baudrate;
            st.can2Baudrate = p.can2Baudrate;
            st.settingsWord = p.settings;
            if (p.canAddress && st.canAddressInSettings.value_or(settingsCarryCanAddress(version)))
                st.canAddress = *p.canAddress;
        }
        return acknowledge(req, ok);
    });

    setHandler(CmdReadErrors, [this](const Report &req) -> std::optional<Report> {
        Report r = echoOf(req);
        ErrorsReply reply{settingsState.errorWord, {}};
        // Models without a modem leave lastModemError empty.
        if (hasModem(type))
            reply.lastModemError = settingsState.lastModemError;
        encodeErrorsReply(r, reply);
        return r;
    });
    setHandler(CmdWriteErrors, [this](const Report &req) -> std::optional<Report> {
        // The error word is four bytes, so only length 4 is accepted.
        const bool ok = req[2] == 4;
        if (ok)
            settingsState.errorWord = decodeWriteErrors(req);
        return acknowledge(req, ok);
    });

    setHandler(CmdReadValidStart, [this](const Report &req) -> std::optional<Report> {
        const SimSettingsState &st = settingsState;
        Report r = echoOf(req);
        encodeValidStartReply(r, {st.validStartFlags, st.xout, st.xoutCount, st.xin, st.xinCount, st.refreshRate,
                                  st.soundPeriod, st.lightPeriod});
        return r;
    });
    setHandler(CmdWriteValidStart, [this](const Report &req) -> std::optional<Report> {
        SimSettingsState &st = settingsState;
        const ValidStartRequest v = decodeWriteValidStart(req);
        // The terminal takes only functions its firmware offers.
        const bool ok = req[2] == 16 && v.xout < st.xoutCount && v.xin < st.xinCount;
        // The counts are exclusive bounds: with xoutCount 3, only xout 0 to 2 is accepted.
        if (ok) {
            st.validStartFlags = v.flags;
            st.xout = v.xout;
            st.xin = v.xin;
            st.refreshRate = v.refreshRate;
            st.soundPeriod = v.soundPeriod;
            st.lightPeriod = v.lightPeriod;
        }
        return acknowledge(req, ok);
    });

    setHandler(CmdReadDebug, [this](const Report &req) -> std::optional<Report> {
        Report r = echoOf(req);
        encodeDebugWord(r, settingsState.debugWord);
        return r;
    });
    setHandler(CmdWriteDebug, [this](const Report &req) -> std::optional<Report> {
        // The debug word is two bytes, so only length 2 is accepted.
        const bool ok = req[2] == 2;
        if (ok)
            settingsState.debugWord = decodeDebugWord(req);
        return acknowledge(req, ok);
    });
}

} // namespace ct
