/*
 * Hands out production serial numbers from a PostgreSQL ledger shared by several stations, and
 * records each unit's progress there while the station's own folder files are kept as well. The
 * constructor only checks the settings and stores any problem in settingProblem_; connect, probe
 * and migrate return that problem before touching the database. Each operation starts with
 * roundTrip, which connects lazily through openSchema and reopens a dropped connection once; the
 * statements after it run on session_ without retry. take locks the series row, chooses a serial,
 * claims it with a units row and an event, commits, and only then updates the station's
 * last-number file. record and check write state changes and events, and list writes only the
 * station's files, under the folder lock.
 */
#include "production/PgSerialStore.h"

#include "production/ProductionFiles.h"
#include "production/ProductionLines.h"
#include "terminal/SerialNumbers.h"

namespace ct {

namespace {

// Stations starting together must not both create the tables.
constexpr const char *SchemaLockKey = "824467301";

// Schema 1, made only when the ledger has no version yet. A prefix is exactly two letters or
// digits, and a counter is held between 0 and 999999999999999, fifteen nines. The CHECK on state
// allows only reserved, written and finished, the order record moves a unit through.
const char *const SchemaTables = R"sql(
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
)sql";

// Schema 2: every state change of a unit is a row of its own, so that a
// returned unit keeps its history while its unit row stays as the first
// unit left it.
const char *const SchemaEvents = R"sql(
CREATE TABLE unit_events (
    id bigserial PRIMARY KEY,
    serial text NOT NULL,
    event text NOT NULL CHECK (event IN ('reserved', 'written', 'finished', 'returned')),
    station text NOT NULL,
    event_at timestamptz NOT NULL DEFAULT now(),
    iccid text,
    model_type smallint,
    firmware_version bigint
);
CREATE INDEX unit_events_serial ON unit_events (serial, id);
)sql";

// What schema-1 rows still tell of each unit's history (schema 1 kept only
// the station that worked on a unit last).
const char *const EventsFromUnits = R"sql(
INSERT INTO unit_events (serial, event, station, event_at, iccid, model_type, firmware_version)
SELECT serial, event, station, event_at, iccid, model_type, firmware_version FROM (
    SELECT serial, 'reserved' AS event, coalesce(reserved_by, station) AS station, reserved_at AS event_at,
           NULL::text AS iccid, model_type, firmware_version, 1 AS step
    FROM units WHERE reserved_at IS NOT NULL
    UNION ALL
    SELECT serial, 'written', station, written_at, NULL, model_type, firmware_version, 2
    FROM units WHERE written_at IS NOT NULL
    UNION ALL
    SELECT serial, 'finished', station, finished_at, iccid, model_type, firmware_version, 3
    FROM units WHERE finished_at IS NOT NULL
) AS history ORDER BY event_at, step;
)sql";

// A unit's row as the lines name it.
constexpr const char *UnitRow = "SELECT state, station, to_char(finished_at AT TIME ZONE 'UTC', "
                                "'YYYY-MM-DD HH24:MI') || ' UTC', iccid FROM units WHERE serial = $1";

// Parameters go as text. An empty string passes a default-constructed Param rather than empty
// text.
PgSession::Param text(const QString &s) { return s.toUtf8(); }
PgSession::Param number(quint64 n) { return QByteArray::number(n); }
PgSession::Param optionalText(const QString &s) { return s.isEmpty() ? PgSession::Param() : text(s); }

// Gives column `column` of the first row only. It gives an empty string when there are no rows,
// when the row is shorter than `column`, or when the value is absent. For example, column 3 of a
// row with three values is empty.
QString field(const PgSession::Result &r, std::size_t column)
{
    return r.rows.empty() || r.rows[0].size() <= column ? QString() : r.rows[0][column].value_or(QString());
}

// The first unit finished with a serial, from its row (UnitRow).
QString finishedRow(const PgSession::Result &row) { return line::finishedUnit(field(row, 1), field(row, 2), field(row, 3)); }

} // namespace

