#include "device/ReportLink.h"

#include <algorithm>

namespace ct {

ReportLink::ReadResult ReportLink::readPaced(Report &report, std::chrono::milliseconds timeout,
                                             const ReadPacing &pacing)
{
    using std::chrono::milliseconds;
    auto now = [&pacing] {
        if (pacing.nowMs)
            return milliseconds(pacing.nowMs());
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    };
    const milliseconds slice = std::max(pacing.slice, milliseconds(1));
    const milliseconds start = now();
    // The short reads' own time-outs count too, so that the limit holds even
    // with a link that gives up at once or a clock that stands still.
    milliseconds asked{0};
    for (;;) {
        const milliseconds spent = std::max(now() - start, asked);
        const milliseconds next = std::clamp(timeout - spent, milliseconds(0), slice);
        const ReadResult result = read(report, next);
        if (result != ReadResult::Timeout)
            return result;
        asked += next;
        if (std::max(now() - start, asked) >= timeout)
            return ReadResult::Timeout;
        if (pacing.between)
            pacing.between();
    }
}

} // namespace ct
