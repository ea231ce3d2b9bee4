// configtool-cli driven as scripts drive it: a child process with no
// display, its output and its exit status.
#include "model/ConfigFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#else
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace ct;

namespace {

// Ctrl+C as a terminal sends it. On Windows a console event can be sent to
// a process group alone only as Ctrl+Break, so the child gets a group of
// its own.
void allowInterrupt([[maybe_unused]] QProcess &p)
{
#ifdef Q_OS_WIN
    // The new group's id is the child's process id, which is what interrupt later passes to
    // GenerateConsoleCtrlEvent; the flag has to be in place before start() because it only takes
    // effect when the process is created.
    p.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NEW_PROCESS_GROUP; });
#endif
}

#ifdef Q_OS_WIN
// Whether the file's access list lets nobody but its owner at it (and the
// system itself, which Wine lists for every file). Null when it cannot be
// read.
std::optional<bool> ownerOnlyAcl(const QString &path)
{
    // The owner SID and the access list point into the descriptor the call allocates, so only the
    // descriptor itself is handed to LocalFree at the end.
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The path goes to the wide-character API with native separators; the call fills in the owner
    // and the discretionary access list in one go.
    if (GetNamedSecurityInfoW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                              SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                              &acl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return std::nullopt;
    // No access list at all lets everyone in.
    bool only = acl != nullptr;
    // The loop stops at the first allowed entry that names someone else, so `only` ends up false
    // as soon as one outsider is granted anything.
    for (DWORD i = 0; only && i < acl->AceCount; ++i) {
        ACE_HEADER *ace = nullptr;
        // Entries that cannot be read, and entries of any type other than access-allowed (deny
        // entries among them), are passed over: they grant no one access.
        if (!GetAce(acl, i, reinterpret_cast<void **>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        // In an access-allowed entry the SID begins at SidStart, inside the entry itself.
        const PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart;
        // The entry passes if it names the file's owner or the local system account; any other SID
        // turns the answer false.
        only = EqualSid(sid, owner) || IsWellKnownSid(sid, WinLocalSystemSid);
    }
    // Reached only after a successful lookup; the early return above comes before anything was
    // allocated.
    LocalFree(descriptor);
    return only;
}
#endif

// Returns whether the interrupt could be sent, not whether the child reacted to it. On Windows it
// is Ctrl+Break to the process group whose id is the child's, so allowInterrupt must have been
// applied before start().
bool interrupt(QProcess &p)
{
#ifdef Q_OS_WIN
    // A zero result from the API means the event was not sent, for example when there is no
    // console to send it through.
    return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(p.processId()));
#else
    // On other systems SIGINT goes straight to the child's pid, just as Ctrl+C in a terminal would
    // deliver it.
    return ::kill(static_cast<pid_t>(p.processId()), SIGINT) == 0;
#endif
}

// What one run of the tool left behind. `code` stays -1 when the child crashed, did not finish in
// time or could not be started with its settings; in those cases `err` holds the reason and `out`
// is empty.
struct Run {
    // -1 can never be an exit code the tool itself returns here, because a crash is also mapped to
    // -1 below.
    int code = -1;
    QString out;
    QString err;
};

// A copy of this process's environment with no display left in it, so the child runs as it would
// from a script on a headless machine.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed along with the display variables, so no platform plugin choice
    // leaks in from the test's own environment.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// `settings`: the lines of the user's settings file, when not the shipped
// defaults alone. `stderrTo`: a descriptor the child's standard error goes
// to (a pseudo terminal), -1 for a pipe.
Run cli(const QStringList &args, const QString &folder = QString(), const QByteArray &settings = QByteArray(),
        int stderrTo = -1)
{
    // Runs the tool once and waits for it. The temporary configuration folder lives until return,
    // so the settings file exists for the whole run and is deleted afterwards.
    QProcess p;
    QProcessEnvironment env = noDisplay();
    // Created on every call, but only used when settings are given.
    QTemporaryDir config;
    // A default QByteArray is null and means no settings file at all. An empty but non-null array
    // would still create an empty ini file.
    if (!settings.isNull()) {
        // The ini goes into a configtool subfolder of the temporary folder, and the environment
        // variable set below points the child's configuration location at that folder instead of
        // the user's.
        QDir(config.path()).mkpath(QStringLiteral("configtool"));
        QFile ini(config.filePath(QStringLiteral("configtool/configtool.ini")));
        // A short write counts as a failure too; the child is then never started.
        if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
            return {-1, QString(), QStringLiteral("cannot write the settings")};
        // Closing flushes the file before the child can read it.
        ini.close();
#ifdef Q_OS_WIN
        // On Windows the child's application data location comes from APPDATA, given here in
        // native separators.
        env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(config.path()));
#else
        // Elsewhere XDG_CONFIG_HOME sets the base folder of the user's configuration files.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
#endif
    }
    // The environment must be set before start(); changes made afterwards do not reach the child.
    p.setProcessEnvironment(env);
#ifndef Q_OS_WIN
    // The modifier runs in the child after fork and before exec, so dup2 replaces only the child's
    // standard error. The descriptor stays owned by the caller, who closes it.
    if (stderrTo >= 0)
        p.setChildProcessModifier([stderrTo] { ::dup2(stderrTo, STDERR_FILENO); });
#endif
    // With an empty folder the child inherits the test process's working directory. Relative paths
    // the tool is given, such as report names, resolve against the folder that is passed here.
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    // CONFIGTOOL_CLI is a string literal macro holding the path of the tool under test.
    p.start(QStringLiteral(CONFIGTOOL_CLI), args);
    // Waits up to 120000 ms (two minutes). Reaching the limit yields code -1 with "timed out" as
    // the error.
    if (!p.waitForFinished(120000))
        return {-1, QString(), QStringLiteral("timed out")};
    // Windows' console ends lines with CR LF.
    auto text = [](const QByteArray &bytes) { return QString::fromUtf8(bytes).replace("\r\n", "\n"); };
    // A crash gives -1 rather than QProcess's exit code, so a crash can never pass as success.
    // Both streams are decoded as UTF-8 with CR LF turned into LF.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, text(p.readAllStandardOutput()),
            text(p.readAllStandardError())};
}