// Settings problems are not thrown: they are kept in settingProblem_ so that every later call
// reports them instead of connecting. When several problems are found, the last one checked
// replaces the earlier ones, so a bad FirstSerial hides a password warning.
PgSerialStore::PgSerialStore(Options options)
    : options_(std::move(options)),
      where_(PgSession::describe(options_.conninfo)),
      files_(options_.folder, options_.station, options_.lockTimeout),
      session_(pause)
{
    session_.checkpoint = [this](const char *point) { reached(point); };
    std::vector<std::pair<QByteArray, QByteArray>> keywords;
    QString error;
    // A conninfo that cannot be parsed ends the checks here. The password and FirstSerial checks
    // are then skipped.
    if (!PgSession::parse(options_.conninfo, keywords, error)) {
        settingProblem_ = line::ledgerSettingInvalid(error);
        return;
    }
    // A password in the settings file would sit in clear text where every
    // backup and every colleague's copy of the file has it.
    for (const auto &[key, value] : keywords)
        if (key == "password" && !value.isEmpty())
            settingProblem_ = line::ledgerSettingHasPassword();
    // An empty FirstSerial is allowed. The series is then seeded only from the station's own file.
    if (!options_.firstSerial.isEmpty() && !ProductionSerial::parse(options_.firstSerial))
        settingProblem_ = line::firstSerialInvalid(options_.firstSerial);
}

PgSerialStore::~PgSerialStore() = default;

// The connection loss is checked before the SQLSTATE. 55P03 is PostgreSQL's lock_not_available,
// here a series row another station holds. 57014 is query_canceled, which a statement timeout
// raises. Both messages report the timeout setting.
QString PgSerialStore::failure(const PgSession::Result &result) const
{
    if (result.connectionLost)
        return line::ledgerUnreachable(where_, result.error);
    if (result.state == "55P03")
        return line::ledgerSeriesLocked(options_.statementTimeoutS);
    if (result.state == "57014")
        return line::ledgerSilent(options_.statementTimeoutS);
    return line::ledgerRefused(where_, result.error);
}

