#include "app/CommandLine.h"

#include <QtTest>

using namespace ct;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("production");
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<int>("simType"); // -1: none
        QTest::addColumn<qlonglong>("simVersion"); // -1: none
        QTest::addColumn<bool>("error");

        QTest::newRow("none") << QStringList{} << false << false << -1 << -1LL << false;
        QTest::newRow("production") << QStringList{"production"} << true << false << -1 << -1LL << false;
        QTest::newRow("bootloader") << QStringList{"bootloader"} << false << true << -1 << -1LL << false;
        QTest::newRow("only first counts") << QStringList{"production", "bootloader"} << true << false << -1 << -1LL
                                           << false;
        QTest::newRow("case matters") << QStringList{"Production"} << false << false << -1 << -1LL << false;
        QTest::newRow("second word ignored") << QStringList{"x", "production"} << false << false << -1 << -1LL << false;
        QTest::newRow("simulate") << QStringList{"--simulate", "GPRS"} << false << false << 4 << -1LL << false;
        QTest::newRow("simulate=") << QStringList{"--simulate=lte"} << false << false << 7 << -1LL << false;
        QTest::newRow("mode and simulate") << QStringList{"production", "--simulate", "pelmo", "--sim-version", "26"}
                                           << true << false << 5 << 26LL << false;
        QTest::newRow("bootloader model") << QStringList{"--simulate", "bootloader"} << false << false << 0 << -1LL
                                          << false;
        QTest::newRow("every model") << QStringList{"--simulate", "sornv2"} << false << false << 10 << -1LL << false;
        QTest::newRow("max version") << QStringList{"--simulate", "gprs", "--sim-version", "4294967295"} << false
                                     << false << 4 << 4294967295LL << false;
        QTest::newRow("unknown model") << QStringList{"--simulate", "tachograph"} << false << false << -1 << -1LL
                                       << true;
        QTest::newRow("missing model") << QStringList{"--simulate"} << false << false << -1 << -1LL << true;
        QTest::newRow("version too big") << QStringList{"--simulate", "gprs", "--sim-version", "4294967296"} << false
                                         << false << 4 << -1LL << true;
        QTest::newRow("version not a number") << QStringList{"--simulate", "gprs", "--sim-version", "3x"} << false
                                              << false << 4 << -1LL << true;
        QTest::newRow("negative version") << QStringList{"--simulate", "gprs", "--sim-version", "-1"} << false << false
                                          << 4 << -1LL << true;
        QTest::newRow("version without simulate") << QStringList{"--sim-version", "3"} << false << false << -1 << 3LL
                                                  << true;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << false << -1 << -1LL << true;
    }

    void parse()
    {
        QFETCH(QStringList, args);
        args.prepend(QStringLiteral("configtool"));
        const CommandLine cl = parseCommandLine(args);
        QTEST(cl.production, "production");
        QTEST(cl.enableBootloader, "bootloader");
        QFETCH(bool, error);
        QCOMPARE(!cl.error.isEmpty(), error);
        if (error)
            return;
        QTEST(cl.simulateType ? int(*cl.simulateType) : -1, "simType");
        QTEST(cl.simVersion ? qlonglong(*cl.simVersion) : -1LL, "simVersion");
    }

    void help()
    {
        QVERIFY(parseCommandLine({QStringLiteral("configtool"), QStringLiteral("--help")}).help);
        QVERIFY(usageText().contains(QStringLiteral("veyradisplay")));
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
