/*
 * Checks how configuration parameters are packed into, and read back from, the fixed-size Report
 * exchanged with the terminal, how text typed in the pages becomes bytes the terminal can take,
 * and how the settings pages carry out reads, writes and factory defaults. The payload tests call
 * the codec functions on hand-built reports, using the layout byte 1 = command, byte 2 = length,
 * payload from byte 3 for up to 62 bytes. The page tests mostly use Attached, which opens the
 * window and then clears both the status list and the terminal's recorded requests, so each test
 * sees only what its own clicks caused. Results are judged by the status lines, the terminal's
 * parameterState, and the requests list that sent() and find_if search by command byte.
 */
#include "SimFixture.h"

#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/UInt32SpinBox.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/TerminalText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace ct;

namespace {
// Copies count bytes of the report, starting at from, into a QByteArray for comparison; it does no
// bounds check, so callers keep from + count inside the report.
QByteArray bytesOf(const Report &r, std::size_t from, std::size_t count)
{
    return QByteArray(reinterpret_cast<const char *>(r.data() + from), static_cast<qsizetype>(count));
}

// Builds a reply as the terminal would send it. The length byte is set independently of the
// payload, so rows can make the two disagree (length 0 over a payload of "stale"). The payload is
// cut at 62 bytes, the space left after the three header bytes.
Report reportOf(int command, int length, const QByteArray &payload)
{
    Report r{};
    r[1] = static_cast<std::uint8_t>(command);
    r[2] = static_cast<std::uint8_t>(length);
    std::copy(payload.begin(), payload.begin() + std::min<qsizetype>(payload.size(), 62), r.begin() + 3);
    return r;
}

// How many requests with this command byte the terminal received.
int sent(const SimFixture &f, std::uint8_t command)
{
    // Matches on byte 1 only, so requests for any other command are not counted.
    return static_cast<int>(std::count_if(f.terminal.requests.begin(), f.terminal.requests.end(),
                                          [command](const Report &r) { return r[1] == command; }));
}

// A terminal of the model attached and read, the status list cleared.
struct Attached : SimFixture {
    // Every Attached terminal runs firmware 31; only the model varies.
    explicit Attached(std::uint8_t type) : SimFixture(type, 31)
    {
        // The order matters: window() attaches and reads, which fills the status list and the
        // request log, and only after that are both cleared.
        window();
        ctx.ClearStatus();
        terminal.requests.clear();
    }
};
} // namespace

class TestParameters : public QObject {
    Q_OBJECT
private slots:
    // Test mode keeps settings written by the window, including FactoryDefaults below, away from
    // the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- Payloads ---

