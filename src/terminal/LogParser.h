#pragma once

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

struct TextReadResult {
    bool ok = true;    // false: the file could not be opened or read
    std::string error; // why, when !ok
};

// Reads a text file line by line and hands every line, as UTF-8 and without
// its line end, to `line` until that returns false. A line ends at CR, LF or
// CR LF. The text is UTF-8 unless a byte-order mark names UTF-16 or UTF-32;
// the mark itself is not part of the first line. Invalid sequences are
// passed on as they are (a UTF-8 reader replaces them on display).
TextReadResult readTextLines(const std::string &path, const std::function<bool(std::string_view)> &line);

struct LogParseResult {
    bool ok = true;    // false: reading stopped early
    std::string error; // why, when !ok
};

// Reads one terminal log file and passes every picked entry (UTF-8) to
// `add`. A missing file is not an error and adds nothing.
LogParseResult parseLogFile(const std::string &path, const std::function<void(std::string_view)> &add);

} // namespace ct