QString PgSerialStore::openSchema(SchemaUse use, int &from)
{
    QString error;
    PgSession::Options o;
    o.connectTimeoutS = options_.connectTimeoutS;
    o.statementTimeoutS = options_.statementTimeoutS;
    // Kept to 63 characters, the length PostgreSQL keeps for an application name.
    o.applicationName = QStringLiteral("configtool %1").arg(options_.station).left(63);
    if (!session_.open(options_.conninfo, o, error))
        return line::ledgerUnreachable(where_, error);

    // Issues ROLLBACK even when no transaction was begun, then closes the session. The next
    // connect then starts from a fresh session.
    auto stop = [this](const QString &why) {
        session_.exec("ROLLBACK");
        session_.close();
        return why;
    };
    // Which schema the ledger has, and whether this use may go on with it.
    // Empty: it may (`change` says whether the tables must be made or
    // migrated first).
    auto judge = [&](int version, bool &change) -> QString {
        change = false;
        if (version > SchemaVersion)
            return line::ledgerNewer(where_, version);
        if (version == SchemaVersion)
            return QString();
        if (use == SchemaUse::Look)
            return version == 0 ? line::ledgerEmpty(where_) : line::ledgerOlder(where_, version);
        // Stations of the older version stop at a newer schema: the change
        // is left to the person who upgrades them all.
        if (version > 0 && use != SchemaUse::Migrate)
            return line::ledgerOlder(where_, version);
        // Reached only by Station at version 0, or by Migrate at version 0 or 1. For example, a
        // Station that finds version 1 was refused above, while Migrate at 1 goes on to add the
        // events table.
        change = true;
        return QString();
    };

    // A plain read first: a ledger that is up to date needs nothing else, so
    // a station's role never needs the right to create tables.
    PgSession::Result r = session_.exec("SELECT coalesce(max(version), 0) FROM schema_version");
    // When schema_version itself is missing, PostgreSQL reports 42P01 and the ledger counts as
    // version 0. Any other error stops the open.
    if (!r.ok && r.state != "42P01") // undefined_table: an empty database
        return stop(failure(r));
    from = r.ok ? field(r, 0).toInt() : 0;
    bool change = false;
    if (const QString why = judge(from, change); !why.isEmpty())
        return stop(why);
    if (!change)
        return QString();

    // Stations starting together must not both make the tables: the
    // version is read again under the lock.
    auto run = [this](const char *sql) { return session_.exec(sql); };
    // The advisory lock is tied to this transaction and is released at COMMIT or ROLLBACK. A
    // second station that starts at the same moment waits on the lock, then rereads the version
    // below. If the first station already wrote version 2, judge finds nothing to change, and the
    // second station only commits.
    r = run("BEGIN");
    if (r.ok)
        r = run((QByteArray("SELECT pg_advisory_xact_lock(") + SchemaLockKey + ")").constData());
    if (r.ok)
        r = run("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL, "
                "applied_at timestamptz NOT NULL DEFAULT now())");
    if (r.ok)
        r = run("SELECT coalesce(max(version), 0) FROM schema_version");
    if (r.ok) {
        from = field(r, 0).toInt();
        if (const QString why = judge(from, change); !why.isEmpty())
            return stop(why);
    }
    // From 0, both table sets are made. From 1, only the events table is added and filled from the
    // existing units rows. The version row is added last, so a failure before it rolls back
    // everything.
    if (r.ok && change && from == 0)
        r = run(SchemaTables);
    if (r.ok && change && from < SchemaVersion)
        r = run(SchemaEvents);
    if (r.ok && change && from == 1)
        r = run(EventsFromUnits);
    // A new row is added rather than an old one updated. The version is read as max(version), so
    // earlier rows stay as a record.
    if (r.ok && change)
        r = run((QByteArray("INSERT INTO schema_version (version) VALUES (") + QByteArray::number(SchemaVersion) + ")")
                    .constData());
    if (r.ok)
        r = run("COMMIT");
    // A failure at any step skips the rest, because each step runs only while r.ok.
    if (!r.ok) {
        // insufficient_privilege: a station's role that may only use the
        // tables met a ledger whose tables are not made yet.
        const QString why = r.state == "42501" ? line::ledgerNotMade(where_, r.error) : failure(r);
        return stop(why);
    }
    return QString();
}

// A settings problem is returned every time, without connecting. An open session is taken as
// ready, with no new check of the schema.
QString PgSerialStore::connect()
{
    if (!settingProblem_.isEmpty())
        return settingProblem_;
    if (session_.isOpen())
        return QString();
    int from = 0;
    return openSchema(SchemaUse::Station, from);
}

// Works on a store of its own, built from `options`. On success, `from` lets the message name the
// version the ledger was at before.
bool PgSerialStore::migrate(const Options &options, QString &message)
{
    PgSerialStore ledger(options);
    if (!ledger.settingProblem_.isEmpty()) {
        message = ledger.settingProblem_;
        return false;
    }
    int from = 0;
    message = ledger.openSchema(SchemaUse::Migrate, from);
    if (!message.isEmpty())
        return false;
    message = line::ledgerMigrated(ledger.where_, SchemaVersion, from);
    return true;
}

