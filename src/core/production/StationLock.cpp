#include "production/StationLock.h"

#include <thread>

namespace ct {

std::unique_ptr<StationLock> StationLock::acquire(const QString &path, std::chrono::milliseconds timeout,
                                                  const std::function<void(int ms)> &pause, QString &error)
{
    std::unique_ptr<StationLock> lock = open(path, error);
    if (!lock)
        return nullptr;
    // Polling rather than a blocking lock keeps the window painting and
    // bounds the wait when a station hangs on a dead share.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        switch (lock->tryLock(error)) {
        case Attempt::Locked:
            return lock;
        case Attempt::Failed:
            return nullptr;
        case Attempt::HeldElsewhere:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = QStringLiteral("held by another station");
            return nullptr;
        }
        if (pause)
            pause(20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace ct
