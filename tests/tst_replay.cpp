/*
 * Checks how terminal sessions are recorded and replayed. RecordFile writes each exchange as one
 * JSON line, ReplayScript parses such files into exchanges, and ReplayTerminal answers requests
 * from them, reporting mismatches through its diagnostics callback. ReplayFixture builds the main
 * window with no device present, then switches the link to the replay enumerators and signals a
 * device change so the window attaches to the recorded terminal. The tests cover a hand-written
 * scenario, mismatch reports, recording a simulated session and replaying it, the example
 * recording, redaction of secret commands and file modes, failure texts, long files, and malformed
 * or unreadable recordings.
 */
#include "SimFixture.h"

#include "device/RecordingLink.h"
#include "device/ReplayLink.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace ct;

namespace {

// No HID device at all, so the window can be set up before the replayed
// terminal appears.
class NoDevices : public HidEnumerator {
public:
    // Finds nothing, so the window starts with no terminal attached.
    Result enumerate() override { return {}; }
    // Every open fails with a message and a null link.
    std::unique_ptr<ReportLink> open(const std::string &, std::string &error) override
    {
        error = "no such device";
        return nullptr;
    }
};

// Lists no volumes, to pair with NoDevices while the window is being built.
class NoVolumes : public VolumeLister {
public:
    std::vector<VolumeInfo> volumes() override { return {}; }
};

// The main window on a replayed terminal; mismatches are collected instead
// of going to standard error.
struct ReplayFixture {
    // Members are built in declaration order, not in the order of this list. terminal comes before
    // hid and volumes, which take it; configDir comes before settings, which uses its path; none
    // and noVolumes come before link; link and settings come before ctx. Reordering the fields
    // would hand these constructors objects that are not yet built.
    explicit ReplayFixture(ReplayScript script)
        : terminal(std::move(script)),
          hid(terminal),
          volumes(terminal),
          settings(configDir.path() + QStringLiteral("/configtool.ini")),
          link(none, noVolumes),
          ctx(link, settings)
    {
        // Mismatch reports are appended to diagnostics; the tests compare it with an empty string
        // to show a clean replay.
        terminal.diagnostics = [this](const std::string &text) { diagnostics += QString::fromStdString(text); };
        // The context's wait hook is replaced with one that does nothing.
        ctx.waitHook = [](int) {};
    }

    // Builds the window with no terminal, lets `setup` change it, then plugs
    // the replayed terminal in.
    Form1 &attach(const std::function<void(Form1 &)> &setup = {})
    {
        // The window is created while the link still has only the empty enumerators. Construction
        // therefore finds no terminal, and setup can change controls before any attach.
        form = std::make_unique<Form1>(ctx, nullptr);
        if (setup)
            setup(*form);
        // Switches to the replay enumerators, then calls the device-change handler directly, so
        // the attach to the replayed terminal runs now.
        link.setEnumerators(hid, volumes);
        form->MyCallBackOnWM_DEVICECHANGE();
        return *form;
    }

