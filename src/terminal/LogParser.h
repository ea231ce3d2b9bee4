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

struct LogParseResult {
    bool ok = true;       // false: reading stopped early
    std::string error;    // why, when !ok
};

// Reads one terminal log file line by line and passes every picked entry
// (UTF-8) to `add`. A missing file is not an error and adds nothing.
LogParseResult parseLogFile(const std::string &path, const std::function<void(std::string_view)> &add);

} // namespace ct