// Gives an empty array both for a missing file and for an empty one; tests that need to tell the
// two apart check QFile::exists as well.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parses every non-empty line on its own. A line that is not a JSON object becomes an empty
// object, so the list still has one entry per line.
QList<QJsonObject> jsonLines(const QString &out)
{
    QList<QJsonObject> objects;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

// The report's rows without the header; empty when there is no report.
QList<QByteArray> reportRows(const QString &path)
{
    // Splitting on LF leaves the CR of each CSV line in place, which is why the tests' expected
    // rows end in "\r". For example, "h\r\nA\r\nB\r\n" splits into "h\r", "A\r", "B\r" and a
    // trailing empty piece. Dropping the empty pieces and then the header leaves "A\r" and "B\r".
    QList<QByteArray> rows = contentOf(path).split('\n');
    rows.removeAll(QByteArray());
    // Guarding on emptiness keeps a missing or empty report from failing here; it simply yields no
    // rows.
    if (!rows.isEmpty())
        rows.removeFirst();
    return rows;
}

// An image with its companion in `folder`; returns the image's path.
QString image(const QTemporaryDir &folder, const QString &name)
{
    // The companion's name replaces every ".bin" in the path with ".crc", so "fw.bin" gets
    // "fw.crc" in the same folder.
    const QString path = folder.filePath(name);
    QFile f(path), crc(QString(path).replace(QStringLiteral(".bin"), QStringLiteral(".crc")));
    // "123456789" has the CRC-32 CBF43926.
    if (!f.open(QIODevice::WriteOnly) || f.write("123456789") != 9 || !crc.open(QIODevice::WriteOnly)
        || crc.write("CBF43926\r\n") != 10)
        return QString();
    // Any failed open or short write returns an empty path instead, which the tool then gets as
    // its image argument.
    return path;
}

// Parses the whole text as one document; gives an empty object when it is not a JSON object.
QJsonObject jsonOf(const QString &line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

// The command bytes of the requests a --record file holds.
QList<int> recordedCommands(const QString &path)
{
    // Each line of the recording is a JSON object whose "send" field holds the request as hex.
    // Byte 1 of the decoded request is taken as its command, and the list keeps recording order. A
    // recording that was never written yields an empty list.
    QList<int> commands;
    for (const QByteArray &line : contentOf(path).split('\n'))
        if (!line.isEmpty())
            commands << QByteArray::fromHex(jsonOf(QString::fromUtf8(line))["send"].toString().toLatin1()).at(1);
    return commands;
}

// Rewrites one field of one area in a configuration file, keeping the rest. If the area is missing
// it is created. A failed QVERIFY here returns from setField only, though the test is still marked
// as failed.
void setField(const QString &path, const QString &area, const QString &field, const QJsonValue &value)
{
    // A missing or unreadable file parses to an empty object, so the field is then written into an
    // otherwise empty document.
    QJsonObject root = QJsonDocument::fromJson(contentOf(path)).object();
    QJsonObject a = root[area].toObject();
    a[field] = value;
    root[area] = a;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The document is written back indented, so its bytes may differ from what the tool wrote even
    // where no value changed.
    f.write(QJsonDocument(root).toJson());
}

} // namespace

// Each test function starts the tool as a child process through cli() and checks its exit code,
// streams, JSON and reports. All of them share the one temporary folder `dir`, so files from
// earlier functions and rows persist; where a leftover would change the result, a test removes it
// first.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, and fails them if the shared folder
    // could not be created.
    void init() { QVERIFY(dir.isValid()); }

    // Every model: the file read validates, writing it back changes
    // nothing, and one changed field is named by diff.
    void readWriteDiff_data()
    {
        QTest::addColumn<QString>("model");
        // The model name doubles as the row tag and as the --simulate value.
        for (const char *m : {"gprs", "pelmo", "veyradisplay", "lte", "ruvtemp", "ruvtechgprs", "sornv2"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }
    void readWriteDiff()
    {
        QFETCH(QString, model);
        const QString file = dir.filePath(model + ".json");
        // Reads the simulated unit of this model into a file named after the model.
        Run r = cli({"read", "--out", file, "--simulate", model});
        // For this model a read has nothing to save: exit 4 and no file at all.
        if (model == "ruvtechgprs") {
            // Nothing configurable: no file of nothing.
            QCOMPARE(r.code, 4);
            QVERIFY2(r.err.contains("holds nothing a configuration file keeps"), qPrintable(r.err));
            QVERIFY(!QFile::exists(file));
            return;
        }
        // The standard error is shown as the failure message, so a failing read says why.
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The file the tool wrote must parse back with no errors and with no field the parser does
        // not know.
        const ParsedConfiguration parsed = parseConfiguration(contentOf(file));
        QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join('\n')));
        QCOMPARE(parsed.unknown, QStringList());

        // The options come before the command here, so this also checks that their order on the
        // command line does not matter.
        r = cli({"--simulate", model, "write", file});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // A write is followed by a check of the unit, whose serial appears in the verdict line.
        QCOMPARE(r.out, QStringLiteral("Unit TM000000000000000 passed.\n"));
        // Diffing the unchanged file against the unit must report no difference and exit 0.
        r = cli({"diff", file, "--simulate", model});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("No difference.\n"));

        // Looked up before setField, because setField would create the "server" area if it were
        // missing.
        const bool hasServer = QJsonDocument::fromJson(contentOf(file)).object().contains("server");
        setField(file, "server", "address", QStringLiteral("fleet.example.org"));
        // With --json, diff prints one object, parsed here as the whole of standard output.
        r = cli({"diff", file, "--simulate", model, "--json"});
        const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(result["command"].toString(), QStringLiteral("diff"));
        // When the model has no server area, the changed field is skipped rather than compared, so
        // the verdict stays "same".
        QCOMPARE(result["verdict"].toString(), hasServer ? QStringLiteral("different") : QStringLiteral("same"));
        if (!hasServer) {
            // A model without server settings: the field is not compared.
            QCOMPARE(r.code, 0);
            QCOMPARE(result["skipped"].toArray()[0].toObject()["field"].toString(), QStringLiteral("server.address"));
            return;
        }
        // Exit 1 means diff found a difference; unlike 4, it is not a failure.
        QCOMPARE(r.code, 1);
        // Exactly one difference: the server address the test changed, with its page, caption and
        // the file's value.
        const QJsonArray differences = result["differences"].toArray();
        QCOMPARE(differences.size(), 1);
        const QJsonObject d = differences[0].toObject();
        QCOMPARE(d["field"].toString(), QStringLiteral("server.address"));
        QCOMPARE(d["page"].toString(), QStringLiteral("Server | Serial"));
        QCOMPARE(d["caption"].toString(), QStringLiteral("Address"));
        QCOMPARE(d["file"].toString(), QStringLiteral("fleet.example.org"));

        // The plain-text form names the field with its page and caption and quotes the file's
        // value.
        r = cli({"diff", file, "--simulate", model});
        QVERIFY2(r.out.contains("server.address (Server | Serial, Address): \"fleet.example.org\" in the file, "),
                 qPrintable(r.out));
    }

    // A file carried to a model or firmware lacking some of its fields:
    // another model only when asked for; the fields it lacks are listed
    // with the reason, the rest is written.
    void writeToAnotherModel_data()
    {
        // `from` is passed to read, `to` to write, and `skipped` is the line expected for the
        // field the target lacks.
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QString>("skipped");
        QTest::newRow("4G file to GPRS 29") << QStringList{"--simulate", "lte"}
                                            << QStringList{"--simulate", "gprs", "--sim-version", "29"}
                                            << "settings.canAddress: firmware before 30 has no CAN address";
        QTest::newRow("GPRS file with error flags to the display")
            << QStringList{"--simulate", "gprs", "--include-errors"} << QStringList{"--simulate", "veyradisplay"}
            << "errors.can: the display does not report it";
    }
    void writeToAnotherModel()
    {
        QFETCH(QStringList, from);
        QFETCH(QStringList, to);
        QFETCH(QString, skipped);
        const QString file = dir.filePath("unit.json");
        // The file is read from the source model's simulated unit.
        QCOMPARE(cli(QStringList{"read", "--out", file} + from).code, 0);
        // Without --any-model, a file from another model is refused at the model step with exit 4.
        Run r = cli(QStringList{"write", file} + to);
        QCOMPARE(r.code, 4);
        QVERIFY2(r.out.contains(" FAILED at model: the file is for "), qPrintable(r.out));
        // With --any-model the write goes ahead; each field the target lacks is listed on its own
        // line, indented by two spaces, after the opening "Not on this terminal (".
        r = cli(QStringList{"write", file, "--any-model"} + to);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith("Not on this terminal (") && r.out.contains("\n  " + skipped + "\n"),
                 qPrintable(r.out));
        // The rest of the file is still written and verified, so the run ends in "passed.".
        QVERIFY(r.out.endsWith("passed.\n"));
    }

    // A box of three units with the second refusing a write: three report
    // rows, three JSON lines and a summary, exit 4.
    void applyEach()
    {
        // A file read from one simulated gprs unit, with its server address changed, is applied to
        // three.
        const QString file = dir.filePath("fleet.json");
        QCOMPARE(cli({"read", "--out", file, "--simulate", "gprs"}).code, 0);
        setField(file, "server", "address", QStringLiteral("fleet.example.org"));
        // --sim-units 3 simulates three units one after another, and --sim-fail-unit 2 makes the
        // second refuse the write. The report name is relative, so it lands in `dir`, the working
        // directory.
        const Run r = cli({"apply", file, "--each", "--simulate", "gprs", "--sim-units", "3", "--sim-fail-unit", "2",
                           "--report", "units.csv", "--json"},
                          dir.path());
        // A single failed unit makes the whole run exit 4.
        QCOMPARE(r.code, 4);
        // Three per-unit lines followed by one summary line.
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QStringList verdicts;
        for (const QString &line : lines.mid(0, 3)) {
            const QJsonObject unit = QJsonDocument::fromJson(line.toUtf8()).object();
            // Each unit is reduced to "serial verdict" so all three can be compared in one go.
            verdicts << unit["serial"].toString() + ' ' + unit["verdict"].toString();
        }
        QCOMPARE(verdicts, (QStringList{"TM000000000000101 passed", "TM000000000000102 failed", "TM000000000000103 passed"}));
        const QJsonObject summary = QJsonDocument::fromJson(lines[3].toUtf8()).object();
        QCOMPARE(summary["units"].toInt(), 3);
        QCOMPARE(summary["failed"].toInt(), 1);
        QCOMPARE(summary["verdict"].toString(), QStringLiteral("failed"));
        // One report row per unit, in order, so rows[1] is the unit that failed.
        const QList<QByteArray> rows = reportRows(dir.filePath("units.csv"));
        QCOMPARE(rows.size(), 3);
        // The row names the serial, the model, firmware version 31 and the file name without its
        // folder.
        QVERIFY2(rows[1].contains(",TM000000000000102,gprs,31,fleet.json,"), rows[1].constData());
        // The last column is CSV-quoted with inner quotes doubled, and shows the file's value next
        // to the one the unit still holds.
        QVERIFY2(rows[1].endsWith(",failed,write,\"server.address: \"\"fleet.example.org\"\" → \"\"10.0.0.1\"\"\",\r"),
                 rows[1].constData());

        // Every object says which command it is and its verdict; values are
        // JSON values, never JSON in a string.
        const QJsonObject failed = QJsonDocument::fromJson(lines[1].toUtf8()).object();
        // The failed unit's own object carries the command name and the step that failed.
        QCOMPARE(failed["command"].toString(), QStringLiteral("apply"));
        QCOMPARE(failed["failed_step"].toString(), QStringLiteral("write"));
        // Two problems: the failed step itself, then the field whose value on the unit differs
        // from the file.
        const QJsonArray problems = failed["problems"].toArray();
        QCOMPARE(problems.size(), 2);
        QCOMPARE(problems[0].toObject()["kind"].toString(), QStringLiteral("step"));
        QCOMPARE(problems[0].toObject()["reason"].toString(), QStringLiteral("the write of Server Settings failed"));
        const QJsonObject difference = problems[1].toObject();
        QCOMPARE(difference["kind"].toString(), QStringLiteral("difference"));
        QCOMPARE(difference["field"].toString(), QStringLiteral("server.address"));
        // `expected` and `actual` are JSON strings in their own right, not JSON embedded in a
        // string.
        QCOMPARE(difference["expected"].toString(), QStringLiteral("fleet.example.org"));
        QCOMPARE(difference["actual"].toString(), QStringLiteral("10.0.0.1"));
    }

    // The ways a batch used to end in "passed" for what did not happen:
    // each now fails, or stops before anything is written.
    void batchVerdicts_data()
    {
        // Each row gives the arguments, the exit code, a fragment expected on each stream, the
        // number of report rows and a fragment every row must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");  // in standard output
        QTest::addColumn<QString>("err");  // in standard error
        // -1 also requires that g.json was not created.
        QTest::addColumn<int>("rows");     // in the report; -1: no report
        QTest::addColumn<QString>("row");  // in each row
        // Shared tail: two simulated gprs units and a report r.csv in the working folder.
        const QStringList gprs2{"--each", "--simulate", "gprs", "--sim-units", "2", "--report", "r.csv"};
        // Reading from a bootloader must fail with 4 and must not leave an output file.
        QTest::newRow("read from the bootloader")
            << QStringList{"read", "--simulate", "bootloader", "--out", "g.json"} << 4 << "" << "bootloader" << -1 << "";
        // A file carrying only its header fields is refused with 2 before any unit is touched.
        QTest::newRow("file with no field") << QStringList{"apply", "empty.json"} + gprs2 << 2 << ""
                                            << "the file holds no field that could be written to a terminal" << -1
                                            << "";
        // An unknown key is a usage error (2), and the message suggests the nearest known field.
        QTest::newRow("misspelled field") << QStringList{"apply", "typo.json"} + gprs2 << 2 << ""
                                          << "server.adress: no such field; did you mean server.address?" << -1 << "";
        // --ignore-unknown leaves the misspelled field out with a notice; both units pass, and
        // their rows have empty failed-step and difference columns.
        QTest::newRow("misspelled field left out")
            << QStringList{"apply", "typo.json", "--ignore-unknown"} + gprs2 << 0 << "2 unit(s), 2 passed"
            << "unknown fields left out: server.adress" << 2 << ",passed,,,";
        // A port value that is not a number breaks the field's rule and stops the run with 2.
        QTest::newRow("port that is no number") << QStringList{"apply", "port.json"} + gprs2 << 2 << ""
                                                << "server.port: a port is a number from 1 to 65535" << -1 << "";
        // Another model's file fails each unit at the model step, and the row names both models.
        QTest::newRow("another model's file") << QStringList{"apply", "display.json"} + gprs2 << 4
                                              << "2 unit(s), 0 passed, 2 failed" << "" << 2
                                              << ",failed,model,model: veyradisplay → gprs,";
        // Allowed with --any-model: both units pass, and each row lists the fields of the file
        // that the unit does not have.
        QTest::newRow("another model's file allowed")
            << QStringList{"apply", "display.json", "--any-model"} + gprs2 << 0
            << "Not on this unit: 54 field(s) of the file, listed in the report." << "" << 2
            << ",passed,,,display.userPhone1: this model and firmware have no display parameters; ";
        // `afile` is a plain file, so the report path under it cannot be created; the run stops
        // before anything is written.
        QTest::newRow("report that cannot be made")
            << QStringList{"apply", "gprs.json", "--each", "--simulate", "gprs", "--report", "afile/r.csv"} << 2 << ""
            << "cannot use the report afile/r.csv, nothing written" << -1 << "";
        // old.csv has a different header; the run is refused, and the final branch below checks
        // that the file was left byte for byte as it was.
        QTest::newRow("report of another version")
            << QStringList{"apply", "gprs.json", "--each", "--simulate", "gprs", "--report", "old.csv"} << 2 << ""
            << "cannot use the report old.csv" << 0 << "";
        // Without --sim-units a single simulated unit stays connected. It must count once, and the
        // run must end when --wait 1 runs out.
        QTest::newRow("unit left plugged in")
            << QStringList{"apply", "gprs.json", "--each", "--simulate", "gprs", "--wait", "1", "--report", "r.csv"}
            << 0 << "1 unit(s), 1 passed, 0 failed" << "" << 1 << ",passed,,,";
        // Fewer units than --count is a failure (4) even though every unit that came passed.
        QTest::newRow("fewer units than counted")
            << QStringList{"apply", "gprs.json", "--each", "--simulate", "gprs", "--wait", "1", "--count", "20",
                           "--report", "r.csv"}
            << 4 << "1 unit(s), 1 passed, 0 failed" << "only 1 of the 20 units came" << 1 << ",passed,,,";
        // --count 2 ends the run after two of the five units, with exit 0.
        QTest::newRow("count ends the run")
            << QStringList{"apply", "gprs.json", "--each", "--simulate", "gprs", "--sim-units", "5", "--count", "2",
                           "--report", "r.csv"}
            << 0 << "2 unit(s), 2 passed, 0 failed" << "" << 2 << ",passed,,,";
    }
    // Every row starts from freshly made inputs in `dir`, so earlier rows cannot change the
    // result.
    void batchVerdicts()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, rows);
        QFETCH(QString, row);
        // Both input files are read afresh for every row.
        QCOMPARE(cli({"read", "--out", "gprs.json", "--simulate", "gprs"}, dir.path()).code, 0);
        QCOMPARE(cli({"read", "--out", "display.json", "--simulate", "veyradisplay"}, dir.path()).code, 0);
        // The gprs file is the source of the broken variants below.
        const QByteArray gprs = contentOf(dir.filePath("gprs.json"));
        auto write = [this](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        // Renames every "address" key to "adress".
        write("typo.json", QByteArray(gprs).replace("\"address\"", "\"adress\""));
        // The port is stored in the file as the string "4040"; the replacement makes it
        // non-numeric.
        write("port.json", QByteArray(gprs).replace("\"4040\"", "\"40a0\""));
        // A valid header with no configuration area at all.
        write("empty.json", "{\"format\": \"configtool-configuration\", \"format_version\": 1, "
                            "\"model\": {\"type\": 4}, \"firmware_version\": 31}");
        // Same header text as the tool's own report, yet not the one this command writes; which
        // columns differ is not checked here, only that the report is refused and left as it was.
        write("old.csv", "time,serial,model,firmware version,verdict,differing fields\r\n");
        // A plain file standing where the report's folder would have to be.
        write("afile", "not a folder");
        // Removed so that a report or output file left by an earlier row is not taken for this
        // row's.
        QFile::remove(dir.filePath("r.csv"));
        QFile::remove(dir.filePath("g.json"));

        const Run r = cli(args, dir.path());
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + '\n' + r.out + r.err));
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // Exit 2 means the run stopped before any unit: no "Unit " line may appear.
        if (code == 2)
            QVERIFY2(!r.out.contains("Unit "), qPrintable(r.out)); // no unit was touched
        // Without --report, indexOf gives -1 and value(0) yields the command word as a file name.
        // The `rows < 0` check below allows for this through its second condition.
        const QString report = dir.filePath(args.value(args.indexOf("--report") + 1));
        if (rows < 0) {
            QVERIFY(!QFile::exists(report) || args.indexOf("--report") < 0);
            QVERIFY(!QFile::exists(dir.filePath("g.json")));
        } else if (args.last() != "old.csv") {
            const QList<QByteArray> lines = reportRows(report);
            QCOMPARE(lines.size(), rows);
            // Every row must contain the expected fragment.
            for (const QByteArray &line : lines)
                QVERIFY2(line.contains(row.toUtf8()), line.constData());
        } else {
            // The refused report must still hold only its original header.
            QCOMPARE(contentOf(report), QByteArray("time,serial,model,firmware version,verdict,differing fields\r\n"));
        }
    }

    // With --json an error that stops the command is an object on standard
    // output too, and write's result says it is write's.
    void jsonErrorsAndResults()
    {
        QCOMPARE(cli({"read", "--out", "gprs.json", "--simulate", "gprs"}, dir.path()).code, 0);
        QFile typo(dir.filePath("typo.json"));
        QVERIFY(typo.open(QIODevice::WriteOnly));
        typo.write(contentOf(dir.filePath("gprs.json")).replace("\"address\"", "\"adress\""));
        typo.close();
        // Even when the file is rejected, --json puts one object on standard output, naming the
        // command, the verdict "error" and the exit code.
        Run r = cli({"write", "typo.json", "--simulate", "gprs", "--json"}, dir.path());
        QCOMPARE(r.code, 2);
        QList<QJsonObject> objects = jsonLines(r.out);
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0]["command"].toString(), QStringLiteral("write"));
        QCOMPARE(objects[0]["verdict"].toString(), QStringLiteral("error"));
        QCOMPARE(objects[0]["exit_code"].toInt(), 2);
        // The first problem names the misspelled field as given in the file.
        const QJsonObject unknown = objects[0]["problems"].toArray()[0].toObject();
        QCOMPARE(unknown["kind"].toString(), QStringLiteral("unknown_field"));
        QCOMPARE(unknown["field"].toString(), QStringLiteral("server.adress"));

        // A value against its field's rule, and a file that is not there.
        QFile port(dir.filePath("port.json"));
        QVERIFY(port.open(QIODevice::WriteOnly));
        port.write(contentOf(dir.filePath("gprs.json")).replace("\"4040\"", "\"40a0\""));
        port.close();
        // Each tuple is a file, the problem kind expected and the field it names. none.json does
        // not exist, so its problem is of kind "file" and names no field.
        for (const auto &[file, kind, field] : {std::tuple{"port.json", "rule", "server.port"},
                                                std::tuple{"none.json", "file", ""}}) {
            r = cli({"write", file, "--simulate", "gprs", "--json"}, dir.path());
            QCOMPARE(r.code, 2);
            // value(0) gives an empty object when nothing was printed, so missing output fails the
            // comparisons below instead of indexing out of range.
            const QJsonObject problem = jsonLines(r.out).value(0)["problems"].toArray()[0].toObject();
            QCOMPARE(problem["kind"].toString(), QString::fromLatin1(kind));
            // A missing "field" reads back as an empty string, which is what the none.json case
            // expects.
            QCOMPARE(problem["field"].toString(), QString::fromLatin1(field));
        }

        // No --simulate and no time to wait: no terminal is found, exit 3, still as one JSON
        // object.
        r = cli({"read", "--wait", "0", "--json"}, dir.path());
        QCOMPARE(r.code, 3);
        objects = jsonLines(r.out);
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0]["command"].toString(), QStringLiteral("read"));
        QCOMPARE(objects[0]["verdict"].toString(), QStringLiteral("error"));

        // A passing write reports the file as it was given and a SHA-256 of it as 64 hex digits.
        r = cli({"write", "gprs.json", "--simulate", "gprs", "--json"}, dir.path());
        QCOMPARE(r.code, 0);
        objects = jsonLines(r.out);
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0]["command"].toString(), QStringLiteral("write"));
        QCOMPARE(objects[0]["verdict"].toString(), QStringLiteral("passed"));
        QCOMPARE(objects[0]["file"].toString(), QStringLiteral("gprs.json"));
        QCOMPARE(objects[0]["file_sha256"].toString().size(), 64);
    }

    // Three units in one run, the first offering fewer functions and with
    // a CAN address, the second with all functions and none: each is judged
    // by what it reports itself.
    void eachUnitStartsFresh()
    {
        // Version 30 is given for both the read and the apply, so all three simulated units report
        // the same firmware.
        QCOMPARE(cli({"read", "--out", "pelmo.json", "--simulate", "pelmo", "--sim-version", "30"}, dir.path()).code, 0);
        // The file now asks for a CAN address and an output option, so a unit lacking either has
        // something to skip.
        setField(dir.filePath("pelmo.json"), "settings", "canAddress", 17);
        setField(dir.filePath("pelmo.json"), "validStart", "xout", QStringLiteral("Pulse When Driver Card Removed"));
        // Each --sim-unit N:key=value changes only unit N. Units 1 and 3 get xout=4, and unit 2
        // has no CAN address. If one unit's state were carried into the next, the skip lists would
        // not alternate as expected.
        const Run r = cli({"apply", "pelmo.json", "--each", "--simulate", "pelmo", "--sim-version", "30",
                           "--sim-units", "3", "--sim-unit", "1:xout=4", "--sim-unit", "2:can-address=none",
                           "--sim-unit", "3:xout=4", "--json", "--report", "r.csv"},
                          dir.path());
        // Skipped fields do not fail a unit, so the run exits 0.
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        const QList<QJsonObject> objects = jsonLines(r.out);
        QCOMPARE(objects.size(), 4);
        QStringList skipped;
        // The summary line is left out; each unit's skips become one "field: reason" string.
        for (const QJsonObject &unit : objects.mid(0, 3)) {
            QCOMPARE(unit["verdict"].toString(), QStringLiteral("passed"));
            QStringList fields;
            for (const QJsonValue &s : unit["skipped"].toArray())
                fields << s.toObject()["field"].toString() + ": " + s.toObject()["reason"].toString();
            skipped << fields.join("; ");
        }
        QCOMPARE(skipped, (QStringList{"validStart.xout: \"Pulse When Driver Card Removed\" is not offered by this terminal",
                                       "settings.canAddress: the terminal's settings reply carries no CAN address",
                                       "validStart.xout: \"Pulse When Driver Card Removed\" is not offered by this terminal"}));
    }

    // At a terminal, a line after each unit asks for the next one.
    void promptsForTheNextUnit()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no pseudo terminal to hand a child as its standard error");
