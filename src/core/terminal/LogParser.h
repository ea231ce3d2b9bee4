#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ct {

// Text of a +CNSMOD network-mode number; empty for unlisted numbers.
std::string_view networkModeText(long long mode);

// The network-mode text for the number after the first "+CNSMOD: " of the
// line. Empty when the marker is missing or starts the line; nullopt when
// the number is not a plain signed 32-bit integer (which ends the file).
std::optional<std::string_view> getCNSMOD(std::string_view line);

// The most of a picked line an entry shows; a longer line is cut there (at
// a character boundary) and marked with "…". Its markers and its network-mode
// value count wherever they stand in the line.
inline constexpr std::size_t MaxLogEntryLine = 4096;

struct LogParseResult {
    bool ok = true;    // false: reading stopped early
    std::string error; // why, when !ok
};

// Reads one terminal log file and passes every picked entry (UTF-8) to
// `add`. A missing file is not an error and adds nothing. The file is read
// in pieces, so its size and the length of its lines do not matter.
LogParseResult parseLogFile(const std::string &path, const std::function<void(std::string_view)> &add);
// The same for the bytes of a log file already in memory.
LogParseResult parseLogBuffer(std::string_view bytes, const std::function<void(std::string_view)> &add);

} // namespace ct