    ReplayTerminal terminal;
    ReplayHidEnumerator hid;
    ReplayVolumeLister volumes;
    NoDevices none;
    NoVolumes noVolumes;
    QTemporaryDir configDir;
    AppSettings settings;
    DeviceLink link;
    TerminalContext ctx;
    std::unique_ptr<Form1> form;
    // Filled by the callback set in the constructor.
    QString diagnostics;
};

// Parses scenario text under the name scenario.jsonl, which error messages use as their prefix. A
// parse error ends the whole test program through qFatal instead of failing one test.
ReplayScript script(const QString &text)
{
    ReplayScript s;
    std::string error;
    if (!ReplayScript::parse(text.toStdString(), "scenario.jsonl", s, error))
        qFatal("bad scenario: %s", error.c_str());
    return s;
}

// Passed as setup so the attach skips reading settings. The scenarios then need only the attach's
// version exchange.
void untickReadSettings(Form1 &w) { w.ReadSettingscheckBox->setChecked(false); }

// The permission bits of a file, -1 when it cannot be examined.
int fileMode(const QString &path)
{
    // st_mode & 07777 keeps the permission bits plus setuid, setgid and sticky. For example,
    // 0100644 for a regular file gives 0644.
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The note the replay gives when it plays a redacted exchange. The tests check that it appears
// once, or not at all.
const QString RedactionNote = QStringLiteral("secrets were redacted when this was recorded");

// A GPRS terminal's version reply, as hex: echo, version 31, type 4, text.
const QString GprsVersionReply =
    QStringLiteral("00 07 00 0000001f 04 ") + QString::fromLatin1(QByteArray("Norvane RDU GPRS 2 FW").toHex()) + "00";

} // namespace

class TestReplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void scenarioReproducesGprsAttach()
    {
        // The hand-written example of docs/recording.md.
        ReplayFixture f(script(QStringLiteral(
            "{\"note\": \"GPRS terminal, firmware 31\"}\n"
            "{\"send\": \"00 07\", \"recv\": \"%1\"}\n"
            "\n"
            "{\"send\": \"00 09\"}\n"
            "{\"send\": \"00 01\", \"fail\": \"time-out\"}\n").arg(GprsVersionReply)));
        // With settings reading off, the version exchange is the only one the attach uses; the
        // blank scenario line is skipped. The 09 exchange has no recv, so that request is only
        // sent. The 01 exchange fails with a time-out, which shows up as "Can't read device
        // time.".
        Form1 &w = f.attach(untickReadSettings);
        QCOMPARE(f.ctx.statusLines(),
                 (QStringList{"Connected to device.", "Version : 31 Type : 4", "Norvane RDU GPRS 2 FW"}));
        QCOMPARE(w.windowTitle(), QStringLiteral("Norvane RDU GPRS 2 Configuration Tool"));
        f.ctx.pages.commands->RestartTerminalbutton->click();
        f.ctx.pages.commands->GetTime_btn->click();
        // mid(3) skips the three attach lines, so only the results of the two button presses are
        // compared.
        QCOMPARE(f.ctx.statusLines().mid(3), (QStringList{"Restart command sent.", "Can't read device time."}));
        // No exchange is left unplayed and no mismatch was reported.
        QCOMPARE(f.terminal.unused(), std::size_t(0));
        QCOMPARE(f.diagnostics, QString());
    }

