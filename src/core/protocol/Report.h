#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ct {

// Every report in either direction is 65 bytes: report id, command byte,
// length byte and 62 payload bytes.
inline constexpr std::size_t ReportSize = 65;
inline constexpr std::size_t LastReportByte = ReportSize - 1;
using Report = std::array<std::uint8_t, ReportSize>;

// The pair of report buffers and the shared field cursor of one link.
// One object per link, so that nothing about an exchange lives in globals.
class ReportBuffers {
public:
    Report OutputPacketBuffer{};
    Report InputPacketBuffer{};
    std::uint32_t i = 0; // field cursor, shared by both buffers
    std::uint32_t t = 0; // last value GetLong read

    // Big-endian 32-bit read from the receive report at the cursor.
    std::uint32_t GetLong();
    // Big-endian 32-bit write into the send report at the cursor.
    void SetLong(std::uint32_t value);


    // Text in the receive report from `from` up to its 0 byte, at the latest
    // up to the end of the report. Returns the raw 8-bit bytes.
    std::string textAt(std::size_t from) const;

    // Starts a send report: report id 0 and the command byte.
    void begin(std::uint8_t command);
};

// Free-standing variants used by codecs that work on a single report.
std::uint32_t readLong(const Report &r, std::size_t at);
void writeLong(Report &r, std::size_t at, std::uint32_t value);
std::uint16_t readWord(const Report &r, std::size_t at);
void writeWord(Report &r, std::size_t at, std::uint16_t value);
// Text from `from` up to the first 0 byte or the end of the report; sets
// *next (if given) to the index after the terminating 0 (or ReportSize).
std::string readText(const Report &r, std::size_t from, std::size_t *next = nullptr);
// Copies the bytes and a terminating 0 at `at`; returns the index after the 0.
// The caller keeps within the report; nothing is written past byte 64.
std::size_t writeText(Report &r, std::size_t at, std::string_view bytes);

std::string toHex(const Report &r, std::size_t count = ReportSize);

} // namespace ct
