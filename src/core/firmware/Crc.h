#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ct {

// CRC-32 of image files and their companion ".crc" files. The value is the
// IEEE 802.3 / zlib CRC-32 (check value 0xCBF43926 for "123456789").

// Reverses the order of the 32 bits of x (bit 0 becomes bit 31).
std::uint32_t reverse(std::uint32_t x);

struct CrcResult {
    bool ok = false;
    std::uint32_t value = 0;
    bool notFound = false; // the file does not exist
    std::string error;     // why, when !ok
};

// CRC-32 of the whole file.
CrcResult crc32File(const std::string &path);

struct CompanionValue {
    bool ok = false;
    std::uint32_t value = 0;
    std::string error; // why, when !ok
};

// The CRC-32 stated by one line of a companion file: hexadecimal digits,
// optionally after "0x" or "0X", at most 8 significant ones (any number of
// leading zeros), nothing else. A line end ends the line.
CompanionValue parseCrcLine(std::string_view line);
// The value on the first line of a companion file; a file with no line at
// all states 0. A leading byte-order mark is skipped. Only as much of the
// file is read as decides the value, and nothing of the line is kept.
CompanionValue readCompanionCrc(const std::string &path);
// The same for the bytes of a companion file already in memory.
CompanionValue readCompanionCrcBuffer(std::string_view bytes);

struct CrcComparison {
    bool match = false;
    std::string error; // the companion could not be read or parsed
};

// Compares the value a companion file states with a calculated one.
CrcComparison compareCRC(const std::string &companionPath, std::uint32_t calculated);

// The companion of an image: every ".bin" of the path replaced by ".crc"
// (case-sensitive, folder names included).
std::string companionPath(std::string imagePath);

} // namespace ct
