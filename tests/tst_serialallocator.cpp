#include "AllocatorContract.h"

#include "production/FileSerialStore.h"
#include "production/PgSerialStore.h"
#include "production/ProductionFiles.h"
#include "production/StationLock.h"
#include "terminal/SerialNumbers.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace ct;

namespace {

const QString FirstSerial = QStringLiteral("TM000000000000001");

// A store on `folder` whose first serial, in an empty folder, is
// TM000000000000001.
FileSerialStore::Options inFolder(const QString &folder, std::chrono::milliseconds lockTimeout = std::chrono::seconds(10))
{
    FileSerialStore::Options o;
    o.folder = folder;
    o.lockTimeout = lockTimeout;
    o.station = QStringLiteral("line-1");
    o.firstSerial = FirstSerial;
    o.settingsFile = QStringLiteral("configtool.ini");
    return o;
}

// The file store as the contract table speaks of it.
struct FileContractStore : ContractStore {
    explicit FileContractStore(const QString &folder) : files(inFolder(folder)) {}
    SerialAllocator &store() override { return files; }
    void setLast(const QByteArray &content) override { writeFile(lastFile(), content); }
    void addListed(const QString &serial) override
    {
        QCOMPARE(appendLine(files.path(QString::fromLatin1(TarvoListFileName)), serial), QString());
    }
    void moveTo(const QString &serial) override { writeFile(lastFile(), serial.toLatin1() + "\r\n"); }
    QString last() override { return firstLine(lastFile()); }
    QString lastFile() const { return files.path(QString::fromLatin1(LastSerialFileName)); }
    FileSerialStore files;
};

QStringList lines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs the station program and returns what it printed; fails the test when
// it did not end normally.
QStringList runStation(const QStringList &args, const QString &tmp)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp); // what a killed station leaves behind
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PRODUCTION_STATION), args);
    if (!p.waitForFinished(120000))
        return {QStringLiteral("<timed out>")};
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {QStringLiteral("<failed> ") + QString::fromLocal8Bit(p.readAllStandardError())};
    return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestSerialAllocator : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void productionSerialForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "TM000000000000041" << true;
        QTest::newRow("largest") << "TL999999999999999" << true;
        QTest::newRow("16 characters") << "TM00000000000004" << false;
        QTest::newRow("18 characters") << "TM0000000000000041" << false;
        QTest::newRow("leading tab") << "\tTM00000000000004" << false;
        QTest::newRow("blank in the digits") << "TM00000000000 041" << false;
        QTest::newRow("sign") << "TM+00000000000041" << false;
        QTest::newRow("letter in the digits") << "TM00000000000004X" << false;
        QTest::newRow("non-ASCII digit") << QStringLiteral("TM00000000000004\u0663") << false;
    }
    void productionSerialForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<ProductionSerial> s = ProductionSerial::parse(text);
        QCOMPARE(s.has_value(), valid);
        if (s)
            QCOMPARE(s->text(), text);
    }

    // What every store promises (the ledger's test runs the same table).
    void contract_data() { contractRows(); }
    void contract()
    {
        FileContractStore s(dir->path());
        runContractRow(s);
    }

    // Sequential units get consecutive serials and the file follows.
    void sequential()
    {
        FileSerialStore store(inFolder(dir->path()));
        for (int k = 1; k <= 3; ++k) {
            const SerialAllocator::Preview p = store.preview();
            const SerialAllocator::Reservation r = store.reserve(p.serial, p.serial, UnitAtHand{});
            QCOMPARE(r.outcome, Outcome::Advanced);
            QCOMPARE(r.serial, (ProductionSerial{QStringLiteral("TM"), quint64(k)}.text()));
            QCOMPARE(r.after, QStringList{"Last serial saved to file."});
        }
        QCOMPARE(firstLine(store.path(QString::fromLatin1(LastSerialFileName))), QStringLiteral("TM000000000000003"));
    }

    // A last-number file that cannot be trusted gives no serial at all: a
    // restart at 1 would repeat every serial made so far. Neither does an
    // empty folder unless a settings file says where numbering starts.
    void untrustedLastNumber_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("folderInstead");
        QTest::addColumn<QString>("present");    // another factory file that is there
        QTest::addColumn<QString>("firstSerial");
        QTest::addColumn<QString>("problem");
        const QString damaged = QStringLiteral("does not start with a serial");
        const QString none;
        QTest::newRow("16 characters") << QByteArray("TM00000000000004\r\n") << false << none << FirstSerial << damaged;
        QTest::newRow("blank first line") << QByteArray("\r\nTM000000000000041\r\n") << false << none << FirstSerial
                                          << damaged;
        QTest::newRow("leading tab") << QByteArray("\tTM000000000000041\r\n") << false << none << FirstSerial << damaged;
        QTest::newRow("empty file") << QByteArray("") << false << none << FirstSerial << damaged;
        QTest::newRow("trailing blank") << QByteArray("TM000000000000041 \r\n") << false << none << FirstSerial
                                        << damaged;
        QTest::newRow("unreadable") << QByteArray() << true << none << FirstSerial << QStringLiteral("cannot be read");
        QTest::newRow("missing beside the lists")
            << QByteArray() << false << QString::fromLatin1(TarvoListFileName) << FirstSerial
            << QStringLiteral("is missing but the list files or \"Serials issued.txt\" are here");
        QTest::newRow("missing beside the journal")
            << QByteArray() << false << QString::fromLatin1(JournalFileName) << FirstSerial
            << QStringLiteral("is missing but the list files or \"Serials issued.txt\" are here");
        QTest::newRow("empty folder, no FirstSerial set")
            << QByteArray() << false << none << QString()
            << QStringLiteral("this folder holds no \"Last RDU number.txt\", no list files and no \"Serials "
                              "issued.txt\". If the folder is a shared one, check that it is mounted; to start "
                              "numbering here, set FirstSerial (for example FirstSerial=TM000000000000001) in the "
                              "[Production] section of configtool.ini, or create \"Last RDU number.txt\" holding "
                              "the last serial made.");
        QTest::newRow("FirstSerial not a serial") << QByteArray() << false << none << "TM1"
                                                  << "the FirstSerial setting \"TM1\" is not two letters and 15 digits.";
    }
    void untrustedLastNumber()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folderInstead);
        QFETCH(QString, present);
        QFETCH(QString, firstSerial);
        QFETCH(QString, problem);
        FileSerialStore::Options o = inFolder(dir->path());
        o.firstSerial = firstSerial;
        FileSerialStore store(o);
        const QString lastFile = store.path(QString::fromLatin1(LastSerialFileName));
        if (folderInstead)
            QVERIFY(QDir().mkdir(lastFile));
        else if (!content.isNull())
            writeFile(lastFile, content);
        if (!present.isEmpty())
            QCOMPARE(appendLine(store.path(present), "TM000000000000041"), QString());
        const QStringList before = QDir(dir->path()).entryList(QDir::Files);

        const SerialAllocator::Preview p = store.preview();
        QVERIFY(p.serial.isEmpty());
        QVERIFY2(p.problem.contains(problem), qPrintable(p.problem));
        // A serial typed by hand is not taken either: the numbering state
        // must be put right first.
        const SerialAllocator::Reservation r = store.reserve("TM000000000000099", QString(), UnitAtHand{});
        QCOMPARE(r.outcome, Outcome::Refused);
        QCOMPARE(r.before, QStringList{"Serial not written: " + p.problem});
        if (!folderInstead && !content.isNull()) {
            QFile f(lastFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
        // Nothing was made but the lock.
        QStringList after = QDir(dir->path()).entryList(QDir::Files);
        after.removeAll(QString::fromLatin1(LastSerialLockFileName));
        QCOMPARE(after, before);
    }

    // The journal: a line per state change, CR LF, the newest line gives
    // the state; a step run again adds nothing, a returned unit starts
    // again; and a line a crash cut short still keeps the serial taken.
    void journalLines()
    {
        FileSerialStore::Options o = inFolder(dir->path());
        o.station = QStringLiteral("line\t1");
        FileSerialStore store(o);
        store.clock = [] { return QDateTime(QDate(2024, 5, 2), QTime(14, 3, 9), Qt::UTC); };
        const QString journal = store.path(QString::fromLatin1(JournalFileName));
        const SerialAllocator::UnitRecord unit{"TM000000000000001", 5, 26, QString(), QString()};
        QCOMPARE(store.reserve(FirstSerial, FirstSerial, UnitAtHand{}).outcome, Outcome::Advanced);
        QCOMPARE(store.recordWritten(unit), QString());
        QCOMPARE(store.list({FirstSerial, 5, true, 1, QString()}).lines, QStringList{"Serial saved to file."});
        // The same step again on the same unit.
        QCOMPARE(store.reserve(FirstSerial, QString(), UnitAtHand{FirstSerial, 5, 26}).outcome, Outcome::Kept);
        QCOMPARE(store.recordWritten(unit), QString());
        QCOMPARE(store.list({FirstSerial, 5, true, 1, QString()}).lines,
                 QStringList{"TM000000000000001 is already in \"Tarvo list.txt\"; not listed again."});
        QCOMPARE(store.list({FirstSerial, 5, true, 2, QString()}).lines, QStringList{"Serial saved to file."});
        QCOMPARE(store.recordFinished(unit), QString());
        QFile f(journal);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray t = "\t2024-05-02T14:03:09Z\tline 1\t";
        QCOMPARE(f.readAll(), "TM000000000000001" + t + "reserved\r\nTM000000000000001" + t
                                  + "written\r\nTM000000000000001" + t + "listed\r\nTM000000000000001" + t
                                  + "finished\r\n");
        f.close();

        // Back for repair: confirmed, a returned line; the finished record
        // of the first time stays.
        QCOMPARE(store.checkUnit(UnitAtHand{FirstSerial, 5, 26}).go, false);
        store.confirmReturned = [](const QString &) { return true; };
        QCOMPARE(store.checkUnit(UnitAtHand{FirstSerial, 5, 26}).lines,
                 QStringList{"TM000000000000001 recorded as returned."});
        QCOMPARE(store.recordFinished(unit), QString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[4].endsWith("returned\r"));
        QVERIFY(lines[5].endsWith("finished\r"));
        f.close();

        // A line cut short, then a line appended by another station.
        QVERIFY(f.open(QIODevice::Append));
        f.write("TM000000000000007\t2024-05");
        f.close();
        QCOMPARE(appendLine(journal, "TM000000000000008\t2024-05-02T15:00:00Z\tline-2\treserved"), QString());
        QVERIFY(store.reserve("TM000000000000007", QString(), UnitAtHand{})
                    .before.value(0)
                    .startsWith("Serial not written: TM000000000000007 is already in \"Serials issued.txt\" for "
                                "another unit (reserved at "));
        QCOMPARE(store.reserve("TM000000000000008", QString(), UnitAtHand{}).before,
                 QStringList{"Serial not written: TM000000000000008 is already in \"Serials issued.txt\" for another "
                             "unit (reserved at line-2, 2024-05-02 15:00 UTC)."});
    }

    // A UTF-8 mark put in by an editor is not part of the serial.
    void byteOrderMark()
    {
        FileSerialStore store(inFolder(dir->path()));
        writeFile(store.path(QString::fromLatin1(LastSerialFileName)), "\xEF\xBB\xBFTM000000000000041\r\n");
        QCOMPARE(store.preview().serial, QStringLiteral("TM000000000000042"));
    }

    // While another station holds the lock nothing is reserved; the wait
    // is bounded and goes through the caller's pause.
    void lockHeldElsewhere()
    {
        FileSerialStore store(inFolder(dir->path(), std::chrono::milliseconds(300)));
        int pauses = 0;
        store.pause = [&pauses](int) { ++pauses; };
        QString error;
        std::unique_ptr<StationLock> other = StationLock::acquire(
            store.path(QString::fromLatin1(LastSerialLockFileName)), std::chrono::milliseconds(0), {}, error);
        QVERIFY2(other, qPrintable(error));
        const SerialAllocator::Reservation r = store.reserve("TM000000000000001", "TM000000000000001", UnitAtHand{});
        QCOMPARE(r.outcome, Outcome::Refused);
        QVERIFY2(r.before.join(' ').contains("could not be locked (held by another station)"),
                 qPrintable(r.before.join(' ')));
        QVERIFY(pauses > 0);
        QCOMPARE(firstLine(store.path(QString::fromLatin1(LastSerialFileName))), QStringLiteral("<missing>"));
        other.reset();
        QCOMPARE(store.reserve("TM000000000000001", "TM000000000000001", UnitAtHand{}).outcome, Outcome::Advanced);
    }

    // The ledger's password belongs in ~/.pgpass: a settings file that holds
    // one is refused, and no line ever shows it, whatever characters it has
    // and however libpq reads the text.
    void ledgerPasswordNotInSettings_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("problem");
        const QString inSettings = QStringLiteral("the Ledger setting holds a password");
        const QString notConninfo = QStringLiteral("is not a connection text");
        QTest::newRow("URI") << "postgresql://station:s3cret-pw@db.invalid:5432/factory" << inSettings;
        QTest::newRow("key/value") << "host=db.invalid dbname=factory password=s3cret-pw" << inSettings;
        QTest::newRow("unterminated quote") << "host=db.invalid password='s3cret-pw" << notConninfo;
        QTest::newRow("URI, % in the password") << "postgresql://station:50%s3cret-pw@db.invalid:5432/factory"
                                                << notConninfo;
        QTest::newRow("URI, @ in the password") << "postgresql://station:p@s3cret-pw@db.invalid/factory" << inSettings;
        QTest::newRow("URI, : and @ in the password")
            << "postgresql://station:p:a@s3cret-pw%zz@db.invalid/factory" << notConninfo;
        QTest::newRow("key/value, = and quotes") << "host=db.invalid password=x=y'z\"s3cret-pw@%" << inSettings;
        QTest::newRow("key/value, doubled quote") << "host=db.invalid password='it''s3cret-pw'" << notConninfo;
        QTest::newRow("key/value, no =") << "host=db.invalid password s3cret-pw" << notConninfo;
    }
    void ledgerPasswordNotInSettings()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, problem);
        PgSerialStore::Options o;
        o.conninfo = conninfo;
        o.folder = dir->path();
        o.firstSerial = FirstSerial;
        PgSerialStore ledger(o);
        const QString preview = ledger.preview().problem;
        const QString refusal = ledger.reserve("TM000000000000001", QString(), UnitAtHand{}).before.join(' ');
        const QString check = ledger.checkUnit(UnitAtHand{"TM000000000000001", 4, 31}).lines.join(' ');
        for (const QString &line : {preview, refusal, check, PgSession::describe(conninfo)})
            QVERIFY2(!line.contains("s3cret"), qPrintable(line));
        QVERIFY2(preview.contains(problem), qPrintable(preview));
        QVERIFY2(refusal.contains(problem), qPrintable(refusal));
        QVERIFY2(check.contains(problem), qPrintable(check));
        QCOMPARE(PgSession::describe("postgresql://station:s3cret-pw@db.example:5432/factory"),
                 QStringLiteral("station@db.example:5432/factory"));
    }

    // libpq's own messages as lines show them: the connection text and
    // anything that may be a password taken out, the rest kept.
    void ledgerMessagesScrubbed_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("shown");
        QTest::newRow("percent-encoded token") << "invalid percent-encoded token: \"50%off-Secret\""
                                               << "postgresql://station:50%off-Secret@db/factory"
                                               << "invalid percent-encoded token: \"...\"";
        QTest::newRow("the whole text") << "cannot use \"host=db password=Secret\" here"
                                        << "host=db password=Secret" << "cannot use \"...\" here";
        QTest::newRow("password= in the message") << "bad option near password = 'Sec ret' and more"
                                                  << "host=db" << "bad option near password = ... and more";
        QTest::newRow("URI password in the message") << "cannot parse postgresql://st:Sec@ret@db/f now"
                                                     << "host=db" << "cannot parse postgresql://st:...@db/f now";
        QTest::newRow("host and user stay")
            << "connection to server at \"db.example\" (10.0.0.7), port 5433 failed: FATAL:  password "
               "authentication failed for user \"station\""
            << "host=db.example port=5433 user=station dbname=factory"
            << "connection to server at \"db.example\" (10.0.0.7), port 5433 failed: FATAL:  password "
               "authentication failed for user \"station\"";
    }
    void ledgerMessagesScrubbed()
    {
        QFETCH(QString, message);
        QFETCH(QString, conninfo);
        QFETCH(QString, shown);
        QCOMPARE(PgSession::scrub(message, conninfo), shown);
    }

    // Two stations on one folder, 500 serials each, at the same time.
    void twoStationsAtOnce()
    {
        const QStringList args{QStringLiteral("allocate"), dir->path(), QStringLiteral("500")};
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->start(QStringLiteral(PRODUCTION_STATION), args);
        QStringList all;
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            all += QString::fromLatin1(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        QCOMPARE(all.size(), 1000);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 1000);
        QCOMPARE(firstLine(QDir(dir->path()).filePath(QString::fromLatin1(LastSerialFileName))),
                 QStringLiteral("TM000000000001000"));
    }

    // A station killed anywhere in a valid-start unit's step: every serial
    // that reached a terminal, or was reserved for one, is in the journal
    // and is never given to another unit, not even typed by hand; a serial
    // reserved but never written is at most one gap.
    void killedStation_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("killedUnitNumbered");
        QTest::addColumn<int>("gaps");
        QTest::addColumn<bool>("reserved"); // the killed unit's serial was reserved
        QTest::newRow("before reservation") << "before reservation" << false << 0 << false;
        // The reservation was not done: the number moved on, nothing else.
        QTest::newRow("while reserving") << "after last number" << false << 1 << false;
        QTest::newRow("after reservation") << "after reservation" << false << 1 << true;
        QTest::newRow("after terminal write") << "after terminal write" << true << 0 << true;
        QTest::newRow("after list append") << "after list append" << true << 0 << true;
    }
    void killedStation()
    {
        QFETCH(QString, point);
        QFETCH(bool, killedUnitNumbered);
        QFETCH(int, gaps);
        QFETCH(bool, reserved);
        const QString tmp = dir->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkdir(tmp));
        const QString folder = dir->filePath(QStringLiteral("station"));
        QVERIFY(QDir().mkdir(folder));

        QCOMPARE(runStation({"units", folder, "2"}, tmp), QStringList());
        QProcess killed;
        killed.start(QStringLiteral(PRODUCTION_STATION), {"units", folder, "1", "--kill-at", point});
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QString killedSerial = QStringLiteral("TM000000000000003");
        const QString journal = QDir(folder).filePath(QString::fromLatin1(JournalFileName));
        QCOMPARE(lines(journal).join('\n').contains(killedSerial), reserved);
        QCOMPARE(runStation({"units", folder, "2"}, tmp), QStringList());
        // An operator types the killed unit's serial for the next unit.
        const QStringList typed = runStation({"units", folder, "1", "--typed", killedSerial}, tmp);

        const QStringList serials = lines(QDir(folder).filePath(QStringLiteral("terminal serials.txt")));
        const QStringList numbered = serials.mid(0, serials.size() - (typed.join(' ').contains("Serial Written.") ? 1 : 0));
        QCOMPARE(numbered.size(), killedUnitNumbered ? 5 : 4);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), serials.size());
        if (reserved)
            QVERIFY2(typed.join(' ').contains("Serial not written: " + killedSerial), qPrintable(typed.join('|')));
        QList<quint64> numbers;
        for (const QString &s : numbered)
            numbers << ProductionSerial::parse(s).value().number;
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers.first(), quint64(1));
        QCOMPARE(int(numbers.last() - numbers.first() + 1) - numbers.size(), gaps);
        // Every serial a terminal holds is in the journal.
        const QString recorded = lines(journal).join('\n');
        for (const QString &s : serials)
            QVERIFY2(recorded.contains(s + '\t'), qPrintable(s));
    }

    // Stations typing the same serial at the same moment (one of another
    // series, as a unit's own would be): exactly one gets it.
    void sameTypedSerialAtOnce()
    {
        writeFile(QDir(dir->path()).filePath(QString::fromLatin1(LastSerialFileName)), "TM000000000000041\r\n");
        const QStringList typed{"allocate", dir->path(), "1", "--typed", "TL000000000000077"};
        const QStringList answers = runStationsAtOnce({typed, typed, typed, typed});
        QCOMPARE(answers.size(), 4);
        QCOMPARE(answers.filter(QStringLiteral("kept TL000000000000077")).size(), 1);
        QCOMPARE(answers.filter(QStringLiteral("refused: Serial not written: TL000000000000077 is already in "
                                               "\"Serials issued.txt\" for another unit"))
                     .size(),
                 3);
    }

    // Two windows numbering units from one folder at the same time, one of
    // them with "Read settings when device connected" cleared.
    void twoWindowsAtOnce()
    {
        const QString tmp = dir->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkdir(tmp));
        const QString folder = dir->filePath(QStringLiteral("station"));
        QVERIFY(QDir().mkdir(folder));
        QProcess a, b;
        a.start(QStringLiteral(PRODUCTION_STATION), {"units", folder, "15"});
        b.start(QStringLiteral(PRODUCTION_STATION), {"units", folder, "15", "--no-read-settings"});
        for (QProcess *p : {&a, &b}) {
            QVERIFY(p->waitForFinished(300000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QFile received(QDir(folder).filePath(QStringLiteral("terminal serials.txt")));
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QStringList serials = QString::fromLatin1(received.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(serials.size(), 30);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 30);
        QFile list(QDir(folder).filePath(QString::fromLatin1(TarvoListFileName)));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll().count('\n'), 30);
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TestSerialAllocator)
#include "tst_serialallocator.moc"
