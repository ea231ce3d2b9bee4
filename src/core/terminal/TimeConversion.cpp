/*
 * Converts between unsigned 32-bit Unix seconds and QDateTime, reading a date-time's fields as UTC
 * in both directions.
 */
#include "terminal/TimeConversion.h"

#include <limits>

namespace ct {

namespace {
const QDateTime &epoch()
{
    static const QDateTime e(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    return e;
}
} // namespace

QDateTime ConvertFromUnixTimestamp(std::uint32_t seconds) { return epoch().addSecs(static_cast<qint64>(seconds)); }

std::uint32_t ConvertToUnixTimestamp(const QDateTime &dateTime)
{
    // Re-read the fields as UTC: a local date-time would otherwise be
    // shifted by the PC's offset.
    const QDateTime fields(dateTime.date(), dateTime.time(), Qt::UTC);
    const qint64 ms = fields.toMSecsSinceEpoch();
    // Times at or before the epoch give 0. Seconds past 4294967295 clamp to that value, and
    // milliseconds are dropped.
    if (ms <= 0)
        return 0;
    const qint64 seconds = ms / 1000;
    constexpr qint64 last = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(seconds > last ? last : seconds);
}

QDateTime earliestUnixTimestamp() { return epoch(); }

QDateTime latestUnixTimestamp() { return ConvertFromUnixTimestamp(std::numeric_limits<std::uint32_t>::max()); }

// Local wall-clock fields are relabelled as UTC, so ConvertToUnixTimestamp turns them into seconds
// that read as local time.
QDateTime currentWallClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

} // namespace ct