#else
        // The file to apply is read first, through an ordinary pipe.
        QCOMPARE(cli({"read", "--out", "gprs.json", "--simulate", "gprs"}, dir.path()).code, 0);
        // The slave end becomes the child's standard error; the test reads what the child printed
        // through the master end.
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            QSKIP("no pseudo terminal can be opened here");
        // cli() waits for the child to finish, so all of its terminal output is already in the
        // pseudo terminal when reading starts.
        const Run r = cli({"apply", "gprs.json", "--each", "--simulate", "gprs", "--sim-units", "3",
                           "--sim-fail-unit", "2", "--report", "r.csv"},
                          dir.path(), QByteArray(), slave);
        ::close(slave);
        // The test's copy of the slave was closed just above, so once the output is drained,
        // read() on the master returns 0 or -1 and the loop ends.
        QByteArray seen;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, n);
        ::close(master);
        QCOMPARE(r.code, 4);
        // A prompt follows units 1 and 2 with running counts, one done and then two done with one
        // failed, and none follows the last unit.
        QVERIFY2(seen.contains("Plug in the next terminal (1 done, 0 failed).")
                     && seen.contains("Plug in the next terminal (2 done, 1 failed).")
                     && !seen.contains("(3 done"),
                 seen.constData());
        // Not when standard error is a pipe.
        const Run piped = cli({"apply", "gprs.json", "--each", "--simulate", "gprs", "--sim-units", "2", "--report",
                               "r.csv"},
                              dir.path());
        // With standard error on a pipe no prompt is printed.
        QVERIFY2(!piped.err.contains("Plug in"), qPrintable(piped.err));