    void mismatchFailsTheCommand_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected"); // what the diagnostics show as expected
        QTest::addColumn<int>("unused");
        // Every row that has an exchange gives the same version reply, so only the recorded
        // request decides whether it matches.
        const QString reply = QStringLiteral("\"recv\": \"%1\"").arg(GprsVersionReply);
        // Byte 1 differs: 03 is recorded where 07 is sent.
        QTest::newRow("other command") << QStringLiteral("{\"send\": \"0003\", %1}\n").arg(reply)
                                       << "line 1 (byte 1 differs)\n  expected: 0003\n" << 1;
        // A recorded request longer than the command must still match byte for byte. The sent
        // report holds 00 at byte 2, where ff is recorded.
        QTest::newRow("byte past the command") << QStringLiteral("{\"send\": \"0007ff\", %1}\n").arg(reply)
                                               << "line 1 (byte 2 differs)\n  expected: 0007ff\n" << 1;
        // A file with only a note has no exchanges, so the first request finds none and nothing is
        // left unused.
        QTest::newRow("recording used up") << QStringLiteral("{\"note\": \"nothing\"}\n")
                                           << "the recording has no more exchanges" << 0;
        // An exchange with recv and no send stands for a read with nothing written before it. A
        // written request does not match it, so it stays unused.
        QTest::newRow("read expected") << QStringLiteral("{%1}\n").arg(reply)
                                       << "expected: a read with no request before it" << 1;
    }

    void mismatchFailsTheCommand()
    {
        QFETCH(QString, scenario);
        ReplayFixture f(script(scenario));
        // Each mismatch makes the version request fail, and the window then reports bootloader
        // mode.
        f.attach(untickReadSettings);
        QCOMPARE(f.ctx.statusLines(),
                 (QStringList{"Connected to device.", "Version Read ERROR. Probably in bootloader mode."}));
        // The used-up case reports "request 1: " followed by its reason; the others name the
        // request that does not match.
        QVERIFY2(f.diagnostics.contains(QTest::currentDataTag() == QByteArray("recording used up")
                                            ? QStringLiteral("request 1: ")
                                            : QStringLiteral("request 1 does not match ")),
                 qPrintable(f.diagnostics));
        QFETCH(QString, expected);
        QVERIFY2(f.diagnostics.contains(expected), qPrintable(f.diagnostics));
        // The actual request, all 65 bytes.
        QVERIFY2(f.diagnostics.contains(QStringLiteral("actual:   0007") + QString(126, QLatin1Char('0'))),
                 qPrintable(f.diagnostics));
        // unused counts the exchanges not played. The mismatched exchange stays, giving 1, except
        // in the row whose file holds none.
        QTEST(int(f.terminal.unused()), "unused");
    }

    void recordThenReplayGivesSameSession()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.jsonl"));
        QStringList recordedStatus;
        QString recordedTitle;
        std::string drive;
        std::size_t requests = 0;
        {
            // Everything in this block is destroyed when it ends, which closes the recording file
            // before it is read below.
            SimFixture sim(TypeGPRS, 31);
            RecordFile file;
            std::string error;
            // With its SIM PIN, so that the replay reads it too.
            QVERIFY2(file.open(path.toStdString(), error, RecordFile::Secrets::Keep), error.c_str());
            // The recorder wraps the simulator's enumerator, so every exchange the window makes
            // passes through it into the file.
            RecordingEnumerator recorder(sim.hid, file);
            sim.link.setEnumerators(recorder, sim.volumes);
            Form1 &w = sim.window();
            // Beyond the attach: a read that times out and a request that
            // is never answered.
            sim.terminal.faults.noAnswer = true;
            // With noAnswer set, the time request gets no reply, and a time-out is recorded.
            sim.ctx.pages.commands->GetTime_btn->click();
            sim.terminal.faults.noAnswer = false;
            sim.ctx.pages.commands->RestartTerminalbutton->click();
            sim.ctx.pages.commands->ReadVersion_btn->click();
            recordedStatus = sim.status();
            recordedTitle = w.windowTitle();
            // The drive folder of the simulated terminal is kept so the replay can be pointed at
            // the same files.
            drive = sim.terminal.driveRoot();
            // The request count, checked below against the number of lines in the file.
            requests = sim.terminal.requests.size();
            sim.form.reset(); // closes the link, which writes what is pending
            sim.link.Close();
        }
        QVERIFY(recordedStatus.contains(QStringLiteral("Can't read device time.")));
        QVERIFY(recordedStatus.contains(QStringLiteral("Restart command sent.")));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // trimmed() drops the final newline, so split gives no empty last entry.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(std::size_t(lines.size()), requests); // one line per request

        ReplayScript s;
        std::string error;
        QVERIFY2(ReplayScript::load(path.toStdString(), s, error), error.c_str());
        ReplayFixture f(std::move(s));
        // The replay gets the same drive folder and a full attach with settings reading on. It
        // then gets the same three button presses in the same order, because the exchanges play
        // strictly in sequence.
        f.terminal.driveRoot = drive;
        Form1 &w = f.attach();
        f.ctx.pages.commands->GetTime_btn->click();
        f.ctx.pages.commands->RestartTerminalbutton->click();
        f.ctx.pages.commands->ReadVersion_btn->click();
        // Identical status lines and title, no diagnostics and no leftover exchange show that the
        // file holds the whole session, the kept SIM PIN included.
        QCOMPARE(f.ctx.statusLines(), recordedStatus);
        QCOMPARE(w.windowTitle(), recordedTitle);
        QCOMPARE(f.diagnostics, QString());
        QCOMPARE(f.terminal.unused(), std::size_t(0));
    }

    void exampleRecordingShowsTheSimulatedGprsWindow()
    {
        // The macro is a string literal joined to the path at compile time, so the files are read
        // from the source tree.
        const std::string examples = CONFIGTOOL_SOURCE_DIR "/docs/examples/";
        ReplayScript s;
        std::string error;
        QVERIFY2(ReplayScript::load(examples + "gprs-attach.jsonl", s, error), error.c_str());
        ReplayFixture f(std::move(s));
        f.terminal.driveRoot = examples + "gprs-drive/";
        Form1 &w = f.attach();
        // A live simulated session of the same type and version, built beside the replay for
        // comparison.
        SimFixture sim(TypeGPRS, 31);
        Form1 &simulated = sim.window();

        // Made by recording a simulated GPRS attach; when the attach reads
        // something new, record it again: configtool --simulate gprs --record
        // docs/examples/gprs-attach.jsonl (into a new file), then close the window.
        // Its SIM PIN was left out, which is all the replay says.
        QVERIFY2(f.diagnostics.count(QLatin1Char('\n')) == 1 && f.diagnostics.contains(RedactionNote) &&
                     f.terminal.unused() == 0,
                 qPrintable("docs/examples/gprs-attach.jsonl is out of date:\n" + f.diagnostics));
        // Lines starting with "Device time : " are removed from both sides before comparing.
        const auto withoutClock = [](QStringList lines) {
            lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("Device time : ")); });
            return lines;
        };
        QStringList simulatedLines = withoutClock(sim.status());
        // The example was recorded without its SIM PIN, so the replay reads an empty one. The
        // simulated line is replaced with what the replay shows in its place.
        simulatedLines.replace(simulatedLines.indexOf(QStringLiteral("SIM PIN Read.")), QStringLiteral("SIM PIN EMPTY!"));
        QCOMPARE(withoutClock(f.ctx.statusLines()), simulatedLines);
        QCOMPARE(w.windowTitle(), simulated.windowTitle());
        // Compares which pages are visible, by object name and in order.
        const auto pageNames = [](Form1 &window) {
            QStringList names;
            for (QWidget *p : window.visiblePages())
                names << p->objectName();
            return names;
        };
        QCOMPARE(pageNames(w), pageNames(simulated));
    }

    // Every PIN and password command, in the direction that carries the
    // secret: left out of the file unless kept (then the file is its
    // owner's alone), and played back to the end either way.
    void secretsInRecordings_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("keep");
        int secretCommands = 0;
        // Adds two rows, redacted and kept, for each catalogue command marked secret.
        for (const CommandInfo &c : commandCatalogue()) {
            if (!c.secret)
                continue;
            ++secretCommands;
            for (const bool keep : {false, true})
                QTest::addRow("%s, %s", c.name, keep ? "kept" : "redacted") << int(c.byte) << keep;
        }
        QCOMPARE(secretCommands, 6); // SIM PIN, APN password, display password; read and write
    }

    void secretsInRecordings()
    {
        QFETCH(int, command);
        QFETCH(bool, keep);
        const auto cmd = static_cast<std::uint8_t>(command);
        // Tells whether the secret travels in the reply (a read) or in the request (a write). This
        // decides which report is built with the secret and which one is redacted.
        const bool read = dataInReply(cmd);
        const std::string secret = "Zq7Vw3Xk9Jt2";
        Report request{};
        Report reply{};
        if (read) {
            encodeParameterRead(request, cmd);
            reply = encodeTextParameterReply(cmd, secret);
        } else {
            QVERIFY(encodeTextParameterWrite(request, cmd, secret));
            reply = encodeWriteAck(cmd, true);
        }

        // An existing file, readable by others: kept secrets make it the
        // owner's alone, redacted ones leave it as it is.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.jsonl"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The file exists beforehand with mode 0644, so the test shows whether recording changes
        // the mode of an existing file.
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0644) == 0);
        {
            RecordFile file;
            std::string error;
            QVERIFY2(file.open(path.toStdString(), error, keep ? RecordFile::Secrets::Keep : RecordFile::Secrets::Redact),
                     error.c_str());
            // One exchange with a reply. The block closes the file before it is read.
            file.append(std::chrono::system_clock::now(), &request, RecordFile::Outcome::Reply, &reply);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The secret is searched for as hex, the form reports take in the file.
        QCOMPARE(text.contains(QByteArray::fromStdString(secret).toHex()), keep);
        // The redacted range is bytes 2 to 64, everything after the report id and the command
        // byte.
        QCOMPARE(text.contains("\"redacted\":[2,64]"), !keep);
        QCOMPARE(fileMode(path), keep ? 0600 : 0644);
        if (!keep) { // the filler from the length byte on
            // The two kept bytes, then 63 bytes of '*'. Since 2 + 63 = 65, the whole report is
            // covered, which hides the secret's length as well.
            const Report &redacted = read ? reply : request;
            QVERIFY2(text.contains('"' + QByteArray(reinterpret_cast<const char *>(redacted.data()), 2).toHex() +
                                   QByteArray(63, '*').toHex() + '"'),
                     text.constData());
        }

        ReplayScript s;
        std::string error;
        QVERIFY2(ReplayScript::load(path.toStdString(), s, error), error.c_str());
        // Plays the loaded file through a ReplayTerminal alone, without a window.
        ReplayTerminal terminal(std::move(s));
        QString diagnostics;
        terminal.diagnostics = [&diagnostics](const std::string &t) { diagnostics += QString::fromStdString(t); };
        // A redacted write takes any text, of any length.
        Report sent = request;
        // Only a redacted write gets new text; a kept write must be sent unchanged to match.
        if (!read && !keep)
            QVERIFY(encodeTextParameterWrite(sent, cmd, "another, longer one"));
        // write returns the full report size when the request matches the recording, and -1 when
        // it does not.
        QCOMPARE(terminal.write(sent), int(ReportSize));
        Report played{};
        QCOMPARE(terminal.read(played), ReportLink::ReadResult::Ok);
        if (read) {
            const TextParameterReply r = decodeTextParameterReply(played, cmd);
            // As a terminal with an empty secret answers: length 0.
            QCOMPARE(int(r.outcome), int(keep ? TextParameterReply::Value : TextParameterReply::Empty));
            QCOMPARE(r.text, keep ? secret : std::string());
            // A redacted reply plays back exactly as the encoding of an empty-text reply.
            if (!keep)
                QCOMPARE(played, encodeTextParameterReply(cmd, ""));
        } else {
            QVERIFY(writeAcknowledged(played, cmd));
        }
        QCOMPARE(terminal.unused(), std::size_t(0));
        // The redaction note comes once, and only after a redacted exchange has played. A kept
        // session leaves diagnostics empty.
        QCOMPARE(terminal.redactionNoted(), !keep);
        QCOMPARE(diagnostics.contains(RedactionNote), !keep);
        QCOMPARE(diagnostics.count(QLatin1Char('\n')), keep ? 0 : 1);
    }

    // A redacted request still has to be the same command, and the note
    // comes once however many redacted exchanges play.
    void redactedRequestMatchesOnlyItsCommand()
    {
        // 63 '*' bytes as hex, the filler the recorder writes from byte 2 on.
        const QString filler = QString::fromLatin1(QByteArray(63, '*').toHex());
        // Two redacted write exchanges that share a command byte and the same acknowledging reply.
        ReplayTerminal terminal(script(QStringLiteral("{\"send\": \"000d%1\", \"recv\": \"000d0101\", \"redacted\": [2, 64]}\n"
                                                      "{\"send\": \"000d%1\", \"recv\": \"000d0101\", \"redacted\": [2, 64]}\n")
                                           .arg(filler)));
        QString diagnostics;
        terminal.diagnostics = [&diagnostics](const std::string &t) { diagnostics += QString::fromStdString(t); };
        Report request{};
        // An APN write carries a command byte other than the recorded one, so the redacted
        // exchange refuses it. No note is given, since nothing redacted has played.
        QVERIFY(encodeTextParameterWrite(request, CmdWriteApnName, "1234"));
        QCOMPARE(terminal.write(request), -1);
        QVERIFY2(diagnostics.contains(QStringLiteral("does not match line 1 (byte 1 differs)")), qPrintable(diagnostics));
        QVERIFY(!terminal.redactionNoted());
        diagnostics.clear();
        // A four-character PIN and an empty one both match. Only bytes 0 and 1 lie before the
        // redacted range, and so only they are compared.
        for (const char *pin : {"1234", ""}) {
            QVERIFY(encodeTextParameterWrite(request, CmdWriteSimPin, pin));
            QCOMPARE(terminal.write(request), int(ReportSize));
            Report reply{};
            QCOMPARE(terminal.read(reply), ReportLink::ReadResult::Ok);
            QVERIFY(writeAcknowledged(reply, CmdWriteSimPin));
        }
        QCOMPARE(diagnostics.count(RedactionNote), 1);
        QVERIFY2(diagnostics.contains(QStringLiteral("line 1 is the first played")), qPrintable(diagnostics));
        QCOMPARE(terminal.unused(), std::size_t(0));
    }

    void failuresSurviveTheFile()
    {
        // Platform error texts may hold quotes, control and non-ASCII
        // characters; the line must stay JSON and give the text back.
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("failures.jsonl")).toStdString();
        // The text holds quotes, a tab, a backslash and a two-byte UTF-8 character, each of which
        // JSON has to escape or carry intact.
        const std::string text = "read \"failed\"\tat C:\\ \xc3\xbc";
        Report request{};
        // Only the command byte is set and the rest stays zero; the whole report is recorded as
        // the request.
        request[1] = 3;
        {
            RecordFile file;
            std::string error;
            QVERIFY2(file.open(path, error), error.c_str());
            const auto now = std::chrono::system_clock::now();
            file.append(now, &request, RecordFile::Outcome::ReadError, nullptr, text);
            file.append(now, &request, RecordFile::Outcome::WriteError, nullptr, text);
            // A time-out with no request gives a line without send.
            file.append(now, nullptr, RecordFile::Outcome::Timeout);
        }
        ReplayScript s;
        std::string error;
        QVERIFY2(ReplayScript::load(path, s, error), error.c_str());
        // size() counts all three exchanges. rewind() then starts next() again from the first.
        QCOMPARE(s.size(), std::size_t(3));
        std::vector<ReplayExchange> exchanges(3);
        QVERIFY(s.rewind(error));
        for (ReplayExchange &x : exchanges)
            QVERIFY2(s.next(x, error), error.c_str());
        QCOMPARE(exchanges[0].outcome, ReplayExchange::Outcome::ReadError);
        QCOMPARE(exchanges[0].error, text);
        // The request comes back as the full report, zeros included.
        QCOMPARE(exchanges[0].send, std::vector<std::uint8_t>(request.begin(), request.end()));
        QCOMPARE(exchanges[1].outcome, ReplayExchange::Outcome::WriteError);
        QCOMPARE(exchanges[1].error, text);
        QVERIFY(!exchanges[2].hasSend);
        QCOMPARE(exchanges[2].outcome, ReplayExchange::Outcome::Timeout);
        ReplayExchange more;
        // At the end, next returns false with an empty error, which tells the end of the file
        // apart from a read failure.
        QVERIFY(!s.next(more, error));
        QCOMPARE(error, std::string());
    }

    // A recording far larger than what is read of it at a time plays to
    // its end, line numbers and all.
    void longRecordingPlaysThrough()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.jsonl"));
        // The file holds pairs of lines: a note of k % 50 characters, then the exchange.
        const int count = 3000;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int k = 0; k < count; ++k) {
                // Every exchange answers with its own number in byte 3.
                file.write(QStringLiteral("{\"note\": \"%1\"}\n{\"send\": \"0007\", \"recv\": \"0007%2\"}\n")
                               .arg(QString(k % 50, QLatin1Char('n')))
                               .arg(k % 256, 2, 16, QLatin1Char('0'))
                               .toLatin1());
            }
        }
        ReplayScript s;
        std::string error;
        QVERIFY2(ReplayScript::load(path.toStdString(), s, error), error.c_str());
        QCOMPARE(s.size(), std::size_t(count));
        ReplayTerminal terminal(std::move(s));
        QString diagnostics;
        terminal.diagnostics = [&diagnostics](const std::string &text) { diagnostics += QString::fromStdString(text); };
        Report request{};
        request[1] = 7;
        for (int k = 0; k < count; ++k) {
            QCOMPARE(terminal.firstUnusedLine(), 2 * k + 2);
            QCOMPARE(terminal.write(request), int(ReportSize));
            Report reply{};
            QCOMPARE(terminal.read(reply), ReportLink::ReadResult::Ok);
            QCOMPARE(int(reply[2]), k % 256);
        }
        QCOMPARE(terminal.unused(), std::size_t(0));
        // firstUnusedLine is 0 once every exchange has played.
        QCOMPARE(terminal.firstUnusedLine(), 0);
        // A write past the end fails with -1 and a diagnostic.
        QCOMPARE(terminal.write(request), -1);
        QVERIFY(diagnostics.contains(QStringLiteral("the recording has no more exchanges")));
    }

    void badRecordingIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("{\"send\": \"0007\", \"recv\": \"0007\"}\n");
        QTest::newRow("not JSON") << ok + "send 0007\n" << "scenario.jsonl:2: not JSON";
        QTest::newRow("not an object") << ok + "[\"0007\"]\n" << "scenario.jsonl:2: not a JSON object";
        QTest::newRow("odd hex") << ok + "{\"send\": \"007\"}\n" << "scenario.jsonl:2: \"send\" has an odd number";
        QTest::newRow("not hex") << ok + "{\"send\": \"00 0g\"}\n" << "scenario.jsonl:2: \"send\" is not hex";
        // 132 hex digits are 66 bytes, one more than the 65-byte report.
        QTest::newRow("66 bytes") << ok + QStringLiteral("{\"send\": \"00\", \"recv\": \"%1\"}\n").arg(QString(132, '0'))
                                  << "scenario.jsonl:2: \"recv\" holds more than 65 bytes";
        QTest::newRow("misspelt key") << ok + "{\"sent\": \"0007\"}\n" << "scenario.jsonl:2: unknown key \"sent\"";
        QTest::newRow("reply and failure") << ok + "{\"send\": \"0007\", \"recv\": \"0007\", \"fail\": \"time-out\"}\n"
                                           << "scenario.jsonl:2: has both";
        QTest::newRow("unknown failure") << ok + "{\"send\": \"0007\", \"fail\": \"lost\"}\n"
                                         << "scenario.jsonl:2: \"fail\" must be";
        QTest::newRow("redacted not a range") << ok + "{\"send\": \"000d\", \"redacted\": \"2-64\"}\n"
                                              << "scenario.jsonl:2: \"redacted\" must be [first, last]";
        // redacted takes whole numbers with 2 <= first <= last <= 64. The value 1 would cover the
        // command byte, 65 lies past the report, [9, 8] runs backwards and 2.5 is not whole.
        QTest::newRow("redacted report id or command")
            << ok + "{\"send\": \"000d\", \"redacted\": [1, 64]}\n" << "scenario.jsonl:2: \"redacted\" must be";
        QTest::newRow("redacted past the report") << ok + "{\"send\": \"000d\", \"redacted\": [2, 65]}\n"
                                                  << "scenario.jsonl:2: \"redacted\" must be";
        QTest::newRow("redacted backwards") << ok + "{\"send\": \"000d\", \"redacted\": [9, 8]}\n"
                                            << "scenario.jsonl:2: \"redacted\" must be";
        QTest::newRow("redacted fraction") << ok + "{\"send\": \"000d\", \"redacted\": [2.5, 8]}\n"
                                           << "scenario.jsonl:2: \"redacted\" must be";
        // A redacted read needs its reply, a redacted write needs its request, and the request has
        // to reach byte 1 so the command can still be matched.
        QTest::newRow("redacted read without its reply")
            << ok + "{\"send\": \"000c\", \"fail\": \"time-out\", \"redacted\": [2, 64]}\n"
            << "scenario.jsonl:2: \"redacted\" needs \"recv\"";
        QTest::newRow("redacted write without its request")
            << ok + "{\"recv\": \"000d01\", \"redacted\": [2, 64]}\n" << "scenario.jsonl:2: \"redacted\" needs \"send\"";
        QTest::newRow("redacted without the command") << ok + "{\"send\": \"00\", \"redacted\": [2, 64]}\n"
                                                      << "scenario.jsonl:2: \"redacted\" needs the command byte";
        // A note of MaxLine characters plus the JSON around it is longer than the limit and is
        // refused with its line number. The next row checks the same for a last line of MaxLine +
        // 1 spaces with no line end.
        QTest::newRow("line too long")
            << ok + QStringLiteral("{\"note\": \"%1\"}\n").arg(QString(int(ReplayScript::MaxLine), QLatin1Char('x')))
            << "scenario.jsonl:2: longer than 65536 bytes";
        QTest::newRow("line too long, no line end") << ok + ok + QString(int(ReplayScript::MaxLine) + 1, QLatin1Char(' '))
                                                    << "scenario.jsonl:3: longer than 65536 bytes";
    }

    void badRecordingIsRefused()
    {
        QFETCH(QString, text);
        ReplayScript s;
        std::string error;
        QVERIFY(!ReplayScript::parse(text.toStdString(), "scenario.jsonl", s, error));
        QFETCH(QString, message);
        // The message is checked with startsWith, so only its beginning is fixed.
        QVERIFY2(QString::fromStdString(error).startsWith(message), error.c_str());
    }

    // Whatever keeps a recording from being read refuses it: nothing is
    // taken for an empty recording.
    void unreadableRecordingIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "/nonexistent/session.jsonl" << "/nonexistent/session.jsonl: no such file";
        QTest::newRow("folder") << "/" << "/: not a file";
        // /proc/self/mem exists, but reading it from the start fails with EIO, so the error ends
        // with the system's text for EIO.
        QTest::newRow("read error") << "/proc/self/mem" << "/proc/self/mem: " + QString::fromLocal8Bit(std::strerror(EIO));
    }

    void unreadableRecordingIsRefused()
    {
        QFETCH(QString, path);
        // Skipped on systems with no /proc.
        if (!QFile::exists(path) && path.startsWith(QLatin1String("/proc")))
            QSKIP("no /proc here");
        ReplayScript s;
        std::string error;
        QVERIFY(!ReplayScript::load(path.toStdString(), s, error));
        // Here the whole message is compared: the path, a colon and the reason.
        QTEST(QString::fromStdString(error), "message");
    }
};

// QTEST_MAIN supplies main() with an application object, which the window in ReplayFixture needs.
QTEST_MAIN(TestReplay)
#include "tst_replay.moc"
