/*
 * Converts second counts since 1970 to and from std::tm calendar fields, formats those fields as
 * C-library date text, and packs them into or reads them out of a CmdWriteTime request.
 * utcCalendar and utcSeconds rest on the same day-number arithmetic, so utcSeconds(utcCalendar(s))
 * gives back s. localCalendar leaves the time-zone work to the C library.
 */
#include "protocol/Clock.h"

#include <cstdio>

namespace ct {

namespace {
// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar
// (Howard Hinnant's algorithm); month 1..12.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so the leap day falls last and 1 January becomes day 306 of
    // the previous year's count.
    y -= m <= 2;
    // Floor division for negative years keeps yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::tm utcCalendar(std::int64_t seconds)
{
    // Truncating division leaves a negative remainder before 1970, and the fix-up moves it to the
    // previous day, so -1 becomes day -1 at 23:59:59, which is 1969-12-31.
    std::int64_t days = seconds / 86400;
    std::int64_t rem = seconds % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    std::tm tm{};
    tm.tm_hour = static_cast<int>(rem / 3600);
    tm.tm_min = static_cast<int>(rem % 3600 / 60);
    tm.tm_sec = static_cast<int>(rem % 60);
    // civil_from_days
    std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m - 1);
    tm.tm_mday = static_cast<int>(d);
    // days % 7 lies in -6..6, so adding 11 keeps the value positive; days = -1 gives 3, Wednesday.
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - daysFromCivil(y, 1, 1));
    tm.tm_isdst = 0;
    return tm;
}

std::tm localCalendar(std::int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::int64_t utcSeconds(const std::tm &tm)
{
    // Only the date and time fields are read, and tm_mon must be 0..11. For example, 1970-01-02
    // 00:00:01 gives 86401.
    std::int64_t y = static_cast<std::int64_t>(tm.tm_year) + 1900;
    std::int64_t days = daysFromCivil(y, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
    return days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

std::string asctimeText(const std::tm &tm)
{
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    // The modulo keeps out-of-range fields inside the tables, so tm_mon = -1 prints Dec.
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d\n",
                  days[((tm.tm_wday % 7) + 7) % 7], months[((tm.tm_mon % 12) + 12) % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buf;
}

void encodeWriteTime(Report &r, const std::tm &tm)
{
    // 10 is the count of bytes 3..12 written below. The month and the day of year are stored
    // 1-based, and the year is stored in full.
    r[2] = 10;
    r[3] = static_cast<std::uint8_t>(tm.tm_sec);
    r[4] = static_cast<std::uint8_t>(tm.tm_min);
    r[5] = static_cast<std::uint8_t>(tm.tm_hour);
    r[6] = static_cast<std::uint8_t>(tm.tm_mday);
    r[7] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    writeWord(r, 8, static_cast<std::uint16_t>(tm.tm_year + 1900));
    r[10] = static_cast<std::uint8_t>(tm.tm_wday);
    writeWord(r, 11, static_cast<std::uint16_t>(tm.tm_yday + 1));
}

std::tm decodeWriteTime(const Report &r)
{
    // tm_isdst stays 0 from the zero initialisation.
    std::tm tm{};
    tm.tm_sec = r[3];
    tm.tm_min = r[4];
    tm.tm_hour = r[5];
    tm.tm_mday = r[6];
    tm.tm_mon = r[7] - 1;
    tm.tm_year = readWord(r, 8) - 1900;
    tm.tm_wday = r[10];
    tm.tm_yday = readWord(r, 11) - 1;
    return tm;
}

} // namespace ct