    void textWrite_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("PIN") << QByteArray("1846") << true;
        // 61 characters plus the end byte fill the 62-byte payload exactly; 62 characters would
        // need 63 bytes.
        QTest::newRow("61 characters") << QByteArray(61, 'a') << true;
        QTest::newRow("62 characters") << QByteArray(62, 'a') << false;
    }

    void textWrite()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fits);
        Report r{};
        // A report filled with 0xEE shows whether a refused encode left it untouched.
        r.fill(0xEE);
        QCOMPARE(encodeTextParameterWrite(r, CmdWriteSimPin, text.toStdString()), fits);
        if (!fits) {
            QCOMPARE(r[1], 0xEE); // nothing prepared to send
            return;
        }
        QCOMPARE(r[0], 0);
        QCOMPARE(r[1], CmdWriteSimPin);
        // The length counts the end byte, so "1846" gives 5.
        QCOMPARE(int(r[2]), text.size() + 1);
        QCOMPARE(bytesOf(r, 3, static_cast<std::size_t>(text.size()) + 1), text + QByteArray(1, '\0'));
    }

    void textReply_data()
    {
        QTest::addColumn<Report>("reply");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("text");
        // "Internet" plus its end byte gives length 9. The length-0 row is Empty even though the
        // payload holds text, so the length byte decides. A wrong echo is Rejected, and 62 bytes
        // with no end byte still decode to all 62 characters.
        QTest::newRow("text") << reportOf(CmdReadApnName, 9, "Internet") << int(TextParameterReply::Value)
                              << QByteArray("Internet");
        QTest::newRow("length 0 is empty") << reportOf(CmdReadApnName, 0, "stale") << int(TextParameterReply::Empty)
                                           << QByteArray();
        QTest::newRow("other echo") << reportOf(CmdReadSimPin, 9, "Internet") << int(TextParameterReply::Rejected)
                                    << QByteArray();
        QTest::newRow("no end byte") << reportOf(CmdReadApnName, 62, QByteArray(62, 'x'))
                                     << int(TextParameterReply::Value) << QByteArray(62, 'x');
    }

    void textReply()
    {
        QFETCH(Report, reply);
        // The decoder is told which command the reply must echo; a reply echoing CmdReadSimPin
        // does not match.
        const TextParameterReply r = decodeTextParameterReply(reply, CmdReadApnName);
        QTEST(int(r.outcome), "outcome");
        QTEST(QByteArray::fromStdString(r.text), "text");
    }

    void groupWrite_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::addColumn<int>("length"); // -1: refused
        QTest::addColumn<QByteArray>("payload");
        // 12 characters + 1, 0 + 1, 3 + 1 gives 18 bytes; an empty text is just its end byte.
        QTest::newRow("example") << QList<QByteArray>{"+40700111222", "", "112"} << 18
                                 << QByteArray("+40700111222\0\0" "112\0", 18);
        QTest::newRow("all empty") << QList<QByteArray>{"", "", ""} << 3 << QByteArray(3, '\0');
        // 20 + 20 + 19 characters plus three end bytes make exactly 62 and fit. One more character
        // makes 63, which is refused.
        QTest::newRow("62 bytes") << QList<QByteArray>{QByteArray(20, '1'), QByteArray(20, '2'), QByteArray(19, '3')}
                                  << 62 << QByteArray(20, '1') + '\0' + QByteArray(20, '2') + '\0' + QByteArray(19, '3') + '\0';
        QTest::newRow("63 bytes") << QList<QByteArray>{QByteArray(20, '1'), QByteArray(20, '2'), QByteArray(20, '3')}
                                  << -1 << QByteArray();
    }

    void groupWrite()
    {
        QFETCH(QList<QByteArray>, texts);
        QFETCH(int, length);
        QFETCH(QByteArray, payload);
        std::vector<std::string> v;
        for (const QByteArray &t : texts)
            v.push_back(t.toStdString());
        Report r{};
        // The return value tells whether the texts fit; the report is only inspected when they do.
        QCOMPARE(encodeTextGroupWrite(r, CmdWriteUserPhones, v), length >= 0);
        if (length < 0)
            return;
        QCOMPARE(r[1], CmdWriteUserPhones);
        QCOMPARE(int(r[2]), length);
        QCOMPARE(bytesOf(r, 3, static_cast<std::size_t>(length)), payload);
    }

    void groupReply_data()
    {
        QTest::addColumn<Report>("reply");
        QTest::addColumn<QStringList>("texts"); // empty list: read error
        QTest::newRow("three") << reportOf(CmdReadUserPhones, 18, QByteArray("+40700111222\0\0" "112\0", 18))
                               << QStringList{"+40700111222", "", "112"};
        // The length byte does not split the texts: the third takes what
        // follows the second end byte.
        QTest::newRow("two texts") << reportOf(CmdReadUserPhones, 6, QByteArray("+43\0" "1\0" "old\0", 10))
                                   << QStringList{"+43", "1", "old"};
        // With no end byte anywhere, the first text runs to the end of the payload and the other
        // two come back empty.
        QTest::newRow("text to report end") << reportOf(CmdReadUserPhones, 62, QByteArray(62, '7'))
                                            << QStringList{QString(62, '7'), "", ""};
        // A length of 0 or a wrong echo both give no value at all, rather than three empty texts.
        QTest::newRow("length 0") << reportOf(CmdReadUserPhones, 0, QByteArray("+43\0\0\0", 6)) << QStringList{};
        QTest::newRow("other echo") << reportOf(CmdReadServerPhones, 6, QByteArray("+43\0\0\0", 6)) << QStringList{};
    }

    void groupReply()
    {
        QFETCH(Report, reply);
        QFETCH(QStringList, texts);
        // The decoder is asked for exactly three texts, the count the display terminal keeps per
        // group.
        const auto got = decodeTextGroupReply(reply, CmdReadUserPhones, 3);
        QCOMPARE(got.has_value(), !texts.isEmpty());
        if (!got)
            return;
        QStringList shown;
        for (const std::string &t : *got)
            shown << QString::fromStdString(t);
        QCOMPARE(shown, texts);
    }

    void numberPayloads()
    {
        Report r{};
        // Numbers go as four bytes, most significant first: 255 becomes 00 00 00 FF with length 4.
        encodeNumberParameterWrite(r, CmdWriteP1, 255);
        QCOMPARE(int(r[2]), 4);
        QCOMPARE(bytesOf(r, 3, 4), QByteArray("\0\0\0\xff", 4));

        // FF FF FF FE decodes to 4294967294, so the full unsigned 32-bit range is kept. A length
        // of 0 or the P2 echo on a P1 read gives an empty optional.
        QCOMPARE(decodeNumberParameterReply(reportOf(CmdReadP1, 4, QByteArray("\xff\xff\xff\xfe", 4)), CmdReadP1),
                 std::optional<std::uint32_t>(4294967294u));
        QCOMPARE(decodeNumberParameterReply(reportOf(CmdReadP1, 0, QByteArray("\0\0\0\x05", 4)), CmdReadP1),
                 std::optional<std::uint32_t>());
        QCOMPARE(decodeNumberParameterReply(reportOf(CmdReadP2, 4, QByteArray("\0\0\0\x05", 4)), CmdReadP1),
                 std::optional<std::uint32_t>());
    }

    void serverWrite_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("length"); // -1: refused
        // 8 + 1 + 4 + 1 = 14 bytes. Two empty fields still take their two end bytes. 52 + 6
        // characters fill the 60-character limit, and 55 + 6 = 61 is refused.
        QTest::newRow("10.0.0.1:4040") << QByteArray("10.0.0.1") << QByteArray("4040") << 14;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << 2;
        QTest::newRow("typing limits") << QByteArray(52, 'h') << QByteArray("404040") << 60;
        QTest::newRow("61 characters") << QByteArray(55, 'h') << QByteArray("404040") << -1;
    }

    void serverWrite()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, port);
        QFETCH(int, length);
        Report r{};
        // The settings are brace-initialised with address first and port second.
        QCOMPARE(encodeServerSettingsWrite(r, {address.toStdString(), port.toStdString()}), length >= 0);
        if (length < 0)
            return;
        QCOMPARE(r[1], CmdWriteServerSettings);
        QCOMPARE(int(r[2]), length);
        // The payload is the address, an end byte, the port and another end byte.
        QCOMPARE(bytesOf(r, 3, static_cast<std::size_t>(length)), address + '\0' + port + '\0');
    }

    void serverReply_data()
    {
        QTest::addColumn<Report>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        // Unlike text and group replies, a length of 0 is still accepted here; the address is
        // empty and the port is read after the first end byte. A payload with no end byte becomes
        // the address, leaving the port empty.
        QTest::newRow("address and port") << reportOf(CmdReadServerSettings, 14, QByteArray("10.0.0.1\0" "4040\0", 14))
                                          << true << "10.0.0.1" << "4040";
        QTest::newRow("empty address") << reportOf(CmdReadServerSettings, 0, QByteArray("\0" "4040\0", 6)) << true << ""
                                       << "4040";
        QTest::newRow("address to report end") << reportOf(CmdReadServerSettings, 62, QByteArray(62, 'h')) << true
                                               << QString(62, 'h') << "";
        QTest::newRow("other echo") << reportOf(CmdReadSimPin, 14, QByteArray("10.0.0.1\0" "4040\0", 14)) << false << ""
                                    << "";
    }

    void serverReply()
    {
        QFETCH(Report, reply);
        // No expected command is passed; the decoder checks the echo against the server-settings
        // read itself.
        const auto server = decodeServerSettingsReply(reply);
        QTEST(server.has_value(), "accepted");
        if (!server)
            return;
        QTEST(QString::fromStdString(server->address), "address");
        QTEST(QString::fromStdString(server->port), "port");
    }

    // --- Server and mobile data ---

    void gprsReadGivesFiveLines()
    {
        Attached f(TypeGPRS);
        GprsSettingsPage &g = *f.ctx.pages.gprs;
        SimParameterState &s = f.terminal.parameterState;
        // An empty PIN on the terminal produces its own status line, and the read overwrites the
        // 9999 typed in the box rather than keeping it.
        s.simPin = "";
        s.apnName = "live.vodafone.com";
        s.apnUsername = "live.vodafone.com";
        s.apnPassword = "quintary";
        g.PINtextBox->setText(QStringLiteral("9999"));
        g.ReadGPRSSettingsbutton->click();
        // Four parameter lines come first, and then one summary line for the whole read.
        QCOMPARE(f.status(), (QStringList{"SIM PIN EMPTY!", "APN Name Read.", "APN Username Read.", "APN Password Read.",
                                          "Settings Read."}));
        QCOMPARE(g.PINtextBox->text(), QString());
        QCOMPARE(g.APNtextBox->text(), QStringLiteral("live.vodafone.com"));
        QCOMPARE(g.PasswordtextBox->text(), QStringLiteral("quintary"));
    }

    void gprsWriteRunsEveryStep()
    {
        Attached f(TypeLTE);
        GprsSettingsPage &g = *f.ctx.pages.gprs;
        g.PINtextBox->setText(QStringLiteral("4321"));
        g.APNtextBox->setText(QStringLiteral("net"));
        g.UsernametextBox->clear();
        g.PasswordtextBox->setText(QStringLiteral("pw"));
        // A terminal that refuses the APN name: the later steps still run.
        f.terminal.setHandler(CmdWriteApnName, [](const Report &) -> std::optional<Report> {
            return encodeWriteAck(CmdWriteApnName, false);
        });
        g.WriteGPRSSettingsbutton->click();
        // The failed APN name step does not stop the chain, and the summary line still reports the
        // settings as written.
        QCOMPARE(f.status(), (QStringList{"SIM PIN Written.", "APN Name Write error.", "APN Username Written.",
                                          "APN Password Written.", "Settings Written."}));
        const SimParameterState &s = f.terminal.parameterState;
        QCOMPARE(s.simPin, std::string("4321"));
        QCOMPARE(s.apnUsername, std::string());
        QCOMPARE(s.apnPassword, std::string("pw"));
        // An empty text goes out as its end byte alone.
        const auto user = std::find_if(f.terminal.requests.begin(), f.terminal.requests.end(),
                                       [](const Report &r) { return r[1] == CmdWriteApnUsername; });
        QVERIFY(user != f.terminal.requests.end());
        // A cleared box is sent as length 1 with a single zero byte.
        QCOMPARE(int((*user)[2]), 1);
        QCOMPARE(int((*user)[3]), 0);
    }

    void serverSettingsRoundTrip()
    {
        Attached f(TypeGPRS);
        ServerSettingsPage &p = *f.ctx.pages.server;
        p.ServerAddresstextBox->setText(QStringLiteral("10.0.0.1"));
        p.ServerPorttextBox->setText(QStringLiteral("4040"));
        p.WriteServerSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Server Settings Written."));
        QCOMPARE(int(f.terminal.requests.back()[2]), 14);

        // The terminal's state is changed directly, so the read can only show these values if it
        // fetches them.
        f.terminal.parameterState.serverAddress = "rdu2.example.net";
        f.terminal.parameterState.serverPort = "5050";
        p.ReadServerSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Server Settings Read."));
        QCOMPARE(p.ServerAddresstextBox->text(), QStringLiteral("rdu2.example.net"));
        QCOMPARE(p.ServerPorttextBox->text(), QStringLiteral("5050"));

        // A reply echoing the wrong command is refused, and the address box keeps what the
        // previous read put there.
        f.terminal.faults.echo = CmdReadSimPin;
        p.ReadServerSettingsbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Server Settings Read ERROR. Probably in bootloader mode."));
        QCOMPARE(p.ServerAddresstextBox->text(), QStringLiteral("rdu2.example.net"));
    }

    // Texts the report cannot carry are refused before anything is sent.
    void oversizedTextsRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("line");
        // 62 characters is one more than the 61 a text may have. For the user numbers, 28 + 16 +
        // 16 characters plus three end bytes make 63. For the server, a 57-character address plus
        // the 4-character port makes 61 characters, one over 60.
        QTest::newRow("APN name 62") << int(TypeGPRS) << "APNtextBox" << 62 << int(CmdWriteApnName)
                                     << "APN Name not written: the text is longer than 61 characters.";
        QTest::newRow("user numbers 63 bytes")
            << int(TypeVeyraDisplay) << "User1textBox" << 28 << int(CmdWriteUserPhones)
            << "User Phone number not written: the texts take more than 62 bytes together (one per character and "
               "one after each text).";
        QTest::newRow("address and port 61")
            << int(TypeGPRS) << "ServerAddresstextBox" << 57 << int(CmdWriteServerSettings)
            << "Server Settings not written: the address and port together are longer than 60 characters.";
    }

    void oversizedTextsRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, field);
        QFETCH(int, length);
        QFETCH(int, command);
        Attached f(static_cast<std::uint8_t>(type));
        Form1 &w = f.window();
        // As a read from the terminal could fill it: past the typing limit.
        // A host name for the address, digits for the phone numbers.
        const QLatin1Char fill(field == QLatin1String("ServerAddresstextBox") ? 'a' : '9');
        // Fields are found by object name, so the row's field string must match the widget's
        // objectName.
        w.findChild<QLineEdit *>(field)->setText(QString(length, fill));
        // The other two user numbers and the port are set so each row's totals come out as worked
        // above; they do not matter for the rows that target a different field.
        f.ctx.pages.veyraSettings->User2textBox->setText(QString(16, QLatin1Char('8')));
        f.ctx.pages.veyraSettings->User3textBox->setText(QString(16, QLatin1Char('7')));
        f.ctx.pages.server->ServerPorttextBox->setText(QStringLiteral("4040"));
        // This button writes every page, so other pages produce their own lines; filtering on "not
        // written" keeps just the refusal.
        w.ConnectWriteSettings_btn->click();
        QFETCH(QString, line);
        QCOMPARE(f.status().filter(QStringLiteral("not written")), QStringList{line});
        // No request with the refused command may have reached the terminal.
        QCOMPARE(sent(f, static_cast<std::uint8_t>(command)), 0);
    }

    // What may go to the terminal, by kind of field.
    void terminalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes"); // when sent
        QTest::addColumn<QString>("refused");  // the character named otherwise
        const int line = int(TextKind::Line), multi = int(TextKind::MultiLine), host = int(TextKind::HostName);
        // Latin-1 characters go as one byte each. A character outside Latin-1 is refused and named
        // as itself, while control characters, including DEL, C1 controls and a line break in a
        // single-line field, are named in U+ form.
        QTest::newRow("Latin-1 accents") << QStringLiteral("caf\u00e9 \u00e0 Z\u00fcrich \u00ff") << line
                                         << QByteArray("caf\xe9 \xe0 Z\xfcrich \xff") << QString();
        QTest::newRow("APN with s-comma") << QStringLiteral("internet.\u0219") << line << QByteArray()
                                          << QStringLiteral("\u0219");
        QTest::newRow("NUL") << QString::fromLatin1("12\0" "34", 5) << line << QByteArray() << QStringLiteral("U+0000");
        QTest::newRow("tab") << QStringLiteral("12\t34") << line << QByteArray() << QStringLiteral("U+0009");
        QTest::newRow("DEL") << QStringLiteral("12\x7f") << line << QByteArray() << QStringLiteral("U+007F");
        QTest::newRow("C1 control") << QStringLiteral("12\u0085") << line << QByteArray() << QStringLiteral("U+0085");
        QTest::newRow("line break in a line") << QStringLiteral("a\nb") << line << QByteArray()
                                              << QStringLiteral("U+000A");
        // A character outside 16 bits is named as the whole character, not as half of a surrogate
        // pair.
        QTest::newRow("outside 16 bits, named whole") << QStringLiteral("a\U0001F600") << line << QByteArray()
                                                      << QStringLiteral("\U0001F600");
        // Multi-line text keeps CR, LF and CRLF as they are, but a tab is still refused.
        QTest::newRow("message line breaks") << QStringLiteral("\u00c7a va?\r\nJa\rsch\u00f6n\n") << multi
                                             << QByteArray("\xc7" "a va?\r\nJa\rsch\xf6n\n") << QString();
        QTest::newRow("message tab") << QStringLiteral("a\tb") << multi << QByteArray() << QStringLiteral("U+0009");
        QTest::newRow("message s-comma") << QStringLiteral("Bra\u0219ov\r\n") << multi << QByteArray()
                                         << QStringLiteral("\u0219");
        // Host names are converted with IDNA into the ACE form with an "xn--" prefix. ASCII names
        // and dotted addresses keep their case and form as typed.
        QTest::newRow("international host name") << QStringLiteral("bucure\u0219ti.example") << host
                                                  << QByteArray("xn--bucureti-m9c.example") << QString();
        QTest::newRow("Latin-1 host name") << QStringLiteral("m\u00fcnchen.de") << host
                                           << QByteArray("xn--mnchen-3ya.de") << QString();
        QTest::newRow("ASCII host as typed") << QStringLiteral("RDU2.Example.net") << host
                                             << QByteArray("RDU2.Example.net") << QString();
        QTest::newRow("dotted address") << QStringLiteral("10.0.0.1") << host << QByteArray("10.0.0.1") << QString();
        // When IDNA cannot convert a name, the refusal names the non-Latin-1 character. A control
        // character is reported first, even when a character IDNA cannot take follows it.
        QTest::newRow("host IDNA cannot take") << QStringLiteral("my host.\u0219") << host << QByteArray()
                                               << QStringLiteral("\u0219");
        QTest::newRow("host with a control") << QStringLiteral("a\u0001.\u0219") << host << QByteArray()
                                             << QStringLiteral("U+0001");
    }

    void terminalText()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refused);
        const TerminalText t = toTerminalText(text, static_cast<TextKind>(kind));
        // The conversion succeeds exactly when the row names no refused character.
        QCOMPARE(t.ok, refused.isEmpty());
        if (t.ok) {
            QCOMPARE(t.bytes, bytes);
        } else {
            // The status line is built from the field's label and the refused character, as
            // returned by toTerminalText.
            QCOMPARE(refusedTextLine(QStringLiteral("APN"), t.refused),
                     QStringLiteral("APN not written: '%1' cannot be sent to the terminal.").arg(refused));
        }
    }

    // Through the pages: a text that cannot go refuses its whole operation
    // before anything is sent; one that can goes as its wire form.
    void textsCheckedBeforeSending_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<int>("command"); // the request that carries the text
        QTest::addColumn<QByteArray>("wire"); // empty: nothing at all is sent
        const QString s = QStringLiteral("\u0219");
        // Builds the single status line a refusal leaves, which is the entire status list for
        // refused rows.
        const auto refusal = [](const char *label, const QString &c) {
            return QStringList{QStringLiteral("%1 not written: '%2' cannot be sent to the terminal.")
                                   .arg(QLatin1String(label), c)};
        };
        // The address goes in ACE form, so the wire holds 24 characters, an end byte and "4040":
        // 29 bytes.
        QTest::newRow("international address") << int(TypeGPRS) << "ServerAddresstextBox"
                                               << QStringLiteral("bucure\u0219ti.example") << "WriteServerSettingsbutton"
                                               << QStringList{"Server Settings Written."}
                                               << int(CmdWriteServerSettings)
                                               << QByteArray("xn--bucureti-m9c.example\0" "4040", 29);
        QTest::newRow("address with NUL") << int(TypeGPRS) << "ServerAddresstextBox"
                                          << QString::fromLatin1("10.0.0.1\0", 9) << "WriteServerSettingsbutton"
                                          << refusal("Address", "U+0000") << int(CmdWriteServerSettings)
                                          << QByteArray();
        QTest::newRow("port") << int(TypeGPRS) << "ServerPorttextBox" << "40" + s << "WriteServerSettingsbutton"
                              << refusal("Port", s) << int(CmdWriteServerSettings) << QByteArray();
        QTest::newRow("APN") << int(TypeLTE) << "APNtextBox" << "internet." + s << "WriteGPRSSettingsbutton"
                             << refusal("APN", s) << int(CmdWriteApnName) << QByteArray();
        // An APN itself is held to the characters of a host name.
        QTest::newRow("APN user, Latin-1") << int(TypeLTE) << "UsernametextBox" << QStringLiteral("us\u00e9r")
                                           << "WriteGPRSSettingsbutton"
                                           << QStringList{"SIM PIN Written.", "APN Name Written.",
                                                          "APN Username Written.", "APN Password Written.",
                                                          "Settings Written."}
                                           << int(CmdWriteApnUsername) << QByteArray("us\xe9r\0", 5);
        QTest::newRow("PIN") << int(TypeGPRS) << "PINtextBox" << QStringLiteral("12\u000134")
                             << "WriteGPRSSettingsbutton" << refusal("PIN", "U+0001") << int(CmdWriteSimPin)
                             << QByteArray();
        // Even though the password is the last step, its refusal stops the whole write; the status
        // holds only the refusal, and no PIN or APN request is sent.
        QTest::newRow("APN password, last") << int(TypeGPRS) << "PasswordtextBox" << "pass" + s
                                            << "WriteGPRSSettingsbutton" << refusal("Password", s)
                                            << int(CmdWriteApnPassword) << QByteArray();
        QTest::newRow("display password") << int(TypeVeyraDisplay) << "VeyraPasswordtextBox" << "x" + s
                                          << "WritePasswordbutton" << refusal("Password", s) << int(CmdWritePassword)
                                          << QByteArray();
        QTest::newRow("user phone") << int(TypeVeyraDisplay) << "User2textBox" << QStringLiteral("+40\t7")
                                    << "WriteUserbutton" << refusal("User2", "U+0009") << int(CmdWriteUserPhones)
                                    << QByteArray();
        QTest::newRow("server phone") << int(TypeVeyraDisplay) << "Server3textBox" << "+43" + s << "WriteServerbutton"
                                      << refusal("Server3", s) << int(CmdWriteServerPhones) << QByteArray();
        // The measurement button also sends a parameter, and with an empty wire column the test
        // checks that no request of any kind left.
        QTest::newRow("measurement number, P3 held back")
            << int(TypeVeyraDisplay) << "MeasurementtextBox" << "+4" + s << "WriteMeasurementbutton"
            << refusal("Number", s) << int(CmdWriteMeasurementPhone) << QByteArray();
        QTest::newRow("message") << int(TypeVeyraDisplay) << "Message4textBox" << "Bra" + s + "ov"
                                 << "Message4Writebutton" << refusal("Message 4", s) << int(CmdWriteMessage)
                                 << QByteArray();
        // A plain LF typed in the message goes out as CRLF: 17 text bytes plus the end byte make
        // 18.
        QTest::newRow("message, Latin-1 and a line break")
            << int(TypeVeyraDisplay) << "Message4textBox" << QStringLiteral("\u00c7a va?\nJa, sch\u00f6n")
            << "Message4Writebutton" << QStringList{"Message 4 Written."} << int(CmdWriteMessage)
            << QByteArray("\xc7" "a va?\r\nJa, sch\xf6n\0", 18);
        QTest::newRow("serial") << int(TypePelmo) << "SerialNumber" << "TM00000000000000" + s << "WriteSerial_btn"
                                << refusal("Serial Number", s) << int(CmdWriteSerial) << QByteArray();
    }

    void textsCheckedBeforeSending()
    {
        QFETCH(int, type);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(int, command);
        QFETCH(QByteArray, wire);
        Attached f(static_cast<std::uint8_t>(type));
        Form1 &w = f.window();
        // The server write needs a port; the rows for other fields are not affected by it.
        f.ctx.pages.server->ServerPorttextBox->setText(QStringLiteral("4040"));
        QWidget *edit = w.findChild<QWidget *>(field);
        QVERIFY(edit);
        // Message boxes are QPlainTextEdit and every other field is a QLineEdit, so the cast falls
        // through to the plain-text case.
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->setText(text);
        else
            qobject_cast<QPlainTextEdit *>(edit)->setPlainText(text);
        auto *write = w.findChild<QPushButton *>(button);
        QVERIFY(write);
        write->click();
        QTEST(f.status(), "status");
        // An empty wire column means a refusal, so the terminal must have received nothing at all.
        if (wire.isEmpty()) {
            QCOMPARE(int(f.terminal.requests.size()), 0);
            return;
        }
        const auto request = std::find_if(f.terminal.requests.begin(), f.terminal.requests.end(),
                                          [command](const Report &r) { return r[1] == command; });
        QVERIFY(request != f.terminal.requests.end());
        // The whole 62-byte payload area is searched, because the wire text can follow other texts
        // in the same request, as the address comes before the port.
        const QByteArray payload = bytesOf(*request, 3, 62);
        QVERIFY2(payload.contains(wire), payload.toHex().constData());
    }

    void presetsFillAccessPointOnly_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("apn");
        // Each preset fills APN, username and password only; the PIN keeps its value, nothing is
        // sent to the terminal and no status line appears.
        QTest::newRow("net") << "LoadNetAPNbutton" << QStringList{"net", "", ""};
        QTest::newRow("Orange") << "LoadOrangeAPNbutton" << QStringList{"Internet", "Internet", "Quince"};
        QTest::newRow("Vodafone") << "LoadVodafoneAPNbutton"
                                  << QStringList{"live.vodafone.com", "live.vodafone.com", "quintary"};
        QTest::newRow("1nce") << "Load1NCEAPNbutton" << QStringList{"iot.1nce.net", "", ""};
    }

    void presetsFillAccessPointOnly()
    {
        QFETCH(QString, button);
        Attached f(TypeGPRS);
        GprsSettingsPage &g = *f.ctx.pages.gprs;
        g.PINtextBox->setText(QStringLiteral("1234"));
        g.APNtextBox->setText(QStringLiteral("x"));
        g.UsernametextBox->setText(QStringLiteral("y"));
        g.PasswordtextBox->setText(QStringLiteral("z"));
        g.findChild<QPushButton *>(button)->click();
        QTEST((QStringList{g.APNtextBox->text(), g.UsernametextBox->text(), g.PasswordtextBox->text()}), "apn");
        QCOMPARE(g.PINtextBox->text(), QStringLiteral("1234"));
        QVERIFY(f.terminal.requests.empty());
        QVERIFY(f.status().isEmpty());
    }

    void secretsMaskedWithRevealToggle_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("SIM PIN") << "PINtextBox";
        QTest::newRow("APN password") << "PasswordtextBox";
        QTest::newRow("display password") << "VeyraPasswordtextBox";
    }

    void secretsMaskedWithRevealToggle()
    {
        QFETCH(QString, field);
        // Unplugged, so the window is built with no terminal reads and the fields hold their
        // defaults.
        SimFixture f(TypeVeyraDisplay, 20, false, false, /*plugged*/ false);
        Form1 &w = f.window();
        auto *edit = w.findChild<QLineEdit *>(field);
        // The toggle's name comes from the field's: "PINtextBox" becomes "PINRevealbutton". It is
        // looked up as a child of the line edit.
        auto *toggle = edit->findChild<QToolButton *>(QString(field).remove(QStringLiteral("textBox")) +
                                                      QStringLiteral("Revealbutton"));
        QVERIFY(toggle);
        // The toggle is part of the field: off whenever the field is.
        edit->setEnabled(false);
        QVERIFY(!toggle->isEnabled());
        edit->setEnabled(true);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        toggle->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        toggle->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }

    // --- Display terminal parameters ---

    void displayParametersRoundTrip()
    {
        Attached f(TypeVeyraDisplay);
        VeyraSettingsPage &v = *f.ctx.pages.veyraSettings;
        v.VeyraPasswordtextBox->setText(QStringLiteral("secret"));
        v.User1textBox->setText(QStringLiteral("+40700111222"));
        v.User2textBox->clear();
        v.User3textBox->setText(QStringLiteral("112"));
        v.Server1textBox->setText(QStringLiteral("+43"));
        v.P1numericUpDown->setValue(255);
        v.P2numericUpDown->setValue(0);
        v.P3numericUpDown->setValue(7);
        v.MeasurementtextBox->setText(QStringLiteral("+40700333444"));
        // The parameters button writes P1, P2 and P3, one line each, so five clicks give seven
        // status lines.
        for (QPushButton *b : {v.WritePasswordbutton, v.WriteUserbutton, v.WriteServerbutton, v.WriteParametersbutton,
                               v.WriteMeasurementbutton})
            b->click();
        QCOMPARE(f.status(), (QStringList{"Password Written.", "User Phone number Written.",
                                          "Server Phone number Written.", "P1 Written.", "P2 Written.", "P3 Written.",
                                          "Measurement phone number Written."}));
        const SimParameterState &s = f.terminal.parameterState;
        QCOMPARE(s.password, std::string("secret"));
        QCOMPARE(s.userPhones, (std::array<std::string, 3>{"+40700111222", "", "112"}));
        QCOMPARE(s.p1, 255u);
        QCOMPARE(s.p3, 7u);
        QCOMPARE(s.measurementPhone, std::string("+40700333444"));
        const auto p1 = std::find_if(f.terminal.requests.begin(), f.terminal.requests.end(),
                                     [](const Report &r) { return r[1] == CmdWriteP1; });
        // Byte 2 onward shows a length of 4 followed by 255 in four big-endian bytes.
        QCOMPARE(bytesOf(*p1, 2, 5), QByteArray("\x04\0\0\0\xff", 5));

        // Everything cleared on screen comes back from the terminal.
        f.ctx.ClearStatus();
        for (QLineEdit *e : {v.VeyraPasswordtextBox, v.User1textBox, v.User3textBox, v.MeasurementtextBox})
            e->clear();
        // P1 is moved off 255 so that the read has a visible change to restore.
        v.P1numericUpDown->setValue(1);
        for (QPushButton *b : {v.ReadPasswordbutton, v.ReadUserbutton, v.ReadServerbutton, v.ReadParametersbutton,
                               v.ReadMeasurementbutton})
            b->click();
        QCOMPARE(f.status(), (QStringList{"Password Read.", "User Phone number Read.", "Server Phone number Read.",
                                          "P1 Read.", "P2 Read.", "P3 Read.", "Measurement phone number Read."}));
        QCOMPARE(v.VeyraPasswordtextBox->text(), QStringLiteral("secret"));
        QCOMPARE(v.User3textBox->text(), QStringLiteral("112"));
        QCOMPARE(v.P1numericUpDown->value(), 255);
        QCOMPARE(v.MeasurementtextBox->text(), QStringLiteral("+40700333444"));
    }

    void parameterReadRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("P1 above 255") << "p1";
        QTest::newRow("group length 0") << "group";
        QTest::newRow("wrong echo") << "echo";
    }

    void parameterReadRefusals()
    {
        QFETCH(QString, which);
        Attached f(TypeVeyraDisplay);
        VeyraSettingsPage &v = *f.ctx.pages.veyraSettings;
        v.P1numericUpDown->setValue(42);
        v.User1textBox->setText(QStringLiteral("+1"));
        v.VeyraPasswordtextBox->setText(QStringLiteral("kept"));
        if (which == QLatin1String("p1")) {
            // 256 does not fit a P1 value; the read is refused and the spin box keeps the 42 set
            // above.
            f.terminal.parameterState.p1 = 256;
            v.ReadParametersbutton->click();
            // P2 is still read after P1 was refused.
            QCOMPARE(f.status(), (QStringList{"P1 Read ERROR. Probably in bootloader mode.", "P2 Read."}));
            QCOMPARE(v.P1numericUpDown->value(), 42);
        } else if (which == QLatin1String("group")) {
            // Every reply now carries length 0, which the group decoder rejects, so the first user
            // box keeps "+1".
            f.terminal.faults.length = 0;
            v.ReadUserbutton->click();
            QCOMPARE(f.status(), QStringList{"User Phone number Read ERROR. Probably in bootloader mode."});
            QCOMPARE(v.User1textBox->text(), QStringLiteral("+1"));
        } else {
            // A reply echoing the SIM PIN read is refused, and the password box keeps its text.
            f.terminal.faults.echo = CmdReadSimPin;
            v.ReadPasswordbutton->click();
            QCOMPARE(f.status(), QStringList{"Password Read ERROR. Probably in bootloader mode."});
            QCOMPARE(v.VeyraPasswordtextBox->text(), QStringLiteral("kept"));
        }
    }

    // --- Factory defaults ---

    void factoryDefaultsRightAfterStart()
    {
        // Unplugged, so what the pages show can only come from factory defaults.
        SimFixture f(TypeGPRS, 31, false, false, /*plugged*/ false);
        f.window();
        // Taken after the window is built, so the pickers' time lies at or before this moment.
        const QDateTime before = QDateTime::currentDateTime();
        Pages &p = f.ctx.pages;
        SettingsPage &s = *p.settings;
        QCOMPARE(s.CAN2Baudrate->currentText(), QStringLiteral("250000"));
        QCOMPARE(s.CANAddressnumericUpDown->value(), 251);
        QCOMPARE(s.UartBaudrate->currentText(), QStringLiteral("115200"));
        QCOMPARE(s.UartDataBits->currentText(), QStringLiteral("8"));
        QCOMPARE(s.UartStopBits->currentText(), QStringLiteral("1"));
        QCOMPARE(s.UartParity->currentText(), QStringLiteral("None"));
        QCOMPARE(s.FrontDownloadOption->currentIndex(), 1);
        QCOMPARE(s.FrontDownloadDays->value(), 90);
        QVERIFY(!s.FrontDownloadDays->isEnabled()); // the days rule followed the option
        QVERIFY(s.DownloadButtoncheckBox->isChecked());
        QCOMPARE(s.D8TypecomboBox->currentIndex(), 1);
        QCOMPARE(s.D8SendDatacomboBox->currentIndex(), 1);
        QVERIFY(s.D8SendDatacomboBox->isEnabled()); // the D8 rule followed the type

        GprsSettingsPage &g = *p.gprs;
        QVERIFY(g.ConnectionKeepAlivecheckBox->isChecked());
        QCOMPARE(g.ConnectionKeepAlivenumericUpDown->value(), 5);
        QCOMPARE((QStringList{g.PINtextBox->text(), g.APNtextBox->text(), g.UsernametextBox->text(),
                              g.PasswordtextBox->text()}),
                 (QStringList{"1846", "Internet", "Internet", "Quince"}));
        QVERIFY(g.EnableRoamingcheckBox->isChecked());

        VeyraSettingsPage &v = *p.veyraSettings;
        QCOMPARE(v.VeyraPasswordtextBox->text(), QStringLiteral("oktal"));
        QCOMPARE((QStringList{v.User1textBox->text(), v.User2textBox->text(), v.Server1textBox->text(),
                              v.MeasurementtextBox->text()}),
                 (QStringList{"+40700111222", "", "+43", "+40700333444"}));
        QCOMPARE((QList<int>{v.P1numericUpDown->value(), v.P2numericUpDown->value(), v.P3numericUpDown->value()}),
                 (QList<int>{10, 20, 10}));

        QCOMPARE(p.server->ServerAddresstextBox->text(), QStringLiteral("rdu.example.net"));
        QCOMPARE(p.server->ServerPorttextBox->text(), QStringLiteral("4040"));

        ValidStartPage &vs = *p.validStart;
        QCOMPARE(vs.RefreshRatenumericUpDown->value(), 100u);
        QCOMPARE(vs.SoundAlertnumericUpDown->value(), 10u);
        QCOMPARE(vs.LightAlertnumericUpDown->value(), 60u);
        QCOMPARE(vs.XOUTcomboBox->currentIndex(), 0);
        QCOMPARE(vs.XINcomboBox->currentIndex(), 0);
        QVERIFY(vs.EnableRelayBeforeStartInputcheckBox->isChecked());

        // The pickers show the PC's wall-clock time as it reads, not UTC.
        for (const MessageSlot &slot : p.messages->messageSlots) {
            QVERIFY(!slot.enable->isChecked());
            const QDateTime shown = slot.from->dateTime();
            // The picker holds the PC's local wall-clock fields tagged as UTC. Rebuilding the
            // current local date and time as UTC makes the two comparable; the gap must fall
            // within the last minute and be no later than now.
            QCOMPARE(shown.timeSpec(), Qt::UTC);
            const qint64 apart = QDateTime(before.date(), before.time(), Qt::UTC).secsTo(shown);
            QVERIFY2(apart <= 0 && apart > -60, qPrintable(shown.toString()));
            QCOMPARE(slot.to->dateTime(), shown);
        }
        // The priority slot starts with the same time as slot 1.
        QCOMPARE(p.messages->slot(PriorityMessageSlot).from->dateTime(), p.messages->slot(1).from->dateTime());
        QVERIFY(f.terminal.requests.empty());
    }

    void factoryDefaultsFromSettingsFile()
    {
        SimFixture f(TypeGPRS, 31, false, false, /*plugged*/ false);
        // The FactoryDefaults keys replace the built-in values. They must be written before
        // window(), because the defaults are applied when the window is built.
        f.settings.setValue(QStringLiteral("FactoryDefaults/ServerAddress"), QStringLiteral("rdu.factory.example"));
        f.settings.setValue(QStringLiteral("FactoryDefaults/SimPin"), QStringLiteral("0000"));
        f.window();
        QCOMPARE(f.ctx.pages.server->ServerAddresstextBox->text(), QStringLiteral("rdu.factory.example"));
        QCOMPARE(f.ctx.pages.gprs->PINtextBox->text(), QStringLiteral("0000"));
    }

    void restoreReplacesWhatWasRead()
    {
        Attached f(TypePelmo);
        Pages &p = f.ctx.pages;
        p.server->ServerAddresstextBox->setText(QStringLiteral("read.example"));
        p.settings->UartParity->setCurrentIndex(2);
        p.errors->ErrorTimecheckBox->setEnabled(true);
        p.errors->ErrorTimecheckBox->setChecked(true);
        p.messages->slot(3).enable->setChecked(true);
        // A valid-start read can leave a list without entries.
        p.validStart->XOUTcomboBox->clear();
        // The errors page's normal text colour is kept so the check below can see that restoring
        // also resets the checkbox colour.
        const QColor normal = p.errors->palette().color(QPalette::WindowText);

        // Restoring defaults works only on the screen, so it also replaces values that came from
        // the terminal.
        p.commands->RestoreDefaultSettings->click();
        QCOMPARE(p.server->ServerAddresstextBox->text(), QStringLiteral("rdu.example.net"));
        QCOMPARE(p.settings->UartParity->currentText(), QStringLiteral("None"));
        QVERIFY(!p.errors->ErrorTimecheckBox->isChecked());
        QCOMPARE(p.errors->ErrorTimecheckBox->palette().color(QPalette::WindowText), normal);
        QVERIFY(!p.messages->slot(3).enable->isChecked());
        QVERIFY(!p.messages->slot(3).text->isEnabled()); // the enable rule followed
        // A list emptied by a read stays empty after the restore, and the other list returns to
        // index 0.
        QCOMPARE(p.validStart->XOUTcomboBox->count(), 0);
        QCOMPARE(p.validStart->XINcomboBox->currentIndex(), 0);
        // Nothing reaches the terminal and nothing is reported.
        QVERIFY(f.terminal.requests.empty());
        QVERIFY(f.status().isEmpty());
    }
};

QTEST_MAIN(TestParameters)
#include "tst_parameters.moc"
