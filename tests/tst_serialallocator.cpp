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

// The file store as the contract table speaks of it.
struct FileContractStore : ContractStore {
    explicit FileContractStore(const QString &folder) : files(folder) {}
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
        FileSerialStore store(dir->path());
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
    // restart at 1 would repeat every serial made so far.
    void untrustedLastNumber_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("folderInstead");
        QTest::addColumn<bool>("listsPresent");
        QTest::addColumn<QString>("problem");
        const QString damaged = QStringLiteral("does not start with a serial");
        QTest::newRow("16 characters") << QByteArray("TM00000000000004\r\n") << false << false << damaged;
        QTest::newRow("blank first line") << QByteArray("\r\nTM000000000000041\r\n") << false << false << damaged;
        QTest::newRow("leading tab") << QByteArray("\tTM000000000000041\r\n") << false << false << damaged;
        QTest::newRow("empty file") << QByteArray("") << false << false << damaged;
        QTest::newRow("trailing blank") << QByteArray("TM000000000000041 \r\n") << false << false << damaged;
        QTest::newRow("unreadable") << QByteArray() << true << false << QStringLiteral("cannot be read");
        QTest::newRow("missing beside the lists") << QByteArray() << false << true
                                                  << QStringLiteral("is missing but the list files are here");
    }
    void untrustedLastNumber()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folderInstead);
        QFETCH(bool, listsPresent);
        QFETCH(QString, problem);
        FileSerialStore store(dir->path());
        const QString lastFile = store.path(QString::fromLatin1(LastSerialFileName));
        if (folderInstead)
            QVERIFY(QDir().mkdir(lastFile));
        else if (!content.isNull())
            writeFile(lastFile, content);
        if (listsPresent)
            QCOMPARE(appendLine(store.path(QString::fromLatin1(TarvoListFileName)), "TM000000000000041"), QString());

        const SerialAllocator::Preview p = store.preview();
        QVERIFY(p.serial.isEmpty());
        QVERIFY2(p.problem.contains(problem), qPrintable(p.problem));
        // A serial typed by hand is not taken either: the numbering state
        // must be put right first.
        const SerialAllocator::Reservation r = store.reserve("TM000000000000099", QString(), UnitAtHand{});
        QCOMPARE(r.outcome, Outcome::Refused);
        QVERIFY2(r.before.join(' ').contains(problem), qPrintable(r.before.join(' ')));
        if (!folderInstead && !content.isNull()) {
            QFile f(lastFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
    }

    // A UTF-8 mark put in by an editor is not part of the serial.
    void byteOrderMark()
    {
        FileSerialStore store(dir->path());
        writeFile(store.path(QString::fromLatin1(LastSerialFileName)), "\xEF\xBB\xBFTM000000000000041\r\n");
        QCOMPARE(store.preview().serial, QStringLiteral("TM000000000000042"));
    }

    // While another station holds the lock nothing is reserved; the wait
    // is bounded and goes through the caller's pause.
    void lockHeldElsewhere()
    {
        FileSerialStore store(dir->path(), std::chrono::milliseconds(300));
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
    // one is refused, and no line ever shows it.
    void ledgerPasswordNotInSettings_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("problem");
        const QString inSettings = QStringLiteral("the Ledger setting holds a password");
        QTest::newRow("URI") << "postgresql://station:s3cret-pw@db.invalid:5432/factory" << inSettings;
        QTest::newRow("key/value") << "host=db.invalid dbname=factory password=s3cret-pw" << inSettings;
        QTest::newRow("not a connection text") << "host=db.invalid password='s3cret-pw" << "is not a connection text";
    }
    void ledgerPasswordNotInSettings()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, problem);
        PgSerialStore::Options o;
        o.conninfo = conninfo;
        o.folder = dir->path();
        PgSerialStore ledger(o);
        const QString preview = ledger.preview().problem;
        const QString refusal = ledger.reserve("TM000000000000001", QString(), UnitAtHand{}).before.join(' ');
        for (const QString &line : {preview, refusal, PgSession::describe(conninfo)}) {
            QVERIFY2(!line.contains("s3cret"), qPrintable(line));
        }
        QVERIFY2(preview.contains(problem), qPrintable(preview));
        QVERIFY2(refusal.contains(problem), qPrintable(refusal));
        QCOMPARE(PgSession::describe("postgresql://station:s3cret-pw@db.example:5432/factory"),
                 QStringLiteral("station@db.example:5432/factory"));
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

    // A station killed anywhere in a valid-start unit's step: the next unit
    // never gets a serial a terminal already holds, and a serial reserved
    // but never written is at most one gap.
    void killedStation_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("killedUnitNumbered");
        QTest::addColumn<int>("gaps");
        QTest::newRow("before reservation") << "before reservation" << false << 0;
        QTest::newRow("after reservation") << "after reservation" << false << 1;
        QTest::newRow("after terminal write") << "after terminal write" << true << 0;
        QTest::newRow("after list append") << "after list append" << true << 0;
    }
    void killedStation()
    {
        QFETCH(QString, point);
        QFETCH(bool, killedUnitNumbered);
        QFETCH(int, gaps);
        const QString tmp = dir->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkdir(tmp));
        const QString folder = dir->filePath(QStringLiteral("station"));
        QVERIFY(QDir().mkdir(folder));

        QCOMPARE(runStation({"units", folder, "2"}, tmp), QStringList());
        QProcess killed;
        killed.start(QStringLiteral(PRODUCTION_STATION), {"units", folder, "1", "--kill-at", point});
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QCOMPARE(runStation({"units", folder, "2"}, tmp), QStringList());

        QFile received(QDir(folder).filePath(QStringLiteral("terminal serials.txt")));
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QStringList serials = QString::fromLatin1(received.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(serials.size(), killedUnitNumbered ? 5 : 4);
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), serials.size());
        QList<quint64> numbers;
        for (const QString &s : serials)
            numbers << ProductionSerial::parse(s).value().number;
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers.first(), quint64(1));
        QCOMPARE(int(numbers.last() - numbers.first() + 1) - numbers.size(), gaps);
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
