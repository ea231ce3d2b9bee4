#pragma once

#include "protocol/Report.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ct {

// The error word and last modem error of the error commands.

// Bits 0-16 each have a check box (error number N is bit N - 1); bits
// 17-31 have none and go back to the terminal as it last reported them.
inline constexpr std::uint32_t ErrorBoxBits = 0x1FFFF;

// The order in which a read ticks the boxes.
inline constexpr std::array<int, 17> ErrorBoxReadOrder = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4, 11, 12, 13, 14, 15, 16};

// CmdReadErrors reply: the word, and the last modem error code when the
// payload is 6 bytes long.
struct ErrorsReply {
    std::uint32_t word = 0;
    std::optional<std::uint16_t> lastModemError;

    bool operator==(const ErrorsReply &) const = default;
};

// Length byte 4 or 6 and bytes 3-6 (7-8).
void encodeErrorsReply(Report &r, const ErrorsReply &reply);
// Reads the modem error only when the length byte is exactly 6.
ErrorsReply decodeErrorsReply(const Report &r);

// CmdWriteErrors request: length byte 4, bytes 3-6.
void encodeWriteErrors(Report &r, std::uint32_t word);
std::uint32_t decodeWriteErrors(const Report &r);

// `word` with bits 0-16 taken from `boxes`; bits 17-31 kept.
constexpr std::uint32_t applyErrorBoxes(std::uint32_t word, std::uint32_t boxes)
{
    return (word & ~ErrorBoxBits) | (boxes & ErrorBoxBits);
}

} // namespace ct
