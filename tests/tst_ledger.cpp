// The serial ledger against a real PostgreSQL server: the throw-away
// cluster that tests/with_postgres.sh starts (libpq takes PGHOST, PGPORT,
// PGUSER and PGPASSWORD from the environment it sets).

#include "AllocatorContract.h"
#include "PgAdmin.h"
#include "SimFixture.h"

#include "production/FileSerialStore.h"
#include "production/ProductionFiles.h"
#include "production/PgSerialStore.h"
#include "production/ProductionPage.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/SerialNumbers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>

using namespace ct;

namespace {

// Given to the contract store as its station's first serial; in a fresh database with no station
// file, the tests expect this same serial as the first preview.
const QString FirstSerial = QStringLiteral("TM000000000000001");

using Admin = PgAdmin;

// A station of the ledger `db` named `station`, in the working folder
// (`folder` empty); `firstSerial` empty: none set.
PgSerialStore::Options ledgerAt(const QString &db, const QString &station,
                                const QString &firstSerial = QStringLiteral("TM000000000000001"),
                                const QString &folder = QString())
{
    // Only these four options are filled in; every other field of Options keeps its default.
    PgSerialStore::Options o;
    o.conninfo = db;
    o.station = station;
    o.firstSerial = firstSerial;
    o.folder = folder;
    return o;
}

// Reads the file as Latin-1 and splits it on LF or CRLF, dropping empty lines. A file that cannot
// be opened, such as one never written, gives an empty list, which is how the tests check that
// nothing was listed.
QStringList lines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

// The ledger as the contract table speaks of it; each station has its own
// folder, where "Last RDU number.txt" seeds a series the ledger lacks.
struct LedgerContractStore : ContractStore {
    // The admin session reaches the same database for direct SQL. The ledger is station
    // "station-a", working in the given folder, and the last-serial path is built in that same
    // folder, so setLast and last use the file the ledger seeds from.
    LedgerContractStore(const QString &db, const QString &folder) : admin(db)
    {
        ledger = std::make_unique<PgSerialStore>(ledgerAt(db, QStringLiteral("station-a"), FirstSerial, folder));
        lastFile = QDir(folder).filePath(QString::fromLatin1(LastSerialFileName));
    }
    // The contract sees the ledger only through the SerialAllocator interface.
    SerialAllocator &store() override { return *ledger; }
    // The content goes into the file as it is; callers add the CRLF themselves.
    void setLast(const QByteArray &content) override { writeFile(lastFile, content); }
    void addListed(const QString &serial) override
    {
        // Marks a serial as taken by recording it as written at this store's station. An empty
        // string back means success, and anything else fails the current contract row.
        QCOMPARE(ledger->recordWritten({serial, 5, 26, QString(), QString()}), QString());
    }
    // Only a TM serial is moved inside the ledger. A serial of another series goes to the
    // station's last-serial file, which the ledger reads only for a series it lacks. For TM the
    // upsert creates or overwrites the series row, so TM000000000000042 leaves last_number at 42.
    void moveTo(const QString &serial) override
    {
        const auto s = ProductionSerial::parse(serial);
        if (s->series != QLatin1String("TM")) {
            setLast(serial.toLatin1() + "\r\n");
            return;
        }
        admin.exec("INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ($1, $2, 'test', "
                   "'station-b') ON CONFLICT (prefix) DO UPDATE SET last_number = EXCLUDED.last_number",
                   {s->series.toUtf8(), QByteArray::number(s->number)});
    }
    // While the ledger has no TM row, the station file's first line counts as the last serial.
    // Once it has one, last_number is turned back into a serial, so 42 reads as TM000000000000042.
    QString last() override
    {
        const QString n = admin.value("SELECT last_number FROM series WHERE prefix = 'TM'");
        return n.isEmpty() ? firstLine(lastFile) : ProductionSerial{QStringLiteral("TM"), n.toULongLong()}.text();
    }
    // A separate session on the ledger's database, used for SQL that the store does not offer.
    Admin admin;
    // Owned here and made in the constructor, so it lives exactly as long as the contract store.
    std::unique_ptr<PgSerialStore> ledger;
    // Path of the last-serial file in the station's folder, shared by setLast and last.
    QString lastFile;
};

// Blank valid-start units on one station of the factory, in a window.
struct Station {
    // The terminal starts unplugged and carries the given serial. The settings name the ledger,
    // call the station "station-w" (the name the unit rows later show), set the first serial and
    // give both ledger timeouts two seconds. All of this is written before the window is made. An
    // empty ledger string is the files-only case used by blankUnitNotFinished.
    Station(const QString &ledger, std::uint8_t type = TypePelmo, const char *serial = "TM000000000000000")
        : f(type, 26, /*production*/ true, false, /*plugged*/ false)
    {
        f.terminal.serial = serial;
        f.settings.setValue(QStringLiteral("Production/Ledger"), ledger);
        f.settings.setValue(QStringLiteral("Production/StationName"), QStringLiteral("station-w"));
        f.settings.setValue(QStringLiteral("Production/FirstSerial"), QStringLiteral("TM000000000000001"));
        f.settings.setValue(QStringLiteral("Production/LedgerConnectTimeoutS"), 2);
        f.settings.setValue(QStringLiteral("Production/LedgerTimeoutS"), 2);
        f.window();
        // Extra actions of the production steps are switched off; tests that want formatting tick
        // the format boxes again themselves.
        page().CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        page().XinXoutcheckBox->setChecked(false);
        page().CheckICCIDonlinecheckBox->setChecked(false);
        page().GPRSPrintSerialNumbercheckBox->setChecked(false);
        page().GPRSFormatFileSystemcheckBox->setChecked(false);
    }
    // The production page of the fixture's window; it exists only after window() has run.
    ProductionPage &page() { return *f.ctx.pages.production; }
    // Counts the requests the simulated terminal received whose byte at index 1 equals the
    // command. Tests compare the count before and after a click to show that nothing of that kind
    // was sent.
    int sent(std::uint8_t command) const
    {
        int n = 0;
        for (const Report &r : f.terminal.requests)
            n += r[1] == command;
        return n;
    }
    // Presses "Do it!" with the window's real waits and returns the longest
    // time the event loop went without running a timer meanwhile.
    std::chrono::milliseconds doItTimed()
    {
        // With no hook the page's waits run for real, which is what this measurement needs. A
        // no-op hook is put back at the end.
        f.ctx.waitHook = nullptr;
        QTimer ticker;
        // A 10 ms ticker records the longest gap between two of its timeouts. If the click blocked
        // the event loop, for example for the two-second ledger limit, a gap near 2000 ms would
        // show.
        auto last = std::chrono::steady_clock::now();
        std::chrono::milliseconds longest{0};
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
            last = now;
        });
        ticker.start(10);
        // Reset right before the click, so the ticker setup is not counted.
        last = std::chrono::steady_clock::now();
        page().ProductionDoItbutton->click();
        // The stretch from the last tick to the click's return is counted as well, so a click that
        // never let a timer run still reports its whole length.
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        f.ctx.waitHook = [](int) {};
        return longest;
    }
    SimFixture f;
};

} // namespace

