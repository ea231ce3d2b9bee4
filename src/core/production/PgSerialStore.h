#pragma once

#include "production/PgSession.h"
#include "production/SerialAllocator.h"
#include "production/StationFiles.h"

#include <chrono>

namespace ct {

// The serial store of a factory with several stations: one counter per
// series, one row per unit and one row per event of a unit in a PostgreSQL
// database (the ledger) that every station uses. Each station still writes
// its own list files, and the units its folder knows (its journal and
// lists, from before the ledger or from another station sharing the folder)
// count as made.
class PgSerialStore : public SerialAllocator {
public:
    struct Options {
        QString conninfo;         // libpq connection text: URI or key/value
        int connectTimeoutS = 5;
        int statementTimeoutS = 10;
        QString station;          // goes into every row
        QString firstSerial;      // where a new series starts; empty: only from the station's own file
        QString folder;           // the station's working folder; empty: the current one
        std::chrono::milliseconds lockTimeout = std::chrono::seconds(10); // of the folder's lock
        QString settingsFile;     // where FirstSerial is set, for the line that says so

        // What the settings say (the working folder: the current one).
        static Options fromSettings(const AppSettings &settings);
    };
    explicit PgSerialStore(Options options);
    ~PgSerialStore() override;

    Preview preview() override;
    QString recordWritten(const UnitRecord &unit) override;
    QString recordFinished(const UnitRecord &unit) override;
    ListOutcome list(const ListRequest &request) override;
    const StationFiles &stationFiles() const override { return files_; }

    static constexpr int SchemaVersion = 2;

    // Brings the ledger's schema up to this version ("configtool-cli ledger
    // migrate"); stations never do it by themselves, since a station of the
    // older version would then stop. False with `message` saying why not;
    // else it says what was done.
    static bool migrate(const Options &options, QString &message);

    // How the ledger stands for this station, read without changing it.
    struct Probe {
        QString where;        // user@host:port/dbname
        QString problem;      // why the ledger cannot be used; empty when it can
        int schema = 0;
        QString role;         // the role the station logs in as
        QString missingRights; // what that role may not do that a step does ("INSERT on units, ...")
        QString series;       // the series this station numbers
        QString last;         // the ledger's last serial of it; empty: no such series yet
        QString next;         // the serial the next blank unit would get
        QString nextProblem;  // why none can be given
    };
    Probe probe();

protected:
    Reservation take(const QString &wanted, const QString &previewed, const UnitAtHand &unit,
                     bool returnConfirmed) override;
    Check check(const UnitAtHand &unit, bool returnConfirmed) override;

private:
    // Connects when not connected; empty on success, else why not. A new
    // ledger gets its tables; one of another schema version is refused.
    QString connect();
    // Opens a session and reads the schema version with a plain SELECT;
    // only when the tables are missing (a station, or migrate) or behind
    // (migrate) are they made or brought up to date, under the schema lock.
    // `Look` changes nothing. `from` is the version found.
    enum class SchemaUse { Station, Migrate, Look };
    QString openSchema(SchemaUse use, int &from);
    // Runs `sql` as the first statement of an operation: a connection that
    // dropped since the last one is made again, once.
    QString roundTrip(const char *sql, const std::vector<PgSession::Param> &params, PgSession::Result &r);
    // The series this station numbers, and where a missing series starts.
    struct Series {
        QString prefix;
        std::optional<quint64> seed;     // the last number before the first one handed out
        QString seedSource;              // where the seed comes from, for the line
        std::optional<quint64> fileLast; // this station's "Last RDU number.txt", in the series
        QString problem;                 // why no seed can be taken
    };
    Series stationSeries() const;
    QString failure(const PgSession::Result &result) const;
    // Records how far `unit` has come: written, or finished.
    QString record(const UnitRecord &unit, bool finished);
    // Records one event of a unit, in the running transaction.
    PgSession::Result event(const QString &serial, const char *what, const UnitAtHand &unit,
                            const QString &iccid = QString());

    Options options_;
    QString where_; // the ledger, for lines: never the password
    QString settingProblem_;
    StationFiles files_;
    PgSession session_;
};

} // namespace ct
