#pragma once

#include "production/PgSession.h"
#include "production/SerialAllocator.h"

namespace ct {

// The serial store of a factory with several stations: one counter per
// series and one row per unit in a PostgreSQL database (the ledger) that
// every station uses. Each station still writes its own text files.
class PgSerialStore : public SerialAllocator {
public:
    struct Options {
        QString conninfo;         // libpq connection text: URI or key/value
        int connectTimeoutS = 5;
        int statementTimeoutS = 10;
        QString station;          // goes into every row
        QString firstSerial = QStringLiteral("TM000000000000001");
        QString folder;           // the station's working folder; empty: the current one
    };
    explicit PgSerialStore(Options options);
    ~PgSerialStore() override;

    Preview preview() override;
    Reservation reserve(const QString &wanted, const QString &previewed, const UnitAtHand &unit) override;
    QString ready() override;
    QString record(UnitState state, const UnitRecord &unit) override;

    static constexpr int SchemaVersion = 1;

private:
    // Connects when not connected and brings the schema up to date; empty
    // on success, else why not.
    QString connect();
    // The series this station numbers, and where a missing series starts.
    struct Series {
        QString prefix;
        std::optional<quint64> seed; // the last number before the first one handed out
        QString seedSource;          // where the seed comes from, for the line
        QString problem;             // why no seed can be taken
    };
    Series stationSeries() const;
    QString failure(const PgSession::Result &result) const;

    Options options_;
    QString where_; // the ledger, for lines: never the password
    QString settingProblem_;
    PgSession session_;
};

} // namespace ct
