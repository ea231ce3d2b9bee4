#include "production/PgSerialStore.h"

#include "production/FileSerialStore.h"
#include "production/ProductionFiles.h"
#include "terminal/SerialNumbers.h"

namespace ct {

namespace {

// Stations starting together must not both create the tables.
constexpr const char *SchemaLockKey = "824467301";

const char *const SchemaV1 = R"sql(
CREATE TABLE series (
    prefix text PRIMARY KEY CHECK (prefix ~ '^[A-Za-z0-9]{2}$'),
    last_number bigint NOT NULL CHECK (last_number BETWEEN 0 AND 999999999999999),
    seeded_from text NOT NULL,
    seeded_by text NOT NULL,
    seeded_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE units (
    serial text PRIMARY KEY,
    state text NOT NULL CHECK (state IN ('reserved', 'written', 'finished')),
    station text NOT NULL,
    reserved_by text,
    model_type smallint,
    firmware_version bigint,
    iccid text,
    list_file text,
    reserved_at timestamptz,
    written_at timestamptz,
    finished_at timestamptz,
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX units_state ON units (state);
CREATE INDEX units_finished_at ON units (finished_at);
INSERT INTO schema_version (version) VALUES (1);
)sql";

PgSession::Param text(const QString &s) { return s.toUtf8(); }
PgSession::Param number(quint64 n) { return QByteArray::number(n); }
PgSession::Param optionalText(const QString &s) { return s.isEmpty() ? PgSession::Param() : text(s); }

} // namespace

PgSerialStore::PgSerialStore(Options options)
    : options_(std::move(options)), where_(PgSession::describe(options_.conninfo)), session_(pause)
{
    session_.checkpoint = [this](const char *point) {
        if (checkpoint)
            checkpoint(point);
    };
    std::vector<std::pair<QByteArray, QByteArray>> keywords;
    QString error;
    if (!PgSession::parse(options_.conninfo, keywords, error)) {
        settingProblem_ = QStringLiteral("the Ledger setting is not a connection text (%1).").arg(error);
        return;
    }
    // A password in the settings file would sit in clear text where every
    // backup and every colleague's copy of the file has it.
    for (const auto &[key, value] : keywords)
        if (key == "password" && !value.isEmpty())
            settingProblem_ = QStringLiteral("the Ledger setting holds a password: remove it and put the password in "
                                             "~/.pgpass.");
    if (!ProductionSerial::parse(options_.firstSerial))
        settingProblem_ = QStringLiteral("the FirstSerial setting \"%1\" is not two letters and 15 digits.")
                              .arg(options_.firstSerial);
}

PgSerialStore::~PgSerialStore() = default;

QString PgSerialStore::failure(const PgSession::Result &result) const
{
    if (result.connectionLost)
        return QStringLiteral("the ledger at %1 cannot be reached (%2).").arg(where_, result.error);
    if (result.state == "55P03")
        return QStringLiteral("the ledger's series stayed locked by another station for %1 s.")
            .arg(options_.statementTimeoutS);
    if (result.state == "57014")
        return QStringLiteral("the ledger did not answer within %1 s.").arg(options_.statementTimeoutS);
    return QStringLiteral("the ledger at %1 refused it (%2).").arg(where_, result.error);
}

QString PgSerialStore::connect()
{
    if (!settingProblem_.isEmpty())
        return settingProblem_;
    if (session_.isOpen())
        return QString();
    QString error;
    PgSession::Options o;
    o.connectTimeoutS = options_.connectTimeoutS;
    o.statementTimeoutS = options_.statementTimeoutS;
    o.applicationName = QStringLiteral("configtool %1").arg(options_.station).left(63);
    if (!session_.open(options_.conninfo, o, error))
        return QStringLiteral("the ledger at %1 cannot be reached (%2).").arg(where_, error);

    auto run = [this](const char *sql, const std::vector<PgSession::Param> &params = {}) {
        return session_.exec(sql, params);
    };
    PgSession::Result r = run("BEGIN");
    if (r.ok)
        r = run((QByteArray("SELECT pg_advisory_xact_lock(") + SchemaLockKey + ")").constData());
    if (r.ok)
        r = run("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL, "
                "applied_at timestamptz NOT NULL DEFAULT now())");
    if (r.ok)
        r = run("SELECT coalesce(max(version), 0) FROM schema_version");
    int version = 0;
    if (r.ok && !r.rows.empty() && r.rows[0][0])
        version = r.rows[0][0]->toInt();
    if (r.ok && version > SchemaVersion) {
        run("ROLLBACK");
        session_.close();
        return QStringLiteral("the ledger at %1 was made by a newer configtool (schema %2).").arg(where_).arg(version);
    }
    if (r.ok && version < 1)
        r = run(SchemaV1);
    if (r.ok)
        r = run("COMMIT");
    if (!r.ok) {
        const QString why = failure(r);
        session_.close();
        return why;
    }
    return QString();
}

PgSerialStore::Series PgSerialStore::stationSeries() const
{
    Series s;
    const FileSerialStore files(options_.folder);
    const FileSerialStore::LastNumber last = files.readLast();
    const ProductionSerial first = ProductionSerial::parse(options_.firstSerial).value_or(ProductionSerial{});
    using State = FileSerialStore::LastNumber::State;
    switch (last.state) {
    case State::Ok:
        s.prefix = last.last->series;
        s.seed = last.last->number;
        s.seedSource = QStringLiteral("\"%1\"").arg(QString::fromLatin1(LastSerialFileName));
        break;
    case State::FirstRun:
    case State::Suspicious:
        // The ledger is the record; a station folder without the file is
        // just a new station.
        s.prefix = first.series;
        s.seed = first.number > 0 ? first.number - 1 : 0;
        s.seedSource = QStringLiteral("the FirstSerial setting");
        break;
    case State::Damaged:
    case State::Unreadable:
        s.prefix = first.series;
        s.problem = FileSerialStore::problem(last);
        break;
    }
    return s;
}

SerialAllocator::Preview PgSerialStore::preview()
{
    Preview p;
    if (const QString why = connect(); !why.isEmpty()) {
        p.problem = why;
        return p;
    }
    const Series series = stationSeries();
    const PgSession::Result r = session_.exec("SELECT last_number FROM series WHERE prefix = $1", {text(series.prefix)});
    if (!r.ok) {
        p.problem = failure(r);
        return p;
    }
    quint64 last = 0;
    if (!r.rows.empty() && r.rows[0][0]) {
        last = r.rows[0][0]->toULongLong();
    } else if (series.seed) {
        last = *series.seed;
    } else {
        p.problem = QStringLiteral("the ledger has no %1 series yet and %2").arg(series.prefix, series.problem);
        return p;
    }
    if (last >= ProductionSerial::MaxNumber) {
        p.problem = QStringLiteral("the %1 series is used up.").arg(series.prefix);
        return p;
    }
    p.serial = ProductionSerial{series.prefix, last + 1}.text();
    return p;
}

SerialAllocator::Reservation PgSerialStore::reserve(const QString &wanted, const QString &previewed,
                                                    const UnitAtHand &unit)
{
    Reservation res;
    auto refuse = [&res](const QString &why) { return res = refusal(why); };
    if (const QString why = connect(); !why.isEmpty())
        return refuse(why);

    PgSession::Result r;
    auto rollback = [this, &refuse](const QString &why) {
        if (session_.isOpen())
            session_.exec("ROLLBACK");
        return refuse(why);
    };
    const Series series = stationSeries();
    r = session_.exec("BEGIN");
    if (!r.ok)
        return refuse(failure(r));
    r = session_.exec("SELECT last_number FROM series WHERE prefix = $1 FOR UPDATE", {text(series.prefix)});
    if (!r.ok)
        return rollback(failure(r));
    if (r.rows.empty()) {
        if (!series.seed)
            return rollback(QStringLiteral("the ledger has no %1 series yet and %2").arg(series.prefix, series.problem));
        r = session_.exec("INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ($1, $2, $3, $4) "
                          "ON CONFLICT (prefix) DO NOTHING RETURNING prefix",
                          {text(series.prefix), number(*series.seed), text(series.seedSource), text(options_.station)});
        if (!r.ok)
            return rollback(failure(r));
        if (!r.rows.empty())
            res.before << QStringLiteral("The ledger starts the %1 series after %2 (from %3).")
                              .arg(series.prefix, ProductionSerial{series.prefix, *series.seed}.text(), series.seedSource);
        r = session_.exec("SELECT last_number FROM series WHERE prefix = $1 FOR UPDATE", {text(series.prefix)});
        if (!r.ok || r.rows.empty())
            return rollback(failure(r));
    }
    const std::optional<ProductionSerial> last =
        ProductionSerial{series.prefix, r.rows[0][0] ? r.rows[0][0]->toULongLong() : 0};

    res.serial = chooseSerial(wanted, previewed, unit, last, res.before);
    if (res.serial.isEmpty())
        return rollback(QStringLiteral("the %1 series is used up.").arg(series.prefix));

    if (res.serial != unit.terminalSerial) {
        r = session_.exec("SELECT station, state FROM units WHERE serial = $1", {text(res.serial)});
        if (!r.ok)
            return rollback(failure(r));
        if (!r.rows.empty())
            return rollback(QStringLiteral("%1 is already in the ledger for another unit (%2 at %3).")
                                .arg(res.serial, r.rows[0][1].value_or(QString()), r.rows[0][0].value_or(QString())));
    }

    QString kept;
    const bool moves = advances(res.serial, last, unit, QStringLiteral("The ledger's last serial"), kept);
    if (moves) {
        r = session_.exec("UPDATE series SET last_number = $2, updated_at = now() WHERE prefix = $1",
                          {text(series.prefix), number(ProductionSerial::parse(res.serial)->number)});
        if (!r.ok)
            return rollback(failure(r));
    }
    // The serial's row is the guard: a station that typed the same serial of
    // another series at the same moment finds it taken here.
    const bool heldAlready = res.serial == unit.terminalSerial;
    r = session_.exec(heldAlready
                          ? "INSERT INTO units (serial, state, station, reserved_by, model_type, firmware_version, "
                            "reserved_at) VALUES ($1, 'reserved', $2, $2, $3, $4, now()) "
                            "ON CONFLICT (serial) DO UPDATE SET station = EXCLUDED.station, "
                            "model_type = EXCLUDED.model_type, firmware_version = EXCLUDED.firmware_version, "
                            "updated_at = now() RETURNING serial"
                          : "INSERT INTO units (serial, state, station, reserved_by, model_type, firmware_version, "
                            "reserved_at) VALUES ($1, 'reserved', $2, $2, $3, $4, now()) "
                            "ON CONFLICT (serial) DO NOTHING RETURNING serial",
                      {text(res.serial), text(options_.station), number(unit.type), number(unit.version)});
    if (!r.ok)
        return rollback(failure(r));
    if (r.rows.empty())
        return rollback(QStringLiteral("%1 is already in the ledger for another unit.").arg(res.serial));
    if (checkpoint)
        checkpoint("in transaction");
    r = session_.exec("COMMIT");
    if (!r.ok)
        return rollback(failure(r));

    if (!moves) {
        res.outcome = Outcome::Kept;
        res.after << kept;
        return res;
    }
    res.outcome = Outcome::Advanced;
    // The station's own file follows the ledger, so that habits and tools
    // that read it keep working; the ledger alone decides.
    const QString file = FileSerialStore(options_.folder).path(QString::fromLatin1(LastSerialFileName));
    const FileSerialStore::LastNumber own = FileSerialStore(options_.folder).readLast();
    const std::optional<ProductionSerial> serial = ProductionSerial::parse(res.serial);
    if (own.state == FileSerialStore::LastNumber::State::Ok && own.last->series == serial->series
        && own.last->number >= serial->number)
        return res;
    if (const QString error = replaceWithLine(file, res.serial); !error.isEmpty())
        res.after << QStringLiteral("Last serial NOT saved to file \"%1\": %2 (the ledger holds it).")
                         .arg(QString::fromLatin1(LastSerialFileName), error);
    else
        res.after << QStringLiteral("Last serial saved to file.");
    return res;
}

QString PgSerialStore::ready() { return connect(); }

QString PgSerialStore::record(UnitState state, const UnitRecord &unit)
{
    if (const QString why = connect(); !why.isEmpty())
        return why;
    const bool finished = state == UnitState::Finished;
    const PgSession::Result r = session_.exec(
        finished ? "INSERT INTO units AS u (serial, state, station, model_type, firmware_version, iccid, list_file, "
                   "finished_at) VALUES ($1, 'finished', $2, $3, $4, $5, $6, now()) "
                   "ON CONFLICT (serial) DO UPDATE SET state = 'finished', station = EXCLUDED.station, "
                   "model_type = EXCLUDED.model_type, firmware_version = EXCLUDED.firmware_version, "
                   "iccid = coalesce(EXCLUDED.iccid, u.iccid), list_file = coalesce(EXCLUDED.list_file, u.list_file), "
                   "finished_at = now(), updated_at = now()"
                 : "INSERT INTO units AS u (serial, state, station, model_type, firmware_version, iccid, list_file, "
                   "written_at) VALUES ($1, 'written', $2, $3, $4, $5, $6, now()) "
                   "ON CONFLICT (serial) DO UPDATE SET "
                   "state = CASE WHEN u.state = 'finished' THEN 'finished' ELSE 'written' END, "
                   "station = EXCLUDED.station, model_type = EXCLUDED.model_type, "
                   "firmware_version = EXCLUDED.firmware_version, iccid = coalesce(EXCLUDED.iccid, u.iccid), "
                   "list_file = coalesce(EXCLUDED.list_file, u.list_file), "
                   "written_at = coalesce(u.written_at, now()), updated_at = now()",
        {text(unit.serial), text(options_.station), number(unit.type), number(unit.version), optionalText(unit.iccid),
         optionalText(unit.listFile)});
    return r.ok ? QString() : failure(r);
}

} // namespace ct
