/*
 * Provides primitive field access on 65-byte reports: big-endian 16- and 32-bit numbers,
 * 0-terminated texts and a hex dump. Each helper clips at the report's end instead of indexing
 * past it. ReportBuffers uses the same helpers on its send and receive reports, and GetLong and
 * SetLong advance the shared cursor by 4 each, so consecutive fields are read or written in order.
 */
#include "protocol/Report.h"

#include "protocol/Hex.h"

#include <algorithm>
#include <cstdio>

namespace ct {

std::uint32_t readLong(const Report &r, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        v = (v << 8) | (at + k < ReportSize ? r[at + k] : 0u);
    return v;
}

void writeLong(Report &r, std::size_t at, std::uint32_t value)
{
    for (std::size_t k = 0; k < 4; ++k)
        if (at + k < ReportSize)
            r[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

std::uint16_t readWord(const Report &r, std::size_t at)
{
    std::uint16_t hi = at < ReportSize ? r[at] : 0;
    std::uint16_t lo = at + 1 < ReportSize ? r[at + 1] : 0;
    return static_cast<std::uint16_t>((hi << 8) | lo);
}

void writeWord(Report &r, std::size_t at, std::uint16_t value)
{
    if (at < ReportSize)
        r[at] = static_cast<std::uint8_t>(value >> 8);
    if (at + 1 < ReportSize)
        r[at + 1] = static_cast<std::uint8_t>(value);
}

std::string readText(const Report &r, std::size_t from, std::size_t *next)
{
    std::string s;
    std::size_t k = from;
    while (k < ReportSize && r[k] != 0)
        s.push_back(static_cast<char>(r[k++]));
    if (next)
        *next = k < ReportSize ? k + 1 : ReportSize;
    return s;
}

std::size_t writeText(Report &r, std::size_t at, std::string_view bytes)
{
    for (char c : bytes) {
        if (at >= ReportSize)
            return ReportSize;
        r[at++] = static_cast<std::uint8_t>(c);
    }
    if (at < ReportSize)
        r[at++] = 0;
    return at;
}

std::string toHex(const Report &r, std::size_t count)
{
    return hexText(r.data(), std::min(count, ReportSize));
}

std::uint32_t ReportBuffers::GetLong()
{
    t = readLong(InputPacketBuffer, i);
    i += 4;
    return t;
}

void ReportBuffers::SetLong(std::uint32_t value)
{
    writeLong(OutputPacketBuffer, i, value);
    i += 4;
}

std::string ReportBuffers::textAt(std::size_t from) const
{
    return readText(InputPacketBuffer, from);
}

void ReportBuffers::begin(std::uint8_t command)
{
    OutputPacketBuffer[0] = 0;
    OutputPacketBuffer[1] = command;
}

} // namespace ct
