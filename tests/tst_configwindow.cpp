// Configuration files in the window: save, load, compare and provisioning of
// many terminals, through the simulated terminal.
#include "SequenceCases.h"
#include "SimFixture.h"

#include "app/ConfigurationActions.h"
#include "app/FieldMarks.h"
#include "config/GprsSettingsPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "model/ConfigFile.h"
#include "model/Provisioning.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace ct;

namespace {

// Dereferences the window's action set without a null check, so the fixture's window must hold
// one; every helper and test below reaches the actions through here.
ConfigurationActions &actions(SimFixture &f) { return *f.window().configurationActions; }

// Answers the window's questions with these files.
void answer(SimFixture &f, const QString &file, const QString &report = QString())
{
    // Replaces the window's three file dialogs with lambdas that return fixed paths, so save,
    // load, compare and provisioning run without a person; the paths are captured by value, so the
    // lambdas stay valid after this call returns.
    ConfigurationActions &a = actions(f);
    a.chooseSaveFile = [file](const QString &) { return file; };
    a.chooseOpenFile = [file](const QString &) { return file; };
    // The report path defaults to an empty QString when a test passes none.
    a.chooseReportFile = [report](const QString &) { return report; };
}

// Reads a saved configuration and returns only its field values, keyed by dotted field names such
// as "server.address".
QVariantMap valuesOf(const QString &file)
{
    const ParsedConfiguration parsed = readConfigurationFile(file);
    // When parsing fails, the map's single entry is "<errors>" holding every error line, so a
    // broken file compares unequal to a parsed file's values instead of quietly yielding an empty
    // map.
    return parsed.document ? parsed.document->values : QVariantMap{{"<errors>", parsed.errors.join('\n')}};
}

// Counts the recorded requests whose byte at index 1 matches the command, starting at index
// `from`; with from = 10 and 14 requests, only indices 10 to 13 are checked, which lets a test
// count just what one step sent.
int sent(const SimTerminal &t, std::uint8_t command, std::size_t from = 0)
{
    int n = 0;
    for (std::size_t k = from; k < t.requests.size(); ++k)
        n += t.requests[k][1] == command;
    return n;
}

// Gives an empty QByteArray when the file cannot be opened, so callers see no content rather than
// an error.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY inside this helper fails the test and returns from the helper only, so the calling test
// keeps running after a failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Each private slot is one Qt test; a slot named with "_data" supplies the rows that its namesake
// runs once per row.
class TestConfigWindow : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so nothing the window stores lands among
    // the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Save one terminal, load the file into a fresh window, write it to
    // another terminal, save that one: the same file.
    void roundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        // Each row pairs a terminal model with a firmware number; the model is stored as an int to
        // fit the column type and cast back when the fixture is built.
        QTest::newRow("GPRS") << int(TypeGPRS) << 31;
        QTest::newRow("valid start") << int(TypePelmo) << 26;
        QTest::newRow("display") << int(TypeVeyraDisplay) << 25;
        QTest::newRow("4G") << int(TypeLTE) << 31;
        QTest::newRow("temperature logger") << int(TypeRuvTemp) << 30;
        QTest::newRow("Sarn v2") << int(TypeSornv2) << 30;
    }
    void roundTrip()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString first = dir.filePath("first.json");
        const QString second = dir.filePath("second.json");

        // Fixture a is the source unit; fixture b below starts with the same model and firmware,
        // so the two files can match field for field.
        SimFixture a(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        useTerminal(a.terminal);
        // A function the terminal no longer offers is no selection, which no
        // file can carry: keep the whole list here.
        a.terminal.settingsState.xoutCount = 6;
        a.window();
        // The same choice is made on both fixtures, so both saves are made with one setting and
        // their files are comparable.
        actions(a).passwordsAction->setChecked(true);
        answer(a, first);
        actions(a).saveAction->trigger();
        // The whole status log is the failure message, so a save that went wrong shows why.
        QVERIFY2(a.status().last().startsWith("Configuration saved to "), qPrintable(a.status().join('\n')));

        SimFixture b(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        b.window();
        actions(b).passwordsAction->setChecked(true);
        answer(b, first);
        // Counting requests before and after the load proves that loading only fills the pages.
        const std::size_t before = b.terminal.requests.size();
        actions(b).loadAction->trigger();
        QVERIFY2(b.status().last().startsWith("Configuration loaded from "), qPrintable(b.status().join('\n')));
        QCOMPARE(b.terminal.requests.size(), before); // loading writes nothing
        // Writes what the loaded pages show to terminal b before the second save, so that file
        // reflects b after the write.
        b.form->ConnectWriteSettings_btn->click();
        answer(b, second);
        actions(b).saveAction->trigger();
        // The unit in use reports front download days of 0, which no file
        // can hold: the first file leaves them out, and the second unit
        // holds what its pages showed.
        QVariantMap written = valuesOf(second);
        // The field is dropped from the second file only when the first left it out; when both
        // hold it, it still has to match.
        if (!valuesOf(first).contains("settings.frontDownloadDays"))
            written.remove("settings.frontDownloadDays");
        QCOMPARE(written, valuesOf(first));
    }

    // With no terminal attached the pages are saved as shown, for the model
    // and firmware the operator names.
    void saveWithoutTerminal()
    {
        QTemporaryDir dir;
        // The fixture starts with no terminal plugged, so the save has to ask for a model and
        // firmware.
        SimFixture f(TypeGPRS, 31, false, false, /*plugged*/ false);
        answer(f, dir.filePath("pages.json"));
        std::pair<std::uint8_t, std::uint32_t> asked;
        // Answers the question with LTE and firmware 32, unlike the GPRS 31 fixture, so the checks
        // at 142 and 143 prove the file records the operator's answer and not the fixture's.
        actions(f).askModel = [&asked](std::uint8_t type, std::uint32_t version) {
            asked = {type, version};
            return std::make_optional(std::make_pair(std::uint8_t(TypeLTE), std::uint32_t(32)));
        };
        // A value typed into a page and never written anywhere must still reach the file.
        f.ctx.pages.server->ServerAddresstextBox->setText(QStringLiteral("typed.example.org"));
        actions(f).saveAction->trigger();
        const ParsedConfiguration parsed = readConfigurationFile(dir.filePath("pages.json"));
        QVERIFY(parsed.document);
        QCOMPARE(parsed.document->type, std::uint8_t(TypeLTE));
        QCOMPARE(parsed.document->version, 32u);
        QCOMPARE(parsed.document->values.value("server.address").toString(), QStringLiteral("typed.example.org"));
    }

    // A file with a character the terminal cannot store is not loaded; the
    // pages keep what they showed.
    void loadRefusesBadFile()
    {
        QTemporaryDir dir;
        SimFixture f(TypeGPRS, 31);
        const QString file = dir.filePath("bad.json");
        answer(f, file);
        // A normal save yields a valid file to corrupt next.
        actions(f).saveAction->trigger();
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray json = in.readAll();
        in.close();
        // Swaps the saved APN "net" for a name holding a non-ASCII character; the save must have
        // written "net" for this replace to change anything.
        json.replace("\"net\"", "\"internet.\xc8\x99\"");
        QVERIFY(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(json);
        in.close();
        // The APN shown before the load, to prove at 168 that a refused file leaves the page as it
        // was.
        const QString apn = f.ctx.pages.gprs->APNtextBox->text();
        actions(f).loadAction->trigger();
        QVERIFY2(f.status().contains("  mobileData.apnName: '\u0219' cannot be sent to the terminal"),
                 qPrintable(f.status().join('\n')));
        QCOMPARE(f.ctx.pages.gprs->APNtextBox->text(), apn);
    }

    // Compare shows every field that differs, file and terminal side by side.
    void compare()
    {
        QTemporaryDir dir;
        SimFixture f(TypeGPRS, 31);
        const QString file = dir.filePath("unit.json");
        answer(f, file);
        actions(f).saveAction->trigger();
        // Changing two terminal values after the save makes exactly two fields differ, which is
        // the count the status and the list must show.
        f.terminal.parameterState.serverAddress = "changed.example.org";
        f.terminal.parameterState.apnName = "other.apn";
        std::vector<FieldDifference> shown;
        QString title;
        // Also records the dialog title, so the compare is shown to ask with its own wording.
        actions(f).chooseOpenFile = [file, &title](const QString &asked) {
            title = asked;
            return file;
        };
        // Captures the differences instead of showing them in a window; the test reads them
        // afterwards.
        actions(f).showDifferences = [&shown](const QString &, const std::vector<FieldDifference> &d) { shown = d; };
        actions(f).compareAction->trigger();
        QCOMPARE(f.status().last(), QStringLiteral("2 field(s) of unit.json differ on the terminal."));
        QCOMPARE(shown.size(), std::size_t(2));
        // Differences arrive with server.address ahead of mobileData.apnName, each carrying its
        // page, caption and the terminal value quoted as JSON text.
        QCOMPARE(shown[0].field, QStringLiteral("server.address"));
        QCOMPARE(shown[0].page, QStringLiteral("Server | Serial"));
        QCOMPARE(shown[0].caption, QStringLiteral("Address"));
        QCOMPARE(shown[0].terminal, QStringLiteral("\"changed.example.org\""));
        QCOMPARE(shown[1].field, QStringLiteral("mobileData.apnName"));
        QCOMPARE(shown[1].page, QStringLiteral("GPRS"));
        QCOMPARE(title, QStringLiteral("Compare with terminal"));
    }

    // The fields a loaded file changed carry a dot, and so do their pages'
    // captions, until a write of the field goes through or a read replaces
    // it; a write that fails leaves the mark.
    void loadedFieldsMarked()
    {
        QTemporaryDir dir;
        SimFixture f(TypeGPRS, 31);
        const QString file = dir.filePath("unit.json");
        answer(f, file);
        actions(f).saveAction->trigger();
        QByteArray json = contentOf(file);
        // Guards the replace below: if the saved file lacked either value, nothing would change
        // and the marks could not be tested.
        QVERIFY(json.contains("\"4040\"") && json.contains("\"net\""));
        // Changes the port and the APN only, so the load marks two fields; the server address
        // keeps the page's value and stays unmarked.
        json.replace("\"4040\"", "\"4041\"").replace("\"net\"", "\"internet\"");
        writeFile(file, json);
        actions(f).loadAction->trigger();
        QVERIFY2(f.status().last().contains(QStringLiteral("; 2 field(s) wait to be written, marked on the pages;")),
                 qPrintable(f.status().last()));

        const FieldMarks &marks = *f.form->fieldMarks;
        const FieldDef &port = *findField("server.port");
        const FieldDef &apn = *findField("mobileData.apnName");
        QWidget *server = f.ctx.pages.server;
        QWidget *gprs = f.ctx.pages.gprs;
        QVERIFY(marks.dotShown(port));
        QVERIFY(marks.dotShown(apn));
        QVERIFY(!marks.dotShown(*findField("server.address"))); // the file holds what the page showed
        QVERIFY(marks.pageMarked(server));
        QVERIFY(marks.pageMarked(gprs));
        QVERIFY(!marks.pageMarked(f.ctx.pages.settings));
        QVERIFY(!marks.pageMarked(f.ctx.pages.commands));

        // A successful write of the server page clears that page's dot and caption mark but leaves
        // the APN's mark on the GPRS page.
        f.ctx.pages.server->WriteServerSettingsbutton->click();
        QCOMPARE(f.terminal.parameterState.serverPort, std::string("4041"));
        QVERIFY(!marks.dotShown(port));
        QVERIFY(!marks.pageMarked(server));
        QVERIFY(marks.dotShown(apn));

        // With no answer from the terminal the GPRS write fails, so the mark stays; the fault is
        // cleared at once so the read below gets a reply.
        f.terminal.faults.noAnswer = true;
        f.ctx.pages.gprs->WriteGPRSSettingsbutton->click();
        f.terminal.faults.noAnswer = false;
        QVERIFY(marks.dotShown(apn));
        QVERIFY(marks.pageMarked(gprs));

        // Puts a known value in the terminal, so the read replaces the page text and the check has
        // a fixed value to compare.
        f.terminal.parameterState.apnName = "net"; // whatever the failed write left there
        f.ctx.pages.gprs->ReadGPRSSettingsbutton->click();
        QCOMPARE(f.ctx.pages.gprs->APNtextBox->text(), QStringLiteral("net"));
        QVERIFY(!marks.dotShown(apn));
        QVERIFY(!marks.pageMarked(gprs));
    }

    // Three units in a row, the second refusing a write: it fails, the
    // others pass, the report has a row for each, and neither a serial
    // number nor the clock is written to any of them.
    void provisionThreeUnits()
    {
        QTemporaryDir dir;
        ConfigDocument document;
        {
            SimFixture reference(TypeGPRS, 31);
            reference.window();
            answer(reference, dir.filePath("fleet.json"));
            actions(reference).saveAction->trigger();
            document = *readConfigurationFile(dir.filePath("fleet.json")).document;
        }
        // Changes two fields and writes the document back; an empty return string means the write
        // succeeded.
        document.values["server.address"] = QStringLiteral("fleet.example.org");
        document.values["mobileData.apnName"] = QStringLiteral("fleet.apn");
        QCOMPARE(writeConfigurationFile(dir.filePath("fleet.json"), document), QString());

        // Starts unplugged, so provisioning waits for units instead of acting on one at once.
        SimFixture f(TypeGPRS, 31, false, false, /*plugged*/ false);
        f.window();
        const QString report = dir.filePath("report.csv");
        answer(f, dir.filePath("fleet.json"), report);
        actions(f).provisionAction->trigger();
        QVERIFY(actions(f).provisioning());
        QVERIFY(f.status().last().startsWith("Applying fleet.json to every terminal plugged in"));

        SimTerminal &t = f.terminal;
        bool refuse = false;
        // Keeps the simulator's own handler, so the wrapper can fall back to it for units that are
        // not refusing.
        const SimTerminal::Handler server = t.handler(CmdWriteServerSettings);
        // `refuse` is captured by reference, so the loop turns refusal on for unit 2 alone; a
        // refusing unit gets a negative acknowledgement.
        t.setHandler(CmdWriteServerSettings, [&refuse, server](const Report &r) -> std::optional<Report> {
            return refuse ? std::optional<Report>(encodeWriteAck(CmdWriteServerSettings, false)) : server(r);
        });
        // Requests before this index belong to setup; the counts at 298 and 299 cover only the
        // three units.
        const std::size_t start = t.requests.size();
        QStringList verdicts;
        for (int unit = 1; unit <= 3; ++unit) {
            // Each unit starts from a fresh parameter state, so no unit sees values the one before
            // it received.
            t.parameterState = SimParameterState{};
            // Builds serials such as TM000000000000001: fourteen zeros plus the unit number.
            t.serial = QStringLiteral("TM00000000000000%1").arg(unit).toStdString();
            refuse = unit == 2;
            // Plug, let the event loop settle, take the verdict, then unplug and settle again, so
            // each unit is finished before the next one appears.
            t.plug();
            SimFixture::settle();
            verdicts << f.status().last();
            t.unplug();
            SimFixture::settle();
        }
        QCOMPARE(verdicts, (QStringList{"Unit TM000000000000001 passed.",
                                        "Unit TM000000000000002 FAILED at write: the write of Server Settings failed; "
                                        "server.address: \"fleet.example.org\" → \"10.0.0.1\"",
                                        "Unit TM000000000000003 passed."}));
        QCOMPARE(sent(t, CmdWriteSerial, start), 0);
        QCOMPARE(sent(t, CmdWriteTime, start), 0);

        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().split('\n');
        // Four CRLF-ended lines split on '\n' give five pieces, the last empty, and each row keeps
        // its trailing '\r'.
        QCOMPARE(rows.size(), 5); // header, three units, and the last line end
        QCOMPARE(rows[0], QByteArray("run,unit,time,serial,model,firmware,file,file_sha256,verdict,failed_step,"
                                     "differences,skipped\r"));
        // The report records the SHA-256 of the file as lowercase hex; the test hashes the same
        // bytes to compare.
        const QByteArray sha = QCryptographicHash::hash(contentOf(dir.filePath("fleet.json")), QCryptographicHash::Sha256)
                                   .toHex();
        // The first column of the first unit's row is the run id; every row must start with it.
        const QByteArray run = rows[1].left(rows[1].indexOf(','));
        QCOMPARE(run.size(), 36); // one id for the run
        // Each row then holds the unit's position in the run, 1 to 3.
        for (int unit = 1; unit <= 3; ++unit)
            QVERIFY2(rows[unit].startsWith(run + ',' + QByteArray::number(unit) + ','), rows[unit].constData());
        QVERIFY2(rows[1].endsWith(",TM000000000000001,gprs,31,fleet.json," + sha + ",passed,,,\r"), rows[1].constData());
        // The failed row names the step and the differing field; CSV quoting doubles the quotes
        // inside that field.
        QVERIFY2(rows[2].endsWith(",TM000000000000002,gprs,31,fleet.json," + sha
                                  + ",failed,write,\"server.address: \"\"fleet.example.org\"\" → \"\"10.0.0.1\"\"\",\r"),
                 rows[2].constData());
        QVERIFY2(rows[3].endsWith(",TM000000000000003,gprs,31,fleet.json," + sha + ",passed,,,\r"), rows[3].constData());

        // A second trigger stops provisioning, and the summary counts three units with two passed.
        actions(f).provisionAction->trigger();
        QVERIFY(!actions(f).provisioning());
        QCOMPARE(f.status().last(), QStringLiteral("Stopped applying fleet.json: 3 unit(s), 2 passed."));
    }

    // "Apply to every terminal plugged in…" makes the checks of the command
    // line before it starts; nothing is written to any terminal when one
    // fails.
    void provisionChecksTheFileAndReport_data()
    {
        QTest::addColumn<QString>("problem");
        // What the stubbed question returns when the file holds unknown fields.
        QTest::addColumn<bool>("ignoreUnknown"); // the operator's answer
        QTest::addColumn<QString>("status");     // the last status line
        QTest::newRow("misspelled field") << "misspelled" << false
                                          << "Not applied: ";
        QTest::newRow("misspelled field left out") << "misspelled" << true
                                                   << "Applying fleet.json to every terminal plugged in";
        QTest::newRow("nothing to write") << "empty" << false
                                          << "  the file holds no field that could be written to a terminal";
        QTest::newRow("port that is no number") << "port" << false
                                                << "  server.port: a port is a number from 1 to 65535, not \"40a0\"";
        QTest::newRow("report of another version") << "report" << false << "Not applied: the report";
    }
    void provisionChecksTheFileAndReport()
    {
        QFETCH(QString, problem);
        QFETCH(bool, ignoreUnknown);
        QFETCH(QString, status);
        QTemporaryDir dir;
        const QString file = dir.filePath("fleet.json");
        const QString report = dir.filePath("report.csv");
        SimFixture f(TypeGPRS, 31);
        f.window();
        answer(f, file, report);
        actions(f).saveAction->trigger();
        QByteArray json = contentOf(file);
        // Each problem changes the saved file in one way: a misspelled key, a port that is no
        // number, a file with a header but no fields, or, for "report", an existing report with a
        // different header while the file stays untouched.
        if (problem == "misspelled")
            json.replace("\"address\"", "\"adress\"");
        else if (problem == "port")
            json.replace("\"4040\"", "\"40a0\"");
        else if (problem == "empty")
            json = "{\"format\": \"configtool-configuration\", \"format_version\": 1, \"model\": {\"type\": 4}, "
                   "\"firmware_version\": 31}";
        else if (problem == "report")
            writeFile(report, "time,serial,model,firmware version,verdict,differing fields\r\n");
        writeFile(file, json);
        QStringList asked;
        // Records the names offered to the operator, so the suggestion for the misspelled field
        // can be checked.
        actions(f).askIgnoreUnknown = [&](const QStringList &names) {
            asked = names;
            return ignoreUnknown;
        };
        const std::size_t before = f.terminal.requests.size();
        actions(f).provisionAction->trigger();
        QVERIFY2(f.status().last().startsWith(status), qPrintable(f.status().join('\n')));
        if (problem == "misspelled" && !ignoreUnknown)
            QVERIFY2(f.status().last().endsWith("fleet.json has fields this program does not know: server.adress (did "
                                                "you mean server.address?)"),
                     qPrintable(f.status().last()));
        // Provisioning starts only when the unknown field is misspelled and the operator chooses
        // to leave it out.
        QCOMPARE(actions(f).provisioning(), problem == "misspelled" && ignoreUnknown);
        if (problem == "misspelled")
            QCOMPARE(asked, QStringList{"server.adress (did you mean server.address?)"});
        // No row sends any request, including the one where provisioning starts.
        QCOMPARE(f.terminal.requests.size(), before);
        if (problem == "report")
            QCOMPARE(contentOf(report), QByteArray("time,serial,model,firmware version,verdict,differing fields\r\n"));
    }

    // A unit of another model: the operator is asked, with how many fields
    // it lacks; refused, its row says so; allowed, its skipped fields are in
    // its row.
    void provisionAnotherModel_data()
    {
        // The operator's answer, stored as an int and cast back to the enum in the stub.
        QTest::addColumn<int>("answer"); // ConfigurationActions::OtherModel
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("refused") << int(ConfigurationActions::OtherModel::No)
                                 << QByteArray(",veyradisplay,25,fleet.json,");
        QTest::newRow("allowed") << int(ConfigurationActions::OtherModel::Yes)
                                 << QByteArray(",veyradisplay,25,fleet.json,");
    }
    void provisionAnotherModel()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, row);
        QTemporaryDir dir;
        {
            SimFixture reference(TypeGPRS, 31);
            reference.window();
            ::answer(reference, dir.filePath("fleet.json"));
            actions(reference).saveAction->trigger();
        }
        // A display unit with firmware 25 receives a file saved from a GPRS unit.
        SimFixture f(TypeVeyraDisplay, 25, false, false, /*plugged*/ false);
        f.window();
        const QString report = dir.filePath("report.csv");
        ::answer(f, dir.filePath("fleet.json"), report);
        QStringList asked;
        // Records the file's model, the unit's model and the skipped-field count in one string for
        // each time the question is asked.
        actions(f).askOtherModel = [&](const QString &fileModel, const QString &unitModel, int skipped) {
            asked << QStringLiteral("%1 %2 %3").arg(fileModel, unitModel).arg(skipped);
            return static_cast<ConfigurationActions::OtherModel>(answer);
        };
        actions(f).provisionAction->trigger();
        QVERIFY(actions(f).provisioning());
        // Only requests after this index come from provisioning this unit.
        const std::size_t start = f.terminal.requests.size();
        f.terminal.plug();
        SimFixture::settle();
        QCOMPARE(asked.size(), 1);
        // The question must fire once for this unit, naming both models with a nonzero count of
        // skipped fields.
        QVERIFY2(asked[0].startsWith("gprs veyradisplay ") && asked[0] != "gprs veyradisplay 0", qPrintable(asked[0]));
        const QList<QByteArray> rows = contentOf(report).split('\n');
        // Three pieces: header, this unit's row and the empty piece after the last line end.
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[1].contains(row), rows[1].constData());
        if (answer == int(ConfigurationActions::OtherModel::No)) {
            // A refused unit fails at the model step, and neither its server settings nor its
            // settings are written.
            QVERIFY2(rows[1].endsWith(",failed,model,model: gprs → veyradisplay,\r"), rows[1].constData());
            QCOMPARE(sent(f.terminal, CmdWriteServerSettings, start), 0);
            QCOMPARE(sent(f.terminal, CmdWriteSettings, start), 0);
        } else {
            // An allowed unit passes, and its row lists the fields the display cannot take, such
            // as the CAN2 baud rate.
            QVERIFY2(rows[1].contains(",passed,,,settings.can2.baud: the display's window has no Settings page; "),
                     rows[1].constData());
        }
    }

    // The factory has its own procedure: no provisioning there.
    void notInProductionMode()
    {
        // A fixture in production mode must hide provisioning while still offering save.
        SimFixture f(TypeGPRS, 31, /*production*/ true);
        f.window();
        QVERIFY(!actions(f).provisionAction->isVisible());
        QVERIFY(actions(f).saveAction->isEnabled());
    }
};

// QTEST_MAIN generates main for this class; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestConfigWindow)
#include "tst_configwindow.moc"
