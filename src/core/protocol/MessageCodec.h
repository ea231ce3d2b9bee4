#pragma once

#include "protocol/Report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ct {

// Message slot reports: first and continuation reports, both directions.
//
// A slot's text travels in parts: the first report of a write carries up to
// 49 text bytes after the slot header, each later report up to 59; every
// part is followed by a 0 byte. The total length is one byte, so a slot
// text can never be longer than 255 bytes.

inline constexpr std::size_t MessageFirstChunk = 49;
inline constexpr std::size_t MessageNextChunk = 59;
inline constexpr std::size_t MaxMessageText = 255;

// Reports needed for a text of `length` bytes (at least one).
constexpr std::size_t messageParts(std::size_t length)
{
    return length <= MessageFirstChunk ? 1 : 1 + (length - MessageFirstChunk + MessageNextChunk - 1) / MessageNextChunk;
}

// Wire index of a slot: message number minus 1; the priority message is 10.
inline constexpr std::uint8_t messageSlotIndex(int number) { return static_cast<std::uint8_t>(number - 1); }

struct MessageHeader {
    std::uint8_t slot = 0;        // wire index 0..10
    std::uint8_t totalLength = 0; // text bytes in all parts together
    bool enabled = false;
    std::uint32_t from = 0;       // seconds since 1970-01-01 00:00:00
    std::uint32_t to = 0;
};

// --- Read: program to terminal ---
Report encodeMessageReadRequest(std::uint8_t slot, std::uint8_t part);
struct MessageReadRequest {
    std::uint8_t slot = 0;
    std::uint8_t part = 0;
};
MessageReadRequest decodeMessageReadRequest(const Report &request);

// --- Read: terminal to program ---
struct MessageFirstReply {
    MessageHeader header;
    std::string text; // the first part
};
// nullopt when the reply echoes another command, has length 0 or belongs
// to another slot than `slot`.
std::optional<MessageFirstReply> decodeMessageFirstReply(const Report &reply, std::uint8_t slot);
// The text of a continuation reply; nothing else of it is examined.
std::string decodeMessageContinuationReply(const Report &reply);
Report encodeMessageFirstReply(const MessageHeader &header, std::string_view firstPart);
Report encodeMessageContinuationReply(std::string_view part);

// --- Write: program to terminal ---
// Every report of one slot write, in sending order; empty when the text is
// longer than MaxMessageText. The header's totalLength is taken from the text.
std::vector<Report> encodeMessageWrite(MessageHeader header, std::string_view text);
struct MessageWritePart {
    std::uint8_t slot = 0;
    std::uint8_t part = 0;
    std::optional<MessageHeader> header; // only in part 0
    std::string text;
};
// The terminal's reading of one write report (the text by its length byte).
MessageWritePart decodeMessageWrite(const Report &request);

} // namespace ct