// Each problem found fills p.problem and returns early, so later fields stay empty.
PgSerialStore::Probe PgSerialStore::probe()
{
    Probe p;
    p.where = where_;
    if (!settingProblem_.isEmpty()) {
        p.problem = settingProblem_;
        return p;
    }
    // The session is closed first, so the check runs on a fresh connection. The Look use reads the
    // version and never makes or migrates tables.
    session_.close();
    if (const QString why = openSchema(SchemaUse::Look, p.schema); !why.isEmpty()) {
        p.problem = why;
        return p;
    }
    // What a step does: read and change the three tables, and draw the
    // events' numbers.
    const PgSession::Result rights = session_.exec(
        "SELECT current_user, coalesce(string_agg(what, ', ' ORDER BY n), '') FROM ("
        " SELECT n, p || ' on ' || t AS what FROM (VALUES"
        "  (1, 'SELECT', 'schema_version'), (2, 'SELECT', 'series'), (3, 'INSERT', 'series'),"
        "  (4, 'UPDATE', 'series'), (5, 'SELECT', 'units'), (6, 'INSERT', 'units'), (7, 'UPDATE', 'units'),"
        "  (8, 'SELECT', 'unit_events'), (9, 'INSERT', 'unit_events')) AS v (n, p, t)"
        " WHERE NOT has_table_privilege(t, p)"
        " UNION ALL SELECT 10, 'USAGE on unit_events_id_seq'"
        " WHERE NOT has_sequence_privilege('unit_events_id_seq', 'USAGE')) AS missing");
    if (!rights.ok) {
        p.problem = failure(rights);
        return p;
    }
    p.role = field(rights, 0);
    p.missingRights = field(rights, 1);
    const Series series = stationSeries();
    p.series = series.prefix;
    PgSession::Result r = session_.exec("SELECT last_number FROM series WHERE prefix = $1", {text(series.prefix)});
    if (!r.ok) {
        p.problem = failure(r);
        return p;
    }
    // When there is no row or the value is absent, p.last stays empty: the series is not started
    // yet.
    if (!r.rows.empty() && r.rows[0][0])
        p.last = ProductionSerial{series.prefix, r.rows[0][0]->toULongLong()}.text();
    // preview goes through roundTrip. The session is still open from openSchema here, so no new
    // schema check is made.
    const Preview next = preview();
    p.next = next.serial;
    p.nextProblem = next.problem;
    return p;
}

// Only a lost connection is retried, and only once. Any other error, or a second loss, becomes a
// message through failure().
QString PgSerialStore::roundTrip(const char *sql, const std::vector<PgSession::Param> &params, PgSession::Result &r)
{
    if (const QString why = connect(); !why.isEmpty())
        return why;
    r = session_.exec(sql, params);
    if (!r.ok && r.connectionLost) {
        // A server restarted since the last step, or a connection the
        // network dropped: one new connection, no more.
        session_.close();
        if (const QString why = connect(); !why.isEmpty())
            return why;
        r = session_.exec(sql, params);
    }
    return r.ok ? QString() : failure(r);
}

// The station's file is preferred. When it reads Ok, it gives the prefix, the seed and fileLast.
// Otherwise the prefix comes from FirstSerial or the default literal, and fileLast stays unset.
PgSerialStore::Series PgSerialStore::stationSeries() const
{
    Series s;
    const StationFiles::LastNumber last = files_.readLast();
    const std::optional<ProductionSerial> first = ProductionSerial::parse(options_.firstSerial);
    using State = StationFiles::LastNumber::State;
    if (last.state == State::Ok) {
        s.prefix = last.last->series;
        s.seed = s.fileLast = last.last->number;
        s.seedSource = line::quoted(LastSerialFileName);
        return s;
    }
    s.prefix = first ? first->series : QStringLiteral("TM");
    // A damaged or unreadable file blocks the seed even when FirstSerial is set. This keeps a
    // series from starting below numbers the file may hold.
    if (last.state == State::Damaged || last.state == State::Unreadable) {
        s.problem = StationFiles::problem(last);
    } else if (first) {
        // The ledger is the record; a station folder without the file is
        // just a new station.
        s.seed = first->number > 0 ? first->number - 1 : 0;
        s.seedSource = QStringLiteral("the FirstSerial setting");
    } else {
        s.problem = line::ledgerNoSeed(options_.settingsFile);
    }
    return s;
}

