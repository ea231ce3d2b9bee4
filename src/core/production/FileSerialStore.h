#pragma once

#include "production/SerialAllocator.h"

#include <chrono>

namespace ct {

// The serial store of one station, or of several sharing one folder: the
// last serial made is the first line of "Last RDU number.txt", the units
// made are the list files, and "Last RDU number.lock" beside them keeps two
// stations from taking a number at the same time.
class FileSerialStore : public SerialAllocator {
public:
    // `folder` empty: the working directory at the time of each call.
    explicit FileSerialStore(QString folder = QString(),
                             std::chrono::milliseconds lockTimeout = std::chrono::seconds(10));

    Preview preview() override;
    Reservation reserve(const QString &wanted, const QString &previewed, const UnitAtHand &unit) override;

    // What "Last RDU number.txt" says.
    struct LastNumber {
        enum class State {
            FirstRun,   // no file, and no list files either
            Ok,         // `last` holds the last serial made
            Damaged,    // the first line is not a production serial
            Unreadable, // the file is there but cannot be read
            Suspicious, // no file, although list files are there
        } state = State::FirstRun;
        std::optional<ProductionSerial> last;
        QString reason; // for Unreadable
    };
    LastNumber readLast() const;
    // Why nothing can be derived from `last` (empty when it can).
    static QString problem(const LastNumber &last);

    // The list file that already records `serial` (empty: none). False with
    // `error` set when a list file cannot be read.
    bool findListed(const QString &serial, QString &listFile, QString &error) const;

    QString path(const QString &name) const;

private:
    QString folder_;
    std::chrono::milliseconds lockTimeout_;
};

inline constexpr const char *LastSerialLockFileName = "Last RDU number.lock";

} // namespace ct
