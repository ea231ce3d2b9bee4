#pragma once

#include "production/SerialAllocator.h"
#include "production/StationLock.h"

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

namespace ct {

inline constexpr const char *LastSerialLockFileName = "Last RDU number.lock";
inline constexpr const char *JournalFileName = "Serials issued.txt";
inline constexpr const char *ProductionLogFileName = "Production log.csv";

// The production files of one working folder: "Last RDU number.txt", the
// journal "Serials issued.txt", the list files and the lock beside them.
//
// The journal holds one line per state change of a serial that went to a
// terminal (or was about to): the serial, the UTC time, the station's name
// and the state, separated by TABs and ended by CR LF. The newest line for a
// serial gives its state. It is only ever appended to, under the lock, and
// each line is on the disk before the lock is let go.
class StationFiles {
public:
    // `folder` empty: the working directory at the time of each call.
    StationFiles(QString folder, QString station, std::chrono::milliseconds lockTimeout);

    QString path(const QString &name) const;
    QString path(const char *name) const { return path(QString::fromLatin1(name)); }
    const QString &station() const { return station_; }

    // The folder's lock, taken within the lock time-out; null with `error`
    // set when not.
    std::unique_ptr<StationLock> lock(const std::function<void(int ms)> &pause, QString &error) const;

    // What "Last RDU number.txt" says.
    struct LastNumber {
        enum class State {
            FirstRun,   // no file, no list files and no journal
            Ok,         // `last` holds the last serial made
            Damaged,    // the first line is not a production serial
            Unreadable, // the file is there but cannot be read
            Suspicious, // no file, although list files or the journal are here
        } state = State::FirstRun;
        std::optional<ProductionSerial> last;
        QString reason; // for Unreadable
    };
    LastNumber readLast() const;
    // Why nothing can be derived from `last` (empty when it can; a first run
    // is for the caller to judge).
    static QString problem(const LastNumber &last);
    // Replaces "Last RDU number.txt" with `serial`, durably.
    QString replaceLast(const QString &serial) const;

    enum class State { Reserved, Written, Listed, Finished, Returned };
    static QString stateName(State s);
    // Whether a new line in `next` tells more than the newest one, `now`:
    // a state only moves on, and a finished unit only comes back as
    // returned.
    static bool movesOn(std::optional<State> now, State next);

    struct JournalLine {
        State state = State::Reserved;
        QString time;    // as written: ISO 8601 UTC
        QString station;
    };
    // What the folder's files know about one serial.
    struct History {
        QString unreadable;            // a file that cannot be read (then `error` says why)
        QString error;
        std::optional<JournalLine> newest;        // the journal's newest line
        std::optional<JournalLine> firstFinished; // the first unit finished with it
        QString listFile;              // the first list file that holds it
        QString iccid;                 // from the ICCID list, when there
        bool known() const { return newest || !listFile.isEmpty(); }
        bool finished() const { return newest && newest->state == State::Finished; }
        // The first finished unit as lines name it: station, time, ICCID.
        QString firstUnit() const;
    };
    // `withLists` false: the journal alone (and, for a finished unit, its
    // ICCID where the ICCID list can be read), for the records of a unit
    // that holds its serial.
    History history(const QString &serial, bool withLists = true) const;

    // Appends a journal line, durably; call it with the lock held.
    QString journal(const QString &serial, State state, const QDateTime &utc) const;

    // Appends the unit's lines to its list files; call it with the lock
    // held. Lines for the status list go to `lines`; false when a list
    // could not be written. `afterAppend` runs once the unit's own list line
    // is on the disk.
    bool list(const SerialAllocator::ListRequest &request, QStringList &lines,
              const std::function<void()> &afterAppend = {}) const;

    // What the journal holds, for a station's check: how many lines and
    // serials, the newest line's time, and the lines that are no journal
    // line (a crash cut them short; they still count as reserved).
    struct JournalSummary {
        QString error; // why the journal, or a list file, cannot be read
        QString unreadable;
        int lines = 0;
        int serials = 0;
        int incomplete = 0;
        QString newestTime;
    };
    JournalSummary journalSummary() const;

    // One production step as "Production log.csv" keeps it: a line per
    // step, whatever its result, so that a station without a ledger can
    // still tell what it made and what failed.
    struct StepLog {
        QDateTime time;     // UTC
        QString step;       // "GPRS", "Tarvo 1", "Tarvo 2"
        QString model;
        QString firmware;
        QString serial;
        QString iccid;
        QString result;
        QStringList lines;  // the step's status lines
    };
    static QStringList logColumns();
    static QStringList logCells(const QString &station, const StepLog &step);
    // Appends the step's line to "Production log.csv" (with the header
    // first in a new file), durably, under the folder's lock: stations
    // sharing the folder share the log. Empty on success, else why not.
    QString logStep(const StepLog &step, const std::function<void(int ms)> &pause) const;

    // Times in lines: "2024-05-02 14:03 UTC".
    static QString readableTime(const QString &isoUtc);

private:
    LastNumber readLastOnce() const;
    QString folder_;
    QString station_;
    std::chrono::milliseconds lockTimeout_;
};

} // namespace ct
