/*
 * Drives the production page of a simulated factory window through QtTest, checking the status
 * lines it shows, the files it leaves in the working folder and the reports the simulated terminal
 * receives. Factory builds a SimFixture with a terminal serial, a PDF file for labels and, by
 * default, a first serial. It also records each wait the page asks for. Tests reach the page
 * through page(), pick a step with selectStep() or a tab index, and run it with doIt() or by
 * plugging the terminal with automatic runs on. Tests that need the ICCID lookup start an
 * IccidTestService on the certificate made once in initTestCase and point the settings at it with
 * useService(). Each test function and data row runs between init() and cleanup(), and the checks
 * expect the working folder to hold only what that row wrote.
 */
#include "FactoryFolder.h"
#include "IccidTestService.h"
#include "SimFixture.h"

#include "config/ServerSettingsPage.h"
#include "config/ValidStartPage.h"
#include "production/FileSerialStore.h"
#include "production/ProductionFiles.h"
#include "production/ProductionPage.h"
#include "production/StationLock.h"
#include "production/StationStrip.h"
#include "protocol/ParameterCodec.h"
#include "terminal/SerialNumbers.h"
#include "terminal/StateColours.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

using namespace ct;
using namespace factory;

// Lets SimVerdict be the type of a QTest data column and be read back with QFETCH in iccidVerdict.
Q_DECLARE_METATYPE(ct::SimVerdict)

namespace {

// The colours the SIM field shows a verdict in, on the page's palette.
ColourPair simPair(const ProductionPage &p, SimVerdict verdict)
{
    // Customer, Factory and NoAnswer map to their state colours on the page's palette. NotLookedUp
    // falls through to the palette's plain text-on-base pair, which stepLines expects when the
    // lookup is turned off.
    switch (verdict) {
    case SimVerdict::Customer:
        return stateColours(StateColour::SimCustomer, p.palette());
    case SimVerdict::Factory:
        return stateColours(StateColour::SimFactory, p.palette());
    case SimVerdict::NoAnswer:
        return stateColours(StateColour::SimNoAnswer, p.palette());
    case SimVerdict::NotLookedUp:
        break;
    }
    return {p.palette().color(QPalette::Text), p.palette().color(QPalette::Base)};
}

// mid(6, 13) of this value takes indices 6 to 18, which gives 1234567890123; that is the number
// the factory rows put in the SIM list and the number the label shows after "SIM: ".
const QByteArray Iccid = "89400112345678901234"; // its SIM number: 1234567890123

// Truncate makes each call replace whatever an earlier call or step left. stationStripAndLog and
// previewTakenByAnotherStation rewrite the last-number file this way while the window is open.
void writeFile(const QString &name, const QByteArray &content)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A production-mode window with a simulated terminal; labels go to a PDF.
struct Factory {
    // `firstSerial`: where numbering starts in the empty working folder
    // (empty: it does not).
    explicit Factory(std::uint8_t type, const std::string &serial = "TM000000000000123", bool plugged = true,
                     const QString &firstSerial = QStringLiteral("TM000000000000001"))
        : f(type, type == TypePelmo ? 26 : 31, /*production*/ true, false, plugged)
    {
        // Tests pass "TM000000000000000" for a unit not yet numbered; with such a unit the
        // valid-start page opens on Tarvo step 1, as invalidSerialKeepsLastNumber and automaticRun
        // check.
        f.terminal.serial = serial;
        // Labels are written to label.pdf in the working folder instead of a printer, so tests can
        // check that the file exists. noPrinter clears this value to reach the no-printer path.
        f.settings.setValue(QStringLiteral("Production/LabelPdfFile"), QDir::current().filePath("label.pdf"));
        // An empty firstSerial leaves Production/FirstSerial unset, which
        // emptyFolderNeedsFirstSerial needs. With the default value, an empty folder yields
        // TM000000000000001 as the first serial issued (stationStripAndLog, listsOff).
        if (!firstSerial.isEmpty())
            f.settings.setValue(QStringLiteral("Production/FirstSerial"), firstSerial);
        // Each delay the page asks for is recorded in milliseconds instead of being waited out.
        // automaticRun checks for the 7000 ms wait before an unattended format without spending
        // the time.
        f.ctx.waitHook = [this](int ms) { waits.push_back(ms); };
    }
    ProductionPage &page()
    {
        // Tests call this before changing any page widget and keep the returned reference for the
        // rest of the test.
        f.window();
        return *f.ctx.pages.production;
    }
    void useService(quint16 port, const QString &caFile)
    {
        // Points the lookup at the local test service over HTTPS and trusts the test certificate's
        // CA file. Without this call no service address is set, and the page reports that instead
        // of looking up (noServiceAddress).
        f.settings.setValue(QStringLiteral("Production/IccidServiceUrl"), QStringLiteral("https://127.0.0.1:%1").arg(port));
        f.settings.setValue(QStringLiteral("Production/IccidCaFile"), caFile);
    }
    // The current tab decides which step doIt() runs. stepLines shows that a Tarvo step tab runs
    // its step even on a 4G terminal.
    void selectStep(QWidget *inner) { page().ProductiontabControl->setCurrentWidget(inner); }
    // Presses "Do it!" by hand. stepLines checks that a pressed run records no wait before the
    // format, unlike an automatic run on plug.
    void doIt() { page().ProductionDoItbutton->click(); }
    int sent(std::uint8_t command) const
    {
        // Byte 1 of each recorded report is its command. The count covers the whole session, so
        // tests that measure one action subtract a count taken just before it.
        int n = 0;
        for (const Report &r : f.terminal.requests)
            n += r[1] == command;
        return n;
    }
    const Report *lastSent(std::uint8_t command) const
    {
        // Walks the requests from the newest, so the result is the most recent report with that
        // command, or nullptr when none was sent. stepLines and unwritableFiles inspect the
        // valid-start write this way.
        for (auto it = f.terminal.requests.rbegin(); it != f.terminal.requests.rend(); ++it)
            if ((*it)[1] == command)
                return &*it;
        return nullptr;
    }

    // The simulated terminal, settings and window. status() gives the lines the page showed for
    // its latest action, as the whole-list comparisons in stepRunTwice rely on.
    SimFixture f;
    // Delays handed to the wait hook, in milliseconds, in the order they were asked for.
    std::vector<int> waits;
};

} // namespace