// Uses the current session with no BEGIN of its own. Inside take and record it becomes part of
// their transaction.
PgSession::Result PgSerialStore::event(const QString &serial, const char *what, const UnitAtHand &unit,
                                       const QString &iccid)
{
    return session_.exec("INSERT INTO unit_events (serial, event, station, iccid, model_type, firmware_version) "
                         "VALUES ($1, $2, $3, $4, $5, $6)",
                         {text(serial), QByteArray(what), text(options_.station), optionalText(iccid),
                          number(unit.type), number(unit.version)});
}

// Reads the counter without a lock, so the serial shown may already be taken by the time take
// runs.
SerialAllocator::Preview PgSerialStore::preview()
{
    Preview p;
    const Series series = stationSeries();
    PgSession::Result r;
    if (const QString why = roundTrip("SELECT last_number FROM series WHERE prefix = $1", {text(series.prefix)}, r);
        !why.isEmpty()) {
        p.problem = why;
        return p;
    }
    quint64 last = 0;
    // The station's file can be ahead of the ledger. For a ledger at 500 and a file at 520, the
    // preview is 521. With no series row, the seed is used instead.
    if (!r.rows.empty() && r.rows[0][0]) {
        last = std::max(r.rows[0][0]->toULongLong(), series.fileLast.value_or(0));
    } else if (series.seed) {
        last = *series.seed;
    } else {
        p.problem = line::ledgerNoSeries(series.prefix, series.problem);
        return p;
    }
    // A counter already at MaxNumber leaves no next number.
    if (last >= ProductionSerial::MaxNumber) {
        p.problem = line::ledgerSeriesUsedUp(series.prefix);
        return p;
    }
    p.serial = ProductionSerial{series.prefix, last + 1}.text();
    return p;
}

