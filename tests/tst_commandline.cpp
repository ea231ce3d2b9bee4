/*
 * Tests parseCommandLine, which turns the argument list into a CommandLine holding the mode flags
 * (production or bootloader), a simulation source with type and version, record and replay files,
 * a screenshot file, a help flag, and error or warning text. Every list starts with the program
 * name, as a real argument list does. Rows that expect an error compare only the mode flags and
 * that an error is present. The other fields are compared only when parsing succeeded.
 */
#include "app/CommandLine.h"

#include <QtTest>

using namespace ct;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // A first word close to a mode gets a warning; the mode stays off.
    void nearlyAMode_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("meant"); // empty: no warning
        QTest::newRow("exact") << "production" << "";
        // Near rows differ only by case or by one or two slips, such as a missing letter or two
        // swapped letters; "prdctin" drops three letters and gets no warning.
        QTest::newRow("capital") << "Production" << "production";
        QTest::newRow("letter missing") << "prodution" << "production";
        QTest::newRow("letters swapped") << "bootlaoder" << "bootloader";
        QTest::newRow("shouting") << "BOOTLOADER" << "bootloader";
        QTest::newRow("three slips") << "prdctin" << "";
        QTest::newRow("another word") << "factory" << "";
        // An option is never taken for a mistyped mode.
        QTest::newRow("an option") << "--simulate" << "";
    }
    void nearlyAMode()
    {
        QFETCH(QString, first);
        QFETCH(QString, meant);
        // A second word follows the first one, as in a real call.
        const CommandLine cl = parseCommandLine({QStringLiteral("configtool"), first, QStringLiteral("gprs")});
        QCOMPARE(cl.warning.isEmpty(), meant.isEmpty());
        if (!meant.isEmpty()) {
            // The warning quotes the mode it suspects was meant, e.g. "production" for
            // "prodution".
            QVERIFY2(cl.warning.contains('"' + meant + '"'), qPrintable(cl.warning));
            // A warning alone never switches a mode on.
            QVERIFY(!cl.production && !cl.enableBootloader);
        }
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("production");
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<int>("simType"); // -1: none
        QTest::addColumn<qlonglong>("simVersion"); // -1: none
        QTest::addColumn<bool>("error");
        // --record, --replay, --replay-drive, --screenshot
        QTest::addColumn<QStringList>("files");
        // Four empty entries, in the column order --record, --replay, --replay-drive,
        // --screenshot.
        const QStringList NoFiles{"", "", "", ""};

        QTest::newRow("none") << QStringList{} << false << false << -1 << -1LL << false << NoFiles;
        QTest::newRow("production") << QStringList{"production"} << true << false << -1 << -1LL << false << NoFiles;
        QTest::newRow("bootloader") << QStringList{"bootloader"} << false << true << -1 << -1LL << false << NoFiles;
        QTest::newRow("only first counts") << QStringList{"production", "bootloader"} << true << false << -1 << -1LL
                                           << false << NoFiles;
        QTest::newRow("case matters") << QStringList{"Production"} << false << false << -1 << -1LL << false << NoFiles;
        QTest::newRow("second word ignored") << QStringList{"x", "production"} << false << false << -1 << -1LL << false << NoFiles;
        // Model names match regardless of case: GPRS gives type 4 and lte type 7.
        QTest::newRow("simulate") << QStringList{"--simulate", "GPRS"} << false << false << 4 << -1LL << false << NoFiles;
        QTest::newRow("simulate=") << QStringList{"--simulate=lte"} << false << false << 7 << -1LL << false << NoFiles;
        QTest::newRow("mode and simulate") << QStringList{"production", "--simulate", "pelmo", "--sim-version", "26"}
                                           << true << false << 5 << 26LL << false << NoFiles;
        QTest::newRow("bootloader model") << QStringList{"--simulate", "bootloader"} << false << false << 0 << -1LL
                                          << false << NoFiles;
        QTest::newRow("every model") << QStringList{"--simulate", "sornv2"} << false << false << 10 << -1LL << false << NoFiles;
        // 4294967295 is the largest 32-bit unsigned value; one more is an error, as the row
        // further down shows.
        QTest::newRow("max version") << QStringList{"--simulate", "gprs", "--sim-version", "4294967295"} << false
                                     << false << 4 << 4294967295LL << false << NoFiles;
        QTest::newRow("unknown model") << QStringList{"--simulate", "tachograph"} << false << false << -1 << -1LL
                                       << true << NoFiles;
        QTest::newRow("missing model") << QStringList{"--simulate"} << false << false << -1 << -1LL << true << NoFiles;
        QTest::newRow("version too big") << QStringList{"--simulate", "gprs", "--sim-version", "4294967296"} << false
                                         << false << 4 << -1LL << true << NoFiles;
        QTest::newRow("version not a number") << QStringList{"--simulate", "gprs", "--sim-version", "3x"} << false
                                              << false << 4 << -1LL << true << NoFiles;
        QTest::newRow("negative version") << QStringList{"--simulate", "gprs", "--sim-version", "-1"} << false << false
                                          << 4 << -1LL << true << NoFiles;
        // --sim-version without --simulate is an error, so the version column is never compared
        // for this row.
        QTest::newRow("version without simulate") << QStringList{"--sim-version", "3"} << false << false << -1 << 3LL
                                                  << true << NoFiles;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << false << -1 << -1LL << true << NoFiles;
        // Qt's own options and their values pass through, neither raising an error nor being taken
        // for the mode.
        QTest::newRow("Qt options pass") << QStringList{"production", "-platform", "offscreen", "-style", "fusion",
                                                        "--simulate", "gprs", "-reverse"}
                                         << true << false << 4 << -1LL << false << NoFiles;
        // A leading dash keeps a word from being read as a mode.
        QTest::newRow("dash word first") << QStringList{"-production"} << false << false << -1 << -1LL << false
                                         << NoFiles;
        QTest::newRow("record") << QStringList{"--simulate", "gprs", "--record", "s.jsonl"} << false << false << 4
                                << -1LL << false << QStringList{"s.jsonl", "", "", ""};
        QTest::newRow("replay with drive and mode")
            << QStringList{"bootloader", "--replay=r.jsonl", "--replay-drive", "drive"} << false << true << -1 << -1LL
            << false << QStringList{"", "r.jsonl", "drive", ""};
        QTest::newRow("record a replay") << QStringList{"--replay", "r.jsonl", "--record", "again.jsonl"} << false
                                         << false << -1 << -1LL << false
                                         << QStringList{"again.jsonl", "r.jsonl", "", ""};
        QTest::newRow("screenshot") << QStringList{"--simulate", "lte", "--screenshot", "w.png"} << false << false << 7
                                    << -1LL << false << QStringList{"", "", "", "w.png"};
        // Replay and simulate are two different sources and may not be combined.
        QTest::newRow("replay and simulate") << QStringList{"--replay", "r.jsonl", "--simulate", "gprs"} << false
                                             << false << -1 << -1LL << true << NoFiles;
        QTest::newRow("replay without file") << QStringList{"--replay"} << false << false << -1 << -1LL << true
                                             << NoFiles;
        // An "=" with nothing after it gives an empty file name, which is refused.
        QTest::newRow("empty record name") << QStringList{"--record="} << false << false << -1 << -1LL << true
                                           << NoFiles;
        QTest::newRow("drive without replay") << QStringList{"--replay-drive", "drive"} << false << false << -1
                                              << -1LL << true << NoFiles;
    }

    void parse()
    {
        QFETCH(QStringList, args);
        // The program name goes first, as in a real argument list.
        args.prepend(QStringLiteral("configtool"));
        const CommandLine cl = parseCommandLine(args);
        QTEST(cl.production, "production");
        QTEST(cl.enableBootloader, "bootloader");
        QFETCH(bool, error);
        QCOMPARE(!cl.error.isEmpty(), error);
        if (error)
            return;
        // Absent optionals become -1 so they fit the int and qlonglong columns.
        QTEST(cl.source.simulateType ? int(*cl.source.simulateType) : -1, "simType");
        QTEST(cl.source.simVersion ? qlonglong(*cl.source.simVersion) : -1LL, "simVersion");
        // The extra parentheses keep the braced list a single macro argument.
        QTEST((QStringList{cl.source.recordFile, cl.source.replayFile, cl.source.replayDrive, cl.screenshotFile}), "files");
    }

    void recordSecrets_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("secrets");
        QTest::addColumn<bool>("error");
        QTest::newRow("redacted by default") << QStringList{"--record", "s.jsonl"} << false << false;
        QTest::newRow("asked for") << QStringList{"--record-secrets", "--record", "s.jsonl"} << true << false;
        // recordSecrets still reads true in these error rows, and the test compares it regardless
        // of the error.
        QTest::newRow("without --record") << QStringList{"--simulate", "gprs", "--record-secrets"} << true << true;
        QTest::newRow("with a value") << QStringList{"--record", "s.jsonl", "--record-secrets=no"} << true << true;
    }

    void recordSecrets()
    {
        QFETCH(QStringList, args);
        args.prepend(QStringLiteral("configtool"));
        const CommandLine cl = parseCommandLine(args);
        QTEST(!cl.error.isEmpty(), "error");
        QTEST(cl.source.recordSecrets, "secrets");
    }

    void help()
    {
        // --help sets the help flag, and the usage text must name the display model.
        QVERIFY(parseCommandLine({QStringLiteral("configtool"), QStringLiteral("--help")}).help);
        QVERIFY(usageText().contains(QStringLiteral("veyradisplay")));
    }
};

// No application object is created; parsing needs none.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
