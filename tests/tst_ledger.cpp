// The serial ledger against a real PostgreSQL server: the throw-away
// cluster that tests/with_postgres.sh starts (libpq takes PGHOST, PGPORT,
// PGUSER and PGPASSWORD from the environment it sets).

#include "AllocatorContract.h"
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
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>

using namespace ct;

namespace {

const std::function<void(int)> NoPause;

// A session on the test cluster for the test's own statements.
struct Admin {
    explicit Admin(const QString &conninfo)
    {
        QString error;
        PgSession::Options o;
        o.statementTimeoutS = 60;
        if (!session.open(conninfo, o, error))
            qWarning("cannot connect to %s: %s", qPrintable(conninfo), qPrintable(error));
    }
    PgSession::Result exec(const char *sql, const std::vector<PgSession::Param> &params = {})
    {
        PgSession::Result r = session.exec(sql, params);
        if (!r.ok)
            qWarning("%s: %s", sql, qPrintable(r.error));
        return r;
    }
    QString value(const char *sql, const std::vector<PgSession::Param> &params = {})
    {
        const PgSession::Result r = exec(sql, params);
        return r.ok && !r.rows.empty() && r.rows[0][0] ? *r.rows[0][0] : QString();
    }
    PgSession session{NoPause};
};

QStringList lines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The ledger as the contract table speaks of it; each station has its own
// folder, where "Last RDU number.txt" seeds a series the ledger lacks.
struct LedgerContractStore : ContractStore {
    LedgerContractStore(const QString &db, const QString &folder) : admin(db)
    {
        PgSerialStore::Options o;
        o.conninfo = db;
        o.folder = folder;
        o.station = QStringLiteral("station-a");
        ledger = std::make_unique<PgSerialStore>(o);
        lastFile = QDir(folder).filePath(QString::fromLatin1(LastSerialFileName));
    }
    SerialAllocator &store() override { return *ledger; }
    void setLast(const QByteArray &content) override { writeFile(lastFile, content); }
    void addListed(const QString &serial) override
    {
        QCOMPARE(ledger->record(SerialAllocator::UnitState::Finished, {serial, 5, 26, QString(), QString()}), QString());
    }
    void moveTo(const QString &serial) override
    {
        const auto s = ProductionSerial::parse(serial);
        admin.exec("INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ($1, $2, 'test', "
                   "'station-b') ON CONFLICT (prefix) DO UPDATE SET last_number = EXCLUDED.last_number",
                   {s->series.toUtf8(), QByteArray::number(s->number)});
    }
    QString last() override
    {
        const QString n = admin.value("SELECT last_number FROM series WHERE prefix = 'TM'");
        return n.isEmpty() ? firstLine(lastFile) : ProductionSerial{QStringLiteral("TM"), n.toULongLong()}.text();
    }
    Admin admin;
    std::unique_ptr<PgSerialStore> ledger;
    QString lastFile;
};

// Blank valid-start units on one station of the factory, in a window.
struct Station {
    Station(const QString &ledger, std::uint8_t type = TypePelmo, const char *serial = "TM000000000000000")
        : f(type, 26, /*production*/ true, false, /*plugged*/ false)
    {
        f.terminal.serial = serial;
        f.settings.setValue(QStringLiteral("Production/Ledger"), ledger);
        f.settings.setValue(QStringLiteral("Production/StationName"), QStringLiteral("station-w"));
        f.settings.setValue(QStringLiteral("Production/LedgerConnectTimeoutS"), 2);
        f.settings.setValue(QStringLiteral("Production/LedgerTimeoutS"), 2);
        f.window();
        page().CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        page().XinXoutcheckBox->setChecked(false);
        page().CheckICCIDonlinecheckBox->setChecked(false);
        page().GPRSPrintSerialNumbercheckBox->setChecked(false);
        page().GPRSFormatFileSystemcheckBox->setChecked(false);
    }
    ProductionPage &page() { return *f.ctx.pages.production; }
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
        f.ctx.waitHook = nullptr;
        QTimer ticker;
        auto last = std::chrono::steady_clock::now();
        std::chrono::milliseconds longest{0};
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
            last = now;
        });
        ticker.start(10);
        last = std::chrono::steady_clock::now();
        page().ProductionDoItbutton->click();
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        f.ctx.waitHook = [](int) {};
        return longest;
    }
    SimFixture f;
};

} // namespace

