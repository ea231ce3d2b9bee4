/*
 * Encodes and decodes the payloads of the named parameter commands for both ends of the link:
 * single texts, groups of 0-terminated texts, big-endian 32-bit numbers, server address and port
 * pairs, and write acknowledgements. Every payload starts at byte 3, after the command byte and a
 * length byte. Write encoders fill the caller's request in place and return false before touching
 * it when the input does not fit. Reply encoders build fresh reports for the terminal side. Reply
 * decoders first check the command echo, and the text, group and number decoders treat length 0 as
 * no value.
 */
#include "protocol/ParameterCodec.h"

#include "protocol/Commands.h"

#include <algorithm>

namespace ct {

namespace {
constexpr std::size_t PayloadStart = 3;

// Starts a zeroed reply with report id 0 and the echoed command; callers fill in the length and
// the payload.
Report replyFor(std::uint8_t command)
{
    Report r{};
    r[1] = command;
    return r;
}

// Clamps to 255 so that an oversize count cannot wrap around in the single length byte.
std::uint8_t lengthByte(std::size_t n) { return static_cast<std::uint8_t>(std::min<std::size_t>(n, 255)); }
} // namespace

void encodeParameterRead(Report &request, std::uint8_t command)
{
    request[0] = 0;
    request[1] = command;
}

bool encodeTextParameterWrite(Report &request, std::uint8_t command, std::string_view text)
{
    if (text.size() > MaxParameterText)
        return false;
    request[0] = 0;
    request[1] = command;
    // The length counts the terminating 0: a 4-character PIN gives 5.
    request[2] = lengthByte(text.size() + 1);
    writeText(request, PayloadStart, text);
    return true;
}

TextParameterReply decodeTextParameterReply(const Report &reply, std::uint8_t command)
{
    TextParameterReply r;
    // A wrong echo leaves the outcome Rejected and the text empty.
    if (reply[1] != command)
        return r;
    if (reply[2] == 0) {
        r.outcome = TextParameterReply::Empty;
        return r;
    }
    r.outcome = TextParameterReply::Value;
    r.text = readText(reply, PayloadStart);
    return r;
}

std::string decodeTextParameterWrite(const Report &request) { return readText(request, PayloadStart); }

Report encodeTextParameterReply(std::uint8_t command, std::string_view text)
{
    Report r = replyFor(command);
    text = text.substr(0, MaxParameterText);
    // An empty text is sent as length 0, which decodes as Empty, rather than as length 1 with a
    // lone 0 byte.
    r[2] = text.empty() ? 0 : lengthByte(text.size() + 1);
    writeText(r, PayloadStart, text);
    return r;
}

std::size_t textGroupBytes(const std::vector<std::string> &texts)
{
    std::size_t n = 0;
    for (const std::string &t : texts)
        n += t.size() + 1;
    return n;
}

bool encodeTextGroupWrite(Report &request, std::uint8_t command, const std::vector<std::string> &texts)
{
    // Example: three 10-digit numbers take 3 * 11 = 33 bytes, well within the 62-byte limit.
    if (textGroupBytes(texts) > MaxParameterGroupBytes)
        return false;
    request[0] = 0;
    request[1] = command;
    // The length covers every text together with its 0 byte.
    request[2] = lengthByte(textGroupBytes(texts));
    std::size_t at = PayloadStart;
    for (const std::string &t : texts)
        at = writeText(request, at, t);
    return true;
}

namespace {
std::vector<std::string> splitTexts(const Report &r, std::size_t count)
{
    std::vector<std::string> texts;
    std::size_t at = PayloadStart;
    // Each readText moves `at` past the text's 0. Once a text runs to the end of the report, `at`
    // stays at ReportSize and every remaining text comes back empty.
    for (std::size_t k = 0; k < count; ++k)
        texts.push_back(readText(r, at, &at));
    return texts;
}
} // namespace

std::optional<std::vector<std::string>> decodeTextGroupReply(const Report &reply, std::uint8_t command,
                                                             std::size_t count)
{
    if (reply[1] != command || reply[2] == 0)
        return std::nullopt;
    return splitTexts(reply, count);
}

std::vector<std::string> decodeTextGroupWrite(const Report &request, std::size_t count)
{
    return splitTexts(request, count);
}

Report encodeTextGroupReply(std::uint8_t command, const std::vector<std::string> &texts)
{
    Report r = replyFor(command);
    std::size_t at = PayloadStart;
    for (const std::string &t : texts) {
        // When the report is already full, the remaining texts are dropped.
        if (at >= ReportSize)
            break;
        at = writeText(r, at, t); // stops at the end of the report
    }
    // The length reflects the bytes actually written, so a group cut short at the report's end
    // reports only what fit.
    r[2] = lengthByte(at - PayloadStart);
    return r;
}

void encodeNumberParameterWrite(Report &request, std::uint8_t command, std::uint32_t value)
{
    request[0] = 0;
    request[1] = command;
    request[2] = 4;
    writeLong(request, PayloadStart, value);
}

std::optional<std::uint32_t> decodeNumberParameterReply(const Report &reply, std::uint8_t command)
{
    if (reply[1] != command || reply[2] == 0)
        return std::nullopt;
    return readLong(reply, PayloadStart);
}

std::optional<std::uint32_t> decodeNumberParameterWrite(const Report &request)
{
    // Only a length byte of exactly 4 is accepted as a number write.
    if (request[2] != 4)
        return std::nullopt;
    return readLong(request, PayloadStart);
}

Report encodeNumberParameterReply(std::uint8_t command, std::uint32_t value)
{
    Report r = replyFor(command);
    r[2] = 4;
    writeLong(r, PayloadStart, value);
    return r;
}

bool encodeServerSettingsWrite(Report &request, const ServerSettings &server)
{
    // 60 characters plus the two 0 bytes fill the 62 payload bytes exactly.
    if (server.address.size() + server.port.size() > MaxServerSettingsText)
        return false;
    request[0] = 0;
    request[1] = CmdWriteServerSettings;
    request[2] = lengthByte(server.address.size() + server.port.size() + 2);
    // The port goes right after the address's 0 byte, at the index the inner writeText returns.
    writeText(request, writeText(request, PayloadStart, server.address), server.port);
    return true;
}

std::optional<ServerSettings> decodeServerSettingsReply(const Report &reply)
{
    // The length byte is not consulted, so a reply with a 0 at byte 3 yields an empty address, and
    // the port is read from byte 4 on.
    if (reply[1] != CmdReadServerSettings)
        return std::nullopt;
    const std::vector<std::string> texts = splitTexts(reply, 2);
    return ServerSettings{texts[0], texts[1]};
}

ServerSettings decodeServerSettingsWrite(const Report &request)
{
    const std::vector<std::string> texts = splitTexts(request, 2);
    return ServerSettings{texts[0], texts[1]};
}

Report encodeServerSettingsReply(const ServerSettings &server)
{
    return encodeTextGroupReply(CmdReadServerSettings, {server.address, server.port});
}

// Only byte 3 is examined besides the echo; the length byte is ignored.
bool writeAcknowledged(const Report &reply, std::uint8_t command) { return reply[1] == command && reply[3] == 1; }

// Length 1, with byte 3 set to 1 when the write was done and 0 otherwise.
Report encodeWriteAck(std::uint8_t command, bool done)
{
    Report r = replyFor(command);
    r[2] = 1;
    r[3] = done ? 1 : 0;
    return r;
}

} // namespace ct
