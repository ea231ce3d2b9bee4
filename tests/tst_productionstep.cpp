// The factory steps as a workflow of the core library, without a window:
// linked to the core alone, over the simulated terminal, its drive, the
// serial store in a working folder of its own and a clock that only the
// waits move on. They must send the same requests and report the same
// lines as the window does (tst_production runs them through the window).

#include "FactoryFolder.h"
#include "TestClock.h"

#include "device/DeviceLink.h"
#include "firmware/Workflow.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "production/ProductionFiles.h"
#include "production/ProductionStep.h"
#include "production/StationFiles.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"
#include "terminal/SerialNumbers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ct;
using factory::FormatLines;
using factory::Missing;
using factory::WorkFolder;

Q_DECLARE_METATYPE(ct::StepKind)
Q_DECLARE_METATYPE(ct::SimVerdict)

namespace {

const QString Iccid = QStringLiteral("89400112345678901234"); // its SIM number: 1234567890123
QString fileText(const char *name) { return factory::fileText(QString::fromLatin1(name)); }

// "Production log.csv" by lines, without the header; empty when there is
// none.
const QString LogHeader = QStringLiteral("time,station,step,model,firmware,serial,iccid,result,status");
QStringList logLines()
{
    QStringList lines = fileText(ProductionLogFileName).split(QStringLiteral("\r\n"));
    if (lines.size() < 2 || lines.takeFirst() != LogHeader || lines.takeLast() != QString())
        return {};
    return lines;
}
// The time every record of a station carries in these tests.
const QDateTime StepTime(QDate(2024, 5, 2), QTime(14, 3, 9), Qt::UTC);

// The labels a step asked for; `failure` makes each one fail.
class RecordingPrinter : public LabelPrinter {
public:
    QString print(const LabelInputs &label) override
    {
        labels.push_back(label);
        return failure;
    }
    std::vector<LabelInputs> labels;
    QString failure;
};

// The production web service as a step sees it.
class FixedIccid : public IccidSource {
public:
    explicit FixedIccid(IccidAnswer answer) : answer_(std::move(answer)) {}
    IccidAnswer iccidOf(const QString &serial) override
    {
        asked << serial;
        return answer_;
    }
    QStringList asked;

private:
    IccidAnswer answer_;
};

// A station at a simulated terminal of one model, attached the way a front
// end attaches it: everything read, then the serial shown.
struct Station {
    explicit Station(std::uint8_t type, const std::string &serial)
        : terminal(type, type == TypePelmo ? 26 : 31, drive.path().toStdString() + "/"),
          hid(terminal),
          volumes(terminal),
          link(hid, volumes),
          settings(configDir.path() + QStringLiteral("/configtool.ini")),
          model(link.exchange, status),
          parts(model, link, clock),
          station(model, clock, settings)
    {
        settings.setValue(QStringLiteral("Production/FirstSerial"), QStringLiteral("TM000000000000001"));
        settings.setValue(QStringLiteral("Production/StationName"), QStringLiteral("line-2"));
        station.allocator().clock = [] { return StepTime; };
        terminal.serial = serial;
        terminal.prepareDrive();
        terminal.clock = [this] { return clock.ms; };
        terminal.sleep = [this](std::chrono::milliseconds d) { clock.ms += d.count(); };
        DeviceLink::Hooks hooks;
        hooks.attached = [this] {
            link.MyDeviceAttachedStatus = 1;
            model.readAll();
            field = station.serialRead(model.identity.serial);
        };
        link.setHooks(std::move(hooks));
        link.CheckConnectedDevice();
        station.printer = &printer;
        station.stepFinished = [this](const StepResult &r) { finished.push_back(r); };
        status.lines.clear();
    }

    StepResult run(StepKind kind, const StepChoices &choices = {}, bool unattended = false)
    {
        const QString serial = field ? field->text : QString::fromStdString(terminal.serial);
        return ProductionStep(station, parts).run(kind, choices, StepInputs{serial, sim, unattended});
    }

