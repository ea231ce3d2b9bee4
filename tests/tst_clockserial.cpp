/*
 * Drives the clock and serial-number buttons of the terminal window against a simulated terminal,
 * then checks the status lines and the request bytes the terminal received. Each test builds a
 * SimFixture from a raw type byte and a firmware version. It calls window() before touching any
 * page, clicks a button, and inspects f.status() and f.terminal.requests. The clock tests weigh
 * the time read or written against the PC's zone offset. The serial tests check the 17-character
 * rule and the number the production page derives from the last-serial file in the working
 * directory.
 */
#include "SimFixture.h"

#include "config/ServerSettingsPage.h"
#include "production/ProductionPage.h"
#include "protocol/Clock.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace ct;

namespace {
// A terminal clock that always reads `seconds`.
void fixClock(SimTerminal &t, std::uint32_t seconds)
{
    // Replaces the get-time handler so every reply echoes the request's command byte in r[1],
    // declares a length of 4 in r[2] and holds `seconds` from offset 3; the remaining bytes stay
    // zero from the value-initialised Report.
    t.setHandler(CmdGetTime, [seconds](const Report &req) -> std::optional<Report> {
        Report r{};
        r[1] = req[1];
        r[2] = 4;
        writeLong(r, 3, seconds);
        return r;
    });
}
} // namespace

class TestClockSerial : public QObject {
    Q_OBJECT
private slots:
    // Test mode sends QStandardPaths to test locations, so settings written while the fixtures run
    // stay out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The display keeps local time and shows it as it stands; the others
    // keep UTC and the operator sees the PC's local time (the tests run in
    // Europe/Bucharest, UTC+2 in January 1970).
    void readTime_data()
    {
        // type is the raw terminal type byte handed to SimFixture; line is the exact last status
        // line, including its trailing newline.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("display") << 6 << QStringLiteral("Device time : Thu Jan  1 00:00:00 1970\n");
        QTest::newRow("GPRS") << 4 << QStringLiteral("Device time : Thu Jan  1 02:00:00 1970\n");
    }

    void readTime()
    {
        QFETCH(int, type);
        // The second argument is the firmware version the simulated terminal reports.
        SimFixture f(static_cast<std::uint8_t>(type), 31);
        // The handler goes in before the window opens, so every get-time request sees the fixed
        // clock.
        fixClock(f.terminal, 0);
        f.window();
        f.ctx.pages.commands->GetTime_btn->click();
        // QTEST compares the last status line with the "line" column of the current row.
        QTEST(f.status().last(), "line");
    }

