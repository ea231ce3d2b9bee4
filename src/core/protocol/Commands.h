#pragma once

#include "protocol/Report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ct {

enum Command : std::uint8_t {
    CmdGetTime = 1,
    CmdWriteTime = 2,
    CmdGetSettings = 3,
    CmdWriteSettings = 4,
    CmdGetSerial = 5,
    CmdWriteSerial = 6,
    CmdReadVersion = 7,
    CmdRestart = 9,
    CmdReadServerSettings = 10,
    CmdWriteServerSettings = 11,
    CmdReadSimPin = 12,
    CmdWriteSimPin = 13,
    CmdReadApnName = 14,
    CmdWriteApnName = 15,
    CmdReadApnUsername = 16,
    CmdWriteApnUsername = 17,
    CmdReadApnPassword = 18,
    CmdWriteApnPassword = 19,
    CmdReadErrors = 20,
    CmdWriteErrors = 21,
    CmdFormatFS = 22,
    CmdReadPassword = 23,
    CmdWritePassword = 24,
    CmdReadUserPhones = 25,
    CmdWriteUserPhones = 26,
    CmdReadServerPhones = 27,
    CmdWriteServerPhones = 28,
    CmdReadP1 = 29,
    CmdWriteP1 = 30,
    CmdReadP2 = 31,
    CmdWriteP2 = 32,
    CmdReadP3 = 33,
    CmdWriteP3 = 34,
    CmdReadMeasurementPhone = 47,
    CmdWriteMeasurementPhone = 48,
    CmdReadMessage = 49,
    CmdWriteMessage = 50,
    CmdReadValidStart = 53,
    CmdWriteValidStart = 54,
    CmdReadDebug = 55,
    CmdWriteDebug = 56,
    CmdUpdateBootloader = 57,
};

enum class CommandKind { Read, Write, Action };

// How a reply is judged. Every check starts with the echo of the command byte.
struct ReplyCheck {
    enum Kind {
        None,        // no reply is read at all (restart)
        Echo,        // echo only
        LenEquals,   // echo and byte 2 == a
        LenAtLeast,  // echo and byte 2 >= a
        LenNonZero,  // echo and byte 2 != 0
        LenOneOf,    // echo and byte 2 is a or b
        Ack,         // echo and byte 3 == 1
        Unchecked,   // a reply is read but not examined
    };
    Kind kind = Echo;
    std::uint8_t a = 0;
    std::uint8_t b = 0;

    static constexpr ReplyCheck none() { return {None, 0, 0}; }
    static constexpr ReplyCheck echo() { return {Echo, 0, 0}; }
    static constexpr ReplyCheck lenEquals(std::uint8_t n) { return {LenEquals, n, 0}; }
    static constexpr ReplyCheck lenAtLeast(std::uint8_t n) { return {LenAtLeast, n, 0}; }
    static constexpr ReplyCheck lenNonZero() { return {LenNonZero, 0, 0}; }
    static constexpr ReplyCheck lenOneOf(std::uint8_t x, std::uint8_t y) { return {LenOneOf, x, y}; }
    static constexpr ReplyCheck ack() { return {Ack, 0, 0}; }
    static constexpr ReplyCheck unchecked() { return {Unchecked, 0, 0}; }
};

struct CommandInfo {
    std::uint8_t byte;
    const char *name;
    CommandKind kind;
    ReplyCheck check;
    // Its text is a PIN or password: in the reply of a read, in the
    // request of a write.
    bool secret = false;
};

// The whole catalogue, in command-byte order.
const std::vector<CommandInfo> &commandCatalogue();
const CommandInfo *findCommand(std::uint8_t byte);
std::string commandName(std::uint8_t byte);

// Which report of an exchange carries a command's data: the reply of a
// read, the request of every other command.
bool dataInReply(std::uint8_t command);
// True for the commands whose text is a PIN or password (see CommandInfo).
bool carriesSecret(std::uint8_t command);
// The bytes of a report that a secret may occupy: from the length byte to
// the end, which covers the text, its length and whatever a longer text
// would have taken.
inline constexpr std::size_t SecretFirstByte = 2;
inline constexpr std::size_t SecretLastByte = LastReportByte;

// True when `reply` answers `command` according to `check`.
bool replyAccepted(const Report &reply, std::uint8_t command, ReplyCheck check);

// Status-line wording shared by every command.
namespace status {
std::string read(std::string_view subject);          // "<subject> Read."
std::string readError(std::string_view subject);     // "<subject> Read ERROR. Probably in bootloader mode."
std::string cannotRead(std::string_view subject);    // "CAN NOT read <subject>."
std::string written(std::string_view subject);       // "<subject> Written."
std::string writeError(std::string_view subject);    // "<subject> Write error."
std::string empty(std::string_view subject);         // "<subject> EMPTY!"
} // namespace status

} // namespace ct