SerialAllocator::Reservation PgSerialStore::take(const QString &wanted, const QString &previewed,
                                                 const UnitAtHand &unit, bool returnConfirmed)
{
    Reservation res;
    // Stores the refusal in res and returns it, so a later step can still add to res.
    auto refuse = [&res](const QString &why) { return res = refusal(why); };
    const Series series = stationSeries();
    PgSession::Result r;
    // Only BEGIN goes through roundTrip. Statements inside the transaction are never retried,
    // since a reconnect would lose the transaction.
    if (const QString why = roundTrip("BEGIN", {}, r); !why.isEmpty())
        return refuse(why);
    auto rollback = [this, &refuse](const QString &why) {
        if (session_.isOpen())
            session_.exec("ROLLBACK");
        return refuse(why);
    };
    auto exec = [this](const char *sql, const std::vector<PgSession::Param> &params) {
        return session_.exec(sql, params);
    };

    const PgSession::Param prefix = text(series.prefix);
    // FOR UPDATE holds this series row until COMMIT or ROLLBACK. Stations that take a serial of
    // the same series therefore go one at a time.
    r = exec("SELECT last_number FROM series WHERE prefix = $1 FOR UPDATE", {prefix});
    if (!r.ok)
        return rollback(failure(r));
    bool started = false;
    if (r.rows.empty()) {
        if (!series.seed)
            return rollback(line::ledgerNoSeries(series.prefix, series.problem));
        // Another station may insert the series between the SELECT and this INSERT. Then DO
        // NOTHING returns no row, `started` stays false, and the second SELECT waits for that
        // station's lock.
        r = exec("INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ($1, $2, $3, $4) "
                 "ON CONFLICT (prefix) DO NOTHING RETURNING prefix",
                 {prefix, number(*series.seed), text(series.seedSource), text(options_.station)});
        if (!r.ok)
            return rollback(failure(r));
        started = !r.rows.empty();
        if (started)
            res.before << line::ledgerStarts(series.prefix, ProductionSerial{series.prefix, *series.seed}.text(),
                                             series.seedSource);
        r = exec("SELECT last_number FROM series WHERE prefix = $1 FOR UPDATE", {prefix});
        if (!r.ok || r.rows.empty())
            return rollback(failure(r));
    }
    quint64 counter = field(r, 0).toULongLong();
    // Raises the counter to the station's file. For a counter at 500 and a file at 520, the
    // counter becomes 520 and a line says so. This is skipped for a series just started, since its
    // seed already came from the file.
    if (!started && series.fileLast && *series.fileLast > counter) {
        // Units this station made without the ledger (or before it)
        // count: the counter never goes back below them.
        r = exec("UPDATE series SET last_number = $2, updated_at = now() WHERE prefix = $1",
                 {prefix, number(*series.fileLast)});
        if (!r.ok)
            return rollback(failure(r));
        res.before << line::ledgerMovesOn(series.prefix, ProductionSerial{series.prefix, counter}.text(),
                                          ProductionSerial{series.prefix, *series.fileLast}.text());
        counter = *series.fileLast;
    } else if (!started && series.seed && *series.seed != counter) {
        r = exec("SELECT NOT EXISTS (SELECT 1 FROM units WHERE reserved_by = $1 AND left(serial, 2) = $2)",
                 {text(options_.station), prefix});
        if (!r.ok)
            return rollback(failure(r));
        if (field(r, 0) == QLatin1String("t"))
            res.before << line::ledgerSeedNotUsed(
                series.prefix, ProductionSerial{series.prefix, counter}.text(), series.fileLast.has_value(),
                series.fileLast ? ProductionSerial{series.prefix, *series.fileLast}.text() : options_.firstSerial);
    }
    const std::optional<ProductionSerial> last = ProductionSerial{series.prefix, counter};

    // An empty serial is taken to mean the series is used up.
    res.serial = chooseSerial(wanted, previewed, unit, last, res.before);
    if (res.serial.isEmpty())
        return rollback(line::ledgerSeriesUsedUp(series.prefix));

    // The serial's history: its row in the ledger, and this station's own
    // journal and lists.
    const PgSession::Result row = exec((QByteArray(UnitRow) + " FOR UPDATE").constData(), {text(res.serial)});
    if (!row.ok)
        return rollback(failure(row));
    const StationFiles::History h = files_.history(res.serial);
    if (!h.unreadable.isEmpty())
        return rollback(line::listUnreadable(line::quoted(h.unreadable), h.error, res.serial));
    const bool inLedger = !row.rows.empty();
    const QString state = field(row, 0);
    // held means the serial is already on the terminal. ours means the unit's earlier reservation,
    // still unfinished in the ledger. Only these two cases may reuse a serial the ledger knows.
    const bool held = res.serial == unit.terminalSerial;
    const bool ours = !held && res.serial == unit.reserved && inLedger && state != QLatin1String("finished");
    // A serial finished in the ledger or in the station's files may be reused only by the unit
    // that carries it, as a return. takeBack decides that and records the returned event through
    // the lambda.
    if (state == QLatin1String("finished") || h.finished()) {
        const QString firstUnit = state == QLatin1String("finished") ? finishedRow(row) : h.firstUnit();
        if (!held)
            return rollback(line::alreadyFinished(res.serial, firstUnit));
        QString question;
        if (const QString why = takeBack(res.serial, firstUnit, returnConfirmed, question, res.before, [&] {
                const PgSession::Result e = event(res.serial, "returned", unit);
                return e.ok ? QString() : failure(e);
            });
            !why.isEmpty()) {
            // The reservation from refuse is replaced by the one rollback sets, and takeBack's
            // question is added to it.
            rollback(why);
            res.question = question;
            return res;
        }
    } else if (inLedger && !held && !ours) {
        return rollback(line::inLedger(res.serial, state, field(row, 1)));
    } else if (!inLedger && h.known() && !held) {
        if (h.newest)
            return rollback(line::alreadyIssued(res.serial, StationFiles::stateName(h.newest->state),
                                                h.newest->station, StationFiles::readableTime(h.newest->time)));
        return rollback(line::alreadyListed(res.serial, line::quoted(h.listFile)));
    }

    QString kept;
    // A serial that is ours was already counted when it was reserved, so it never moves the
    // counter again.
    const bool moves = !ours && advances(res.serial, last, unit, QStringLiteral("The ledger's last serial"), kept);
    if (moves) {
        r = exec("UPDATE series SET last_number = $2, updated_at = now() WHERE prefix = $1",
                 {prefix, number(ProductionSerial::parse(res.serial)->number)});
        if (!r.ok)
            return rollback(failure(r));
    }
    if (!inLedger) {
        // The serial's row is the guard: a station that typed the same
        // serial of another series at the same moment finds it taken here.
        r = exec("INSERT INTO units (serial, state, station, reserved_by, model_type, firmware_version, reserved_at) "
                 "VALUES ($1, 'reserved', $2, $2, $3, $4, now()) ON CONFLICT (serial) DO NOTHING RETURNING serial",
                 {text(res.serial), text(options_.station), number(unit.type), number(unit.version)});
        if (!r.ok)
            return rollback(failure(r));
        // No returned row means another station claimed the serial since the SELECT above.
        if (r.rows.empty())
            return rollback(line::inLedger(res.serial));
        if (r = event(res.serial, "reserved", unit); !r.ok)
            return rollback(failure(r));
    }
    reached("in transaction");
    // Nothing is final until this commit. Any refusal before it leaves the ledger unchanged.
    r = exec("COMMIT", {});
    if (!r.ok)
        return rollback(failure(r));

    if (ours) {
        res.outcome = Outcome::Kept;
        return res;
    }
    if (!moves) {
        res.outcome = Outcome::Kept;
        res.after << kept;
        return res;
    }
    // The file is written only after the commit. Failing to save it adds a line but leaves the
    // reservation in place.
    res.outcome = Outcome::Advanced;
    // The station's own file follows the ledger, so that habits and tools
    // that read it keep working; the ledger alone decides.
    const StationFiles::LastNumber own = files_.readLast();
    const std::optional<ProductionSerial> serial = ProductionSerial::parse(res.serial);
    // A file already at or past this serial in the same series is left alone. For a file at 600,
    // taking 550 does not write it.
    if (own.state == StationFiles::LastNumber::State::Ok && own.last->series == serial->series
        && own.last->number >= serial->number)
        return res;
    if (const QString error = files_.replaceLast(res.serial); !error.isEmpty())
        res.after << line::ownFileNotSaved(line::quoted(LastSerialFileName), error);
    else
        res.after << line::lastSerialSaved();
    return res;
}