    int sent(std::uint8_t command) const
    {
        int n = 0;
        for (const Report &r : terminal.requests)
            n += r[1] == command;
        return n;
    }
    const Report *lastSent(std::uint8_t command) const
    {
        for (auto it = terminal.requests.rbegin(); it != terminal.requests.rend(); ++it)
            if ((*it)[1] == command)
                return &*it;
        return nullptr;
    }

    QTemporaryDir drive;
    QTemporaryDir configDir;
    TestClock clock;
    SimTerminal terminal;
    SimHidEnumerator hid;
    SimVolumeLister volumes;
    DeviceLink link;
    AppSettings settings;
    StatusLines status;
    TerminalModel model;
    WorkflowParts parts;
    RecordingPrinter printer;
    ProductionStation station;
    std::optional<ProductionStation::SerialField> field; // what the serial field shows
    SimCard sim;                                         // the SIM field
    std::vector<StepResult> finished;
};

StepChoices noIccid()
{
    StepChoices c;
    c.checkIccid = false;
    return c;
}

} // namespace

class TestProductionStep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QVERIFY(folder.enter()); }
    void cleanup() { folder.leave(); }

    // Each step's lines in order, what reaches the terminal and the files,
    // and the result a station's log gets.
    void steps_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::string>("held");
        QTest::addColumn<StepKind>("kind");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("xin"); // index written, -1: no valid-start write

        const QStringList printed{"Serial sent to printer."};
        const QStringList listed{"Serial saved to file."};
        QTest::newRow("GPRS") << 4 << std::string("TM000000000000123") << StepKind::Gprs
                              << printed + FormatLines + listed << QString::fromLatin1(GprsListFileName) << -1;
        QTest::newRow("Tarvo 1") << 5 << std::string("TM000000000000000") << StepKind::Tarvo1
                                 << QStringList{"Serial Written.", "Last serial saved to file.", "Xin set to Xout",
                                                "Enable relay before start checked.", "Valid Start Written."}
                                        + listed
                                 << QString::fromLatin1(TarvoListFileName) << 1;
        QTest::newRow("Tarvo 2") << 5 << std::string("TM000000000000123") << StepKind::Tarvo2
                                 << QStringList{"Xin set to Not Used", "Valid Start Written."} + printed + FormatLines
                                        + listed
                                 << QString::fromLatin1(TarvoListFileName) << 0;
        // The step is the caller's choice, the list the model's.
        QTest::newRow("Tarvo 2 on a 4G terminal")
            << 7 << std::string("TM000000000000123") << StepKind::Tarvo2
            << QStringList{"Xin set to Not Used", "Valid Start Written."} + printed + FormatLines + listed
            << QString::fromLatin1(OtherListFileName) << 0;
    }
    void steps()
    {
        QFETCH(int, type);
        QFETCH(std::string, held);
        QFETCH(StepKind, kind);
        QFETCH(QStringList, lines);
        QFETCH(QString, list);
        QFETCH(int, xin);

        Station s(static_cast<std::uint8_t>(type), held);
        QVERIFY(s.field);
        const QString serial = kind == StepKind::Tarvo1 ? QStringLiteral("TM000000000000001")
                                                        : QString::fromStdString(held);
        QCOMPARE(s.field->text, serial); // a blank valid-start unit is shown the next serial
        const StepResult r = s.run(kind, noIccid());

        QCOMPARE(s.status.lines, lines);
        QCOMPARE(r.lines, lines);
        QCOMPARE(int(r.verdict), int(StepVerdict::Done));
        QCOMPARE(r.failed, QStringList());
        QCOMPARE(r.step, kind);
        QCOMPARE(r.type, std::uint8_t(type));
        QCOMPARE(r.version, s.terminal.version);
        QVERIFY(!r.model.isEmpty());
        QCOMPARE(r.serial, serial);
        QCOMPARE(r.iccid, QString());
        QCOMPARE(s.finished.size(), std::size_t(1));
        QCOMPARE(s.finished.front().lines, lines);
        // The step's line in the station's production log, and what the
        // station shows of it.
        QCOMPARE(logLines(), QStringList{QStringLiteral("2024-05-02T14:03:09Z,line-2,%1,%2,%3,%4,,passed,%5")
                                             .arg(stepName(kind), r.model)
                                             .arg(s.terminal.version)
                                             .arg(serial, lines.join(QStringLiteral(" | ")))});
        QCOMPARE(s.station.status().lastUnit, serial);
        QVERIFY(s.station.status().lastUnitRecorded);
        QCOMPARE(s.station.status().lastSerial, kind == StepKind::Tarvo1 ? serial : QString());

        QCOMPARE(s.terminal.serial, serial.toStdString());
        QCOMPARE(s.sent(CmdWriteSerial), kind == StepKind::Tarvo1 ? 1 : 0);
        QCOMPARE(fileText(qPrintable(list)), serial + "\r\n");
        QCOMPARE(fileText(IccidListFileName), Missing);
        QCOMPARE(fileText(LastSerialFileName), kind == StepKind::Tarvo1 ? serial + "\r\n" : Missing);
        QCOMPARE(s.clock.waits, QList<int>{}); // run by the operator: no wait before the format
        const bool printedLabel = kind != StepKind::Tarvo1;
        QCOMPARE(s.printer.labels.size(), std::size_t(printedLabel ? 1 : 0));
        if (printedLabel) {
            QCOMPARE(s.printer.labels.front().serial, serial);
            QCOMPARE(s.printer.labels.front().type, std::uint8_t(type));
        }
        const Report *vs = s.lastSent(CmdWriteValidStart);
        QCOMPARE(vs != nullptr, xin >= 0);
        if (vs) {
            QCOMPARE(int((*vs)[6]), xin);
            if (kind == StepKind::Tarvo1)
                QVERIFY((*vs)[4] & 0x08); // relay before start
            QCOMPARE(s.model.config.validStart.xin, xin);
        }
    }

    // The lookup's answer against "SIM numbers.txt": the SIM field, the
    // ICCID recorded and listed, and what the label says.
    void iccid_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("factorySim");
        QTest::addColumn<SimVerdict>("verdict");
        QTest::addColumn<QStringList>("lookupLines");

        QTest::newRow("customer SIM") << Iccid << QString() << false << SimVerdict::Customer << QStringList();
        QTest::newRow("factory SIM") << Iccid << QString() << true << SimVerdict::Factory << QStringList();
        QTest::newRow("short answer") << QStringLiteral("12345") << QString() << false << SimVerdict::NoAnswer
                                      << QStringList{"ICCID lookup: the answer (5 characters) is not an ICCID."};
        QTest::newRow("failed") << QString() << QStringLiteral("Could not connect.") << false << SimVerdict::NoAnswer
                                << QStringList{"ICCID lookup failed: Could not connect."};
    }
    void iccid()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        QFETCH(bool, factorySim);
        QFETCH(SimVerdict, verdict);
        QFETCH(QStringList, lookupLines);

        if (factorySim) {
            QFile sims(QStringLiteral("SIM numbers.txt"));
            QVERIFY(sims.open(QIODevice::WriteOnly));
            sims.write("1234567890123\r\n");
        }
        Station s(TypeGPRS, "TM000000000000123");
        auto source = std::make_unique<FixedIccid>(IccidAnswer{answer, error, QString()});
        FixedIccid &asked = *source;
        s.station.setIccidSource(std::move(source));
        StepChoices c;
        c.format = false;
        const StepResult r = s.run(StepKind::Gprs, c);

        QCOMPARE(asked.asked, QStringList{"TM000000000000123"});
        QCOMPARE(r.sim.verdict, verdict);
        QCOMPARE(r.sim.text, verdict == SimVerdict::NoAnswer ? QString() : answer);
        const bool customer = verdict == SimVerdict::Customer;
        QCOMPARE(r.iccid, customer ? Iccid : QString());
        QStringList lines = lookupLines;
        lines << "Serial sent to printer." << "Serial saved to file.";
        if (customer)
            lines << "Serial and ICCID saved to file.";
        QCOMPARE(r.lines, lines);
        QCOMPARE(fileText(IccidListFileName), customer ? "TM000000000000123\t" + Iccid + "\r\n" : Missing);
        QCOMPARE(s.printer.labels.size(), std::size_t(1));
        QCOMPARE(s.printer.labels.front().simLightGreen, customer);
        QCOMPARE(int(r.verdict), int(StepVerdict::Done));
    }

    // A part that fails is said in the lines and named in the result; the
    // step goes on, and never passes for done.
    void failedParts_data()
    {
        QTest::addColumn<QString>("printerFailure");
        QTest::addColumn<bool>("noPrinter");
        QTest::addColumn<int>("formatResult");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("failed");

        const QStringList listed{"Serial saved to file."};
        QTest::newRow("printer fails") << QStringLiteral("paper out") << false << 0
                                       << QStringList{"Label not printed: paper out."} + FormatLines + listed
                                       << QStringList{"label"};
        QTest::newRow("no printer") << QString() << true << 0
                                    << QStringList{"Label not printed: this program has no label printer."}
                                           + FormatLines + listed
                                    << QStringList{"label"};
        QTest::newRow("format fails") << QString() << false << 200
                                      << QStringList{"Serial sent to printer.", "Format Error : 200"} + listed
                                      << QStringList{"format"};
    }
    void failedParts()
    {
        QFETCH(QString, printerFailure);
        QFETCH(bool, noPrinter);
        QFETCH(int, formatResult);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, failed);

        Station s(TypeGPRS, "TM000000000000123");
        s.printer.failure = printerFailure;
        if (noPrinter)
            s.station.printer = nullptr;
        s.terminal.maintenanceState.formatResult = static_cast<std::uint8_t>(formatResult);
        const StepResult r = s.run(StepKind::Gprs, noIccid());
        QCOMPARE(r.lines, lines);
        QCOMPARE(r.failed, failed);
        QCOMPARE(int(r.verdict), int(StepVerdict::Incomplete));
        QCOMPARE(fileText(GprsListFileName), QStringLiteral("TM000000000000123\r\n"));
        // The log says which parts failed; the unit's records are complete.
        const QStringList cells = logLines().value(0).split(QLatin1Char(','));
        QCOMPARE(cells.value(7), "failed (" + failed.join(QStringLiteral(", ")) + ")");
        QCOMPARE(cells.value(8), lines.join(QStringLiteral(" | ")));
        QVERIFY(s.station.status().lastUnitRecorded);
    }

    // "Tarvo 1" with a text the terminal cannot take: the last number
    // assigned stays, nothing is listed, and the result says the serial
    // part failed.
    void invalidSerial()
    {
        QFile last(QString::fromLatin1(LastSerialFileName));
        QVERIFY(last.open(QIODevice::WriteOnly));
        last.write("TM000000000000041\r\n");
        last.close();
        Station s(TypePelmo, "TM000000000000000");
        s.field->text = QStringLiteral("TM00000000000004"); // typed over, one short
        StepChoices c;
        c.relayBeforeStart = false;
        const StepResult r = s.run(StepKind::Tarvo1, c);
        QCOMPARE(r.lines, (QStringList{"Serial number must be 17 characters long and start with T",
                                       "\"Last RDU number.txt\" kept and nothing listed: the serial number is not valid.",
                                       "Xin set to Xout", "Valid Start Written."}));
        QCOMPARE(r.failed, QStringList{"serial"});
        QCOMPARE(int(r.verdict), int(StepVerdict::Incomplete));
        QCOMPARE(s.sent(CmdWriteSerial), 0);
        QCOMPARE(fileText(LastSerialFileName), QStringLiteral("TM000000000000041\r\n"));
        QCOMPARE(fileText(TarvoListFileName), Missing);
        QCOMPARE(s.station.status().lastUnit, QStringLiteral("TM00000000000004"));
        QVERIFY(!s.station.status().lastUnitRecorded);
        QCOMPARE(s.station.status().lastUnitWhy, r.lines[1]);
        QVERIFY(logLines().value(0).contains(",TM00000000000004,,failed (serial),"));
    }

    // A step that must not touch the unit stops before anything reaches
    // it, and says it did not run.
    void notRun()
    {
        Station s(TypePelmo, "TM000000000000000"); // blank: its "Tarvo 1" is not done
        const int requests = int(s.terminal.requests.size());
        const StepResult r = s.run(StepKind::Tarvo2, noIccid());
        QCOMPARE(int(r.verdict), int(StepVerdict::NotRun));
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(int(s.terminal.requests.size()), requests);
        QCOMPARE(fileText(TarvoListFileName), Missing);
        QCOMPARE(s.finished.size(), std::size_t(1));
        // Logged all the same, and shown as not recorded, with the reason.
        QCOMPARE(logLines().value(0).section(QLatin1Char(','), 1, 7),
                 QStringLiteral("line-2,Tarvo 2,pelmo,26,TM000000000000000,,not run"));
        QCOMPARE(s.station.status().lastUnit, QStringLiteral("TM000000000000000"));
        QVERIFY(!s.station.status().lastUnitRecorded);
        QCOMPARE(s.station.status().lastUnitWhy, r.lines[0]);
    }

    // A production log that cannot be written: said in a line of the step,
    // which is then not done, and the unit is shown as not recorded. The
    // lists are written as ever.
    void logNotWritten()
    {
        QVERIFY(QDir().mkdir(QString::fromLatin1(ProductionLogFileName)));
        Station s(TypeGPRS, "TM000000000000123");
        std::vector<StationStatus> shown;
        s.station.statusChanged = [&] { shown.push_back(s.station.status()); };
        const StepResult r = s.run(StepKind::Gprs, noIccid());
        QCOMPARE(r.lines.size(), 5);
        QVERIFY2(r.lines.last().startsWith("Step not written to \"Production log.csv\": "), qPrintable(r.lines.last()));
        QCOMPARE(s.status.lines.last(), r.lines.last());
        QCOMPARE(r.failed, QStringList{"log"});
        QCOMPARE(int(r.verdict), int(StepVerdict::Incomplete));
        QCOMPARE(fileText(GprsListFileName), QStringLiteral("TM000000000000123\r\n"));
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].lastUnit, QStringLiteral("TM000000000000123"));
        QVERIFY(!shown[0].lastUnitRecorded);
        QCOMPARE(shown[0].lastUnitWhy, r.lines.last());
    }

    // Run on attach, the format waits first.
    void unattendedFormatWaits()
    {
        Station s(TypeGPRS, "TM000000000000123");
        const StepResult r = s.run(StepKind::Gprs, noIccid(), /*unattended*/ true);
        QCOMPARE(r.lines, (QStringList{"Serial sent to printer.", "Waiting 7 seconds."} + FormatLines
                           + QStringList{"Serial saved to file."}));
        QCOMPARE(s.clock.waits, QList<int>{7000});
    }

    // The reservation is announced before the serial reaches the terminal;
    // the serial then stands in the last-number file.
    void serialReservedFirst()
    {
        Station s(TypePelmo, "TM000000000000000");
        std::vector<std::pair<QString, std::string>> reserved; // the serial, what the unit held then
        s.station.serialReserved = [&](const QString &serial) { reserved.emplace_back(serial, s.terminal.serial); };
        const StepResult r = s.run(StepKind::Tarvo1, noIccid());
        QCOMPARE(reserved.size(), std::size_t(1));
        QCOMPARE(reserved.front().first, QStringLiteral("TM000000000000001"));
        QCOMPARE(reserved.front().second, std::string("TM000000000000000"));
        QCOMPARE(r.serial, QStringLiteral("TM000000000000001"));
        QCOMPARE(s.station.unitSerial(), QStringLiteral("TM000000000000001"));
    }

private:
    WorkFolder folder;
};

QTEST_GUILESS_MAIN(TestProductionStep)
#include "tst_productionstep.moc"