    void writeTime_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("local");
        QTest::newRow("display writes local time") << 6 << true;
        QTest::newRow("GPRS writes UTC") << 4 << false;
    }

    void writeTime()
    {
        QFETCH(int, type);
        QFETCH(bool, local);
        SimFixture f(static_cast<std::uint8_t>(type), 31);
        f.window();
        // now is taken before the click, so the written time can trail it by a moment; the
        // 2-second tolerance below covers that gap and a second boundary.
        const QDateTime now = QDateTime::currentDateTime();
        f.ctx.pages.commands->WriteTime_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Time Written."));
        const Report &sent = f.terminal.requests.back();
        // The write-time request carries its command in byte 1 and a 10-byte payload length in
        // byte 2.
        QCOMPARE(sent[1], CmdWriteTime);
        QCOMPARE(sent[2], 10);
        // decodeWriteTime gives back the calendar fields that were sent, and utcSeconds reads them
        // as UTC; a terminal that keeps local time therefore yields now plus the zone offset, for
        // example 7200 seconds more at UTC+2.
        const std::tm tm = decodeWriteTime(sent);
        const std::int64_t fields = utcSeconds(tm);
        const std::int64_t expected = now.toSecsSinceEpoch() + (local ? now.offsetFromUtc() : 0);
        QVERIFY2(std::abs(fields - expected) <= 2, qPrintable(QString::number(fields - expected)));
        // Weekday and day of year travel as fields of their own, so each is checked against the
        // calendar that the seconds imply.
        const std::tm check = utcCalendar(fields);
        QCOMPARE(tm.tm_wday, check.tm_wday);
        QCOMPARE(tm.tm_yday, check.tm_yday);
    }

    void writeSerial_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("sent");
        QTest::newRow("valid") << "TB123456789012345" << true;
        QTest::newRow("16 characters") << "TB12345678901234" << false;
        QTest::newRow("18 characters") << "TB1234567890123456" << false;
        QTest::newRow("lower-case t") << "tB123456789012345" << false;
        QTest::newRow("empty") << "" << false;
    }

    void writeSerial()
    {
        QFETCH(QString, serial);
        QFETCH(bool, sent);
        SimFixture f(TypePelmo, 26); // the valid-start unit lets the serial be edited
        f.window();
        ServerSettingsPage &s = *f.ctx.pages.server;
        // The text goes straight into the line edit; the button's handler checks it before
        // anything is sent.
        s.SerialNumber->setText(serial);
        // Counting from here leaves out the requests the window made while opening.
        const std::size_t before = f.terminal.requests.size();
        s.WriteSerial_btn->click();
        // A rejected serial sends no request at all.
        QCOMPARE(f.terminal.requests.size() - before, std::size_t(sent ? 1 : 0));
        if (sent) {
            QCOMPARE(f.status().last(), QStringLiteral("Serial Written."));
            QCOMPARE(QString::fromStdString(f.terminal.serial), serial);
            const Report &r = f.terminal.requests.back();
            // The serial write declares 17 bytes in r[2], which fill bytes 3 to 19; byte 20, just
            // past them, must stay 0.
            QCOMPARE(r[2], 17);
            QCOMPARE(r[20], 0);
        } else {
            QCOMPARE(f.status().last(), QStringLiteral("Serial number must be 17 characters long and start with T"));
        }
    }

    // In production a valid-start terminal without serial gets the number
    // after the last one assigned (in an empty folder, FirstSerial); when
    // that file cannot be used, no number is guessed.
    void nextProductionSerial_data()
    {
        QTest::addColumn<QString>("file"); // "<folder>": a folder stands in its place
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("line");
        // With no file, the fixture's FirstSerial setting is used unchanged.
        QTest::newRow("no file") << QString() << "TM000000000000001" << "Serial Number increased from previus one.";
        QTest::newRow("last 41") << "TM000000000000041\r\n" << "TM000000000000042"
                                 << "Serial Number increased from previus one.";
        // The two-letter prefix is kept and only the 15 digits are incremented: 999 carries to
        // 1000.
        QTest::newRow("other prefix") << "TX000000000000999" << "TX000000000001000"
                                      << "Serial Number increased from previus one.";
        const QString damaged = QStringLiteral("No serial number derived: \"Last RDU number.txt\" does not start with a "
                                               "serial (two letters and 15 digits): put the last serial made on its "
                                               "first line.");
        QTest::newRow("not a number") << "TM00000000000004X" << "" << damaged;
        QTest::newRow("one character") << "T" << "" << damaged;
        QTest::newRow("unreadable") << "<folder>" << ""
                                    << "No serial number derived: \"Last RDU number.txt\" cannot be read (not a file).";
    }

    void nextProductionSerial()
    {
        QFETCH(QString, file);
        // The file is looked up in the current directory, so the test moves into a fresh temporary
        // one and restores the old directory once the window has opened.
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        if (file == QLatin1String("<folder>")) {
            // A directory under the file's name makes the path exist but not be readable as a
            // file.
            QVERIFY(QDir().mkdir(QStringLiteral("Last RDU number.txt")));
        } else if (!file.isEmpty()) {
            QFile f(QStringLiteral("Last RDU number.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // toLatin1 writes one byte per character; the "last 41" row also shows that a trailing
            // CR LF does not spoil the number.
            f.write(file.toLatin1());
        }
        SimFixture f(TypePelmo, 26, /*production*/ true);
        // FirstSerial is set before window() because the next number is derived while the window
        // opens.
        f.settings.setValue(QStringLiteral("Production/FirstSerial"), QStringLiteral("TM000000000000001"));
        f.window();
        QDir::setCurrent(old);
        QTEST(f.ctx.pages.production->ProductionSerialNumbertextBox->text(), "next");
        QVERIFY(!f.ctx.pages.production->serialIsRed());
        QFETCH(QString, line);
        const QStringList s = f.status();
        // The simulated unit reports TM000000000000000, so the derivation line must come right
        // before the "Serial Read:" line; at > 0 ensures a line exists there.
        const qsizetype at = s.indexOf(QStringLiteral("Serial Read:TM000000000000000"));
        QVERIFY(at > 0);
        QCOMPARE(s.at(at - 1), line);
    }

    void serialWriteRefusedByTerminal()
    {
        SimFixture f(TypePelmo, 26);
        f.window();
        // With faults.echo set to 5 on the simulated terminal, the serial write must end in the
        // page's error line.
        f.terminal.faults.echo = 5;
        f.ctx.pages.server->SerialNumber->setText(QStringLiteral("TB123456789012345"));
        f.ctx.pages.server->WriteSerial_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Serial Write error."));
    }
};

// QTEST_MAIN builds a full application object, which the widget pages and the button clicks need.
QTEST_MAIN(TestClockSerial)
#include "tst_clockserial.moc"
