#pragma once

#include "protocol/Report.h"

#include <cstdint>

namespace ct {

// The valid-start and debug command payloads.

// Bits 0-3 of the valid-start flags word have a check box each; bits 4-15
// go back to the terminal as it last reported them.
namespace validstartbits {
inline constexpr std::uint16_t ValidStart = 0x1;
inline constexpr std::uint16_t SoundAlert = 0x2;
inline constexpr std::uint16_t LightAlert = 0x4;
inline constexpr std::uint16_t RelayBeforeStartInput = 0x8;
inline constexpr std::uint16_t Switches = 0xF;
} // namespace validstartbits

struct ValidStartSwitches {
    bool validStart = false;
    bool soundAlert = false;
    bool lightAlert = false;
    bool relayBeforeStartInput = false;

    bool operator==(const ValidStartSwitches &) const = default;
};

ValidStartSwitches decodeValidStartSwitches(std::uint16_t flags);
// `flags` with bits 0-3 from the switches; bits 4-15 kept.
std::uint16_t applyValidStartSwitches(std::uint16_t flags, const ValidStartSwitches &s);

// CmdReadValidStart reply. Unlike the write, it carries how many XOUT and
// XIN functions the terminal offers, so the layouts part from byte 6 on.
struct ValidStartReply {
    std::uint16_t flags = 0;
    std::uint8_t xout = 0;      // byte 5
    std::uint8_t xoutCount = 0; // byte 6
    std::uint8_t xin = 0;       // byte 7
    std::uint8_t xinCount = 0;  // byte 8
    std::uint32_t refreshRate = 0; // ms, bytes 9-12
    std::uint32_t soundPeriod = 0; // s, bytes 13-16
    std::uint32_t lightPeriod = 0; // s, bytes 17-20

    bool operator==(const ValidStartReply &) const = default;
};

// CmdWriteValidStart request.
struct ValidStartRequest {
    std::uint16_t flags = 0;
    std::uint8_t xout = 0;         // byte 5
    std::uint8_t xin = 0;          // byte 6
    std::uint32_t refreshRate = 0; // bytes 7-10
    std::uint32_t soundPeriod = 0; // bytes 11-14
    std::uint32_t lightPeriod = 0; // bytes 15-18

    bool operator==(const ValidStartRequest &) const = default;
};

// Length byte 18 and bytes 3-20.
void encodeValidStartReply(Report &r, const ValidStartReply &reply);
ValidStartReply decodeValidStartReply(const Report &r);
// Length byte 16 and bytes 3-18.
void encodeWriteValidStart(Report &r, const ValidStartRequest &request);
ValidStartRequest decodeWriteValidStart(const Report &r);

// The debug word: bit k is debug switch k.
// Length byte 2 and bytes 3-4, for both the reply and the write request.
void encodeDebugWord(Report &r, std::uint16_t word);
std::uint16_t decodeDebugWord(const Report &r);

} // namespace ct
