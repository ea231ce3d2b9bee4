#pragma once

#include "protocol/Report.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ct {

// The settings command payloads: UART frame word, the packed settings word and the CAN address.

// UART parity as the operator picks it. The wire code of bits 3-5 is not
// the list position: see encodeUartFrame.
enum class UartParity { None, Odd, Even, Mark, Space };

struct UartFrame {
    int dataBits = 8; // 5..8
    bool twoStopBits = false;
    UartParity parity = UartParity::None;

    bool operator==(const UartFrame &) const = default;
};

// Bits 0-1 data bits (0 = 5 .. 3 = 8), bit 2 two stop bits, bit 3 parity on,
// bits 4-5 parity kind (odd, even, mark, space). Higher bits are ignored.
UartFrame decodeUartFrame(std::uint32_t word);
// Any data-bit count other than 5, 6 or 7 is sent as 8.
std::uint32_t encodeUartFrame(const UartFrame &frame);
// "None", "Odd", "Even", "Mark", "Space".
std::string_view uartParityName(UartParity parity);
std::optional<UartParity> uartParityFromName(std::string_view name);

// The fields of the packed settings word, one per control.
struct SettingsFields {
    bool frontDownload = false;          // bit 0
    bool downloadButton = false;         // bit 1
    std::uint8_t d8Type = 0;             // bits 2-4, index into the D8 list
    std::uint8_t d8SendData = 0;         // bits 5-7, index into the send-data list
    bool displayStartupText = false;     // bit 8
    bool downloadDetailedSpeed = false;  // bit 9
    std::uint8_t frontDownloadOption = 0; // bits 10-12, index into the option list
    std::uint16_t frontDownloadDays = 0; // bits 13-21
    bool roaming = false;                // bit 22
    bool keepAlive = false;              // bit 23
    std::uint8_t keepAliveMinutes = 0;   // bits 24-29
    bool remoteDownloadOverFront = false; // bit 30; bit 31 is reserved

    bool operator==(const SettingsFields &) const = default;
};

namespace settingsbits {
inline constexpr std::uint32_t FrontDownload = 0x1;
inline constexpr std::uint32_t DownloadButton = 0x2;
inline constexpr std::uint32_t D8Type = 0x1C;
inline constexpr std::uint32_t D8SendData = 0xE0;
inline constexpr std::uint32_t DisplayStartupText = 0x100;
inline constexpr std::uint32_t DownloadDetailedSpeed = 0x200;
inline constexpr std::uint32_t FrontDownloadOption = 0x1C00;
inline constexpr std::uint32_t FrontDownloadDays = 0x3FE000;
inline constexpr std::uint32_t Roaming = 0x400000;
inline constexpr std::uint32_t KeepAlive = 0x800000;
inline constexpr std::uint32_t KeepAliveMinutes = 0x3F000000;
inline constexpr std::uint32_t RemoteDownloadOverFront = 0x40000000;
inline constexpr std::uint32_t Reserved = 0x80000000;
} // namespace settingsbits

SettingsFields decodeSettingsWord(std::uint32_t word);
// Replaces every field of `word` with the low bits of its value and clears
// the reserved bit 31.
std::uint32_t applySettingsFields(std::uint32_t word, const SettingsFields &fields);

// Bytes 3-23 of CmdGetSettings replies and CmdWriteSettings requests (the
// two share one layout).
struct SettingsPayload {
    std::uint32_t uartBaudrate = 0;
    std::uint32_t uartFrame = 0;
    std::uint32_t can1Baudrate = 0;
    std::uint32_t can2Baudrate = 0;
    std::uint32_t settings = 0;
    std::optional<std::uint8_t> canAddress; // byte 23, only in 21-byte payloads

    bool operator==(const SettingsPayload &) const = default;
};

// Terminals carry the CAN address from firmware 30 on.
constexpr bool settingsCarryCanAddress(std::uint32_t version) { return version >= 30; }

// Writes the length byte (20, or 21 with a CAN address) and bytes 3-22/23.
// Nothing else of the report is touched.
void encodeSettingsPayload(Report &r, const SettingsPayload &p);
// Reads bytes 3-22, and byte 23 when the length byte is 21 or more.
SettingsPayload decodeSettingsPayload(const Report &r);

// An unsigned 32-bit decimal number, surrounding blanks allowed; nothing
// when the text is empty, holds anything but digits or does not fit.
std::optional<std::uint32_t> parseDecimalU32(std::string_view text);

} // namespace ct