class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PGHOST") && qEnvironmentVariableIsEmpty("PGPORT"))
            QSKIP("no PostgreSQL server: install postgresql (scripts/deps.sh does) so that tests/with_postgres.sh "
                  "can start a throw-away cluster");
        original = QDir::currentPath();
    }
    void init()
    {
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        QVERIFY(QDir::setCurrent(work->path()));
        static int count = 0;
        const QString name = QStringLiteral("ledger_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count);
        Admin admin(QStringLiteral("dbname=postgres"));
        QVERIFY(admin.session.isOpen());
        QVERIFY(admin.exec(("CREATE DATABASE " + name).toUtf8().constData()).ok);
        db = QStringLiteral("dbname=") + name;
    }
    void cleanup()
    {
        QDir::setCurrent(original);
        work.reset();
    }

    void contract_data() { contractRows(); }
    void contract()
    {
        LedgerContractStore s(db, work->path());
        runContractRow(s);
    }

    // A series the ledger lacks starts after the station's last serial;
    // the unit's row follows it from reservation to the end of production,
    // and the station's own file follows the ledger.
    void seedingAndUnitRows()
    {
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000041\r\n");
        PgSerialStore::Options o;
        o.conninfo = db;
        o.station = QStringLiteral("line-3");
        PgSerialStore ledger(o);
        const SerialAllocator::Reservation r = ledger.reserve("TM000000000000042", "TM000000000000042", UnitAtHand{});
        QCOMPARE(r.outcome, Outcome::Advanced);
        QCOMPARE(r.before, QStringList{"The ledger starts the TM series after TM000000000000041 (from \"Last RDU "
                                       "number.txt\")."});
        QCOMPARE(r.after, QStringList{"Last serial saved to file."});
        QCOMPARE(firstLine(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000042"));

        Admin admin(db);
        const char *row = "SELECT state || ' ' || station || ' ' || coalesce(iccid, '-') || ' ' || "
                          "coalesce(list_file, '-') FROM units WHERE serial = 'TM000000000000042'";
        QCOMPARE(admin.value(row), QStringLiteral("reserved line-3 - -"));
        QCOMPARE(ledger.record(SerialAllocator::UnitState::Written,
                               {"TM000000000000042", 5, 26, QString(), QStringLiteral("Tarvo list.txt")}),
                 QString());
        QCOMPARE(admin.value(row), QStringLiteral("written line-3 - Tarvo list.txt"));
        QCOMPARE(ledger.record(SerialAllocator::UnitState::Finished,
                               {"TM000000000000042", 5, 26, QStringLiteral("89400112345678901234"), QString()}),
                 QString());
        QCOMPARE(admin.value(row), QStringLiteral("finished line-3 89400112345678901234 Tarvo list.txt"));
        // A late "written" never takes a finished unit back.
        QCOMPARE(ledger.record(SerialAllocator::UnitState::Written, {"TM000000000000042", 5, 26, QString(), QString()}),
                 QString());
        QCOMPARE(admin.value(row), QStringLiteral("finished line-3 89400112345678901234 Tarvo list.txt"));
        QCOMPARE(admin.value("SELECT max(version) FROM schema_version"), QString::number(PgSerialStore::SchemaVersion));
    }

    // Two stations typing the same serial of another series at the same
    // moment: the serial's row decides, and the later one is refused.
    void sameTypedSerialAtOnce()
    {
        PgSerialStore::Options o;
        o.conninfo = db;
        o.station = QStringLiteral("line-2");
        PgSerialStore ledger(o);
        QCOMPARE(ledger.ready(), QString());
        Admin other(db), watcher(db);
        QVERIFY(other.exec("BEGIN").ok);
        QVERIFY(other.exec("INSERT INTO units (serial, state, station) VALUES ('TL000000000000077', 'reserved', "
                           "'line-1')")
                    .ok);
        // The other station commits once this one waits for its row.
        bool committed = false;
        ledger.pause = [&](int) {
            if (!committed && watcher.value("SELECT count(*) FROM pg_locks WHERE NOT granted") != QLatin1String("0")) {
                committed = other.exec("COMMIT").ok;
            }
        };
        const SerialAllocator::Reservation r = ledger.reserve("TL000000000000077", QString(), UnitAtHand{});
        QVERIFY(committed);
        QCOMPARE(r.outcome, Outcome::Refused);
        QCOMPARE(r.before, QStringList{"Serial not written: TL000000000000077 is already in the ledger for another unit."});
    }

    // Four stations, 500 serials each, at the same time, all starting
    // without the series in the ledger.
    void fourStationsAtOnce()
    {
        std::vector<std::unique_ptr<QProcess>> stations;
        for (int k = 0; k < 4; ++k) {
            const QString folder = work->filePath(QStringLiteral("station%1").arg(k));
            QVERIFY(QDir().mkdir(folder));
            stations.push_back(std::make_unique<QProcess>());
            stations.back()->start(QStringLiteral(PRODUCTION_STATION), {"allocate", folder, "500", "--ledger", db});
        }
        QStringList all;
        for (auto &p : stations) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            all += QString::fromLatin1(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        QCOMPARE(all.size(), 2000);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 2000);
        Admin admin(db);
        QCOMPARE(admin.value("SELECT count(*) FROM units"), QStringLiteral("2000"));
        QCOMPARE(admin.value("SELECT last_number FROM series WHERE prefix = 'TM'"), QStringLiteral("2000"));
    }

    // A station killed inside its reservation's transaction takes nothing:
    // the server rolls it back, and the next reservations go on.
    void killedInsideTransaction()
    {
        const QString folder = work->filePath(QStringLiteral("station"));
        QVERIFY(QDir().mkdir(folder));
        auto allocate = [&](const QStringList &extra) {
            QProcess p;
            p.start(QStringLiteral(PRODUCTION_STATION), QStringList{"allocate", folder, "3", "--ledger", db} + extra);
            p.waitForFinished(120000);
            return std::make_pair(p.exitStatus(),
                                  QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts));
        };
        QStringList serials = allocate({}).second;
        const auto killed = allocate({"--kill-at", "in transaction"});
        QCOMPARE(killed.first, QProcess::CrashExit);
        QCOMPARE(killed.second, QStringList());
        serials += allocate({}).second;
        QCOMPARE(serials.size(), 6);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 6);
        QCOMPARE(serials.last(), QStringLiteral("TM000000000000006"));
        Admin admin(db);
        QCOMPARE(admin.value("SELECT count(*) FROM units"), QStringLiteral("6"));
    }

    // When the ledger cannot be used the step stops before anything reaches
    // the terminal, the window goes on painting meanwhile, and the next step
    // connects again.
    void ledgerUnavailable_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("line");
        QTest::newRow("connection refused") << "refused" << "Serial not written: the ledger at 127.0.0.1:1/";
        QTest::newRow("wrong password") << "password" << "Serial not written: the ledger at station_b@";
        QTest::newRow("server stopped between two steps") << "stopped" << "Serial not written: the ledger at ";
        QTest::newRow("series locked by another station")
            << "locked" << "Serial not written: the ledger's series stayed locked by another station for 2 s.";
    }
    void ledgerUnavailable()
    {
        QFETCH(QString, cause);
        QFETCH(QString, line);
        QString ledger = db;
        Admin admin(db);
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
            ledger = QStringLiteral("host=127.0.0.1 port=1 ") + db;
        } else if (cause == QLatin1String("password")) {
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
        s.f.terminal.plug();
        SimFixture::settle();
        ProductionPage &p = s.page();
        if (cause == QLatin1String("refused") || cause == QLatin1String("password")) {
            QVERIFY2(s.f.status().join('|').contains("No serial number derived: the ledger at"),
                     qPrintable(s.f.status().join('|')));
            p.ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000100"));
        } else {
            QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000001"));
        }
        const QString cluster = QStringLiteral("regress");
        const QString version = qEnvironmentVariable("PGVERSION");
        if (cause == QLatin1String("stopped"))
            QCOMPARE(QProcess::execute(QStringLiteral("pg_ctlcluster"), {version, cluster, "stop"}), 0);
        if (cause == QLatin1String("locked")) {
            admin.exec("INSERT INTO series (prefix, last_number, seeded_from, seeded_by) VALUES ('TM', 0, 'test', "
                       "'station-b') ON CONFLICT DO NOTHING");
            QVERIFY(admin.exec("BEGIN").ok);
            QVERIFY(admin.exec("SELECT * FROM series FOR UPDATE").ok);
        }

        const int serialWrites = s.sent(CmdWriteSerial);
        const std::chrono::milliseconds stall = s.doItTimed();
        QVERIFY2(s.f.status().value(0).startsWith(line), qPrintable(s.f.status().join('|')));
        QCOMPARE(s.f.status().size(), 1);
        QCOMPARE(s.sent(CmdWriteSerial), serialWrites);
        // The waits went through the event loop: far shorter than the
        // two-second limits the settings give.
        QVERIFY2(stall < std::chrono::milliseconds(1000), qPrintable(QString::number(stall.count())));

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
            Station s(QStringLiteral("host=127.0.0.1 port=1 ") + db, TypeGPRS, "TM000000000000123");
            s.page().GPRSFormatFileSystemcheckBox->setChecked(true);
            s.f.terminal.plug();
            SimFixture::settle();
            s.page().ProductionDoItbutton->click();
            QCOMPARE(s.f.status().size(), 1);
            QVERIFY2(s.f.status()[0].startsWith("Step not run: the ledger at 127.0.0.1:1/"), qPrintable(s.f.status()[0]));
            QCOMPARE(s.sent(CmdFormatFS), 0);
            QCOMPARE(lines(QString::fromLatin1(GprsListFileName)), QStringList());
        }
        Station s(db, TypeGPRS, "TM000000000000123");
        s.f.terminal.plug();
        SimFixture::settle();
        s.page().ProductionDoItbutton->click();
        QCOMPARE(s.f.status(), QStringList{"Serial saved to file."});
        Admin admin(db);
        QCOMPARE(admin.value("SELECT state || ' ' || station || ' ' || model_type || ' ' || list_file FROM units"),
                 QStringLiteral("finished station-w 4 GPRS2 RDU list.txt"));
    }

    // Two windows on two stations (two working folders, one ledger)
    // numbering units at the same time.
    void twoStationsAtOnce()
    {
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
        for (const QString &folder : folders)
            serials += lines(QDir(folder).filePath(QStringLiteral("terminal serials.txt")));
        QCOMPARE(serials.size(), 24);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 24);
        Admin admin(db);
        QCOMPARE(admin.value("SELECT count(*) FROM units WHERE state = 'written'"), QStringLiteral("24"));
        QCOMPARE(admin.value("SELECT count(DISTINCT station) FROM units"), QStringLiteral("2"));
    }

private:
    QString original;
    QString db;
    std::unique_ptr<QTemporaryDir> work;
};

QTEST_MAIN(TestLedger)
#include "tst_ledger.moc"
