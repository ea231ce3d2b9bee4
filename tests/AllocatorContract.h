#pragma once

// The promises every serial store keeps, as one table that each store's
// test runs against a real store.

#include "production/SerialAllocator.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

using Outcome = ct::SerialAllocator::Outcome;
Q_DECLARE_METATYPE(ct::SerialAllocator::Outcome)

inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

inline QString firstLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromLatin1(f.readLine()).trimmed();
}

// Starts a production station (tests/production_station.cpp) for each
// argument list, all at once, and returns the lines they printed. A station
// that does not end normally fails the test.
inline QStringList runStationsAtOnce(const std::vector<QStringList> &stations)
{
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList &args : stations) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(QStringLiteral(PRODUCTION_STATION), args);
    }
    QStringList printed;
    for (auto &p : running) {
        if (!p->waitForFinished(300000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            QTest::qFail(p->readAllStandardError().constData(), __FILE__, __LINE__);
            return printed;
        }
        printed += QString::fromLatin1(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return printed;
}

// A store as the table speaks of it.
struct ContractStore {
    virtual ~ContractStore() = default;
    virtual ct::SerialAllocator &store() = 0;
    // The station's last serial made so far, before anything else runs.
    virtual void setLast(const QByteArray &content) = 0;
    // A unit that already carries `serial`.
    virtual void addListed(const QString &serial) = 0;
    // A unit with `serial` that went through its last production step.
    void addFinished(const QString &serial)
    {
        QCOMPARE(store().recordFinished({serial, 5, 26, QStringLiteral("89400112345678901234"), QString()}), QString());
    }
    // Another station takes serials up to `serial`; a serial of another
    // series: someone switched the station's series by hand.
    virtual void moveTo(const QString &serial) = 0;
    // The last serial the store has handed out.
    virtual QString last() = 0;
};

inline const QString PreviewMark = QStringLiteral("<preview>");
// In the column `again`: the same unit tries again after the terminal did
// not confirm the serial write.
inline const QString RetryMark = QStringLiteral("<retry>");

// `last`: the last serial made (null: none yet); `listed`: serials units
// already carry; `finished`: serials of units whose production is done;
// `movedTo`: another station's reservation (or a switch of series) between
// the preview and this one; `wanted` is typed, or the preview; `confirm`:
// the operator's answer when asked whether the unit was returned. `again`:
// the terminal serial of a second unit that asks for the same serial right
// after (null: none), with its outcome.
inline void contractRows()
{
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("finished");
    QTest::addColumn<QString>("movedTo");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("lastAfter");
    QTest::addColumn<QString>("again");
    QTest::addColumn<Outcome>("againOutcome");

    const QByteArray last41 = "TM000000000000041\r\n";
    const QString Preview = PreviewMark;
    const QStringList none;
    const QString noAgain;
    const Outcome refused = Outcome::Refused;
    QTest::newRow("first unit") << QByteArray() << none << none << QString() << "" << Preview << "TM000000000000001"
                                << false << Outcome::Advanced << "TM000000000000001" << "TM000000000000001"
                                << noAgain << refused;
    QTest::newRow("next unit") << last41 << QStringList{"TM000000000000041"} << none << QString() << "" << Preview
                               << "TM000000000000042" << false << Outcome::Advanced << "TM000000000000042"
                               << "TM000000000000042" << noAgain << refused;
    QTest::newRow("another station took the preview")
        << last41 << none << none << "TM000000000000044" << "" << Preview << "TM000000000000042" << false
        << Outcome::Advanced << "TM000000000000045" << "TM000000000000045" << noAgain << refused;
    QTest::newRow("typed jump leaves a gap") << last41 << none << none << QString() << "" << "TM000000000000050"
                                             << "TM000000000000042" << false << Outcome::Advanced
                                             << "TM000000000000050" << "TM000000000000050" << noAgain << refused;
    // A kept serial is taken as firmly as a new one: nobody else gets it.
    QTest::newRow("typed number below the last, then typed for another unit")
        << last41 << none << none << QString() << "" << "TM000000000000010" << "TM000000000000042" << false
        << Outcome::Kept << "TM000000000000010" << "TM000000000000041" << "" << refused;
    QTest::newRow("a 4G unit's own serial, then typed for another unit")
        << last41 << none << none << QString() << "TL000000000000007" << "TL000000000000007" << "TM000000000000042"
        << false << Outcome::Kept << "TL000000000000007" << "TM000000000000041" << "" << refused;
    QTest::newRow("preview kept after a switch of series, then shown at another station")
        << last41 << none << none << "TL000000000000000" << "" << Preview << "TM000000000000042" << false
        << Outcome::Kept << "TM000000000000042" << "TL000000000000000" << "" << refused;
    QTest::newRow("a returned unit run again") << last41 << QStringList{"TM000000000000010"} << none << QString()
                                               << "TM000000000000010" << "TM000000000000010" << "TM000000000000042"
                                               << false << Outcome::Kept << "TM000000000000010"
                                               << "TM000000000000041" << "TM000000000000010" << Outcome::Kept;
    QTest::newRow("a serial another unit carries")
        << last41 << QStringList{"TM000000000000010"} << none << QString() << "TM000000000000000"
        << "TM000000000000010" << "TM000000000000042" << false << Outcome::Refused << "TM000000000000010"
        << "TM000000000000041" << noAgain << refused;
    QTest::newRow("last number set back by hand")
        << last41 << QStringList{"TM000000000000042"} << none << QString() << "" << Preview << "TM000000000000042"
        << false << Outcome::Refused << "TM000000000000042" << "TM000000000000041" << noAgain << refused;
    QTest::newRow("a finished unit's serial typed for another unit")
        << last41 << none << QStringList{"TM000000000000010"} << QString() << "" << "TM000000000000010"
        << "TM000000000000042" << true << Outcome::Refused << "TM000000000000010" << "TM000000000000041" << noAgain
        << refused;
    QTest::newRow("a finished unit back, not the same unit")
        << last41 << none << QStringList{"TM000000000000010"} << QString() << "TM000000000000010"
        << "TM000000000000010" << "TM000000000000042" << false << Outcome::Refused << "TM000000000000010"
        << "TM000000000000041" << noAgain << refused;
    QTest::newRow("a finished unit back, returned")
        << last41 << none << QStringList{"TM000000000000010"} << QString() << "TM000000000000010"
        << "TM000000000000010" << "TM000000000000042" << true << Outcome::Kept << "TM000000000000010"
        << "TM000000000000041" << "" << refused;
    // The same unit asks again after a write the terminal did not
    // confirm: its own serial, and no word of another station.
    QTest::newRow("retry after an unconfirmed write")
        << last41 << none << none << QString() << "" << Preview << "TM000000000000042" << false << Outcome::Advanced
        << "TM000000000000042" << "TM000000000000042" << RetryMark << Outcome::Kept;
    QTest::newRow("not a production serial") << last41 << none << none << QString() << "" << "T-SPECIAL-000-001"
                                             << "TM000000000000042" << false << Outcome::Kept << "T-SPECIAL-000-001"
                                             << "TM000000000000041" << "" << refused;
    QTest::newRow("series used up") << QByteArray("TM999999999999999\r\n") << none << none << QString() << ""
                                    << "TM999999999999999" << "" << false << Outcome::Kept << "TM999999999999999"
                                    << "TM999999999999999" << noAgain << refused;
}

inline void runContractRow(ContractStore &s)
{
    QFETCH(QByteArray, last);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, finished);
    QFETCH(QString, movedTo);
    QFETCH(QString, terminal);
    QFETCH(QString, wanted);
    QFETCH(QString, preview);
    QFETCH(bool, confirm);
    QFETCH(Outcome, outcome);
    QFETCH(QString, serial);
    QFETCH(QString, lastAfter);
    QFETCH(QString, again);
    QFETCH(Outcome, againOutcome);

    if (!last.isNull())
        s.setLast(last);
    for (const QString &l : listed)
        s.addListed(l);
    for (const QString &f : finished)
        s.addFinished(f);
    const ct::SerialAllocator::Preview p = s.store().preview();
    QCOMPARE(p.serial, preview);
    if (!movedTo.isEmpty())
        s.moveTo(movedTo);
    if (wanted == PreviewMark)
        wanted = p.serial;
    int asked = 0;
    s.store().confirmReturned = [&](const QString &) {
        ++asked;
        return confirm;
    };
    const ct::SerialAllocator::Reservation r = s.store().reserve(wanted, p.serial, ct::UnitAtHand{terminal, 5, 26});
    QVERIFY2(r.outcome == outcome, qPrintable((r.before + r.after).join(' ')));
    if (outcome != Outcome::Refused)
        QCOMPARE(r.serial, serial);
    else
        QVERIFY2(r.before.join(' ').contains(serial), qPrintable(r.before.join(' ')));
    QCOMPARE(s.last(), lastAfter);
    // Every outcome says what happened to the last number, or why not.
    QVERIFY(!(r.before + r.after).isEmpty());
    // Only the unit that holds a finished unit's serial asks.
    QCOMPARE(asked, !finished.isEmpty() && terminal == serial ? 1 : 0);

    if (again.isNull())
        return;
    const bool retry = again == RetryMark;
    const ct::SerialAllocator::Reservation second = s.store().reserve(
        r.serial, p.serial, ct::UnitAtHand{retry ? QString() : again, 5, 26, retry ? r.serial : QString()});
    const QString lines = (second.before + second.after).join(' ');
    QVERIFY2(second.outcome == againOutcome, qPrintable(lines));
    if (againOutcome != Outcome::Refused)
        QCOMPARE(second.serial, r.serial);
    QVERIFY2(!lines.contains(QLatin1String("another station")), qPrintable(lines));
    QCOMPARE(s.last(), lastAfter);
}
