#pragma once

#include <QDateTime>

#include <cstdint>

namespace ct {

// Second counts of the terminal as calendar date-times, with no time-zone
// shift: the count is the wall-clock time as it is shown. Both work in UTC,
// so a daylight-saving change on the PC can never move a value.

// 1970-01-01 00:00:00 plus `seconds`, as a UTC date-time.
QDateTime ConvertFromUnixTimestamp(std::uint32_t seconds);
// Whole seconds (fractions dropped) from 1970-01-01 00:00:00 to the date and
// time fields of `dateTime`, whatever its Qt::TimeSpec. Date-times outside the
// 32-bit range are brought to its nearest end.
std::uint32_t ConvertToUnixTimestamp(const QDateTime &dateTime);

// The first and last date-time a second count can hold.
QDateTime earliestUnixTimestamp();
QDateTime latestUnixTimestamp();

// The PC's current local date and time, carried as a UTC date-time with the
// same fields (for the date pickers, which hold UTC date-times).
QDateTime currentWallClock();

} // namespace ct
