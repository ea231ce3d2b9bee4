#pragma once

#include "production/SerialAllocator.h"
#include "production/StationFiles.h"

#include <chrono>

namespace ct {

// The serial store of one station, or of several sharing one folder: the
// last serial made is the first line of "Last RDU number.txt", every serial
// that went to a terminal is in the journal "Serials issued.txt", the units
// made are also in the list files, and "Last RDU number.lock" beside them
// keeps two stations from changing them at the same time.
class FileSerialStore : public SerialAllocator {
public:
    struct Options {
        QString folder; // empty: the working directory at the time of each call
        std::chrono::milliseconds lockTimeout = std::chrono::seconds(10);
        QString station;      // goes into the journal; empty: the host name
        QString firstSerial;  // where numbering starts in an empty folder; empty: it does not
        QString settingsFile; // where FirstSerial is set, for the line that says so

        // What the settings say (the working folder: the current one).
        static Options fromSettings(const AppSettings &settings);
    };
    explicit FileSerialStore(Options options);

    Preview preview() override;
    QString recordWritten(const UnitRecord &unit) override;
    QString recordFinished(const UnitRecord &unit) override;
    ListOutcome list(const ListRequest &request) override;
    const StationFiles &stationFiles() const override { return files_; }

    const StationFiles &files() const { return files_; }
    QString path(const QString &name) const { return files_.path(name); }

protected:
    Reservation take(const QString &wanted, const QString &previewed, const UnitAtHand &unit,
                     bool returnConfirmed) override;
    Check check(const UnitAtHand &unit, bool returnConfirmed) override;

private:
    // Why no serial can be handed out from the folder's state (empty: one
    // can); a first run needs FirstSerial.
    QString startProblem(const StationFiles::LastNumber &last) const;
    // Records how far `unit` has come, under the lock.
    QString record(const UnitRecord &unit, StationFiles::State state);
    // Records `state` for `serial` when it tells more than the journal's
    // newest line; call it with the lock held.
    QString journal(const QString &serial, StationFiles::State state,
                    const std::optional<StationFiles::JournalLine> &newest);

    Options options_;
    StationFiles files_;
};

} // namespace ct