// Each test works in a fresh temporary folder, made the current one, with a freshly created
// database. The database name is built from the process id and a running counter, so no two tests
// of a run share a database.
class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both variables empty means no server was set up for this run. Either one set is taken as
        // a server to use.
        if (qEnvironmentVariableIsEmpty("PGHOST") && qEnvironmentVariableIsEmpty("PGPORT"))
            QSKIP("no PostgreSQL server: install postgresql (scripts/deps.sh does) so that tests/with_postgres.sh "
                  "can start a throw-away cluster");
        // Saved because init changes the current folder for every test, and cleanup must return to
        // it.
        original = QDir::currentPath();
    }
    void init()
    {
        // Files named without a folder, such as the last-serial file, the lists and the journal,
        // are resolved in this temporary folder, which the ledger also uses when its folder option
        // is empty.
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        QVERIFY(QDir::setCurrent(work->path()));
        // Static, so the count runs across every test and data row of the process.
        static int count = 0;
        const QString name = QStringLiteral("ledger_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count);
        // The database is created from the "postgres" maintenance database. The name goes into the
        // statement as text because it is made only of letters, the process id and the counter.
        Admin admin(QStringLiteral("dbname=postgres"));
        QVERIFY(admin.session.isOpen());
        QVERIFY(admin.exec(("CREATE DATABASE " + name).toUtf8().constData()).ok);
        // Only the dbname is given; host, port, user and password come from the environment that
        // libpq reads.
        db = QStringLiteral("dbname=") + name;
    }
    void cleanup()
    {
        // The old folder is made current again before the temporary folder is deleted, so the
        // folder being removed is no longer the current one.
        QDir::setCurrent(original);
        work.reset();
    }

    // The rows come from the shared allocator contract; each one runs against the ledger below.
    void contract_data() { contractRows(); }
    void contract()
    {
        // The station folder is the test's temporary folder, the same one the bare file names
        // resolve to.
        LedgerContractStore s(db, work->path());
        runContractRow(s);
    }

    // A series the ledger lacks starts after the station's last serial;
    // the unit's row follows it from reservation to the end of production,
    // and the station's own file follows the ledger.
    void seedingAndUnitRows()
    {
        // The station's last-serial file in the working folder says 041, while the fresh ledger
        // has no TM series.
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000041\r\n");
        PgSerialStore::Options o = ledgerAt(db, QStringLiteral("line-3"));
        PgSerialStore ledger(o);
        // The first argument is the serial asked for and the second the previewed one. Both are
        // 042, the serial right after the seed.
        const SerialAllocator::Reservation r = ledger.reserve("TM000000000000042", "TM000000000000042", UnitAtHand{});
        QCOMPARE(r.outcome, Outcome::Advanced);
        QCOMPARE(r.before, QStringList{"The ledger starts the TM series after TM000000000000041 (from \"Last RDU "
                                       "number.txt\")."});
        QCOMPARE(r.after, QStringList{"Last serial saved to file."});
        // After the reservation the station file is rewritten to follow the ledger.
        QCOMPARE(firstLine(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000042"));

        Admin admin(db);
        // coalesce turns NULL columns into "-", so an unset ICCID or list file still shows up in
        // the text.
        const char *row = "SELECT state || ' ' || station || ' ' || coalesce(iccid, '-') || ' ' || "
                          "coalesce(list_file, '-') FROM units WHERE serial = 'TM000000000000042'";
        QCOMPARE(admin.value(row), QStringLiteral("reserved line-3 - -"));
        // recordWritten takes serial, two model fields, ICCID and list file. An empty string back
        // means it was recorded.
        QCOMPARE(ledger.recordWritten({"TM000000000000042", 5, 26, QString(), QStringLiteral("Tarvo list.txt")}),
                 QString());
        QCOMPARE(admin.value(row), QStringLiteral("written line-3 - Tarvo list.txt"));
        // Step 2 at another station.
        o.station = QStringLiteral("line-4");
        // A second store on the same database, with only the station name changed, stands for
        // another station.
        PgSerialStore other(o);
        QCOMPARE(other.recordFinished({"TM000000000000042", 5, 26, QStringLiteral("89400112345678901234"), QString()}),
                 QString());
        // Finishing moves the row to the finishing station and adds the ICCID; the list file
        // recorded at "written" stays.
        QCOMPARE(admin.value(row), QStringLiteral("finished line-4 89400112345678901234 Tarvo list.txt"));
        // A late "written" never takes a finished unit back.
        QCOMPARE(ledger.recordWritten({"TM000000000000042", 5, 26, QString(), QString()}), QString());
        QCOMPARE(admin.value(row), QStringLiteral("finished line-4 89400112345678901234 Tarvo list.txt"));
        // Three events in id order: the late "written" adds none, so the row's state and the event
        // log agree.
        QCOMPARE(admin.value("SELECT string_agg(event || ' ' || station || ' ' || coalesce(iccid, '-'), ', ' "
                             "ORDER BY id) FROM unit_events WHERE serial = 'TM000000000000042'"),
                 QStringLiteral("reserved line-3 -, written line-3 -, finished line-4 89400112345678901234"));
        // The store created the schema itself in the empty database, at the version the code
        // declares.
        QCOMPARE(admin.value("SELECT max(version) FROM schema_version"), QString::number(PgSerialStore::SchemaVersion));
    }

    // Two stations typing the same serial of another series at the same
    // moment: the serial's row decides, and the later one is refused.
    void sameTypedSerialAtOnce()
    {
        // With a fresh database and no station file, the first preview is TM…001.
        PgSerialStore ledger(ledgerAt(db, QStringLiteral("line-2")));
        QCOMPARE(ledger.preview().serial, QStringLiteral("TM000000000000001"));
        // "other" plays a second station. "watcher" is a third session, so it can read pg_locks
        // without joining either transaction.
        Admin other(db), watcher(db);
        // The uncommitted insert holds serial TL…077. The ledger's own claim of that key has to
        // wait until this transaction ends.
        QVERIFY(other.exec("BEGIN").ok);
        QVERIFY(other.exec("INSERT INTO units (serial, state, station) VALUES ('TL000000000000077', 'reserved', "
                           "'line-1')")
                    .ok);
        // The other station commits once this one waits for its row.
        bool committed = false;
        // The store calls this hook while it waits. Once the watcher sees a lock that is not
        // granted, the ledger really is waiting, and only then does the other station commit. The
        // flag keeps COMMIT from being sent twice.
        ledger.pause = [&](int) {
            if (!committed && watcher.value("SELECT count(*) FROM pg_locks WHERE NOT granted") != QLatin1String("0")) {
                committed = other.exec("COMMIT").ok;
            }
        };
        // A typed serial of another series, with no preview, so the TM counter plays no part.
        const SerialAllocator::Reservation r = ledger.reserve("TL000000000000077", QString(), UnitAtHand{});
        // Proves the commit happened while the ledger was waiting, not before it started.
        QVERIFY(committed);
        QCOMPARE(r.outcome, Outcome::Refused);
        QCOMPARE(r.before, QStringList{"Serial not written: TL000000000000077 is already in the ledger for another unit."});
    }

    // Four stations, 500 serials each, at the same time, all starting
    // without the series in the ledger.
    void fourStationsAtOnce()
    {
        // PRODUCTION_STATION names a helper program. Each of the four runs "allocate" for 500
        // serials in its own empty folder, so no station file can seed the series.
        std::vector<std::unique_ptr<QProcess>> stations;
        for (int k = 0; k < 4; ++k) {
            const QString folder = work->filePath(QStringLiteral("station%1").arg(k));
            QVERIFY(QDir().mkdir(folder));
            stations.push_back(std::make_unique<QProcess>());
            stations.back()->start(QStringLiteral(PRODUCTION_STATION), {"allocate", folder, "500", "--ledger", db});
        }
        QStringList all;
        for (auto &p : stations) {
            // Five minutes for each helper; all four were started before the first wait.
            QVERIFY(p->waitForFinished(300000));
            // The helper's stderr becomes the failure message.
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            // Each helper prints one serial per line on stdout.
            all += QString::fromLatin1(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        // 4 × 500 = 2000 lines, and a set of the same size shows that no serial was handed out
        // twice.
        QCOMPARE(all.size(), 2000);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 2000);
        Admin admin(db);
        QCOMPARE(admin.value("SELECT count(*) FROM units"), QStringLiteral("2000"));
        // The counter stops at 2000, the same as the number of rows, so no number was spent
        // without a unit.
        QCOMPARE(admin.value("SELECT last_number FROM series WHERE prefix = 'TM'"), QStringLiteral("2000"));
    }

    // A station killed inside its reservation's transaction takes nothing:
    // the server rolls it back, and the next reservations go on.
    void killedInsideTransaction()
    {
        const QString folder = work->filePath(QStringLiteral("station"));
        QVERIFY(QDir().mkdir(folder));
        // Runs one helper that allocates 3 serials in the shared folder, with any extra arguments.
        // It returns the exit status and the printed serials.
        auto allocate = [&](const QStringList &extra) {
            QProcess p;
            p.start(QStringLiteral(PRODUCTION_STATION), QStringList{"allocate", folder, "3", "--ledger", db} + extra);
            p.waitForFinished(120000);
            return std::make_pair(p.exitStatus(),
                                  QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts));
        };
        QStringList serials = allocate({}).second;
        // "--kill-at" makes the helper die at the named point inside the reservation's
        // transaction. A crash with no output shows that nothing was handed out.
        const auto killed = allocate({"--kill-at", "in transaction"});
        QCOMPARE(killed.first, QProcess::CrashExit);
        QCOMPARE(killed.second, QStringList());
        // 3 serials before the kill and 3 after make 6 distinct ones ending at TM…006. The killed
        // run therefore left no gap in the numbering.
        serials += allocate({}).second;
        QCOMPARE(serials.size(), 6);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 6);
        QCOMPARE(serials.last(), QStringLiteral("TM000000000000006"));
        Admin admin(db);
        // Six rows: the rolled-back transaction left no unit behind.
        QCOMPARE(admin.value("SELECT count(*) FROM units"), QStringLiteral("6"));
    }

    // When the ledger cannot be used the step stops before anything reaches
    // the terminal, the window goes on painting meanwhile, and the next step
    // connects again.
    void ledgerUnavailable_data()
    {
        // "cause" chooses how the ledger fails; "line" is the start of the single status line
        // expected after "Do it!".
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("line");
        // Port 1 on the loopback address: the connection is refused, and the message quotes host
        // and port.
        QTest::newRow("connection refused") << "refused" << "Serial not written: the ledger at 127.0.0.1:1/";
        QTest::newRow("wrong password") << "password" << "Serial not written: the ledger at station_b@";
        QTest::newRow("server stopped between two steps") << "stopped" << "Serial not written: the ledger at ";
        // The "2 s" matches the LedgerTimeoutS that Station sets.
        QTest::newRow("series locked by another station")
            << "locked" << "Serial not written: the ledger's series stayed locked by another station for 2 s.";
    }
    void ledgerUnavailable()
    {
        QFETCH(QString, cause);
        QFETCH(QString, line);
        // The connection string starts as the test database and is changed below for some causes.
        QString ledger = db;
        Admin admin(db);
        // The password case changes the process environment. The guard puts both variables back
        // when the test ends, and unsets PGPASSFILE again if it was unset before (isNull tells
        // unset from empty).
        const QByteArray oldPassword = qgetenv("PGPASSWORD");
        const QByteArray oldPassFile = qgetenv("PGPASSFILE");
        auto restoreEnv = qScopeGuard([&] {
            qputenv("PGPASSWORD", oldPassword);
            if (oldPassFile.isNull())
                qunsetenv("PGPASSFILE");
            else
                qputenv("PGPASSFILE", oldPassFile);
        });
        if (cause == QLatin1String("refused")) {
            // The host and port override the environment's values, while dbname still comes from
            // db.
            ledger = QStringLiteral("host=127.0.0.1 port=1 ") + db;
        } else if (cause == QLatin1String("password")) {
            // The role logs in with one password while the pass file offers another. With
            // PGPASSWORD unset, libpq takes the password from the file named by PGPASSFILE, and it
            // ignores such a file unless only its owner can read it, hence the permissions.
            admin.exec("DROP ROLE IF EXISTS station_b");
            QVERIFY(admin.exec("CREATE ROLE station_b LOGIN PASSWORD 'the-right-one'").ok);
            const QString passFile = work->filePath(QStringLiteral("pgpass"));
            writeFile(passFile, "*:*:*:station_b:a-wrong-one\n");
            QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
            qunsetenv("PGPASSWORD");
            qputenv("PGPASSFILE", QFile::encodeName(passFile));
            ledger = db + QStringLiteral(" user=station_b");
        } else if (cause == QLatin1String("stopped") && qEnvironmentVariableIsEmpty("PG_CLUSTER_CONF_ROOT")) {
            QSKIP("the server is not a throw-away cluster of this test run; it is not stopped");
        }

        Station s(ledger);
        // Plugging in and settling lets the page read the unit and ask the ledger for a preview
        // before the click.
        s.f.terminal.plug();
        SimFixture::settle();
        ProductionPage &p = s.page();
        // For "refused" and "password" the preview already failed when the unit was plugged in, so
        // a serial is typed for the click to try. For the other causes the server was still
        // reachable, and the preview is TM…001.
        if (cause == QLatin1String("refused") || cause == QLatin1String("password")) {
            QVERIFY2(s.f.status().join('|').contains("No serial number derived: the ledger at"),
                     qPrintable(s.f.status().join('|')));
            p.ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000100"));
        } else {
            QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000001"));
        }
        const QString cluster = QStringLiteral("regress");
        const QString version = qEnvironmentVariable("PGVERSION");
        // The cluster is stopped after the preview, so the failure first appears at the click.
        if (cause == QLatin1String("stopped"))
            QCOMPARE(QProcess::execute(QStringLiteral("pg_ctlcluster"), {version, cluster, "stop"}), 0);
        // Makes sure the TM series row exists, then keeps it locked in admin's open transaction,
        // so the station's reservation waits past its two-second limit.
        if (cause == QLatin1String("locked")) {
            admin.exec("INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ('TM', 0, 'test', "
                       "'station-b') ON CONFLICT DO NOTHING");
            QVERIFY(admin.exec("BEGIN").ok);
            QVERIFY(admin.exec("SELECT * FROM series FOR UPDATE").ok);
        }

        // The count before the click; an unchanged count afterwards shows that no serial write
        // reached the terminal.
        const int serialWrites = s.sent(CmdWriteSerial);
        const std::chrono::milliseconds stall = s.doItTimed();
        // Exactly one status line, and it names the failure.
        QVERIFY2(s.f.status().value(0).startsWith(line), qPrintable(s.f.status().join('|')));
        QCOMPARE(s.f.status().size(), 1);
        QCOMPARE(s.sent(CmdWriteSerial), serialWrites);
        // The waits went through the event loop: far shorter than the
        // two-second limits the settings give.
        QVERIFY2(stall < std::chrono::milliseconds(1000), qPrintable(QString::number(stall.count())));

        // Recovery is checked only where the cause can be undone: the server is started again or
        // the lock released. The next click must then connect and write the previewed serial.
        if (cause == QLatin1String("stopped"))
            QCOMPARE(QProcess::execute(QStringLiteral("pg_ctlcluster"), {version, cluster, "start"}), 0);
        if (cause == QLatin1String("locked"))
            admin.exec("ROLLBACK");
        if (cause == QLatin1String("stopped") || cause == QLatin1String("locked")) {
            p.ProductionDoItbutton->click();
            QVERIFY2(s.f.status().contains("Serial Written."), qPrintable(s.f.status().join('|')));
            QCOMPARE(s.f.terminal.serial, std::string("TM000000000000001"));
        }
    }

    // A unit that holds its serial is recorded by its step; the step does
    // not start while the ledger cannot be reached.
    void unitWithItsOwnSerial()
    {
        {
            // The ledger cannot be reached, and the GPRS unit already holds TM…123. Formatting is
            // ticked, so a step that started would send a visible command.
            Station s(QStringLiteral("host=127.0.0.1 port=1 ") + db, TypeGPRS, "TM000000000000123");
            s.page().GPRSFormatFileSystemcheckBox->setChecked(true);
            s.f.terminal.plug();
            SimFixture::settle();
            s.page().ProductionDoItbutton->click();
            // A single "Step not run" line, no format command, and nothing in the GPRS list file.
            QCOMPARE(s.f.status().size(), 1);
            QVERIFY2(s.f.status()[0].startsWith("Step not run: the ledger at 127.0.0.1:1/"), qPrintable(s.f.status()[0]));
            QCOMPARE(s.sent(CmdFormatFS), 0);
            QCOMPARE(lines(QString::fromLatin1(GprsListFileName)), QStringList());
        }
        // Same working folder, now with a reachable ledger. Formatting stays unticked, so the step
        // only records the serial.
        Station s(db, TypeGPRS, "TM000000000000123");
        s.f.terminal.plug();
        SimFixture::settle();
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.status(), QStringList{"Serial saved to file."});
        Admin admin(db);
        // The single unit row: finished at this station, with the model type and the list file
        // that the GPRS step names.
        QCOMPARE(admin.value("SELECT state || ' ' || station || ' ' || model_type || ' ' || list_file FROM units"),
                 QStringLiteral("finished station-w 4 GPRS2 RDU list.txt"));
    }

    // Two windows on two stations (two working folders, one ledger)
    // numbering units at the same time.
    void twoStationsAtOnce()
    {
        // Each helper runs "units" for 12 units in its own folder, "north" or "south", against the
        // one ledger.
        std::vector<std::unique_ptr<QProcess>> stations;
        QStringList folders;
        for (const char *name : {"north", "south"}) {
            folders << work->filePath(QString::fromLatin1(name));
            QVERIFY(QDir().mkdir(folders.last()));
            stations.push_back(std::make_unique<QProcess>());
            stations.back()->start(QStringLiteral(PRODUCTION_STATION), {"units", folders.last(), "12", "--ledger", db});
        }
        for (auto &p : stations) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QStringList serials;
        // Each helper writes the serials its terminals received to "terminal serials.txt" in its
        // folder.
        for (const QString &folder : folders)
            serials += lines(QDir(folder).filePath(QStringLiteral("terminal serials.txt")));
        // 2 × 12 = 24 distinct serials, all in state "written", from two station names.
        QCOMPARE(serials.size(), 24);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 24);
        Admin admin(db);
        QCOMPARE(admin.value("SELECT count(*) FROM units WHERE state = 'written'"), QStringLiteral("24"));
        QCOMPARE(admin.value("SELECT count(DISTINCT station) FROM units"), QStringLiteral("2"));
    }

    // What the ledger does not know but the station's own files do counts
    // too: a station file ahead moves the counter on, a serial listed or in
    // the station's journal is not given to another unit, and a station
    // whose file disagrees with the series says so.
    void stationFilesCount_data()
    {
        QTest::addColumn<QByteArray>("stationLast");
        QTest::addColumn<QString>("list");    // lines of "Tarvo list.txt"
        QTest::addColumn<QString>("journal"); // lines of "Serials issued.txt"
        QTest::addColumn<QString>("wanted");  // empty: the preview
        QTest::addColumn<QString>("preview");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("before");
        // The TM last_number expected after the reservation, as text.
        QTest::addColumn<QString>("counter");
        // TM…043 to TM…060: 18 serials that a station listed without telling the ledger.
        QStringList made;
        for (int n = 43; n <= 60; ++n)
            made << ProductionSerial{QStringLiteral("TM"), quint64(n)}.text();
        // The station file at 060 is ahead of the ledger's 042, so the counter jumps to 60 and the
        // preview becomes 061.
        QTest::newRow("units made without the ledger")
            << QByteArray("TM000000000000060\r\n") << made.join(QStringLiteral("\r\n")) << QString() << QString()
            << "TM000000000000061" << Outcome::Advanced
            << QStringList{"The ledger's TM series moves on from TM000000000000042 to TM000000000000060, the last "
                           "serial in this station's \"Last RDU number.txt\"."}
            << "61";
        // TM…010 is below the counter but listed in "Tarvo list.txt" here, so it is refused and
        // the counter stays at 42.
        QTest::newRow("a serial listed at this station")
            << QByteArray("TM000000000000042\r\n") << "TM000000000000010" << QString() << "TM000000000000010"
            << "TM000000000000043" << Outcome::Refused
            << QStringList{"Serial not written: TM000000000000010 is already listed in \"Tarvo list.txt\" for another "
                           "unit."}
            << "42";
        // Journal lines are tab-separated: serial, UTC time, station, event. The refusal quotes
        // that station and the time to the minute.
        QTest::newRow("a serial in this station's journal")
            << QByteArray("TM000000000000042\r\n") << QString()
            << "TL000000000000005\t2024-05-02T14:03:09Z\tline-9\twritten" << "TL000000000000005" << "TM000000000000043"
            << Outcome::Refused
            << QStringList{"Serial not written: TL000000000000005 is already in \"Serials issued.txt\" for another "
                           "unit (written at line-9, 2024-05-02 14:03 UTC)."}
            << "42";
        // A station file at 030, behind the ledger's 042, is not used; the preview goes on from
        // 042 to 043.
        QTest::newRow("a station file behind the series")
            << QByteArray("TM000000000000030\r\n") << QString() << QString() << QString() << "TM000000000000043"
            << Outcome::Advanced
            << QStringList{"The ledger's TM series goes on after TM000000000000042; this station's \"Last RDU "
                           "number.txt\" (TM000000000000030) is not used."}
            << "43";
    }
    void stationFilesCount()
    {
        QFETCH(QByteArray, stationLast);
        QFETCH(QString, list);
        QFETCH(QString, journal);
        QFETCH(QString, wanted);
        QFETCH(QString, preview);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, before);
        QFETCH(QString, counter);
        // Line-1 works in its own folder with a file at 041 and reserves 042. Every row therefore
        // starts with the TM counter at 42 and one unit row.
        Admin admin(db);
        {
            // Another station started the series and made TM…042.
            PgSerialStore::Options o = ledgerAt(db, QStringLiteral("line-1"), QString(), work->filePath("line-1"));
            QVERIFY(QDir().mkdir(o.folder));
            writeFile(QDir(o.folder).filePath(QString::fromLatin1(LastSerialFileName)), "TM000000000000041\r\n");
            PgSerialStore first(o);
            QCOMPARE(first.reserve("TM000000000000042", "TM000000000000042", UnitAtHand{}).outcome, Outcome::Advanced);
        }
        // Line-2's files live in the working folder, since its folder option is left empty. List
        // and journal are written only when the row gives them.
        writeFile(QString::fromLatin1(LastSerialFileName), stationLast);
        if (!list.isEmpty())
            writeFile(QString::fromLatin1(TarvoListFileName), list.toLatin1() + "\r\n");
        if (!journal.isEmpty())
            writeFile(QString::fromLatin1(JournalFileName), journal.toLatin1() + "\r\n");
        // No first serial is set, so the preview comes only from the ledger and the station's
        // files.
        PgSerialStore ledger(ledgerAt(db, QStringLiteral("line-2"), QString()));
        const SerialAllocator::Preview p = ledger.preview();
        QCOMPARE(p.serial, preview);
        // An empty "wanted" takes the preview itself, as pressing "Do it!" without typing would.
        const SerialAllocator::Reservation r = ledger.reserve(wanted.isEmpty() ? p.serial : wanted, p.serial, UnitAtHand{});
        QVERIFY2(r.outcome == outcome, qPrintable(r.before.join('|')));
        QCOMPARE(r.before, before);
        QCOMPARE(admin.value("SELECT last_number FROM series WHERE prefix = 'TM'"), counter);
        // A refusal leaves only line-1's unit in the table.
        if (outcome == Outcome::Refused)
            QCOMPARE(admin.value("SELECT count(*) FROM units"), QStringLiteral("1"));
    }

    // A finished unit's row is never changed by a later step: a second
    // unit with the same serial (two 4G units shipped with one serial) is
    // stopped before anything is done to it, with a line that names the
    // first unit; the same unit, returned, is confirmed by the operator and
    // keeps its history in the events.
    void finishedUnitKeepsItsRow_data()
    {
        QTest::addColumn<bool>("sameUnit");
        QTest::newRow("another unit with the same serial") << false;
        QTest::newRow("the same unit, returned") << true;
    }
    void finishedUnitKeepsItsRow()
    {
        QFETCH(bool, sameUnit);
        // finished_at is cut down to its year, so the row text can be compared across the test.
        const char *row = "SELECT state || ' ' || station || ' ' || model_type || ' ' || coalesce(iccid, '-') || ' ' "
                          "|| to_char(finished_at, 'YYYY') FROM units WHERE serial = 'TL000000000000007'";
        Admin admin(db);
        {
            // Line-1 records the unit as finished with no earlier reservation, along with an ICCID
            // and a list file.
            PgSerialStore first(ledgerAt(db, QStringLiteral("line-1")));
            QCOMPARE(first.recordFinished({"TL000000000000007", TypeLTE, 31, QStringLiteral("89400112345678901234"),
                                           QStringLiteral("NO type list.txt")}),
                     QString());
        }
        const QString firstRow = admin.value(row);
        QVERIFY(firstRow.startsWith(QLatin1String("finished line-1 7 89400112345678901234 ")));

        // A new window on another station gets an LTE unit that holds the same serial. Formatting
        // is ticked so a step that ran would show it.
        Station s(db, TypeLTE, "TL000000000000007");
        s.page().GPRSFormatFileSystemcheckBox->setChecked(true);
        QStringList asked;
        // Stands in for the operator's question. The answer says whether this is the returned
        // unit.
        s.page().askReturnedUnit = [&](const QString &question) {
            asked << question;
            return sameUnit;
        };
        s.f.terminal.plug();
        SimFixture::settle();
        s.page().ProductionDoItbutton->click();
        // One question, naming the first station, the UTC finish time and the ICCID.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].startsWith("TL000000000000007 is already finished (line-1, "), qPrintable(asked[0]));
        QVERIFY2(asked[0].contains(" UTC, ICCID 89400112345678901234)."), qPrintable(asked[0]));
        if (!sameUnit) {
            // Not the same unit: the step stops with one line, sends no format command and lists
            // nothing.
            QCOMPARE(s.f.status().size(), 1);
            QVERIFY2(QRegularExpression(QStringLiteral("^Step not run: TL000000000000007 is already finished \\(line-1, "
                                                       "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC, ICCID "
                                                       "89400112345678901234\\): another unit carries this serial\\.$"))
                         .match(s.f.status()[0])
                         .hasMatch(),
                     qPrintable(s.f.status()[0]));
            QCOMPARE(s.sent(CmdFormatFS), 0);
            QCOMPARE(lines(QString::fromLatin1(OtherListFileName)), QStringList());
        } else {
            // The same unit: its return is recorded first, then the step runs in full, with one
            // format.
            QCOMPARE(s.f.status(), (QStringList{"TL000000000000007 recorded as returned.", "Format successfull.",
                                                "Unplug and reconnect the USB cable.", "Serial saved to file."}));
            QCOMPARE(s.sent(CmdFormatFS), 1);
        }
        // The finished row is unchanged either way.
        QCOMPARE(admin.value(row), firstRow);
        // Only a confirmed return adds events, "returned" and then "finished", both at station-w.
        QCOMPARE(admin.value("SELECT string_agg(event || ' ' || station, ', ' ORDER BY id) FROM unit_events"),
                 sameUnit ? QStringLiteral("finished line-1, returned station-w, finished station-w")
                          : QStringLiteral("finished line-1"));

        // A station that checked the serial before the first unit was
        // finished learns it when it records its own.
        PgSerialStore late(ledgerAt(db, QStringLiteral("line-3")));
        // Line-3 records "finished" without checking first. The non-empty answer explains the
        // clash, and the row stays as it was.
        const QString meanwhile = late.recordFinished({"TL000000000000007", TypeLTE, 31, QString(), QString()});
        QVERIFY2(meanwhile.startsWith("it was finished meanwhile (line-1, ")
                     && meanwhile.endsWith(" UTC, ICCID 89400112345678901234): two units carry this serial."),
                 qPrintable(meanwhile));
        QCOMPARE(admin.value(row), firstRow);
        // Nor does "Write Serial" give the serial to a unit that holds it
        // unless it is the returned unit.
        late.confirmReturned = [](const QString &) { return false; };
        QVERIFY(late.reserve("TL000000000000007", QString(), UnitAtHand{"TL000000000000007", TypeLTE, 31})
                    .before.value(0)
                    .startsWith("Serial not written: TL000000000000007 is already finished (line-1, "));
        QCOMPARE(admin.value(row), firstRow);
    }

    // A unit the station was killed on after the terminal write keeps its
    // row "reserved"; its last step, at any station, finishes it.
    void reservedUnitFinishedElsewhere()
    {
        // A reservation with no later step is what a station killed after the terminal write
        // leaves behind.
        PgSerialStore killed(ledgerAt(db, QStringLiteral("line-1")));
        QCOMPARE(killed.reserve("TM000000000000001", "TM000000000000001", UnitAtHand{}).outcome, Outcome::Advanced);
        // The Pelmo unit already holds TM…001. The step's extra actions are unticked, so only the
        // record is made.
        Station s(db, TypePelmo, "TM000000000000001");
        s.page().TarvoPrintSerilaNumbercheckBox->setChecked(false);
        s.page().TarvoFormatFileSystemcheckBox->setChecked(false);
        s.page().SetXinToNotSelectedcheckBox->setChecked(false);
        s.f.terminal.plug();
        SimFixture::settle();
        // A unit that holds its serial leaves the page on the "Tarvo 2" tab.
        QCOMPARE(s.page().ProductiontabControl->currentWidget(), s.page().TarvoProductionStep2tabPage);
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.status(), QStringList{"Serial saved to file."});
        Admin admin(db);
        // reserved_by keeps the reserving station, while station names the one that finished the
        // unit.
        QCOMPARE(admin.value("SELECT state || ' ' || station || ' ' || reserved_by FROM units"),
                 QStringLiteral("finished station-w line-1"));
        QCOMPARE(admin.value("SELECT string_agg(event || ' ' || station, ', ' ORDER BY id) FROM unit_events"),
                 QStringLiteral("reserved line-1, finished station-w"));
    }

    // "Finished" only for a serial the unit holds: a blank unit on "Tarvo 2"
    // (or on "GPRS", a valid-start one) is refused before anything is done
    // to it, with the ledger and without.
    void blankUnitNotFinished_data()
    {
        QTest::addColumn<bool>("ledger");
        // Tab index: 2 is "Tarvo 2", 0 is "GPRS".
        QTest::addColumn<int>("page");
        QTest::newRow("Tarvo 2, ledger") << true << 2;
        QTest::newRow("Tarvo 2, files") << false << 2;
        QTest::newRow("GPRS, ledger") << true << 0;
        QTest::newRow("GPRS, files") << false << 0;
    }
    void blankUnitNotFinished()
    {
        QFETCH(bool, ledger);
        QFETCH(int, page);
        // An empty ledger string runs the same step on the station's files alone. The unit keeps
        // Station's default serial, so it has none of its own yet.
        Station s(ledger ? db : QString());
        s.page().TarvoFormatFileSystemcheckBox->setChecked(true);
        s.page().GPRSFormatFileSystemcheckBox->setChecked(true);
        s.f.terminal.plug();
        SimFixture::settle();
        // The previewed serial is TM…001 whether or not a ledger is used.
        QCOMPARE(s.page().ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000001"));
        s.page().ProductiontabControl->setCurrentIndex(page);
        // Requests recorded before the click; the same count afterwards shows that nothing was
        // sent.
        const std::size_t requests = s.f.terminal.requests.size();
        s.page().ProductionDoItbutton->click();
        // The refusal also leaves no list line, no journal line and no unit row.
        QCOMPARE(s.f.status(), QStringList{"Step not run: the unit has no serial number yet; run \"Tarvo 1\" first."});
        QCOMPARE(s.f.terminal.requests.size(), requests);
        QCOMPARE(lines(QString::fromLatin1(TarvoListFileName)), QStringList());
        QCOMPARE(lines(QString::fromLatin1(JournalFileName)), QStringList());
        if (ledger) {
            Admin admin(db);
            QCOMPARE(admin.value("SELECT count(*) FROM units"), QStringLiteral("0"));
        }
        // Every station may still number that serial.
        s.page().ProductiontabControl->setCurrentIndex(1);
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.terminal.serial, std::string("TM000000000000001"));
    }

    // The server stopped between two units with their own serial: the step
    // checks the ledger right before it touches the unit, so nothing is
    // done; once the server is back, the next step connects again by
    // itself.
    void serverStoppedBetweenUnits()
    {
        // Stops the server, so it needs the throw-away cluster.
        if (qEnvironmentVariableIsEmpty("PG_CLUSTER_CONF_ROOT"))
            QSKIP("the server is not a throw-away cluster of this test run; it is not stopped");
        // The first unit, TM…123, goes through in full while the server is up.
        Station s(db, TypeGPRS, "TM000000000000123");
        s.page().GPRSFormatFileSystemcheckBox->setChecked(true);
        s.f.terminal.plug();
        SimFixture::settle();
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.status(), (QStringList{"Format successfull.", "Unplug and reconnect the USB cable.",
                                            "Serial saved to file."}));
        s.f.terminal.unplug();
        SimFixture::settle();

        const QString version = qEnvironmentVariable("PGVERSION");
        QCOMPARE(QProcess::execute(QStringLiteral("pg_ctlcluster"), {version, "regress", "stop"}), 0);
        // If a check fails before the explicit start below, the guard starts the cluster again at
        // scope exit.
        auto restart = qScopeGuard([&] { QProcess::execute(QStringLiteral("pg_ctlcluster"), {version, "regress", "start"}); });
        // A second unit with its own serial is plugged in while the server is down.
        s.f.terminal.serial = "TM000000000000124";
        s.f.terminal.plug();
        SimFixture::settle();
        // No new format command and no new list line: the step checked the ledger before touching
        // the unit.
        const int formats = s.sent(CmdFormatFS);
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.status().size(), 1);
        QVERIFY2(s.f.status()[0].startsWith("Step not run: the ledger at "), qPrintable(s.f.status()[0]));
        QCOMPARE(s.sent(CmdFormatFS), formats);
        QCOMPARE(lines(QString::fromLatin1(GprsListFileName)), QStringList{"TM000000000000123"});

        // The guard is dismissed so the start can be checked for success here.
        restart.dismiss();
        QCOMPARE(QProcess::execute(QStringLiteral("pg_ctlcluster"), {version, "regress", "start"}), 0);
        // The same click, with nothing done in between, connects again by itself and finishes the
        // unit.
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.status(), (QStringList{"Format successfull.", "Unplug and reconnect the USB cable.",
                                            "Serial saved to file."}));
        Admin admin(db);
        QCOMPARE(admin.value("SELECT string_agg(serial || ' ' || state, ', ' ORDER BY serial) FROM units"),
                 QStringLiteral("TM000000000000123 finished, TM000000000000124 finished"));
    }

    // Stations typing the same serial at the same moment, as processes:
    // exactly one gets it.
    void sameTypedSerialFromFourStations()
    {
        // All four helpers allocate one serial, each typing TL…077, each in its own folder.
        std::vector<QStringList> stations;
        for (int k = 0; k < 4; ++k) {
            const QString folder = work->filePath(QStringLiteral("station%1").arg(k));
            QVERIFY(QDir().mkdir(folder));
            stations.push_back({"allocate", folder, "1", "--ledger", db, "--typed", "TL000000000000077"});
        }
        // Starts the helpers together and returns one answer line per station.
        const QStringList answers = runStationsAtOnce(stations);
        QCOMPARE(answers.size(), 4);
        // Exactly one keeps the serial; the other three get the ledger's refusal.
        QCOMPARE(answers.filter(QStringLiteral("kept TL000000000000077")).size(), 1);
        QCOMPARE(answers.filter(QStringLiteral("refused: Serial not written: TL000000000000077 is already in the "
                                               "ledger for another unit"))
                     .size(),
                 3);
    }

    // A ledger made by the previous version (schema 1) is brought to
    // schema 2 only by "configtool-cli ledger migrate"; until then the
    // stations refuse it with a line that says so. The units' history goes
    // into the events.
    void migrationFromSchema1()
    {
        Admin admin(db);
        // The statements the previous version ran on a new ledger.
        QVERIFY(admin.exec(R"sql(
CREATE TABLE schema_version (version integer NOT NULL, applied_at timestamptz NOT NULL DEFAULT now());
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
INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ('TM', 3, '"Last RDU number.txt"', 'line-1');
INSERT INTO units (serial, state, station, reserved_by, model_type, firmware_version, iccid, reserved_at, written_at,
                   finished_at) VALUES
    ('TM000000000000001', 'finished', 'line-2', 'line-1', 5, 26, NULL, now() - interval '2 days',
     now() - interval '2 days', now() - interval '1 day'),
    ('TM000000000000002', 'written', 'line-1', 'line-1', 5, 26, NULL, now() - interval '1 day',
     now() - interval '1 day', NULL),
    ('TM000000000000003', 'reserved', 'line-1', 'line-1', 5, 26, NULL, now(), NULL, NULL),
    ('TL000000000000009', 'finished', 'line-3', NULL, 7, 31, '89400112345678901234', NULL, NULL, now());
)sql")
                    .ok);

        const PgSerialStore::Options o = ledgerAt(db, QStringLiteral("line-1"));
        PgSerialStore station(o);
        const QString schema1 = QStringLiteral("has schema 1: run \"configtool-cli ledger migrate\" once every station "
                                               "has this version of configtool.");
        // The station refuses schema 1 without changing it; the version stays at 1.
        QVERIFY2(station.preview().problem.endsWith(schema1), qPrintable(station.preview().problem));
        QCOMPARE(admin.value("SELECT max(version) FROM schema_version"), QStringLiteral("1"));

        // Runs the CONFIGTOOL_CLI program's "ledger migrate" on the test database. It returns the
        // exit code and stdout followed by stderr.
        auto migrate = [&](const QStringList &extra = {}) {
            QProcess cli;
            cli.start(QStringLiteral(CONFIGTOOL_CLI), QStringList{"ledger", "migrate", "--ledger", db} + extra);
            cli.waitForFinished(120000);
            return std::make_pair(cli.exitCode(), QString::fromLocal8Bit(cli.readAllStandardOutput()
                                                                         + cli.readAllStandardError()));
        };
        // The location text that every message below quotes.
        const QString where = PgSession::describe(db);
        // Events are built from each row's filled timestamps: "reserved" at reserved_by, "written"
        // and "finished" at station. TM…001 gives 3 events, TM…002 gives 2, TM…003 gives 1 and
        // TL…009 gives 1, which makes 7.
        QCOMPARE(migrate(), std::make_pair(0, "The ledger at " + where + " is now at schema 2 (it was at schema 1).\n"));
        QCOMPARE(admin.value("SELECT string_agg(serial || ' ' || event || ' ' || station || ' ' || coalesce(iccid, '-'), "
                             "', ' ORDER BY serial, id) FROM unit_events"),
                 QStringLiteral("TL000000000000009 finished line-3 89400112345678901234, "
                                "TM000000000000001 reserved line-1 -, TM000000000000001 written line-2 -, "
                                "TM000000000000001 finished line-2 -, TM000000000000002 reserved line-1 -, "
                                "TM000000000000002 written line-1 -, TM000000000000003 reserved line-1 -"));
        // A second run changes nothing and reports so; the count still at 7 shows the events were
        // not added twice.
        QCOMPARE(migrate(), std::make_pair(0, "The ledger at " + where + " is at schema 2 already; nothing was changed.\n"));
        QCOMPARE(admin.value("SELECT count(*) FROM unit_events"), QStringLiteral("7"));

        // The station goes on where the ledger stands, and the units of
        // schema 1 count.
        QCOMPARE(station.preview().serial, QStringLiteral("TM000000000000004"));
        // A schema-1 row in state "written" still refuses its serial and names the station that
        // wrote it.
        QCOMPARE(station.reserve("TM000000000000002", QString(), UnitAtHand{}).before,
                 QStringList{"Serial not written: TM000000000000002 is already in the ledger for another unit (written "
                             "at line-1)."});

        // A ledger of a newer version is refused, by the stations and by
        // the migration.
        QVERIFY(admin.exec("INSERT INTO schema_version (version) VALUES (3)").ok);
        // With schema 3 recorded, a new store refuses the ledger, and the migration exits with 4.
        PgSerialStore older(o);
        QCOMPARE(older.preview().problem, "the ledger at " + where + " was made by a newer configtool (schema 3).");
        QCOMPARE(migrate(), std::make_pair(4, "configtool-cli: the ledger at " + where
                                                  + " was made by a newer configtool (schema 3).\n"));
        // An unknown option makes the tool exit with 2.
        QCOMPARE(migrate({"--bogus"}).first, 2);
    }

private:
    // The current folder from before the first test, restored after each one.
    QString original;
    // The connection string of this test's database, set by init.
    QString db;
    // Deleting it removes the temporary folder and every station file in it.
    std::unique_ptr<QTemporaryDir> work;
};

// Builds a main that runs TestLedger's slots as Qt Test cases.
QTEST_MAIN(TestLedger)
#include "tst_ledger.moc"
