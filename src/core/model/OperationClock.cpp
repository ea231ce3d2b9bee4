/*
 * Formats a remaining duration for the operator, rounded up to whole seconds.
 */
#include "model/OperationClock.h"

#include <algorithm>

namespace ct {

QString timeLeftText(std::int64_t ms, bool upperBound)
{
    // Negative times clamp to 0, 1 ms shows as "1 s", and 125000 ms shows as "2 min 5 s".
    const std::int64_t seconds = std::max<std::int64_t>(0, (ms + 999) / 1000);
    const QString time = seconds < 60 ? QStringLiteral("%1 s").arg(seconds)
                                      : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return (upperBound ? QStringLiteral("At most %1 left") : QStringLiteral("About %1 left")).arg(time);
}

} // namespace ct
