#pragma once

#include "protocol/Report.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace ct {

// Calendar fields of a second count, without any time-zone shift (UTC rules).
std::tm utcCalendar(std::int64_t seconds);
// Calendar fields of a second count in the computer's local time.
std::tm localCalendar(std::int64_t seconds);
// Inverse of utcCalendar for the date and time fields of `tm`.
std::int64_t utcSeconds(const std::tm &tm);

// The fixed 24-character C-library date text ("Thu Jan  1 00:00:00 1970"),
// always English whatever the locale, followed by a line feed.
std::string asctimeText(const std::tm &tm);

// Fills bytes 2..12 of a CmdWriteTime request from calendar fields.
void encodeWriteTime(Report &request, const std::tm &tm);
// The calendar fields of a CmdWriteTime request (as the terminal reads it).
std::tm decodeWriteTime(const Report &request);

} // namespace ct
