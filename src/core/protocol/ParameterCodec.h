#pragma once

#include "protocol/Report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ct {

// Named parameters (text, text group, number) and the server settings payloads.
//
// Texts are raw 8-bit bytes, one per character, each followed by a 0 byte
// from send byte 3 on; the payload bytes 3..64 are all there is room for.

// A single text and its 0 byte in bytes 3..64.
inline constexpr std::size_t MaxParameterText = 61;
// All texts of a group with their 0 bytes.
inline constexpr std::size_t MaxParameterGroupBytes = 62;
// Server address and port characters together (plus their two 0 bytes).
inline constexpr std::size_t MaxServerSettingsText = 60;

// What a parameter read brought back.
struct TextParameterReply {
    enum Outcome {
        Rejected, // another command echoed
        Empty,    // length 0: the terminal holds no text
        Value,
    };
    Outcome outcome = Rejected;
    std::string text;
};

// Text parameter (SIM PIN, APN name, ...).
// False, and the request untouched, when the text does not fit.
bool encodeTextParameterWrite(Report &request, std::uint8_t command, std::string_view text);
void encodeParameterRead(Report &request, std::uint8_t command);
TextParameterReply decodeTextParameterReply(const Report &reply, std::uint8_t command);
// The terminal's side.
std::string decodeTextParameterWrite(const Report &request);
Report encodeTextParameterReply(std::uint8_t command, std::string_view text);

// Text group (three phone numbers back to back).
std::size_t textGroupBytes(const std::vector<std::string> &texts);
bool encodeTextGroupWrite(Report &request, std::uint8_t command, const std::vector<std::string> &texts);
// nullopt on a wrong echo or a length of 0. The texts are split at their 0
// bytes, not by the length byte; a text that reaches the end of the report
// leaves the following ones empty.
std::optional<std::vector<std::string>> decodeTextGroupReply(const Report &reply, std::uint8_t command,
                                                             std::size_t count);
std::vector<std::string> decodeTextGroupWrite(const Report &request, std::size_t count);
Report encodeTextGroupReply(std::uint8_t command, const std::vector<std::string> &texts);

// Number (unsigned 32-bit, big-endian).
void encodeNumberParameterWrite(Report &request, std::uint8_t command, std::uint32_t value);
// nullopt on a wrong echo or a length of 0.
std::optional<std::uint32_t> decodeNumberParameterReply(const Report &reply, std::uint8_t command);
std::optional<std::uint32_t> decodeNumberParameterWrite(const Report &request);
Report encodeNumberParameterReply(std::uint8_t command, std::uint32_t value);

// Server address and port (CmdReadServerSettings / CmdWriteServerSettings).
struct ServerSettings {
    std::string address;
    std::string port;
};
bool encodeServerSettingsWrite(Report &request, const ServerSettings &server);
// nullopt when the reply does not echo the command; its length is not used.
std::optional<ServerSettings> decodeServerSettingsReply(const Report &reply);
ServerSettings decodeServerSettingsWrite(const Report &request);
Report encodeServerSettingsReply(const ServerSettings &server);

// A write's reply: echo and acknowledgement byte 1.
bool writeAcknowledged(const Report &reply, std::uint8_t command);
Report encodeWriteAck(std::uint8_t command, bool done);

} // namespace ct
