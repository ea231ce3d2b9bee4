#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace ct {

// An exclusive lock that the production stations sharing one folder take
// before they touch the last-number file. It lives in a file of its own
// that is never replaced: a lock on the number file itself would be lost
// by the rename that replaces it, leaving a waiter holding the old file.
class StationLock {
public:
    virtual ~StationLock() = default; // releases the lock

    // Opens (creating) `path` and locks it, trying again every few
    // milliseconds for at most `timeout`; `pause(ms)` waits between tries.
    // Null with `error` set when the lock was not taken.
    static std::unique_ptr<StationLock> acquire(const QString &path, std::chrono::milliseconds timeout,
                                                const std::function<void(int ms)> &pause, QString &error);

protected:
    enum class Attempt { Locked, HeldElsewhere, Failed };
    // One try at the lock, without waiting; `error` says why it Failed.
    virtual Attempt tryLock(QString &error) = 0;

private:
    // Opens (creating) the lock file, unlocked; the platform file defines it.
    static std::unique_ptr<StationLock> open(const QString &path, QString &error);
};

} // namespace ct
