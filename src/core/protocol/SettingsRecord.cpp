/*
 * Converts the settings command's payload and the fields packed inside it. The payload is five
 * big-endian words at bytes 3-22, with an optional CAN address in byte 23 that a length of 21
 * announces. The UART frame word packs data bits, stop bits and parity. The settings word packs
 * flags and small numeric fields through the settingsbits masks, which decodeSettingsWord and
 * applySettingsFields use in opposite directions. parseDecimalU32 turns typed text into a 32-bit
 * value, rejecting anything that is not plain digits.
 */
#include "protocol/SettingsRecord.h"

#include <array>
#include <cctype>

namespace ct {

namespace {
// Parity kind codes of bits 4-5, in wire order.
constexpr std::array<UartParity, 4> ParityByKind = {UartParity::Odd, UartParity::Even, UartParity::Mark,
                                                    UartParity::Space};

// Masks before shifting, so the result holds only the field's bits, moved down to the low
// positions.
constexpr std::uint32_t field(std::uint32_t word, std::uint32_t mask, int shift) { return (word & mask) >> shift; }

// Clears the field, then masks the shifted value so an oversized value cannot spill into
// neighbouring bits. Example: value 5 placed with mask 0xC at shift 2 gives 0x14 & 0xC = 0x4,
// which stores 1.
constexpr std::uint32_t place(std::uint32_t word, std::uint32_t mask, int shift, std::uint32_t value)
{
    return (word & ~mask) | ((value << shift) & mask);
}
} // namespace

UartFrame decodeUartFrame(std::uint32_t word)
{
    UartFrame f;
    // Bits 0-1 hold the data bit count minus 5, giving 5 to 8.
    f.dataBits = 5 + static_cast<int>(word & 0x3);
    f.twoStopBits = (word & 0x4) != 0;
    // Without the enable bit the kind bits mean nothing.
    f.parity = (word & 0x8) ? ParityByKind[(word >> 4) & 0x3] : UartParity::None;
    return f;
}

std::uint32_t encodeUartFrame(const UartFrame &frame)
{
    std::uint32_t word = 0;
    // Any count other than 5, 6 or 7 is encoded as 8.
    switch (frame.dataBits) {
    case 5:
        break;
    case 6:
        word += 1;
        break;
    case 7:
        word += 2;
        break;
    default:
        word += 3;
        break;
    }
    if (frame.twoStopBits)
        word |= 0x4;
    // Every parity other than None adds enable bit 0x8 plus its ParityByKind index in bits 4-5.
    // Even, for example, is 0x08 + 0x10 = 0x18.
    switch (frame.parity) {
    case UartParity::None:
        break;
    case UartParity::Odd:
        word += 0x08;
        break;
    case UartParity::Even:
        word += 0x18;
        break;
    case UartParity::Mark:
        word += 0x28;
        break;
    case UartParity::Space:
        word += 0x38;
        break;
    }
    // Example: 8 data bits, one stop bit and Even parity give 3 + 0x18 = 0x1B, which
    // decodeUartFrame turns back into 8 bits and Even.
    return word;
}

std::string_view uartParityName(UartParity parity)
{
    switch (parity) {
    case UartParity::Odd:
        return "Odd";
    case UartParity::Even:
        return "Even";
    case UartParity::Mark:
        return "Mark";
    case UartParity::Space:
        return "Space";
    case UartParity::None:
        break;
    }
    // None, and any value outside the listed enumerators, gives "None".
    return "None";
}

std::optional<UartParity> uartParityFromName(std::string_view name)
{
    // Names must match exactly, including case; an unknown name gives nullopt.
    for (UartParity p : {UartParity::None, UartParity::Odd, UartParity::Even, UartParity::Mark, UartParity::Space})
        if (uartParityName(p) == name)
            return p;
    return std::nullopt;
}

SettingsFields decodeSettingsWord(std::uint32_t w)
{
    using namespace settingsbits;
    SettingsFields f;
    f.frontDownload = (w & FrontDownload) != 0;
    f.downloadButton = (w & DownloadButton) != 0;
    f.d8Type = static_cast<std::uint8_t>(field(w, D8Type, 2));
    f.d8SendData = static_cast<std::uint8_t>(field(w, D8SendData, 5));
    f.displayStartupText = (w & DisplayStartupText) != 0;
    f.downloadDetailedSpeed = (w & DownloadDetailedSpeed) != 0;
    f.frontDownloadOption = static_cast<std::uint8_t>(field(w, FrontDownloadOption, 10));
    f.frontDownloadDays = static_cast<std::uint16_t>(field(w, FrontDownloadDays, 13));
    f.roaming = (w & Roaming) != 0;
    f.keepAlive = (w & KeepAlive) != 0;
    f.keepAliveMinutes = static_cast<std::uint8_t>(field(w, KeepAliveMinutes, 24));
    f.remoteDownloadOverFront = (w & RemoteDownloadOverFront) != 0;
    return f;
}

std::uint32_t applySettingsFields(std::uint32_t w, const SettingsFields &f)
{
    using namespace settingsbits;
    // Each field goes through place, so bits outside the listed masks keep their input values
    // until Reserved is cleared at the end.
    w = place(w, FrontDownload, 0, f.frontDownload);
    w = place(w, RemoteDownloadOverFront, 30, f.remoteDownloadOverFront);
    w = place(w, DownloadButton, 1, f.downloadButton);
    w = place(w, DisplayStartupText, 8, f.displayStartupText);
    w = place(w, DownloadDetailedSpeed, 9, f.downloadDetailedSpeed);
    w = place(w, D8Type, 2, f.d8Type);
    w = place(w, D8SendData, 5, f.d8SendData);
    w = place(w, FrontDownloadOption, 10, f.frontDownloadOption);
    w = place(w, FrontDownloadDays, 13, f.frontDownloadDays);
    w = place(w, KeepAlive, 23, f.keepAlive);
    w = place(w, KeepAliveMinutes, 24, f.keepAliveMinutes);
    w = place(w, Roaming, 22, f.roaming);
    // Bits in Reserved are cleared whatever the input word held.
    return w & ~Reserved;
}

void encodeSettingsPayload(Report &r, const SettingsPayload &p)
{
    // Length 21 announces the CAN address byte; 20 covers only the five words.
    r[2] = p.canAddress ? 21 : 20;
    writeLong(r, 3, p.uartBaudrate);
    writeLong(r, 7, p.uartFrame);
    writeLong(r, 11, p.can1Baudrate);
    writeLong(r, 15, p.can2Baudrate);
    writeLong(r, 19, p.settings);
    if (p.canAddress)
        r[23] = *p.canAddress;
}

SettingsPayload decodeSettingsPayload(const Report &r)
{
    SettingsPayload p;
    p.uartBaudrate = readLong(r, 3);
    p.uartFrame = readLong(r, 7);
    p.can1Baudrate = readLong(r, 11);
    p.can2Baudrate = readLong(r, 15);
    p.settings = readLong(r, 19);
    // Any length of 21 or more reads the CAN address; a shorter length leaves it unset.
    if (r[2] >= 21)
        p.canAddress = r[23];
    return p;
}

std::optional<std::uint32_t> parseDecimalU32(std::string_view text)
{
    // Casts to unsigned char because isspace is undefined for negative char values.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        // Signs, inner spaces and any other non-digit reject the whole text.
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // The limit is checked after every digit, so the 64-bit value cannot overflow.
        // "4294967296" fails on its last digit.
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

} // namespace ct