// Uses no transaction of its own. The unit's row is read in the same round trip that shows the
// ledger can be reached.
SerialAllocator::Check PgSerialStore::check(const UnitAtHand &unit, bool returnConfirmed)
{
    Check c;
    auto stop = [&c](const QString &why) {
        c.go = false;
        c.lines = QStringList{line::stepNotRun(why)};
        return c;
    };
    const QString &serial = unit.terminalSerial;
    // The step's own statement is the round trip that shows the ledger is
    // there right before the unit is touched.
    PgSession::Result row;
    if (const QString why = roundTrip(UnitRow, {text(serial)}, row); !why.isEmpty())
        return stop(why);
    // The station's files count too, so a unit finished before the ledger existed is also caught
    // as a return.
    const StationFiles::History h = files_.history(serial, false);
    if (!h.unreadable.isEmpty())
        return stop(line::listUnreadable(line::quoted(h.unreadable), h.error, serial));
    const bool finishedInLedger = field(row, 0) == QLatin1String("finished");
    if (finishedInLedger || h.finished()) {
        const QString firstUnit = finishedInLedger ? finishedRow(row) : h.firstUnit();
        if (const QString why = takeBack(serial, firstUnit, returnConfirmed, c.question, c.lines, [&] {
                const PgSession::Result e = event(serial, "returned", unit);
                return e.ok ? QString() : failure(e);
            });
            !why.isEmpty())
            return stop(why);
    }
    c.go = true;
    return c;
}

