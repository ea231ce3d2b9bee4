/*
 * Holds the table of terminal commands. Each entry ties a command byte to its name, its kind
 * (Read, Write or Action), the check its reply must pass and a secret flag. Every helper here goes
 * through findCommand, so a byte missing from the table gets a fallback name and counts as neither
 * data-bearing nor secret. replyAccepted applies one ReplyCheck to a reply, and the status
 * functions build the text of status lines.
 */
#include "protocol/Commands.h"

#include <algorithm>

namespace ct {

namespace {
using K = CommandKind;
using C = ReplyCheck;

std::vector<CommandInfo> buildCatalogue()
{
    // Order matters only for duplicate bytes, because findCommand returns the first match. A
    // trailing true sets the secret flag that carriesSecret reports.
    return {
        {CmdGetTime, "CmdGetTime", K::Read, C::lenEquals(4)},
        {CmdWriteTime, "CmdWriteTime", K::Write, C::ack()},
        {CmdGetSettings, "CmdGetSettings", K::Read, C::lenAtLeast(20)},
        {CmdWriteSettings, "CmdWriteSettings", K::Write, C::ack()},
        {CmdGetSerial, "CmdGetSerial", K::Read, C::lenEquals(17)},
        {CmdWriteSerial, "CmdWriteSerial", K::Write, C::ack()},
        {CmdReadVersion, "CmdReadVersion", K::Read, C::echo()},
        {CmdRestart, "CmdRestart", K::Action, C::none()},
        {CmdReadServerSettings, "CmdReadServerSettings", K::Read, C::echo()},
        {CmdWriteServerSettings, "CmdWriteServerSettings", K::Write, C::ack()},
        {CmdReadSimPin, "CmdReadSimPin", K::Read, C::echo(), true},
        {CmdWriteSimPin, "CmdWriteSimPin", K::Write, C::ack(), true},
        {CmdReadApnName, "CmdReadApnName", K::Read, C::echo()},
        {CmdWriteApnName, "CmdWriteApnName", K::Write, C::ack()},
        {CmdReadApnUsername, "CmdReadApnUsername", K::Read, C::echo()},
        {CmdWriteApnUsername, "CmdWriteApnUsername", K::Write, C::ack()},
        {CmdReadApnPassword, "CmdReadApnPassword", K::Read, C::echo(), true},
        {CmdWriteApnPassword, "CmdWriteApnPassword", K::Write, C::ack(), true},
        {CmdReadErrors, "CmdReadErrors", K::Read, C::lenOneOf(4, 6)},
        {CmdWriteErrors, "CmdWriteErrors", K::Write, C::ack()},
        {CmdFormatFS, "CmdFormatFS", K::Action, C::lenEquals(1)},
        {CmdReadPassword, "CmdReadPassword", K::Read, C::echo(), true},
        {CmdWritePassword, "CmdWritePassword", K::Write, C::ack(), true},
        {CmdReadUserPhones, "CmdReadUserPhones", K::Read, C::lenNonZero()},
        {CmdWriteUserPhones, "CmdWriteUserPhones", K::Write, C::ack()},
        {CmdReadServerPhones, "CmdReadServerPhones", K::Read, C::lenNonZero()},
        {CmdWriteServerPhones, "CmdWriteServerPhones", K::Write, C::ack()},
        {CmdReadP1, "CmdReadP1", K::Read, C::lenNonZero()},
        {CmdWriteP1, "CmdWriteP1", K::Write, C::ack()},
        {CmdReadP2, "CmdReadP2", K::Read, C::lenNonZero()},
        {CmdWriteP2, "CmdWriteP2", K::Write, C::ack()},
        {CmdReadP3, "CmdReadP3", K::Read, C::lenNonZero()},
        {CmdWriteP3, "CmdWriteP3", K::Write, C::ack()},
        {CmdReadMeasurementPhone, "CmdReadMeasurementPhone", K::Read, C::echo()},
        {CmdWriteMeasurementPhone, "CmdWriteMeasurementPhone", K::Write, C::ack()},
        {CmdReadMessage, "CmdReadMessage", K::Read, C::lenNonZero()},
        {CmdWriteMessage, "CmdWriteMessage", K::Write, C::unchecked()},
        {CmdReadValidStart, "CmdReadValidStart", K::Read, C::lenEquals(18)},
        {CmdWriteValidStart, "CmdWriteValidStart", K::Write, C::ack()},
        {CmdReadDebug, "CmdReadDebug", K::Read, C::lenEquals(2)},
        {CmdWriteDebug, "CmdWriteDebug", K::Write, C::ack()},
        {CmdUpdateBootloader, "CmdUpdateBootloader", K::Action, C::lenEquals(1)},
    };
}
} // namespace

const std::vector<CommandInfo> &commandCatalogue()
{
    // The table is built once on the first call and never changed afterwards, so the pointers that
    // findCommand returns into it stay valid for the rest of the program.
    static const std::vector<CommandInfo> catalogue = buildCatalogue();
    return catalogue;
}

const CommandInfo *findCommand(std::uint8_t byte)
{
    const auto &c = commandCatalogue();
    // This is a linear search over the table on every call.
    auto it = std::find_if(c.begin(), c.end(), [byte](const CommandInfo &info) { return info.byte == byte; });
    return it == c.end() ? nullptr : &*it;
}

std::string commandName(std::uint8_t byte)
{
    if (const CommandInfo *info = findCommand(byte))
        return info->name;
    // Unknown bytes still get a printable name; 200 gives "command 200".
    return "command " + std::to_string(byte);
}

bool dataInReply(std::uint8_t command)
{
    const CommandInfo *info = findCommand(command);
    // Only Read commands answer with data; Write, Action and unknown bytes give false.
    return info && info->kind == CommandKind::Read;
}

bool carriesSecret(std::uint8_t command)
{
    const CommandInfo *info = findCommand(command);
    // Unknown bytes count as not secret.
    return info && info->secret;
}

bool replyAccepted(const Report &reply, std::uint8_t command, ReplyCheck check)
{
    // None and Unchecked accept any reply, even one whose command byte differs from the request's.
    switch (check.kind) {
    case ReplyCheck::None:
    case ReplyCheck::Unchecked:
        return true;
    default:
        break;
    }
    // Every other check first needs byte 1 of the reply to repeat the command byte. Byte 2 is then
    // taken as the reply's length.
    if (reply[1] != command)
        return false;
    const std::uint8_t len = reply[2];
    switch (check.kind) {
    case ReplyCheck::Echo:
        // Echo needs only the matching command byte and accepts any length.
        return true;
    case ReplyCheck::LenEquals:
        return len == check.a;
    case ReplyCheck::LenAtLeast:
        return len >= check.a;
    case ReplyCheck::LenNonZero:
        return len != 0;
    // For CmdReadErrors, which allows 4 or 6, a length of 5 fails.
    case ReplyCheck::LenOneOf:
        return len == check.a || len == check.b;
    case ReplyCheck::Ack:
        // Ack ignores the length and needs byte 3 to equal 1.
        return reply[3] == 1;
    default:
        return true;
    }
}

namespace status {
// These build status line texts around a setting's name; read("Serial") gives "Serial Read."
std::string read(std::string_view s) { return std::string(s) + " Read."; }
std::string readError(std::string_view s) { return std::string(s) + " Read ERROR. Probably in bootloader mode."; }
std::string cannotRead(std::string_view s) { return "CAN NOT read " + std::string(s) + "."; }
std::string written(std::string_view s) { return std::string(s) + " Written."; }
std::string writeError(std::string_view s) { return std::string(s) + " Write error."; }
std::string empty(std::string_view s) { return std::string(s) + " EMPTY!"; }
} // namespace status

} // namespace ct
