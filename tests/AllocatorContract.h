#pragma once

// The promises every serial store keeps, as one table that each store's
// test runs against a real store.

#include "production/SerialAllocator.h"

#include <QFile>
#include <QtTest>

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

// A store as the table speaks of it.
struct ContractStore {
    virtual ~ContractStore() = default;
    virtual ct::SerialAllocator &store() = 0;
    // The station's last serial made so far, before anything else runs.
    virtual void setLast(const QByteArray &content) = 0;
    // A unit that already carries `serial`.
    virtual void addListed(const QString &serial) = 0;
    // Another station takes serials up to `serial`.
    virtual void moveTo(const QString &serial) = 0;
    // The last serial the store has handed out.
    virtual QString last() = 0;
};

inline const QString PreviewMark = QStringLiteral("<preview>");

// `last`: the last serial made (null: none yet); `listed`: serials units
// already carry; `movedTo`: another station's reservation between the
// preview and this one; `wanted` is typed, or the preview.
inline void contractRows()
{
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("movedTo");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("lastAfter");

    const QByteArray last41 = "TM000000000000041\r\n";
    const QString Preview = PreviewMark;
    QTest::newRow("first unit") << QByteArray() << QStringList() << QString() << "" << Preview << "TM000000000000001"
                                << Outcome::Advanced << "TM000000000000001" << "TM000000000000001";
    QTest::newRow("next unit") << last41 << QStringList{"TM000000000000041"} << QString() << "" << Preview
                               << "TM000000000000042" << Outcome::Advanced << "TM000000000000042"
                               << "TM000000000000042";
    QTest::newRow("another station took the preview")
        << last41 << QStringList() << "TM000000000000044" << "" << Preview << "TM000000000000042" << Outcome::Advanced
        << "TM000000000000045" << "TM000000000000045";
    QTest::newRow("typed jump leaves a gap") << last41 << QStringList() << QString() << "" << "TM000000000000050"
                                             << "TM000000000000042" << Outcome::Advanced << "TM000000000000050"
                                             << "TM000000000000050";
    QTest::newRow("typed number below the last") << last41 << QStringList() << QString() << "" << "TM000000000000010"
                                                 << "TM000000000000042" << Outcome::Kept << "TM000000000000010"
                                                 << "TM000000000000041";
    QTest::newRow("a 4G unit's own serial") << last41 << QStringList() << QString() << "TL000000000000007"
                                            << "TL000000000000007" << "TM000000000000042" << Outcome::Kept
                                            << "TL000000000000007" << "TM000000000000041";
    QTest::newRow("a returned unit run again") << last41 << QStringList{"TM000000000000010"} << QString()
                                               << "TM000000000000010" << "TM000000000000010" << "TM000000000000042"
                                               << Outcome::Kept << "TM000000000000010" << "TM000000000000041";
    QTest::newRow("a serial another unit carries")
        << last41 << QStringList{"TM000000000000010"} << QString() << "TM000000000000000" << "TM000000000000010"
        << "TM000000000000042" << Outcome::Refused << "TM000000000000010" << "TM000000000000041";
    QTest::newRow("last number set back by hand")
        << last41 << QStringList{"TM000000000000042"} << QString() << "" << Preview << "TM000000000000042"
        << Outcome::Refused << "TM000000000000042" << "TM000000000000041";
    QTest::newRow("not a production serial") << last41 << QStringList() << QString() << "" << "T-SPECIAL-000-001"
                                             << "TM000000000000042" << Outcome::Kept << "T-SPECIAL-000-001"
                                             << "TM000000000000041";
    QTest::newRow("series used up") << QByteArray("TM999999999999999\r\n") << QStringList() << QString() << ""
                                    << "TM999999999999999" << "" << Outcome::Kept << "TM999999999999999"
                                    << "TM999999999999999";
}

inline void runContractRow(ContractStore &s)
{
    QFETCH(QByteArray, last);
    QFETCH(QStringList, listed);
    QFETCH(QString, movedTo);
    QFETCH(QString, terminal);
    QFETCH(QString, wanted);
    QFETCH(QString, preview);
    QFETCH(Outcome, outcome);
    QFETCH(QString, serial);
    QFETCH(QString, lastAfter);

    if (!last.isNull())
        s.setLast(last);
    for (const QString &l : listed)
        s.addListed(l);
    const ct::SerialAllocator::Preview p = s.store().preview();
    QCOMPARE(p.serial, preview);
    if (!movedTo.isEmpty())
        s.moveTo(movedTo);
    if (wanted == PreviewMark)
        wanted = p.serial;
    const ct::SerialAllocator::Reservation r = s.store().reserve(wanted, p.serial, ct::UnitAtHand{terminal, 5, 26});
    QVERIFY2(r.outcome == outcome, qPrintable((r.before + r.after).join(' ')));
    if (outcome != Outcome::Refused)
        QCOMPARE(r.serial, serial);
    else
        QVERIFY2(r.before.join(' ').contains(serial), qPrintable(r.before.join(' ')));
    QCOMPARE(s.last(), lastAfter);
    // Every outcome says what happened to the last number, or why not.
    QVERIFY(!(r.before + r.after).isEmpty());
}