// Each private slot is one test. QtTest calls init() before and cleanup() after every slot and
// every data row.
class TestProduction : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Moves QStandardPaths to its test locations, so nothing under the user's real profile is
        // read or written.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(certDir.isValid());
        // The certificate is made once in certDir for the whole run. Any failure is kept in
        // cert.error, and the tests that need the service skip with that text instead of failing.
        cert = TestCertificate::make(certDir.path());
    }
    // Every row starts inside the folder entered here; file names in the tests are relative to it.
    void init() { QVERIFY(folder.enter()); }
    void cleanup() { folder.leave(); }

    // The lookup's answer against "SIM numbers.txt" decides the SIM field,
    // the ICCID list and the label's bottom line.
    void iccidVerdict_data()
    {
        // Kept as int and cast back to std::uint8_t when the Factory is built.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("status");
        // What the service answers, whatever path it is asked for.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("simNumbers"); // null: no file
        // The verdict expected; the colours are derived from it through simPair.
        QTest::addColumn<SimVerdict>("colour");
        QTest::addColumn<QString>("field");
        // Lines expected before the step's own lines; empty when the lookup succeeds.
        QTest::addColumn<QStringList>("lookupLines");
        QTest::addColumn<QString>("list");

        const auto green = SimVerdict::Customer;
        const auto orange = SimVerdict::Factory;
        const auto red = SimVerdict::NoAnswer;
        const QString iccid = QString::fromLatin1(Iccid);
        const QString gprsList = QString::fromLatin1(GprsListFileName);

        // A SIM list holding another number leaves the ICCID a customer SIM, because 8940019999999
        // is not the 13 digits taken from the ICCID.
        QTest::newRow("customer SIM") << 4 << 200 << Iccid << QByteArray("8940019999999\r\n") << green << iccid
                                      << QStringList() << gprsList;
        QTest::newRow("customer SIM, no SIM list") << 4 << 200 << Iccid << QByteArray() << green << iccid
                                                   << QStringList() << gprsList;
        QTest::newRow("customer SIM, empty SIM list") << 4 << 200 << Iccid << QByteArray("") << green << iccid
                                                      << QStringList() << gprsList;
        // A line with a trailing blank does not equal 1234567890123, so the SIM stays green. List
        // lines are compared exactly, with only the line break removed, as the CR LF row that
        // follows shows.
        QTest::newRow("trailing blank does not match") << 4 << 200 << Iccid << QByteArray("1234567890123 \n") << green
                                                       << iccid << QStringList() << gprsList;
        // Any matching line makes it a factory SIM, here the second of two lines.
        QTest::newRow("factory SIM") << 4 << 200 << Iccid << QByteArray("0000000000000\n1234567890123\n") << orange
                                     << iccid << QStringList() << gprsList;
        QTest::newRow("factory SIM, CR LF list") << 4 << 200 << Iccid << QByteArray("1234567890123\r\n9\r\n") << orange
                                                 << iccid << QStringList() << gprsList;
        // A 19-character answer is still taken as an ICCID and shown as is. At 18 characters the
        // field stays empty, the verdict turns red, and the line gives the length.
        QTest::newRow("19 characters") << 4 << 200 << Iccid.left(19) << QByteArray() << green << iccid.left(19)
                                       << QStringList() << gprsList;
        QTest::newRow("18 characters") << 4 << 200 << Iccid.left(18) << QByteArray() << red << QString()
                                       << QStringList{"ICCID lookup: the answer (18 characters) is not an ICCID."}
                                       << gprsList;
        QTest::newRow("3 characters") << 4 << 200 << QByteArray("n/a") << QByteArray() << red << QString()
                                      << QStringList{"ICCID lookup: the answer (3 characters) is not an ICCID."}
                                      << gprsList;
        // HTTP 500 gives red and names the status, even though the body holds a whole ICCID.
        QTest::newRow("service error") << 4 << 500 << Iccid << QByteArray() << red << QString()
                                       << QStringList{"ICCID lookup failed: the service answered HTTP 500."}
                                       << gprsList;
        // Model 7 follows the same verdict rules, but the serial goes to the other list file. A
        // list line without a line break still matches, as the next row shows.
        QTest::newRow("4G customer SIM") << 7 << 200 << Iccid << QByteArray() << green << iccid << QStringList()
                                         << QString::fromLatin1(OtherListFileName);
        QTest::newRow("4G factory SIM") << 7 << 200 << Iccid << QByteArray("1234567890123") << orange << iccid
                                        << QStringList() << QString::fromLatin1(OtherListFileName);
    }
    void iccidVerdict()
    {
        QFETCH(int, type);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, simNumbers);
        QFETCH(SimVerdict, colour);
        QFETCH(QString, field);
        QFETCH(QStringList, lookupLines);
        QFETCH(QString, list);
        if (!cert.error.isEmpty())
            QSKIP(qPrintable(cert.error));

        // The reply ignores the request and returns the row's status and body. Which path was
        // asked for is checked afterwards through service.paths().
        IccidTestService service(cert, [&](const QByteArray &) { return IccidTestService::Reply{status, body, 0}; });
        // Port 0 means the service is not listening; the test fails before any window is built.
        const quint16 port = service.listen();
        QVERIFY(port != 0);
        // A null simNumbers writes no file. QByteArray("") is empty but not null, so the
        // empty-list row writes an empty file.
        if (!simNumbers.isNull())
            writeFile(QString::fromLatin1(SimNumbersFileName), simNumbers);

        Factory fx(static_cast<std::uint8_t>(type));
        fx.useService(port, cert.certFile);
        ProductionPage &p = fx.page();
        // The page opens on the GPRS tab for TypeGPRS and on the first tab otherwise, so doIt()
        // runs the step the model starts on.
        QCOMPARE(p.ProductiontabControl->currentWidget(), type == TypeGPRS ? p.GPRSProductiontabPage : p.ProductiontabControl->widget(0));
        fx.doIt();

        // Exactly one lookup is made, on /web/getICCID/ followed by the unit's serial.
        QCOMPARE(service.paths(), QByteArrayList{"/web/getICCID/TM000000000000123"});
        QCOMPARE(p.SIMSerialNumbertextBox->text(), field);
        QCOMPARE(p.simVerdict(), colour);
        QCOMPARE(p.simBackground(), simPair(p, colour).background);
        QCOMPARE(p.simForeground(), simPair(p, colour).foreground);
        // Only a customer SIM is recorded with its ICCID. Factory and red verdicts leave the ICCID
        // list alone.
        const bool recorded = colour == SimVerdict::Customer;
        QCOMPARE(p.iccidRecorded(), recorded);

        QStringList expected = lookupLines;
        // The step's lines follow the lookup's lines in this order: printer, format, list, then
        // the ICCID list for a recorded SIM.
        expected << "Serial sent to printer." << FormatLines << "Serial saved to file.";
        if (recorded)
            expected << "Serial and ICCID saved to file.";
        QCOMPARE(fx.f.status(), expected);
        // The unit goes to the model's list in every row, whatever the verdict.
        QCOMPARE(fileText(list), QStringLiteral("TM000000000000123\r\n"));
        // One line per unit: the serial, a tab and the ICCID, ended by CR LF. For a verdict that
        // is not recorded, the comparison with Missing expects no ICCID list.
        QCOMPARE(fileText(QString::fromLatin1(IccidListFileName)),
                 recorded ? "TM000000000000123\t" + field + "\r\n" : Missing);
        QVERIFY(QFile::exists(QStringLiteral("label.pdf")));
        // For a recorded SIM, the label's bottom line starts with the 13 digits at mid(6, 13) of
        // the field: 89400112345678901234 gives 1234567890123. Otherwise it starts with "No SIM
        // card".
        const QString bottom = labelBottomLine(p.labelInputs());
        QVERIFY2(recorded ? bottom.startsWith(" SIM: " + field.mid(6, 13) + "    ") : bottom.startsWith(" No SIM card   "),
                 qPrintable(bottom));
        // The file system is formatted once whatever the verdict.
        QCOMPARE(fx.sent(CmdFormatFS), 1);
    }

    // Without a service address the lookup is not tried: a red field and a
    // line that says where to set it.
    void noServiceAddress()
    {
        // No useService() call, so the settings hold no service address.
        Factory fx(TypeGPRS);
        ProductionPage &p = fx.page();
        // Printing and formatting are turned off, so the run yields only the lookup line and the
        // list line.
        p.GPRSPrintSerialNumbercheckBox->setChecked(false);
        p.GPRSFormatFileSystemcheckBox->setChecked(false);
        fx.doIt();
        const QStringList lines = fx.f.status();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("ICCID not looked up: no service address (IccidServiceUrl in the [Production] section of "),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Serial saved to file."));
        // A missing address counts as no answer: the field is red and nothing goes to the ICCID
        // list.
        QCOMPARE(p.simVerdict(), SimVerdict::NoAnswer);
        QCOMPARE(p.simBackground(), simPair(p, SimVerdict::NoAnswer).background);
        QCOMPARE(fileText(QString::fromLatin1(IccidListFileName)), Missing);
    }

    // Each inner page's lines, in order, and what reaches the terminal.
    void stepLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("list");
        // Valid-start rows compare this value with byte 6 of the last valid-start report.
        QTest::addColumn<int>("xin"); // index written, -1: no valid-start write

        // The GPRS step sends no valid-start write at all.
        QTest::newRow("GPRS") << 4 << 0
                              << (QStringList{"Serial sent to printer."} + FormatLines + QStringList{"Serial saved to file."})
                              << QString::fromLatin1(GprsListFileName) << -1;
        // Step 1 writes the serial, records it as the last number, sets Xin to Xout (index 1) and
        // turns on the relay before start. It neither prints nor formats.
        QTest::newRow("Tarvo 1") << 5 << 1
                                 << QStringList{"Serial Written.", "Last serial saved to file.", "Xin set to Xout",
                                                "Enable relay before start checked.", "Valid Start Written.",
                                                "Serial saved to file."}
                                 << QString::fromLatin1(TarvoListFileName) << 1;
        // Step 2 writes Xin as Not Used (index 0), then prints and formats.
        QTest::newRow("Tarvo 2") << 5 << 2
                                 << (QStringList{"Xin set to Not Used", "Valid Start Written.", "Serial sent to printer."}
                                     + FormatLines + QStringList{"Serial saved to file."})
                                 << QString::fromLatin1(TarvoListFileName) << 0;
        // The page decides the step, the model the list.
        QTest::newRow("Tarvo 2 on a 4G terminal") << 7 << 2
                                                  << (QStringList{"Xin set to Not Used", "Valid Start Written.",
                                                                  "Serial sent to printer."}
                                                      + FormatLines + QStringList{"Serial saved to file."})
                                                  << QString::fromLatin1(OtherListFileName) << 0;
    }
    void stepLines()
    {
        QFETCH(int, type);
        QFETCH(int, page);
        QFETCH(QStringList, lines);
        QFETCH(QString, list);
        QFETCH(int, xin);

        Factory fx(static_cast<std::uint8_t>(type), "TM000000000000123");
        ProductionPage &p = fx.page();
        // With the lookup off, the GPRS row makes no network call and its SIM field keeps the
        // plain base colour checked at the end.
        p.CheckICCIDonlinecheckBox->setChecked(false);
        // Index 0 is the GPRS page; indices 1 and 2 are the two Tarvo steps, as the row names
        // give.
        p.ProductiontabControl->setCurrentIndex(page);
        // Step 1 numbers the unit anew; the others work on the serial it holds.
        const QString serial = page == 1 ? QStringLiteral("TM000000000000077") : QStringLiteral("TM000000000000123");
        p.ProductionSerialNumbertextBox->setText(serial);
        // Counted after the window opened and just before doIt, so the difference below is the
        // step's own serial writes: one for step 1, none for the others.
        const int serialWrites = fx.sent(CmdWriteSerial);
        fx.doIt();

        QCOMPARE(fx.f.status(), lines);
        QCOMPARE(fileText(list), serial + "\r\n");
        QCOMPARE(fileText(QString::fromLatin1(IccidListFileName)), Missing);
        QCOMPARE(fx.sent(CmdWriteSerial) - serialWrites, page == 1 ? 1 : 0);
        // Only step 1 changes the terminal's serial, to the number typed in the field.
        QCOMPARE(fx.f.terminal.serial, std::string(page == 1 ? "TM000000000000077" : "TM000000000000123"));
        // Only step 1 records the last number assigned.
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), page == 1 ? "TM000000000000077\r\n" : Missing);
        QCOMPARE(fx.waits, std::vector<int>{}); // pressed by hand: no wait before the format
        const Report *vs = fx.lastSent(CmdWriteValidStart);
        if (xin < 0) {
            QVERIFY(!vs);
        } else {
            QVERIFY(vs);
            // Byte 6 of the valid-start report carries the Xin index: 1 for Xout in step 1, 0 for
            // Not Used in step 2.
            QCOMPARE(int((*vs)[6]), xin);
            if (page == 1)
                QVERIFY((*vs)[4] & 0x08); // relay before start
        }
        // With the lookup off, the GPRS page leaves the SIM field on the palette's base colour.
        if (page == 0)
            QCOMPARE(p.simBackground(), p.palette().color(QPalette::Base));
    }

    // The station strip: the station's check when the window starts, the
    // last serial issued, and whether the last unit was recorded (with the
    // reason as the item's tooltip when it was not); each step's line in
    // "Production log.csv".
    void stationStripAndLog()
    {
        // An unnumbered unit, so step 1 draws TM000000000000001 from the Factory's FirstSerial.
        Factory fx(TypePelmo, "TM000000000000000");
        // The station name appears in the strip and in each log row's station column.
        fx.f.settings.setValue(QStringLiteral("Production/StationName"), QStringLiteral("line-2"));
        ProductionPage &p = fx.page();
        // Relay, Xin and format are turned off, so each step gives exactly the status lines the
        // log rows below expect.
        p.CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        p.XinXoutcheckBox->setChecked(false);
        p.TarvoFormatFileSystemcheckBox->setChecked(false);
        StationStrip &strip = *fx.f.form->stationStrip;
        QCOMPARE(strip.objectName(), QStringLiteral("StationStrip"));
        // The check runs once the window is shown.
        QCOMPARE(strip.StationLabel->text(), QStringLiteral("Station: …"));
        fx.f.form->show();
        QTRY_COMPARE(strip.StationLabel->text(), QStringLiteral("Station: line-2"));
        // Serials come from the working folder. The printer is shown as the PDF path, and the
        // ICCID service reads "not used" because no address was set.
        QCOMPARE(strip.SerialsLabel->text(), "Serials from: " + QDir::currentPath());
        QCOMPARE(strip.LastSerialLabel->text(), QStringLiteral("Last serial: none"));
        QCOMPARE(strip.LastUnitLabel->text(), QStringLiteral("Last unit: none yet"));
        QCOMPARE(strip.PrinterLabel->text(), "Printer: PDF file " + QDir::current().filePath("label.pdf"));
        QCOMPARE(strip.IccidLabel->text(), QStringLiteral("ICCID service: not used"));
        for (QLabel *item : {strip.StationLabel, strip.SerialsLabel, strip.LastSerialLabel, strip.LastUnitLabel})
            QCOMPARE(item->toolTip(), QString());

        fx.selectStep(p.TarvoProductionStep1tabPage);
        fx.doIt();
        // Step 1 in an empty folder with the default FirstSerial issues TM000000000000001, and the
        // strip records it at once.
        QCOMPARE(strip.LastSerialLabel->text(), QStringLiteral("Last serial: TM000000000000001"));
        QCOMPARE(strip.LastUnitLabel->text(), QStringLiteral("Last unit: TM000000000000001 recorded"));
        fx.selectStep(p.TarvoProductionStep2tabPage);
        fx.doIt();
        // Step 2 on the same unit keeps it recorded, with no tooltip.
        QCOMPARE(strip.LastUnitLabel->text(), QStringLiteral("Last unit: TM000000000000001 recorded"));
        QCOMPARE(strip.LastUnitLabel->toolTip(), QString());

        // The journal cannot be read: the step stops before the unit, which
        // is not recorded.
        QVERIFY(QFile::remove(QString::fromLatin1(JournalFileName)));
        // A folder with the journal's name replaces the file, so the journal can no longer be
        // read.
        QVERIFY(QDir::current().mkdir(QString::fromLatin1(JournalFileName)));
        fx.doIt();
        QCOMPARE(strip.LastUnitLabel->text(), QStringLiteral("✗ Last unit: TM000000000000001 not recorded"));
        QVERIFY2(strip.LastUnitLabel->toolTip().startsWith("Step not run: \"Serials issued.txt\" cannot be read"),
                 qPrintable(strip.LastUnitLabel->toolTip()));

        // A damaged last-number file: "Check again" marks where the serials
        // come from, with the check's line as the reason.
        writeFile(QString::fromLatin1(LastSerialFileName), "TM00000000000004\r\n");
        // The 16-character number, one short of 17, fails the check. Only the serials label is
        // marked; the station label's tooltip stays empty.
        strip.CheckAgainbutton->click();
        QVERIFY2(strip.SerialsLabel->text().startsWith("✗ Serials from: "), qPrintable(strip.SerialsLabel->text()));
        QVERIFY2(strip.SerialsLabel->toolTip().startsWith("✗ Last serial: "), qPrintable(strip.SerialsLabel->toolTip()));
        QCOMPARE(strip.StationLabel->toolTip(), QString());

        // Splitting on CR LF leaves an empty piece after the final line break.
        const QStringList log = fileText(QString::fromLatin1(ProductionLogFileName)).split(QStringLiteral("\r\n"));
        QCOMPARE(log.size(), 5); // the header, three steps, the end of the last line
        QCOMPARE(log[0], QStringLiteral("time,station,step,model,firmware,serial,iccid,result,status"));
        const QString unit = QStringLiteral(",line-2,%1,pelmo,26,TM000000000000001,,%2,%3");
        // mid(20) drops the 20-character time. The rest follows the header: station, step, model,
        // firmware 26 (the fixture's second argument for TypePelmo), serial, an empty ICCID, the
        // result, and the status lines joined by " | ".
        QCOMPARE(log[1].mid(20), unit.arg("Tarvo 1", "passed",
                                          "Serial Written. | Last serial saved to file. | Serial saved to file."));
        QCOMPARE(log[2].mid(20), unit.arg("Tarvo 2", "passed",
                                          "Xin set to Not Used | Valid Start Written. | Serial sent to printer. | "
                                          "Serial saved to file."));
        // This status contains quotes, so the field is itself quoted with the inner quotes
        // doubled, in CSV fashion. startsWith is used because the reason continues past what is
        // compared.
        QVERIFY2(log[3].mid(20).startsWith(unit.arg("Tarvo 2", "not run", "\"Step not run: \"\"Serials issued.txt\"\" "
                                                                         "cannot be read")),
                 qPrintable(log[3]));
        // The dropped 20 characters must parse as an ISO 8601 time.
        QVERIFY(QDateTime::fromString(log[1].left(20), Qt::ISODate).isValid());
    }

    // A trimmed XIN list without the function: said so, not claimed.
    void xinNotOffered()
    {
        Factory fx(TypePelmo);
        fx.f.terminal.settingsState.xinCount = 1; // "Not Used" alone
        ProductionPage &p = fx.page();
        // The valid-start page's XIN list follows the terminal's count, so only Not Used is
        // offered.
        QCOMPARE(fx.f.ctx.pages.validStart->XINcomboBox->count(), 1);
        p.CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        fx.selectStep(p.TarvoProductionStep1tabPage);
        fx.doIt();
        // The step says Xin was not set; the next check confirms it does not also claim it was.
        QVERIFY(fx.f.status().contains("Xin NOT set to Xout: the terminal does not offer it."));
        QVERIFY(!fx.f.status().contains("Xin set to Xout"));
    }

    // Step 1 with a text the serial write refuses keeps the last number
    // assigned and lists nothing.
    void invalidSerialKeepsLastNumber_data()
    {
        QTest::addColumn<QString>("serial");
        // A serial must be 17 characters and start with an upper-case T. The last row is 17
        // characters long but fails on its lower-case t.
        QTest::newRow("empty") << QString();
        QTest::newRow("16 characters") << "TM00000000000001";
        QTest::newRow("18 characters") << "TM0000000000000012";
        QTest::newRow("lower-case t") << "tM000000000000042";
    }
    void invalidSerialKeepsLastNumber()
    {
        QFETCH(QString, serial);
        // Last number 41; the file must survive untouched.
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000041\r\n");
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        // An unnumbered unit opens on step 1, the step that writes the serial.
        QCOMPARE(p.ProductiontabControl->currentWidget(), p.TarvoProductionStep1tabPage);
        p.ProductionSerialNumbertextBox->setText(serial);
        const int serialWrites = fx.sent(CmdWriteSerial);
        fx.doIt();
        // Only the first three lines are compared: the refusal, the kept file, then the step
        // carrying on with Xin.
        QCOMPARE(fx.f.status().mid(0, 3),
                 (QStringList{"Serial number must be 17 characters long and start with T",
                              "\"Last RDU number.txt\" kept and nothing listed: the serial number is not valid.",
                              "Xin set to Xout"}));
        QVERIFY(!fx.f.status().contains("Serial saved to file."));
        // No serial write reached the terminal.
        QCOMPARE(fx.sent(CmdWriteSerial), serialWrites);
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000041\r\n"));
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)), Missing);
    }

    // Whatever state "Last RDU number.txt" is in, a valid-start terminal gets
    // the next number or none, never an old one again.
    void lastNumberFile_data()
    {
        // A null value writes no file, while QByteArray("") writes an empty one.
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("assigned");   // empty: none
        QTest::addColumn<QString>("after");
        // With no file, the Factory's FirstSerial TM000000000000001 is assigned and recorded.
        QTest::newRow("missing") << QByteArray() << "TM000000000000001" << "TM000000000000001\r\n";
        // An empty file is not treated like a missing one: nothing is assigned and the file stays
        // empty.
        QTest::newRow("empty") << QByteArray("") << QString() << "";
        // 41 followed by CR LF gives 42, which replaces the file's content.
        QTest::newRow("CR LF") << QByteArray("TM000000000000041\r\n") << "TM000000000000042" << "TM000000000000042\r\n";
        // A file too short, or one with a non-digit tail, yields no number and is left exactly as
        // found.
        QTest::newRow("one character") << QByteArray("T") << QString() << "T";
        QTest::newRow("non-numeric tail") << QByteArray("TM00000000000004x\r\n") << QString() << "TM00000000000004x\r\n";
    }
    void lastNumberFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, assigned);
        QFETCH(QString, after);
        if (!content.isNull())
            writeFile(QString::fromLatin1(LastSerialFileName), content);
        // Built unplugged so that automatic runs can be switched on first. The plug then runs step
        // 1 without a press.
        Factory fx(TypePelmo, "TM000000000000000", /*plugged*/ false);
        ProductionPage &p = fx.page();
        p.ProductionDoItAutomaticallycheckBox->setChecked(true);
        fx.f.terminal.plug();
        // Lets the events raised by the plug run before anything is checked.
        SimFixture::settle();
        QCOMPARE(p.ProductiontabControl->currentWidget(), p.TarvoProductionStep1tabPage);
        QCOMPARE(QString::fromStdString(fx.f.terminal.serial), assigned.isEmpty() ? "TM000000000000000" : assigned);
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), after);
        // A list line appears only when a number was assigned.
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)), assigned.isEmpty() ? Missing : assigned + "\r\n");
    }

    // "Write Serial Numbers to file" cleared: the lists stay as they are, the
    // last number is still recorded.
    void listsOff()
    {
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        p.ProductionWriteSerialcheckBox->setChecked(false);
        // Step 1 on the unnumbered unit assigns TM000000000000001 while the lists are off.
        fx.doIt();
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000001\r\n"));
        // Only the lock, the last number, the log and the journal exist: no list file and no
        // label. entryList sorts by name by default, which gives this order.
        QCOMPARE(QDir::current().entryList(QDir::Files),
                 (QStringList{QString::fromLatin1(LastSerialLockFileName), QString::fromLatin1(LastSerialFileName),
                              QString::fromLatin1(ProductionLogFileName), QString::fromLatin1(JournalFileName)}));
        QVERIFY(!fx.f.status().contains("Serial saved to file."));
    }

    // A file that cannot be written is named with the reason, and the run
    // stops there rather than go on as if the unit were recorded.
    void unwritableFiles_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("blocked"); // made a folder, so it cannot be written
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("stepStops");
        // Only this row uses the valid-start model, where blocking the last-number file stops the
        // serial write itself. The other two rows block the files the GPRS step lists into.
        QTest::newRow("last number") << 5 << QString::fromLatin1(LastSerialFileName)
                                     << "Serial not written: \"Last RDU number.txt\" cannot be read (" << true;
        QTest::newRow("list") << 4 << QString::fromLatin1(GprsListFileName)
                              << "Serial NOT saved to file \"GPRS2 RDU list.txt\": " << true;
        QTest::newRow("ICCID list") << 4 << QString::fromLatin1(IccidListFileName)
                                    << "Serial and ICCID NOT saved to file \"GPRS2 RDU and ICCID list.txt\": " << false;
    }
    void unwritableFiles()
    {
        QFETCH(int, type);
        QFETCH(QString, blocked);
        QFETCH(QString, line);
        if (!cert.error.isEmpty())
            QSKIP(qPrintable(cert.error));
        // Always answers the full ICCID, so the GPRS rows get as far as the ICCID list.
        IccidTestService service(cert, [](const QByteArray &) { return IccidTestService::Reply{200, Iccid, 0}; });
        const quint16 port = service.listen();
        // A folder with the file's name cannot be opened as a file, for reading or for writing.
        QVERIFY(QDir::current().mkdir(blocked));

        Factory fx(static_cast<std::uint8_t>(type), type == TypePelmo ? "TM000000000000000" : "TM000000000000123");
        fx.useService(port, cert.certFile);
        ProductionPage &p = fx.page();
        // The serial read derives no number from a last-number file it
        // cannot read; the operator types one in.
        if (type == TypePelmo)
            p.ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000001"));
        // Printing and formatting are off, so the failing file's line is the last one shown.
        p.GPRSPrintSerialNumbercheckBox->setChecked(false);
        p.GPRSFormatFileSystemcheckBox->setChecked(false);
        fx.doIt();
        const QStringList lines = fx.f.status();
        // On failure, all lines are shown joined by "|".
        QVERIFY2(lines.last().startsWith(line), qPrintable(lines.join('|')));
        // The prefix must be followed by a reason, not just end the line.
        QVERIFY(lines.last().size() > line.size() + 1); // the reason
        if (type == TypePelmo) {
            QCOMPARE(fx.sent(CmdWriteSerial), 0);
            QVERIFY(!fx.lastSent(CmdWriteValidStart));
            QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)), Missing);
        }
        // The list is written before the ICCID list, and its failure ends the run before the ICCID
        // list is made.
        if (blocked == QString::fromLatin1(GprsListFileName))
            QCOMPARE(fileText(QString::fromLatin1(IccidListFileName)), Missing);
    }

    // Appended lines end in CR LF; a line break inside the text cannot split
    // a unit's record.
    void listLines()
    {
        const QString name = QStringLiteral("list.txt");
        // appendLine returns an empty string on success.
        QCOMPARE(appendLine(name, QStringLiteral("TM1\t8940")), QString());
        QCOMPARE(appendLine(name, QStringLiteral("TM2\t8940\r\nTM3")), QString());
        // "TM2\t8940\r\nTM3" is stored as "TM2\t8940  TM3": the CR and the LF each show up as a
        // space, and the record ends in a single CR LF.
        QCOMPARE(fileText(name), QStringLiteral("TM1\t8940\r\nTM2\t8940  TM3\r\n"));
    }

    // A crash between writing the new number and putting it in place leaves
    // the old number.
    void lastNumberReplacedAtomically()
    {
        const QString name = QString::fromLatin1(LastSerialFileName);
        writeFile(name, "TM000000000000041\r\n");
        QString seen;
        // The hook runs between writing the new number and putting it in place. Returning false
        // stops the replacement there, and the hook reads the file as it stands at that moment.
        const QString error = replaceWithLine(name, QStringLiteral("TM000000000000042"), [&] {
            seen = fileText(name);
            return false; // the program dies here
        });
        QVERIFY(!error.isEmpty());
        QCOMPARE(seen, QStringLiteral("TM000000000000041\r\n"));
        QCOMPARE(fileText(name), QStringLiteral("TM000000000000041\r\n"));
        // No temporary file is left beside the old one after the stop.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{name});

        // Without a hook the call returns an empty string, and the file holds the new line ended
        // by CR LF.
        QCOMPARE(replaceWithLine(name, QStringLiteral("TM000000000000042")), QString());
        QCOMPARE(fileText(name), QStringLiteral("TM000000000000042\r\n"));
    }

    // Which terminals the attach step treats without a press of "Do it!".
    void automaticRun_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::string>("serial");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("runs");
        QTest::newRow("GPRS with serial") << 4 << std::string("TM000000000000123") << true << 0 << true;
        // All zeros counts as no serial for GPRS. For 4G, a row of F digits counts as no serial
        // too (row "4G without serial").
        QTest::newRow("GPRS without serial") << 4 << std::string("TM000000000000000") << true << 0 << false;
        // A valid-start unit with zeros goes to step 1 (index 1); a numbered one goes to step 2
        // (index 2).
        QTest::newRow("valid start, new") << 5 << std::string("TM000000000000000") << true << 1 << true;
        QTest::newRow("valid start, numbered") << 5 << std::string("TM000000000000123") << true << 2 << true;
        QTest::newRow("4G with serial") << 7 << std::string("TM000000000000123") << true << 0 << true;
        QTest::newRow("4G without serial") << 7 << std::string("TMFFFFFFFFFFFFFFF") << true << 0 << false;
        // Not automatic: the page still switches to step 2 on plug but runs nothing.
        QTest::newRow("not automatic") << 5 << std::string("TM000000000000123") << false << 2 << false;
    }
    void automaticRun()
    {
        QFETCH(int, type);
        QFETCH(std::string, serial);
        QFETCH(bool, automatic);
        QFETCH(int, page);
        QFETCH(bool, runs);

        Factory fx(static_cast<std::uint8_t>(type), serial, /*plugged*/ false);
        ProductionPage &p = fx.page();
        // Lookup off, so the GPRS and 4G rows need no service.
        p.CheckICCIDonlinecheckBox->setChecked(false);
        p.ProductionDoItAutomaticallycheckBox->setChecked(automatic);
        fx.f.terminal.plug();
        SimFixture::settle();
        QCOMPARE(p.ProductiontabControl->currentIndex(), page);
        // The list line marks that a step ran.
        QCOMPARE(fx.f.status().contains("Serial saved to file."), runs);
        if (runs) {
            // Unattended, the format waits first.
            const bool formats = page != 1;
            QCOMPARE(fx.f.status().contains("Waiting 7 seconds."), formats);
            // Step 1 does not format, so only the other pages record the 7000 ms wait and send one
            // format.
            QCOMPARE(fx.waits, formats ? std::vector<int>{7000} : std::vector<int>{});
            QCOMPARE(fx.sent(CmdFormatFS), formats ? 1 : 0);
        }
    }

    // Two valid-start terminals through both steps: consecutive numbers,
    // each listed once per step, one label per terminal.
    void validStartFactoryCycle()
    {
        Factory fx(TypePelmo, "TM000000000000000", /*plugged*/ false);
        ProductionPage &p = fx.page();
        p.ProductionDoItAutomaticallycheckBox->setChecked(true);
        SimTerminal &t = fx.f.terminal;
        for (const char *expected : {"TM000000000000001", "TM000000000000002"}) {
            // First plug: step 1 numbers the unit with the next serial.
            t.plug();
            SimFixture::settle();
            QCOMPARE(t.serial, std::string(expected));
            t.unplug();
            SimFixture::settle();
            // The label is removed so the check below proves the second plug printed.
            QFile::remove(QStringLiteral("label.pdf"));
            t.plug();
            SimFixture::settle();
            // The second plug of the now numbered unit lands on step 2 and prints.
            QCOMPARE(p.ProductiontabControl->currentWidget(), p.TarvoProductionStep2tabPage);
            QVERIFY(fx.f.status().contains("Serial sent to printer."));
            QVERIFY(QFile::exists(QStringLiteral("label.pdf")));
            t.unplug();
            SimFixture::settle();
            // The fixture's terminal stands in for the next, unnumbered unit.
            t.serial = "TM000000000000000"; // the next terminal on the line
        }
        // Each serial is listed twice, once by step 1 and once by step 2.
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000002\r\n"));
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)),
                 QStringLiteral("TM000000000000001\r\nTM000000000000001\r\nTM000000000000002\r\nTM000000000000002\r\n"));
    }

    // With "Read settings when device connected" cleared the factory still
    // reads every unit's serial, and forgets it when the unit leaves: a
    // blank unit never gets the previous unit's serial, and never lands on
    // "Tarvo 2" because the previous one was numbered.
    void readSettingsCleared()
    {
        // Last number 5 and a unit already holding 5.
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000005\r\n");
        Factory fx(TypePelmo, "TM000000000000005", /*plugged*/ false);
        ProductionPage &p = fx.page();
        fx.f.form->ReadSettingscheckBox->setChecked(false);
        p.ProductionDoItAutomaticallycheckBox->setChecked(true);
        // Printing and formatting are off, so step 2 only lists the unit.
        p.TarvoPrintSerilaNumbercheckBox->setChecked(false);
        p.TarvoFormatFileSystemcheckBox->setChecked(false);
        SimTerminal &t = fx.f.terminal;
        t.plug(); // a numbered unit back from its test: step 2
        SimFixture::settle();
        QCOMPARE(p.ProductiontabControl->currentWidget(), p.TarvoProductionStep2tabPage);
        t.unplug();
        SimFixture::settle();
        // Unplugging clears the field and its red mark, so nothing carries over to the next unit.
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QString());
        QVERIFY(!p.serialIsRed());
        // Blank units get 6 and then 7, counting on from the file's 5.
        for (const char *expected : {"TM000000000000006", "TM000000000000007"}) {
            t.serial = "TM000000000000000";
            t.plug();
            SimFixture::settle();
            QCOMPARE(p.ProductiontabControl->currentWidget(), p.TarvoProductionStep1tabPage);
            QCOMPARE(t.serial, std::string(expected));
            t.unplug();
            SimFixture::settle();
        }
        // 5 comes from step 2 on the first unit; 6 and 7 come from step 1.
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)),
                 QStringLiteral("TM000000000000005\r\nTM000000000000006\r\nTM000000000000007\r\n"));
    }

    // Another station took the serial this window previewed: the next free
    // one is written, and said so.
    void previewTakenByAnotherStation()
    {
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000041\r\n");
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        // The window previews 42, one past the file's 41.
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000042"));
        // Another station moves the file to 44 before "Do it!" is pressed.
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000044\r\n");
        p.CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        p.XinXoutcheckBox->setChecked(false);
        fx.doIt();
        // The step reads the file again and takes 45, one past 44. It reports the swap before its
        // usual lines.
        QCOMPARE(fx.f.status(), (QStringList{"TM000000000000045 is used instead of TM000000000000042, which another "
                                             "station took.",
                                             "Serial Written.", "Last serial saved to file.", "Serial saved to file."}));
        QCOMPARE(fx.f.terminal.serial, std::string("TM000000000000045"));
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000045"));
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000045\r\n"));
    }

    // Every way of writing the production field's serial in the factory
    // reserves it first, or the next unit would be offered the same one.
    void everyProductionWriteReserves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Do it!") << "step";
        QTest::newRow("Write Serial on the Production page") << "button";
        QTest::newRow("Write all settings") << "write all";
        QTest::newRow("Write Serial on the Server | Serial page") << "server page";
    }
    void everyProductionWriteReserves()
    {
        QFETCH(QString, how);
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        // The preview is TM000000000000001, from FirstSerial in an empty folder.
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000001"));
        if (how == QLatin1String("step"))
            fx.doIt();
        else if (how == QLatin1String("button"))
            p.ProductionWriteSerial_btn->click();
        else if (how == QLatin1String("server page")) {
            // The server page is given the same serial the production field previews.
            fx.f.ctx.pages.server->SerialNumber->setText(QStringLiteral("TM000000000000001"));
            fx.f.ctx.pages.server->WriteSerial_btn->click();
        } else
            fx.f.form->ConnectWriteSettings_btn->click();
        const QStringList lines = fx.f.status();
        const qsizetype written = lines.indexOf(QStringLiteral("Serial Written."));
        // Whichever way the write went, "Last serial saved to file." must come right after "Serial
        // Written.".
        QVERIFY2(written >= 0 && lines.value(written + 1) == QLatin1String("Last serial saved to file."),
                 qPrintable(lines.join('|')));
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000001\r\n"));

        // The next blank unit is offered the next serial.
        fx.f.terminal.unplug();
        SimFixture::settle();
        fx.f.terminal.serial = "TM000000000000000";
        fx.f.terminal.plug();
        SimFixture::settle();
        // The next blank unit is offered 002, so 001 is not offered twice.
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000002"));
    }

    // When the serial cannot be reserved, step 1 stops before anything
    // reaches the terminal and lists nothing.
    void stepStopsBeforeTerminalWrite_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("line");
        QTest::newRow("serial listed for another unit")
            << "listed" << "Serial not written: TM000000000000042 is already listed in \"Tarvo list.txt\" for another unit.";
        QTest::newRow("disk full") << "full"
                                   << "Last serial NOT saved to file \"Last RDU number.txt\": File too large. Nothing was "
                                      "written to the terminal.";
        QTest::newRow("another station holds the lock")
            << "locked" << "Serial not written: \"Last RDU number.lock\" could not be locked (held by another station).";
    }
    void stepStopsBeforeTerminalWrite()
    {
        QFETCH(QString, cause);
        QFETCH(QString, line);
        // Last number 41, so the serial to reserve is 42.
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000041\r\n");
        if (cause == QLatin1String("listed"))
            QCOMPARE(appendLine(QString::fromLatin1(TarvoListFileName), "TM000000000000042"), QString());
        const QString listBefore = fileText(QString::fromLatin1(TarvoListFileName));
        Factory fx(TypePelmo, "TM000000000000000");
        fx.f.settings.setValue(QStringLiteral("Production/LockTimeoutS"), 1);
        ProductionPage &p = fx.page();
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QStringLiteral("TM000000000000042"));
        std::unique_ptr<StationLock> otherStation;
        if (cause == QLatin1String("locked")) {
            QString error;
            // A second lock holder, taken with a zero wait, stands for another station. It is kept
            // until the test ends, so the page cannot get the lock.
            otherStation = StationLock::acquire(QString::fromLatin1(LastSerialLockFileName), std::chrono::milliseconds(0),
                                                {}, error);
            QVERIFY(otherStation);
        }
        // Requests are counted before the run; an equal count afterwards means nothing reached the
        // terminal.
        const int requestsBefore = int(fx.f.terminal.requests.size());
        if (cause == QLatin1String("full")) {
            // No file may grow: what a full disk does to the new number.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit none = old;
            // Only the soft limit drops to 0, so it can be raised back to the saved value below.
            none.rlim_cur = 0;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &none), 0);
            fx.doIt();
            // Restored straight after the run, so later writes in this test and in the next rows
            // can grow files again.
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
        } else {
            fx.doIt();
        }
        const QStringList shown = fx.f.status();
        QCOMPARE(shown.value(0), line);
        // Nor can the step's line go into the production log then.
        QCOMPARE(shown.size(), cause == QLatin1String("listed") ? 1 : 2);
        if (shown.size() == 2)
            QVERIFY2(shown[1].startsWith("Step not written to \"Production log.csv\": "), qPrintable(shown[1]));
        QCOMPARE(int(fx.f.terminal.requests.size()), requestsBefore);
        // The last number and the list are unchanged in every row.
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000041\r\n"));
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)), listBefore);
    }

    // Every serial that goes to a terminal is in the journal before it
    // goes, however it was written and whether or not the lists are kept;
    // no other unit gets it, even typed by hand.
    void everyWriteIsRecorded_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("lists");
        QTest::newRow("Do it!") << "step" << true;
        // With lists cleared, the journal still gets the serial.
        QTest::newRow("Do it!, lists cleared") << "step" << false;
        QTest::newRow("Write Serial on the Production page") << "button" << true;
        QTest::newRow("Write all settings") << "write all" << true;
        // 10 is below the last number 41, typed by hand.
        QTest::newRow("Write Serial on the Server | Serial page, typed below the last") << "server page" << true;
    }
    void everyWriteIsRecorded()
    {
        QFETCH(QString, how);
        QFETCH(bool, lists);
        writeFile(QString::fromLatin1(LastSerialFileName), "TM000000000000041\r\n");
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        p.ProductionWriteSerialcheckBox->setChecked(lists);
        QString serial = QStringLiteral("TM000000000000042");
        if (how == QLatin1String("step")) {
            fx.doIt();
        } else if (how == QLatin1String("button")) {
            p.ProductionWriteSerial_btn->click();
        } else if (how == QLatin1String("server page")) {
            // A hand-typed serial below the last number still goes through the journal.
            serial = QStringLiteral("TM000000000000010");
            fx.f.ctx.pages.server->SerialNumber->setText(serial);
            fx.f.ctx.pages.server->WriteSerial_btn->click();
        } else {
            fx.f.form->ConnectWriteSettings_btn->click();
        }
        QCOMPARE(fx.f.terminal.serial, serial.toStdString());
        // Journal lines are tab separated. The first must start with the serial and end
        // "reserved", and the next must end "written". SkipEmptyParts drops the piece after the
        // final CR LF.
        const QStringList journal = fileText(QString::fromLatin1(JournalFileName)).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY2(journal.size() >= 2 && journal[0].startsWith(serial + '\t') && journal[0].endsWith("\treserved")
                     && journal[1].endsWith("\twritten"),
                 qPrintable(journal.join('|')));

        // Another unit, the serial typed for it.
        fx.f.terminal.unplug();
        SimFixture::settle();
        fx.f.terminal.serial = "TM000000000000000";
        fx.f.terminal.plug();
        SimFixture::settle();
        // The same serial typed for a second unit is refused with the journal's reason, and the
        // terminal keeps its zeros.
        p.ProductionSerialNumbertextBox->setText(serial);
        p.ProductionWriteSerial_btn->click();
        QCOMPARE(fx.f.terminal.serial, std::string("TM000000000000000"));
        QVERIFY2(fx.f.status().last().startsWith("Serial not written: " + serial
                                                 + " is already in \"Serials issued.txt\" for another unit ("),
                 qPrintable(fx.f.status().join('|')));
    }

    // "Do it!" pressed twice on one unit: one serial, one list line.
    void stepRunTwice()
    {
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        p.CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        p.XinXoutcheckBox->setChecked(false);
        // The first press writes 001; the second runs on the same unit.
        fx.doIt();
        fx.doIt();
        // The second run writes the same serial again but leaves the last-number file and the list
        // as they are, each saying why.
        QCOMPARE(fx.f.status(), (QStringList{"Serial Written.",
                                             "\"Last RDU number.txt\" not changed: the terminal already holds "
                                             "TM000000000000001.",
                                             "TM000000000000001 is already in \"Tarvo list.txt\"; not listed again."}));
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)), QStringLiteral("TM000000000000001\r\n"));
        // Step 2 adds its own line, once.
        fx.selectStep(p.TarvoProductionStep2tabPage);
        p.TarvoPrintSerilaNumbercheckBox->setChecked(false);
        p.TarvoFormatFileSystemcheckBox->setChecked(false);
        // With printing, format and Xin off, only the list line remains.
        p.SetXinToNotSelectedcheckBox->setChecked(false);
        fx.doIt();
        QCOMPARE(fx.f.status(), QStringList{"Serial saved to file."});
        QCOMPARE(fileText(QString::fromLatin1(TarvoListFileName)),
                 QStringLiteral("TM000000000000001\r\nTM000000000000001\r\n"));
    }

    // The terminal did not confirm the serial: the retry gives it the same
    // serial, and says nothing of another station.
    void retryAfterFailedWrite()
    {
        Factory fx(TypePelmo, "TM000000000000000");
        ProductionPage &p = fx.page();
        p.CheckEnableRelayBeforeStartcheckBox->setChecked(false);
        p.XinXoutcheckBox->setChecked(false);
        // The simulator's own handler is kept so that the wrapper can pass later writes on to it.
        const SimTerminal::Handler write = fx.f.terminal.handler(CmdWriteSerial);
        bool refuse = true;
        fx.f.terminal.setHandler(CmdWriteSerial, [&](const Report &r) -> std::optional<Report> {
            // std::exchange returns true only on the first call and leaves refuse false. So
            // exactly the first write gets a negative acknowledgement, and every later one reaches
            // the kept handler.
            if (std::exchange(refuse, false))
                return encodeWriteAck(CmdWriteSerial, false);
            return write(r);
        });
        fx.doIt();
        // The first run stops at the refused write.
        QCOMPARE(fx.f.status().value(0), QStringLiteral("Serial Write error."));
        fx.doIt();
        // The retry writes 001 again, not 002, and says nothing of another station.
        QCOMPARE(fx.f.status(), (QStringList{"Serial Written.",
                                             "TM000000000000001 is already in \"Tarvo list.txt\"; not listed again."}));
        QCOMPARE(fx.f.terminal.serial, std::string("TM000000000000001"));
        QCOMPARE(fileText(QString::fromLatin1(LastSerialFileName)), QStringLiteral("TM000000000000001\r\n"));
    }

    // An empty working folder is not a first run by itself: it may be a
    // share that did not mount. FirstSerial in a settings file, or a
    // "Last RDU number.txt", starts the numbering.
    void emptyFolderNeedsFirstSerial()
    {
        Factory fx(TypePelmo, "TM000000000000000", /*plugged*/ true, /*firstSerial*/ QString());
        ProductionPage &p = fx.page();
        // Nothing is derived, so the field starts empty.
        QCOMPARE(p.ProductionSerialNumbertextBox->text(), QString());
        // Exactly one such line, and it names the settings file where FirstSerial can be set.
        const QStringList derived = fx.f.status().filter(QStringLiteral("No serial number derived: "));
        QCOMPARE(derived.size(), 1);
        QVERIFY2(derived[0].startsWith("No serial number derived: this folder holds no \"Last RDU number.txt\", no "
                                       "list files and no \"Serials issued.txt\". "),
                 qPrintable(derived[0]));
        QVERIFY2(derived[0].contains(fx.f.settings.fileName()), qPrintable(derived[0]));
        // Even with a serial typed by hand, step 1 does not write it to the terminal in this
        // state.
        p.ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000001"));
        fx.doIt();
        QCOMPARE(fx.f.terminal.serial, std::string("TM000000000000000"));
        // Only the lock and the log were created: no last number, no list and no journal.
        QCOMPARE(QDir::current().entryList(QDir::Files),
                 (QStringList{QString::fromLatin1(LastSerialLockFileName), QString::fromLatin1(ProductionLogFileName)}));
        // The log still records the Tarvo 1 attempt.
        QVERIFY(fileText(QString::fromLatin1(ProductionLogFileName)).contains(",Tarvo 1,pelmo,"));
        // The shipped defaults set no FirstSerial.
        QVERIFY(!fx.f.settings.isSet(QStringLiteral("Production/FirstSerial")));
        QCOMPARE(fx.f.settings.text(QStringLiteral("Production/FirstSerial")), QString());
    }

    // A step on the serial a unit holds does not record another serial the
    // field was given by hand.
    void fieldNotTheUnitsSerial()
    {
        Factory fx(TypeGPRS, "TM000000000000123");
        ProductionPage &p = fx.page();
        // The field now differs from the 123 the unit holds.
        p.ProductionSerialNumbertextBox->setText(QStringLiteral("TM000000000000124"));
        fx.doIt();
        QCOMPARE(fx.f.status(), QStringList{"Step not run: the unit holds TM000000000000123, not the serial field's "
                                            "TM000000000000124; put TM000000000000123 back in the field."});
        // The step stopped before the format and before listing.
        QCOMPARE(fx.sent(CmdFormatFS), 0);
        QCOMPARE(fileText(QString::fromLatin1(GprsListFileName)), Missing);
    }

    // A unit whose serial is not known is never listed as an empty line.
    void emptyFieldNotListed()
    {
        Factory fx(TypeGPRS, "TM000000000000123");
        ProductionPage &p = fx.page();
        p.CheckICCIDonlinecheckBox->setChecked(false);
        p.GPRSPrintSerialNumbercheckBox->setChecked(false);
        p.GPRSFormatFileSystemcheckBox->setChecked(false);
        // An empty field with the lookup, printing and format off leaves only the list to do.
        p.ProductionSerialNumbertextBox->clear();
        fx.doIt();
        // The single line explains why nothing was listed.
        QCOMPARE(fx.f.status(), QStringList{"Serial NOT saved to file: the production field is empty."});
        QCOMPARE(fileText(QString::fromLatin1(GprsListFileName)), Missing);
    }

    // No printer and no PDF file: the line says why, the step goes on.
    void noPrinter()
    {
        Factory fx(TypePelmo, "TM000000000000123");
        // With no PDF file set, the label needs the default printer.
        fx.f.settings.setValue(QStringLiteral("Production/LabelPdfFile"), QString());
        ProductionPage &p = fx.page();
        // Skipped where a default printer exists, since the label would go to it.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        // Step 2 is the step that prints.
        fx.selectStep(p.TarvoProductionStep2tabPage);
        fx.doIt();
        QVERIFY(fx.f.status().contains("Label not printed: no default printer is set up."));
        QVERIFY(fx.f.status().contains("Serial saved to file."));
        // The format still goes out after the label fails.
        QCOMPARE(fx.sent(CmdFormatFS), 1);
    }

private:
    // Entered in init() and left in cleanup(), once per test and per data row.
    WorkFolder folder;
    // Holds the certificate files for the whole run; cert refers to files in it.
    QTemporaryDir certDir;
    // Made in initTestCase; a non-empty error makes the service tests skip.
    TestCertificate cert;
};

// QTEST_MAIN gives the program a main() that runs every slot with an application object suited to
// widgets. The moc include follows because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestProduction)
#include "tst_production.moc"
