/*
 * Builds and parses the reports that carry a message slot's header and text, for both the program
 * side and the terminal side. A read asks for one slot and part at a time. The first reply carries
 * the header and the start of the text, and continuation replies carry only text. A write is split
 * up front into a first report with the header and up to 49 text bytes, then continuation reports
 * of up to 59 bytes, each numbered by its part byte. Decoders rely on the same layout constants as
 * the encoders, so the two must change together.
 */
#include "protocol/MessageCodec.h"

#include "protocol/Commands.h"

#include <algorithm>

namespace ct {

namespace {
// Reply layout of the first read report.
constexpr std::size_t ReplySlot = 3, ReplyTotal = 4, ReplyEnabled = 5, ReplyFrom = 6, ReplyTo = 10, ReplyText = 14;
// Continuation replies have no header, so their text starts right after the length byte.
constexpr std::size_t ContinuationText = 3;
// Request layout of the first write report.
constexpr std::size_t WriteSlot = 3, WritePart = 4, WriteTotal = 5, WriteEnabled = 6, WriteFrom = 7, WriteTo = 11,
                      WriteFirstText = 15, WriteNextText = 5;
// Bytes 3..14 of the first write report that precede the text.
constexpr std::uint8_t WriteHeaderBytes = 12;
// The reply length counts bytes 3..13 (slot, total, enabled, four bytes of from, four bytes of to,
// 11 in all) plus the text; the terminating 0 is not counted.
constexpr std::uint8_t ReplyHeaderBytes = 11;
} // namespace

Report encodeMessageReadRequest(std::uint8_t slot, std::uint8_t part)
{
    Report r{};
    r[1] = CmdReadMessage;
    r[2] = slot;
    r[3] = part;
    return r;
}

MessageReadRequest decodeMessageReadRequest(const Report &request) { return {request[2], request[3]}; }

std::optional<MessageFirstReply> decodeMessageFirstReply(const Report &reply, std::uint8_t slot)
{
    if (reply[1] != CmdReadMessage || reply[2] == 0 || reply[ReplySlot] != slot)
        return std::nullopt;
    MessageFirstReply r;
    r.header.slot = slot;
    r.header.totalLength = reply[ReplyTotal];
    r.header.enabled = reply[ReplyEnabled] != 0;
    r.header.from = readLong(reply, ReplyFrom);
    r.header.to = readLong(reply, ReplyTo);
    r.text = readText(reply, ReplyText);
    return r;
}

std::string decodeMessageContinuationReply(const Report &reply) { return readText(reply, ContinuationText); }

Report encodeMessageFirstReply(const MessageHeader &header, std::string_view firstPart)
{
    // Clips the text so that it and its 0 byte fit: at most 65 - 1 - 14 = 50 bytes in bytes
    // 14..63, with the 0 at byte 64.
    firstPart = firstPart.substr(0, ReportSize - 1 - ReplyText);
    Report r{};
    r[1] = CmdReadMessage;
    r[2] = static_cast<std::uint8_t>(ReplyHeaderBytes + firstPart.size());
    r[ReplySlot] = header.slot;
    r[ReplyTotal] = header.totalLength;
    r[ReplyEnabled] = header.enabled ? 1 : 0;
    writeLong(r, ReplyFrom, header.from);
    writeLong(r, ReplyTo, header.to);
    writeText(r, ReplyText, firstPart);
    return r;
}

Report encodeMessageContinuationReply(std::string_view part)
{
    // At most 65 - 1 - 3 = 61 text bytes, leaving byte 64 for the 0.
    part = part.substr(0, ReportSize - 1 - ContinuationText);
    Report r{};
    r[1] = CmdReadMessage;
    r[2] = static_cast<std::uint8_t>(part.size());
    writeText(r, ContinuationText, part);
    return r;
}

std::vector<Report> encodeMessageWrite(MessageHeader header, std::string_view text)
{
    std::vector<Report> reports;
    if (text.size() > MaxMessageText)
        return reports;
    // totalLength is always replaced by the text size, so the caller's value is ignored; the 255
    // limit checked above keeps the cast lossless.
    header.totalLength = static_cast<std::uint8_t>(text.size());

    Report first{};
    first[1] = CmdWriteMessage;
    first[WriteSlot] = header.slot;
    first[WritePart] = 0;
    first[WriteTotal] = header.totalLength;
    first[WriteEnabled] = header.enabled ? 1 : 0;
    writeLong(first, WriteFrom, header.from);
    writeLong(first, WriteTo, header.to);
    const std::string_view head = text.substr(0, MessageFirstChunk);
    // The first length counts the 12 header bytes plus the text: a 49-byte head gives 61, which
    // fills bytes 15..63 with the 0 at byte 64.
    first[2] = static_cast<std::uint8_t>(WriteHeaderBytes + head.size());
    writeText(first, WriteFirstText, head);
    reports.push_back(first);

    std::uint8_t part = 1;
    // Continuations carry only slot and part before the text, which starts at byte 5. Example: a
    // 100-byte text sends 49 bytes first, then part 1 with 51 bytes, two reports in all, matching
    // messageParts(100).
    for (std::size_t sent = head.size(); sent < text.size(); sent += MessageNextChunk, ++part) {
        const std::string_view chunk = text.substr(sent, MessageNextChunk);
        Report next{};
        next[1] = CmdWriteMessage;
        next[2] = static_cast<std::uint8_t>(chunk.size());
        next[WriteSlot] = header.slot;
        next[WritePart] = part;
        writeText(next, WriteNextText, chunk);
        reports.push_back(next);
    }
    return reports;
}

MessageWritePart decodeMessageWrite(const Report &request)
{
    MessageWritePart p;
    p.slot = request[WriteSlot];
    p.part = request[WritePart];
    // Copies exactly `length` bytes, clamped to the report's end, instead of stopping at a 0 byte,
    // because the terminal reads the text by its length byte.
    auto textOf = [&request](std::size_t at, std::size_t length) {
        length = std::min(length, ReportSize - at);
        return std::string(reinterpret_cast<const char *>(request.data() + at), length);
    };
    if (p.part == 0) {
        MessageHeader h;
        h.slot = p.slot;
        h.totalLength = request[WriteTotal];
        h.enabled = request[WriteEnabled] != 0;
        h.from = readLong(request, WriteFrom);
        h.to = readLong(request, WriteTo);
        p.header = h;
        // A first length below 12 yields no text rather than a wrapped-around size.
        const std::size_t length = request[2] >= WriteHeaderBytes ? request[2] - WriteHeaderBytes : 0;
        p.text = textOf(WriteFirstText, length);
    } else {
        // A continuation's length is the text length alone; a value reaching past the report is
        // clamped by textOf.
        p.text = textOf(WriteNextText, request[2]);
    }
    return p;
}

} // namespace ct
