#pragma once

#include <QString>

#include <cstdint>

namespace ct {

// Time as the terminal operations measure and spend it: monotonic
// milliseconds, and a pause. The window pauses with its event loop running
// and operator input refused, the command line with its signals handled;
// tests move a clock of their own on, so that a minute's wait takes none.
class OperationClock {
public:
    virtual ~OperationClock() = default;
    virtual std::int64_t now() const = 0;
    virtual void wait(int ms) = 0;
};

// "At most 45 s left", "About 2 min 5 s left".
QString timeLeftText(std::int64_t ms, bool upperBound);

} // namespace ct