// `changed` is true only when the upsert inserted or updated a row.
QString PgSerialStore::record(const UnitRecord &unit, bool finished)
{
    PgSession::Result r;
    if (const QString why = roundTrip("BEGIN", {}, r); !why.isEmpty())
        return why;
    auto rollback = [this](const PgSession::Result &failed) {
        if (session_.isOpen())
            session_.exec("ROLLBACK");
        return failure(failed);
    };
    // "written" moves on only a reserved row. "finished" moves on a
    // reserved or written row, of this station or another; a finished
    // unit's row is never changed again.
    r = session_.exec(
        finished ? "INSERT INTO units AS u (serial, state, station, model_type, firmware_version, iccid, list_file, "
                   "finished_at) VALUES ($1, 'finished', $2, $3, $4, $5, $6, now()) "
                   "ON CONFLICT (serial) DO UPDATE SET state = 'finished', finished_at = now(), "
                   "station = EXCLUDED.station, model_type = EXCLUDED.model_type, "
                   "firmware_version = EXCLUDED.firmware_version, iccid = coalesce(EXCLUDED.iccid, u.iccid), "
                   "list_file = coalesce(EXCLUDED.list_file, u.list_file), updated_at = now() "
                   "WHERE u.state <> 'finished' RETURNING serial"
                 : "INSERT INTO units AS u (serial, state, station, model_type, firmware_version, iccid, list_file, "
                   "written_at) VALUES ($1, 'written', $2, $3, $4, $5, $6, now()) "
                   "ON CONFLICT (serial) DO UPDATE SET state = 'written', written_at = now(), "
                   "station = EXCLUDED.station, model_type = EXCLUDED.model_type, "
                   "firmware_version = EXCLUDED.firmware_version, iccid = coalesce(EXCLUDED.iccid, u.iccid), "
                   "list_file = coalesce(EXCLUDED.list_file, u.list_file), updated_at = now() "
                   "WHERE u.state = 'reserved' RETURNING serial",
        {text(unit.serial), text(options_.station), number(unit.type), number(unit.version), optionalText(unit.iccid),
         optionalText(unit.listFile)});
    if (!r.ok)
        return rollback(r);
    const bool changed = !r.rows.empty();
    QString conflict;
    // An unchanged finish is not a conflict when the serial is in returned_.
    if (finished && !changed && returned_ != unit.serial) {
        // Another station finished a unit with this serial since the step
        // began: two units carry it.
        const PgSession::Result row = session_.exec(UnitRow, {text(unit.serial)});
        if (!row.ok)
            return rollback(row);
        conflict = line::finishedMeanwhile(finishedRow(row));
    }
    // Every finished step is an event, also the second unit's: its
    // station, time and ICCID are on record.
    if (changed || finished) {
        r = event(unit.serial, finished ? "finished" : "written", UnitAtHand{unit.serial, unit.type, unit.version},
                  unit.iccid);
        if (!r.ok)
            return rollback(r);
    }
    r = session_.exec("COMMIT");
    // The conflict line is returned only after a successful commit, so the finish is already on
    // record even when a message is returned.
    return r.ok ? conflict : rollback(r);
}

QString PgSerialStore::recordWritten(const UnitRecord &unit) { return record(unit, false); }

QString PgSerialStore::recordFinished(const UnitRecord &unit) { return record(unit, true); }

SerialAllocator::ListOutcome PgSerialStore::list(const ListRequest &request)
{
    ListOutcome out;
    QString lockError;
    // Only the station's folder is touched, under its lock. The ledger is not used. The lock is
    // released when `lock` leaves scope, after files_.list returns.
    const std::unique_ptr<StationLock> lock = files_.lock(pause, lockError);
    if (!lock) {
        out.lines << line::serialNotListed(line::quoted(listFileFor(request.type)),
                                           line::lockFailed(line::quoted(LastSerialLockFileName), lockError));
        out.failed = true;
        return out;
    }
    out.failed = !files_.list(request, out.lines, [this] { reached("after list append"); });
    return out;
}

} // namespace ct
