#pragma once

#include "model/OperationClock.h"

#include <QList>

#include <functional>

// Milliseconds that only the waits (the workflow's and the terminal's)
// move on, so that a minute's watch takes no time.
class TestClock : public ct::OperationClock {
public:
    std::int64_t now() const override { return ms; }
    void wait(int d) override
    {
        waits << d;
        ms += d;
        if (onWait)
            onWait(d);
    }
    std::int64_t ms = 0;
    QList<int> waits;
    std::function<void(int)> onWait;
};