#endif
    }

    // Ctrl+C while waiting for the next unit: the rows written stay, exit 130.
    void interrupted()
    {
        const QString file = dir.filePath("fleet.json");
        QCOMPARE(cli({"read", "--out", file, "--simulate", "gprs"}).code, 0);
        // Started by hand instead of through cli(), which would only return after the child had
        // ended.
        QProcess p;
        p.setProcessEnvironment(noDisplay());
        p.setWorkingDirectory(dir.path());
        // Must come before start(), because the process group is fixed when the process is
        // created.
        allowInterrupt(p);
        // One simulated unit with no --count or --wait, so after that unit the tool keeps waiting
        // for the next one and is still running when the interrupt arrives.
        p.start(QStringLiteral(CONFIGTOOL_CLI),
                {"apply", file, "--each", "--simulate", "gprs", "--report", "interrupted.csv"});
        QVERIFY(p.waitForStarted());
        // The first unit is done once its verdict is out.
        QByteArray seen;
        // Polls for up to 30 s and collects standard output into `seen` until the first verdict
        // appears. The child's standard error is the failure message.
        QTRY_VERIFY2_WITH_TIMEOUT((seen += p.readAllStandardOutput()).contains("passed."), p.readAllStandardError().constData(), 30000);
        // If the interrupt cannot be sent, the child is killed so it does not outlive the test,
        // and the test is skipped.
        if (!interrupt(p)) {
            p.kill();
            QSKIP("this system cannot send the child a console event (Wine without a console)");
        }
        QVERIFY(p.waitForFinished(30000));
        // 130 is 128 plus SIGINT's number 2, the usual exit status of a program stopped by Ctrl+C.
        QCOMPARE(p.exitCode(), 130);
        // The row of the unit finished before the interrupt is still in the report.
        QCOMPARE(reportRows(dir.filePath("interrupted.csv")).size(), 1);
    }

    // The recorded example plays as a terminal.
    void replay()
    {
        // CONFIGTOOL_SOURCE_DIR is joined to the path by string literal concatenation; the
        // replayed recording stands in for the terminal.
        const Run r = cli({"read", "--replay", QStringLiteral(CONFIGTOOL_SOURCE_DIR "/docs/examples/gprs-attach.jsonl"),
                           "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(result["model"].toString(), QStringLiteral("gprs"));
        QVERIFY(result["configuration"].toObject().contains("server"));
        // "not used" on standard error would mean exchanges of the recording were left over.
        QVERIFY2(!r.err.contains("not used"), qPrintable(r.err));
    }

    // The SIM PIN and the passwords, written and read back by the program:
    // left out of the recording unless --record-secrets (then the file is
    // its owner's alone), and the recording plays to its end either way.
    void recordingSecrets_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("keep");
        // Each entry gives a model, an area, a field and the secret to put there.
        const struct {
            const char *model, *area, *field, *secret;
        } secrets[] = {
            {"gprs", "mobileData", "simPin", "Zq7Vw3Xk9Jt2"},
            // As long as it may be: what a later, shorter command leaves of
            // it in the send report must not give it away either.
            {"gprs", "mobileData", "apnPassword", "Qj2Ew2Vv5Hh5Ze1Px9Dl8Km6Cg5Am7Vc0Co9Nm1So0Bs4Tn1K"},
            {"veyradisplay", "display", "password", "Vk8Jm0Zk1HFj9Ce9"},
        };
        // Every secret gets two rows, with and without --record-secrets, tagged for example
        // "mobileData.simPin, redacted".
        for (const auto &x : secrets)
            for (const bool keep : {false, true})
                QTest::addRow("%s.%s, %s", x.area, x.field, keep ? "--record-secrets" : "redacted")
                    << x.model << x.area << x.field << x.secret << keep;
    }
    void recordingSecrets()
    {
        QFETCH(QString, model);
        QFETCH(QString, area);
        QFETCH(QString, field);
        QFETCH(QString, secret);
        QFETCH(bool, keep);
        const QString file = dir.filePath(QStringLiteral("unit.json"));
        // --include-passwords puts the secret fields into the file, so setField replaces a value
        // the file already carries.
        QCOMPARE(cli({"read", "--include-passwords", "--out", file, "--simulate", model}).code, 0);
        setField(file, area, field, secret);
        const QString recording = dir.filePath(QStringLiteral("session.jsonl"));
        // The recording is removed first, so what is checked comes from this run alone.
        QFile::remove(recording);
        QStringList args{"write", file, "--simulate", model, "--record", recording};
        if (keep)
            args << "--record-secrets";
        Run r = cli(args);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

        // Not a piece of it (four characters on) anywhere in the file.
        const QByteArray text = contentOf(recording);
        // The secrets are ASCII, so Latin-1 gives their bytes one for one.
        const QByteArray secretBytes = secret.toLatin1();
        // The recording holds the bytes it sends and receives as hex, so the secret is looked for
        // in hex form; it must be there exactly when it was kept.
        QCOMPARE(text.contains(secretBytes.toHex()), keep);
        // When redacted, no four-character piece may appear either. A 12-character secret gives 9
        // windows, k from 0 to 8, each searched as 8 hex digits.
        for (qsizetype k = 0; !keep && k + 4 <= secretBytes.size(); ++k)
            QVERIFY2(!text.contains(secretBytes.mid(k, 4).toHex()), secretBytes.mid(k, 4).constData());
        // The redaction marker appears exactly when the secrets were left out.
        QCOMPARE(text.contains("\"redacted\":[2,64]"), !keep);
#ifdef Q_OS_WIN
        // Kept secrets make the access list owner-only; comparing optionals also fails when the
        // list could not be read at all.
        QCOMPARE(ownerOnlyAcl(recording), std::optional<bool>(keep));
#else
        struct stat st {};
        QCOMPARE(::stat(recording.toLocal8Bit().constData(), &st), 0);
        // umask(0) returns the old mask and the next line sets it back right away; that is how the
        // current mask is read.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // A kept recording must be exactly 0600. Otherwise it has the usual creation mode, so with
        // a mask of 022 that is 0666 & ~022 = 0644.
        QCOMPARE(int(st.st_mode & 0777), keep ? 0600 : int(0666 & ~mask));
#endif

        // Played back: every request matches and every exchange is used.
        // Redacted, the secrets read back empty, so the unit's check names
        // those the file gives a value: this one and the SIM PIN it was read
        // with, and nothing else.
        r = cli({"write", file, "--replay", recording});
        // Every request must match the recording, and every recorded exchange must be used.
        QVERIFY2(!r.err.contains("does not match") && !r.err.contains("not used"), qPrintable(r.err));
        // Exactly one notice that secrets were redacted, and only in the redacted case.
        QCOMPARE(r.err.count("secrets were redacted"), keep ? 0 : 1);
        if (keep) {
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        } else {
            // Redacted secrets read back empty, so the check after the write fails with exit 4.
            QCOMPARE(r.code, 4);
            const QString failedAt = QStringLiteral("FAILED at verify: ");
            // Everything after "FAILED at verify: " is a "; "-separated list. The text before each
            // first ':' is a field name, so "a.b: x; c.d: y" gives "a.b" and "c.d".
            const qsizetype failed = r.out.indexOf(failedAt);
            QVERIFY2(failed >= 0, qPrintable(r.out));
            QStringList problems;
            for (const QString &p : r.out.mid(failed + failedAt.size()).trimmed().split(QStringLiteral("; ")))
                problems << p.section(QLatin1Char(':'), 0, 0);
            // The field under test must be among those named.
            QVERIFY2(problems.contains(area + '.' + field), qPrintable(r.out));
            // Every named field must be one that isSecretField accepts; a non-secret field there
            // would mean more than the secrets went wrong.
            for (const QString &p : problems)
                QVERIFY2(isSecretField(p.toStdString()), qPrintable(r.out));
        }
    }

    // 2 is for bad usage, bad input or missing files, 3 for no terminal found, and 0 for --help.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown option") << QStringList{"read", "--frobnicate"} << 2;
        QTest::newRow("no command") << QStringList{"--simulate", "gprs"} << 2;
        QTest::newRow("unknown command") << QStringList{"fetch"} << 2;
        QTest::newRow("write without a file") << QStringList{"write"} << 2;
        QTest::newRow("apply without --each") << QStringList{"apply", "x.json"} << 2;
        // --count 0 asks for no units and is refused as usage.
        QTest::newRow("no units") << QStringList{"apply", "x.json", "--each", "--count", "0"} << 2;
        QTest::newRow("count without apply") << QStringList{"write", "x.json", "--count", "2"} << 2;
        QTest::newRow("count without --each") << QStringList{"update-firmware", "fw.bin", "--count", "2"} << 2;
        QTest::newRow("--each with format") << QStringList{"format", "--each"} << 2;
        QTest::newRow("any model with diff") << QStringList{"diff", "x.json", "--any-model"} << 2;
        QTest::newRow("bad sim unit") << QStringList{"apply", "x.json", "--each", "--simulate", "pelmo", "--sim-units",
                                                     "2", "--sim-unit", "2:colour=red"}
                                      << 2;
        QTest::newRow("bad wait") << QStringList{"read", "--wait", "soon"} << 2;
        QTest::newRow("missing file") << QStringList{"diff", "/nonexistent/x.json", "--simulate", "gprs"} << 2;
        QTest::newRow("no terminal") << QStringList{"read", "--wait", "0"} << 3;
        QTest::newRow("update-firmware without an image") << QStringList{"update-firmware", "--simulate", "gprs"} << 2;
        QTest::newRow("update-firmware, image missing")
            << QStringList{"update-firmware", "/nonexistent/fw.bin", "--simulate", "gprs"} << 2;
        QTest::newRow("--set-now with read") << QStringList{"read", "--set-now"} << 2;
        QTest::newRow("--drive with format") << QStringList{"format", "--drive", "/tmp"} << 2;
        QTest::newRow("--drive not a folder")
            << QStringList{"info", "--drive", "/nonexistent", "--simulate", "gprs"} << 2;
        QTest::newRow("secrets without --record") << QStringList{"read", "--record-secrets", "--simulate", "gprs"} << 2;
        // --record-secrets takes no value; the "=yes" form is an error.
        QTest::newRow("secrets with a value") << QStringList{"read", "--record-secrets=yes", "--record", "r.jsonl"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // Run in `dir`, so the relative names in the arguments resolve there.
        const Run r = cli(args, dir.path());
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + ' ' + r.err));
        // Every usage error except --help must also say something on standard error.
        if (code == 2 && !args.contains("--help"))
            QVERIFY(!r.err.isEmpty());
    }

    // A firmware update on the simulated terminal, which restarts through
    // its bootloader: the verdict is the result, the watch goes to standard
    // error, and a terminal that leaves USB to restart is followed.
    void updateFirmware_data()
    {
        // Each row gives the model, its time off USB at restart, the expected exit code and
        // verdict, and the version reported after the update.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("offUsbS"); // the terminal's time off USB at its restart
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<uint>("versionAfter");
        // gprs leaves USB for 5 s at restart and must be followed back; the version goes from 31
        // to 32.
        QTest::newRow("FW Changed, back as a new device") << "gprs" << 5 << 0 << "FW Changed." << 32u;
        QTest::newRow("FW Changed, stays on USB") << "lte" << 0 << 0 << "FW Changed." << 32u;
        // A bare bootloader has no application to take the image.
        QTest::newRow("timeout") << "bootloader" << 0 << 4 << "FW WRITE ERROR TIMEOUT." << 8u;
        // 70 s off USB ends the update with a disconnect verdict, exit 4 and version_after 0.
        QTest::newRow("disconnected") << "gprs" << 70 << 4 << "Device disconnected." << 0u;
    }
    void updateFirmware()
    {
        QFETCH(QString, model);
        QFETCH(int, offUsbS);
        QFETCH(int, code);
        QFETCH(QString, verdict);
        QFETCH(uint, versionAfter);
        // fw.bin is written afresh with its companion for every row.
        const QString fw = image(dir, QStringLiteral("fw.bin"));
        // The settings file puts the time off USB into the [Simulator] group; with 5 the bytes are
        // "[Simulator]\nLeaveUsbAtRestartS=5\n".
        const Run r = cli({"update-firmware", fw, "--simulate", model, "--json"}, QString(),
                          QByteArray("[Simulator]\nLeaveUsbAtRestartS=") + QByteArray::number(offUsbS) + "\n");
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + ' ' + r.err));
        const QJsonObject result = jsonOf(r.out);
        QCOMPARE(result["command"].toString(), QStringLiteral("update-firmware"));
        QCOMPARE(result["verdict"].toString(), verdict);
        // `ok` must agree with the exit code: true only when the code is 0.
        QCOMPARE(result["ok"].toBool(), code == 0);
        QCOMPARE(result["model"].toString(), model);
        QCOMPARE(result["version_after"].toInt(), int(versionAfter));
        QCOMPARE(result["image"].toString(), fw);
        // The image's hash is that of its nine bytes of content.
        QCOMPARE(result["image_sha256"].toString(),
                 QString::fromLatin1(QCryptographicHash::hash("123456789", QCryptographicHash::Sha256).toHex()));
        // Only the bootloader reports no serial.
        QCOMPARE(result["serial"].isNull(), model == QLatin1String("bootloader"));
        // The progress count goes to standard error, starting at 0, with more than one line.
        QVERIFY2(r.err.contains("\nWaiting for FW Update: 0\n"), qPrintable(r.err));
        QCOMPARE(r.err.count(QStringLiteral("Waiting for FW Update: ")) > 1, true);
        // Standard error ends with the verdict line.
        QVERIFY(r.err.endsWith(verdict + '\n'));
        // The plain result is the verdict's line.
        const Run plain = cli({"update-firmware", fw, "--simulate", model}, QString(),
                              QByteArray("[Simulator]\nLeaveUsbAtRestartS=") + QByteArray::number(offUsbS) + "\n");
        // Without --json, standard output holds only the verdict line.
        QCOMPARE(plain.out, verdict + '\n');
    }

    // A box of three units with the second refusing the image: a report
    // row, a JSON line and a verdict for each, a summary, exit 4; the
    // report's rows name the versions before and after.
    void updateFirmwareEach()
    {
        const QString fw = image(dir, QStringLiteral("fw.bin"));
        // Removed so rows from an earlier run cannot add to this report.
        QFile::remove(dir.filePath("fw.csv"));
        // Three simulated units, the second refusing the image; --count 3 matches them, so only
        // the refusal fails the run.
        const Run r = cli({"update-firmware", fw, "--each", "--count", "3", "--simulate", "gprs", "--sim-units", "3",
                           "--sim-fail-unit", "2", "--report", "fw.csv", "--json"},
                          dir.path());
        QVERIFY2(r.code == 4, qPrintable(QString::number(r.code) + ' ' + r.err));
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QStringList verdicts;
        QString run;
        for (const QString &line : lines.mid(0, 3)) {
            const QJsonObject unit = jsonOf(line);
            QCOMPARE(unit["command"].toString(), QStringLiteral("update-firmware"));
            // Each unit becomes "unit serial before after verdict".
            verdicts << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(unit["unit"].toInt())
                            .arg(unit["serial"].toString())
                            .arg(unit["version_before"].toInt())
                            .arg(unit["version_after"].toInt())
                            .arg(unit["verdict"].toString());
            // `ok` is true exactly for the "FW Changed." verdict.
            QCOMPARE(unit["ok"].toBool(), unit["verdict"].toString() == QLatin1String("FW Changed."));
            // All units of a run share one run id; the last one seen is compared with the
            // summary's.
            run = unit["run"].toString();
        }
        // The refusing unit stays at version 31.
        QCOMPARE(verdicts, (QStringList{"1 TM000000000000101 31 32 FW Changed.",
                                        "2 TM000000000000102 31 31 FW WRITE ERROR OR SAME FW WRITTEN!",
                                        "3 TM000000000000103 31 32 FW Changed."}));
        const QJsonObject summary = jsonOf(lines[3]);
        QCOMPARE(summary["command"].toString(), QStringLiteral("update-firmware"));
        QCOMPARE(summary["verdict"].toString(), QStringLiteral("failed"));
        QCOMPARE(summary["units"].toInt(), 3);
        QCOMPARE(summary["passed"].toInt(), 2);
        QCOMPARE(summary["failed"].toInt(), 1);
        QCOMPARE(summary["count"].toInt(), 3);
        QCOMPARE(summary["run"].toString(), run);

        const QByteArray csv = contentOf(dir.filePath("fw.csv"));
        // The header names the columns, from the run id through the verdict.
        QVERIFY2(csv.startsWith("run,unit,time,serial,model,version_before,version_after,image,image_sha256,verdict\r\n"),
                 csv.constData());
        const QList<QByteArray> rows = reportRows(dir.filePath("fw.csv"));
        QCOMPARE(rows.size(), 3);
        const QByteArray sha = QCryptographicHash::hash("123456789", QCryptographicHash::Sha256).toHex();
        // The time column cannot be predicted, so it is taken from the row itself as field 2.
        // Splitting on commas finds it only because the run and unit fields hold no comma.
        QCOMPARE(rows[1], run.toUtf8() + ",2," + rows[1].split(',')[2] + ",TM000000000000102,gprs,31,31,"
                              + fw.toUtf8() + ',' + sha + ",FW WRITE ERROR OR SAME FW WRITTEN!\r");
        QVERIFY2(rows[0].endsWith(",TM000000000000101,gprs,31,32," + fw.toUtf8() + ',' + sha + ",FW Changed.\r"),
                 rows[0].constData());

        // Every unit did pass, but fewer came than counted: not passed.
        const Run short_ = cli({"update-firmware", fw, "--each", "--count", "3", "--simulate", "lte", "--wait", "1",
                                "--report", "short.csv"},
                               dir.path());
        QVERIFY2(short_.code == 4, qPrintable(QString::number(short_.code) + ' ' + short_.err));
        QVERIFY2(short_.out.endsWith("1 unit(s), 1 passed, 0 failed; report: short.csv\n"), qPrintable(short_.out));
        QVERIFY(short_.err.contains("only 1 of the 3 units came"));
    }

    // The bootloader on a box of two, the second too old to take one: its
    // row says so, and the run fails. The report leaves the application's
    // version after the update empty: the bootloader update does not watch it.
    void updateBootloaderEach()
    {
        // The companion is written next to the image, as NewBootloader.crc.
        const QString bootloader = image(dir, QStringLiteral("NewBootloader.bin"));
        QFile::remove(dir.filePath("bl.csv"));
        // --sim-version 33 applies to every unit, and --sim-unit 2:version=32 overrides it for the
        // second.
        const Run r = cli({"update-bootloader", bootloader, "--each", "--simulate", "gprs", "--sim-version", "33",
                           "--sim-units", "2", "--sim-unit", "2:version=32", "--report", "bl.csv"},
                          dir.path());
        QVERIFY2(r.code == 4, qPrintable(QString::number(r.code) + ' ' + r.err));
        // Standard output is compared whole: one line per unit, then the summary naming the
        // report.
        QCOMPARE(r.out, QStringLiteral("Unit TM000000000000101: BOOTLOADER UPDATED. Format successfull.\n"
                                       "Unit TM000000000000102: ERROR: Bootloader update not supported.\n"
                                       "2 unit(s), 1 passed, 1 failed; report: bl.csv\n"));
        const QList<QByteArray> rows = reportRows(dir.filePath("bl.csv"));
        QCOMPARE(rows.size(), 2);
        // The first row shows version 33, then the empty version-after column, then the image
        // path.
        QVERIFY2(rows[0].contains(",TM000000000000101,gprs,33,," + bootloader.toUtf8() + ','), rows[0].constData());
        QVERIFY2(rows[1].endsWith(",TM000000000000102,gprs,32,," + bootloader.toUtf8() + ','
                                  + QCryptographicHash::hash("123456789", QCryptographicHash::Sha256).toHex()
                                  + ",ERROR: Bootloader update not supported.\r"),
                 rows[1].constData());
    }

    // Images that cannot be used, and a drive that is not the terminal's:
    // nothing is copied and the terminal never restarts.
    void updateFirmwareRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("companion");
        QTest::addColumn<bool>("elsewhere"); // --drive to a folder without Config.cfg
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        // A bootloader image given to update-firmware is refused as bad input, exit 2.
        QTest::newRow("a bootloader image") << "NewBootloader.bin" << true << false << 2
                                            << "ERROR: This is a Bootloader file not a FW file.";
        QTest::newRow("no companion") << "fw.bin" << false << false << 2 << "ERROR: CRC file doesn't exist.";
        // A --drive folder without Config.cfg is refused at the unit, exit 4.
        QTest::newRow("not the terminal's drive")
            << "fw.bin" << true << true << 4 << "does not hold Config.cfg: nothing copied.";
    }
    void updateFirmwareRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, companion);
        QFETCH(bool, elsewhere);
        QFETCH(int, code);
        QFETCH(QString, line);
        QString fw = image(dir, name);
        // Removing the companion must succeed, which also proves image() created it.
        if (!companion)
            QVERIFY(QFile::remove(QString(fw).replace(".bin", ".crc")));
        // Created for every row but passed as --drive only when `elsewhere`; it has to stay empty
        // either way.
        QTemporaryDir folder;
        // Each row records to a file named after its data tag, so rows cannot read each other's
        // recordings.
        const QString record = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".jsonl");
        QStringList args{"update-firmware", fw, "--simulate", "gprs", "--record", record};
        if (elsewhere)
            args << "--drive" << folder.path();
        const Run r = cli(args);
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + ' ' + r.err));
        // The message may be on either stream.
        QVERIFY2(r.err.contains(line) || r.out.contains(line), qPrintable(r.out + r.err));
        // If no recording was written, the list is empty and this check holds as well.
        QVERIFY(!recordedCommands(record).contains(0x09)); // no restart
        // Nothing may have been copied into the folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    }

    void updateBootloader_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("format");
        // Version 33 takes the bootloader and then formats.
        QTest::newRow("installed, then formatted") << "33" << 0 << "BOOTLOADER UPDATED." << "Format successfull.";
        // Version 32 refuses it, so no format is reported.
        QTest::newRow("firmware too old") << "32" << 4 << "ERROR: Bootloader update not supported." << "";
    }
    void updateBootloader()
    {
        QFETCH(QString, version);
        QFETCH(int, code);
        QFETCH(QString, verdict);
        QFETCH(QString, format);
        // `image` rewrites NewBootloader.bin with its companion.
        const Run r = cli({"update-bootloader", image(dir, QStringLiteral("NewBootloader.bin")), "--simulate", "gprs",
                           "--sim-version", version, "--json"});
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + ' ' + r.err));
        const QJsonObject result = jsonOf(r.out);
        QCOMPARE(result["verdict"].toString(), verdict);
        // A missing "format" reads back as an empty string, which is what the refused row expects.
        QCOMPARE(result["format"].toString(), format);
        QCOMPARE(result["ok"].toBool(), code == 0);
        // A firmware image given to update-bootloader is refused with 2.
        QCOMPARE(cli({"update-bootloader", image(dir, QStringLiteral("fw.bin")), "--simulate", "gprs"}).code, 2);
    }

    void format()
    {
        Run r = cli({"format", "--simulate", "pelmo"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The plain output is the verdict line alone, spelling included.
        QCOMPARE(r.out, QStringLiteral("Format successfull.\n"));
        r = cli({"format", "--simulate", "pelmo", "--json"});
        // The JSON verdict carries the same text as the plain line.
        QCOMPARE(jsonOf(r.out)["verdict"].toString(), QStringLiteral("Format successfull."));
        QCOMPARE(jsonOf(r.out)["ok"].toBool(), true);
    }

    // The entries the Log page shows, older file first; to a file as well.
    void log()
    {
        const Run r = cli({"log", "--simulate", "lte"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList entries = r.out.split('\n', Qt::SkipEmptyParts);
        // More than two entries, so both the bootloader line and later entries are there.
        QVERIFY2(entries.size() > 2, qPrintable(r.out));
        // The first entry is the bootloader's version line.
        QVERIFY(entries.constFirst().contains(QStringLiteral("Bootloader v")));
        // Each entry is a timestamp and the text, separated by a tab.
        QVERIFY(entries.contains(QStringLiteral("2026-12-12 09:14:11\t+CNSMOD: 8 - LTE")));
        const QString file = dir.filePath("log.txt");
        // With --out, the JSON reports how many entries were saved, which must equal the number of
        // lines printed.
        const Run saved = cli({"log", "--simulate", "lte", "--out", file, "--json"});
        QCOMPARE(saved.code, 0);
        QCOMPARE(jsonOf(saved.out)["entries"].toInt(), entries.size());
        // A text file, with the line ends of the system's text files.
        QCOMPARE(QString::fromUtf8(contentOf(file)).replace("\r\n", "\n"), r.out);
    }

    // The clock is read, and with --set-now written first.
    void clock_data()
    {
        QTest::addColumn<bool>("setNow");
        QTest::newRow("read") << false;
        QTest::newRow("set, then read") << true;
    }
    void clock()
    {
        QFETCH(bool, setNow);
        // Each row records to its own file, so the list of commands comes from that run alone.
        const QString record = dir.filePath(setNow ? "set.jsonl" : "read.jsonl");
        QStringList args{"clock", "--simulate", "gprs", "--json", "--record", record};
        if (setNow)
            args << "--set-now";
        const Run r = cli(args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject result = jsonOf(r.out);
        // `set` tells whether the clock was written first.
        QCOMPARE(result["set"].toBool(), setNow);
        // A terminal keeping UTC gives an instant.
        QVERIFY2(QDateTime::fromString(result["time"].toString(), Qt::ISODate).isValid(), qPrintable(r.out));
        // The trailing 'Z' marks the instant as UTC.
        QVERIFY(result["time"].toString().endsWith('Z'));
        // The text form is always 24 characters long.
        QCOMPARE(result["text"].toString().size(), 24);
        // --set-now adds exactly one request, placed between the two that a plain read makes.
        QCOMPARE(recordedCommands(record),
                 setNow ? (QList<int>{0x07, 0x02, 0x01}) : (QList<int>{0x07, 0x01}));
    }

    void info()
    {
        // Info on the simulated lte unit as JSON: model, name, firmware version, version text and
        // serial.
        Run r = cli({"info", "--simulate", "lte", "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject result = jsonOf(r.out);
        QCOMPARE(result["model"].toString(), QStringLiteral("lte"));
        QCOMPARE(result["name"].toString(), QStringLiteral("Norvane RDU 4G"));
        QCOMPARE(result["firmware_version"].toInt(), 31);
        QCOMPARE(result["version_text"].toString(), QStringLiteral("Norvane RDU 4G FW v31 (simulated)"));
        QCOMPARE(result["serial"].toString(), QStringLiteral("TM000000000000000"));
        // Even a simulated unit reports a drive.
        QVERIFY(!result["drive"].toString().isEmpty());
        // --drive puts the given folder in place of the unit's drive.
        r = cli({"info", "--simulate", "bootloader", "--drive", dir.path()});
        QCOMPARE(r.code, 0);
        // The plain form prints "Key: value" lines, and the drive path gains a trailing '/'.
        QCOMPARE(r.out, QStringLiteral("Model: bootloader\nName: Bootloader\nFirmware version: 8\nVersion text: "
                                       "Bootloader v8\nDrive: %1/\n")
                            .arg(dir.path()));
    }

    // The tool loads no window system library at all.
    void noWidgets()
    {
        // ldd lists the shared libraries the tool would load.
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(CONFIGTOOL_CLI)});
        // Where ldd is missing or fails, the check is skipped.
        if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
            QSKIP("ldd is not available");
        const QByteArray libraries = ldd.readAllStandardOutput();
        // Neither the widgets library nor the GUI library may be linked in.
        QVERIFY2(!libraries.contains("Qt6Widgets") && !libraries.contains("Qt6Gui"), libraries.constData());
    }

private:
    // One folder per test object, shared by every test function and data row and removed when the
    // object is destroyed.
    QTemporaryDir dir;
};

// Runs the tests with a core application only, so the test binary needs no display either.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
