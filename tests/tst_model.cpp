// The terminal configuration model on its own: linked to the core library
// only, with no window system. It must issue the same requests and report
// the same lines as the window does, and its field table must describe
// every field the way the window shows it.

#include "ModelBench.h"
#include "SequenceCases.h"

#include "device/Exchange.h"
#include "model/ConfigFields.h"
#include "model/TerminalModel.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"
#include "protocol/Version.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ct;

namespace {


// Replaces every line that starts with the device time by a fixed placeholder, so that comparing
// with the recorded lines does not depend on the time value the simulated terminal reports. The
// list is taken by value, so the caller's lines stay as they were.
QStringList maskStatus(QStringList lines)
{
    for (QString &l : lines)
        if (l.startsWith(QStringLiteral("Device time : ")))
            l = QStringLiteral("Device time : ...");
    return lines;
}

} // namespace

class TestModel : public QObject {
    Q_OBJECT
private slots:
    // Test mode makes QStandardPaths hand out test locations, so nothing this run stores touches
    // the user's own settings. The recorded sequences are loaded once for all rows; an empty map
    // stops the whole run here instead of letting every sequence row fail on its own.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        recorded_ = readSequences(QStringLiteral(CONFIGTOOL_SOURCE_DIR "/tests/sequences.txt"));
        QVERIFY2(!recorded_.isEmpty(), "tests/sequences.txt is missing");
    }

    // Read-all then write-all of every simulated model, as the window runs
    // them on attach and on "Write all settings".
    void sequences_data()
    {
        // Each row carries only an index into sequenceCases(), and the row is named after the
        // case.
        QTest::addColumn<int>("index");
        const std::vector<SequenceCase> cases = sequenceCases();
        for (std::size_t k = 0; k < cases.size(); ++k)
            QTest::newRow(cases[k].name) << int(k);
    }

    void sequences()
    {
        QFETCH(int, index);
        // sequenceCases() is called again here and indexed by the stored number, so it must return
        // the cases in the same order on every call.
        const SequenceCase c = sequenceCases()[static_cast<std::size_t>(index)];
        ModelBench b(c.type, c.version);
        // Cases marked as used put the simulated terminal into its used state before anything is
        // read, so the read sees that state instead of the fresh one.
        if (c.used)
            useTerminal(b.terminal);

        // The read mirrors the window's attach: read everything, then fit the offered lists to
        // what the terminal reported.
        b.model.readAll();
        b.model.fitListsToTerminal();
        // A reference, not a copy: the vector keeps growing during the write below, which is why
        // its size is saved in before.
        const std::vector<Report> &requests = b.terminal.requests;
        const QString name = QString::fromLatin1(c.name);
        // Expected text is the request lines, a "--" separator, then the masked status lines,
        // matched against the entry "<name> read". A name missing from the file gives an empty
        // list from value(), so the row fails instead of crashing.
        QCOMPARE(requestLines(requests, 0, requests.size()) + QStringList{"--"} + maskStatus(b.lines.lines),
                 recorded_.value(name + QStringLiteral(" read")));

        // The lines from the read are not cleared before the write, so this marker shows up in the
        // write comparison whenever writeAll leaves earlier lines in place.
        b.lines.addStatus(QStringLiteral("(cleared by the write)"));
        // A fixed serial keeps the serial-carrying write request the same on every run, so it can
        // match the recording.
        b.model.serialForWriteAll = QStringLiteral("TM000000000000009");
        // Only the requests made after this point, those of writeAll, are compared with the
        // "<name> write" entry.
        const std::size_t before = requests.size();
        b.model.writeAll();
        QCOMPARE(requestLines(requests, before, requests.size()) + QStringList{"--"} + maskStatus(b.lines.lines),
                 recorded_.value(name + QStringLiteral(" write")));
    }

    // The names are what configuration files and the command line call the
    // fields: they must not change.
    void fieldNamesAreStable()
    {
        // The list is in table order, and the QCOMPARE at the end checks the order as well as the
        // names.
        QStringList expected = {"settings.uart.baud",
                                "settings.uart.dataBits",
                                "settings.uart.stopBits",
                                "settings.uart.parity",
                                "settings.can1.baud",
                                "settings.can2.baud",
                                "settings.downloadButton",
                                "settings.frontDownload",
                                "settings.remoteDownloadOverFront",
                                "settings.displayStartupText",
                                "settings.downloadDetailedSpeed",
                                "settings.frontDownloadOption",
                                "settings.frontDownloadDays",
                                "settings.d8Type",
                                "settings.d8SendData",
                                "settings.roaming",
                                "settings.keepAlive",
                                "settings.keepAliveMinutes",
                                "settings.canAddress"};
        // error1 to error17 plus lastModemError make the 18 Errors fields counted at the end.
        for (int n = 1; n <= 17; ++n)
            expected << QStringLiteral("errors.error%1").arg(n);
        // The nine validStart names here are the nine that fieldCount reports for that area.
        expected << "errors.lastModemError"
                 << "validStart.enabled"
                 << "validStart.soundAlert"
                 << "validStart.lightAlert"
                 << "validStart.relayBeforeStartInput"
                 << "validStart.xout"
                 << "validStart.xin"
                 << "validStart.refreshRate"
                 << "validStart.soundPeriod"
                 << "validStart.lightPeriod";
        // Eight debug switches, named "debug." followed by each word in this list.
        for (const char *d : {"enable", "data", "remoteDownload", "frontDownload", "can", "simcom", "rs232", "d8"})
            expected << QStringLiteral("debug.") + QLatin1String(d);
        expected << "server.address"
                 << "server.port"
                 << "mobileData.simPin"
                 << "mobileData.apnName"
                 << "mobileData.apnUsername"
                 << "mobileData.apnPassword"
                 << "display.password"
                 << "display.userPhone1"
                 << "display.userPhone2"
                 << "display.userPhone3"
                 << "display.serverPhone1"
                 << "display.serverPhone2"
                 << "display.serverPhone3"
                 << "display.p1"
                 << "display.p2"
                 << "display.p3"
                 << "display.measurementPhone";
        // Slots 1 to 10 are numbered, slot 11 is named "priority", and each slot has four parts,
        // giving 44 message names.
        for (int slot = 1; slot <= 11; ++slot)
            for (const char *part : {"enabled", "from", "to", "text"})
                expected << QStringLiteral("messages.%1.%2")
                                .arg(slot == 11 ? QStringLiteral("priority") : QString::number(slot),
                                     QLatin1String(part));
        // fieldNames() must match the built list entry by entry, so renaming, adding or reordering
        // a field breaks this test.
        QCOMPARE(fieldNames(), expected);
        QCOMPARE(fieldCount(FieldArea::Settings), 19);
        QCOMPARE(fieldCount(FieldArea::ValidStart), 9);
        QCOMPARE(fieldCount(FieldArea::Errors), 18);
    }

    // Each field reads and writes its own value in a configuration, and
    // only that one; its range or entries decide what fits.
    void fieldAccessors()
    {
        // For each field, take a fresh default configuration and pick a value that differs from
        // its default. Then check that the value fits, survives a set and get round trip, and
        // changes the configuration without changing any other field.
        for (const FieldDef &field : configFields()) {
            const QString name = QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
            TerminalConfig config;
            const TerminalConfig before = config;
            QVariant value;
            switch (field.kind) {
            case FieldKind::Flag:
                // A flag simply takes the opposite of its default.
                value = !field.get(config).toBool();
                break;
            case FieldKind::Number:
                // A number takes its maximum, or its minimum when the default already is the
                // maximum. For example, a default of 0 with a maximum of 63 gives 63.
                value = QVariant::fromValue<uint>(field.maximum == field.get(config).toUInt() ? field.minimum
                                                                                              : field.maximum);
                // maximum + 1 is computed as unsigned long long, so a field whose maximum is the
                // largest 32-bit value still gets a value one above it instead of wrapping to 0.
                QVERIFY2(!valueFits(field, QVariant::fromValue<qulonglong>(field.maximum + 1ull)), qPrintable(name));
                break;
            case FieldKind::Choice:
                // A choice takes its last entry index, or 0 when the default is already the last
                // one. Index entries.size() is one past the end and must be refused.
                value = field.get(config).toInt() == field.entries.size() - 1 ? 0 : int(field.entries.size() - 1);
                QVERIFY2(!valueFits(field, int(field.entries.size())), qPrintable(name));
                break;
            case FieldKind::Text:
                value = QStringLiteral("x");
                // A text one character longer than maxLength must be refused, while the single "x"
                // must fit.
                QVERIFY2(!valueFits(field, QString(field.maxLength + 1, QLatin1Char('x'))), qPrintable(name));
                break;
            }
            QVERIFY2(valueFits(field, value), qPrintable(name));
            field.set(config, value);
            QVERIFY2(field.get(config) == value, qPrintable(name));
            // Relies on TerminalConfig's operator==, so a field whose set writes into no compared
            // member fails here.
            QVERIFY2(!(config == before), qPrintable(name));
            // Compares every other field against the untouched copy. The failure message names
            // both the field that was set and the field that moved with it.
            for (const FieldDef &other : configFields())
                if (&other != &field)
                    QVERIFY2(other.get(config) == other.get(before),
                             qPrintable(name + QStringLiteral(" moved ")
                                        + QString::fromLatin1(other.name.data(), other.name.size())));
        }
    }

    void availability_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("state");
        // Short names for the states, so each row fits on one line. The type and version columns
        // are plain integers, and each row's name says which model it means.
        const int E = FieldAvailability::Editable, F = FieldAvailability::Fixed, H = FieldAvailability::Hidden,
                  A = FieldAvailability::Absent;
        // The same field is editable on type 4 from version 30, absent at 29, yet editable on type
        // 7 at version 1. The version limit depends on the type.
        QTest::newRow("CAN address from 30") << "settings.canAddress" << 4 << 30 << E;
        QTest::newRow("no CAN address before 30") << "settings.canAddress" << 4 << 29 << A;
        QTest::newRow("CAN address on 4G before 30") << "settings.canAddress" << 7 << 1 << E;
        QTest::newRow("UART fixed on GPRS") << "settings.uart.baud" << 4 << 31 << F;
        QTest::newRow("UART on the valid-start unit") << "settings.uart.baud" << 5 << 31 << E;
        QTest::newRow("first CAN bus never shown") << "settings.can1.baud" << 5 << 31 << H;
        QTest::newRow("no settings on the Sarn v2") << "settings.d8Type" << 10 << 30 << A;
        QTest::newRow("settings of the display") << "settings.roaming" << 6 << 20 << E;
        QTest::newRow("no Settings page on the display") << "settings.d8Type" << 6 << 20 << H;
        QTest::newRow("no GPRS page on the valid-start unit") << "settings.keepAlive" << 5 << 26 << H;
        QTest::newRow("nothing on the bootloader") << "server.address" << 0 << 8 << A;
        QTest::newRow("nothing past the serial on RuvtechGPRS") << "server.port" << 9 << 31 << A;
        QTest::newRow("valid start on its unit") << "validStart.xin" << 5 << 26 << E;
        QTest::newRow("no valid start elsewhere") << "validStart.xin" << 4 << 31 << A;
        QTest::newRow("relay from 26") << "validStart.relayBeforeStartInput" << 5 << 26 << E;
        // Below 26 the relay field is fixed, not absent: the valid-start page is still shown, only
        // this field cannot be changed.
        QTest::newRow("no relay at 25") << "validStart.relayBeforeStartInput" << 5 << 25 << F;
        QTest::newRow("error 17 fixed on GPRS 29") << "errors.error17" << 4 << 29 << F;
        QTest::newRow("error 17 on GPRS 30") << "errors.error17" << 4 << 30 << E;
        QTest::newRow("error 17 fixed on RuvTemp") << "errors.error17" << 8 << 31 << F;
        QTest::newRow("error 5 hidden on the display") << "errors.error5" << 6 << 20 << H;
        QTest::newRow("error 1 fixed on the valid-start unit") << "errors.error1" << 5 << 26 << F;
        QTest::newRow("no errors before firmware 2") << "errors.error6" << 4 << 1 << A;
        QTest::newRow("errors of the Sarn v2 at any firmware") << "errors.error6" << 10 << 1 << E;
        QTest::newRow("debug from 25") << "debug.can" << 4 << 25 << E;
        QTest::newRow("no debug at 24") << "debug.can" << 4 << 24 << A;
        QTest::newRow("modem error shown on 4G") << "errors.lastModemError" << 7 << 31 << F;
        QTest::newRow("modem error hidden on the Sarn v2") << "errors.lastModemError" << 10 << 30 << H;
        QTest::newRow("messages of the display") << "messages.priority.text" << 6 << 20 << E;
        QTest::newRow("no mobile data on the valid-start unit") << "mobileData.apnName" << 5 << 26 << A;
    }

    void availability()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, version);
        const FieldDef *def = findField(field.toStdString());
        QVERIFY(def);
        // Type and version are narrowed to the widths fieldAvailability takes.
        const FieldAvailability a = fieldAvailability(*def, std::uint8_t(type), std::uint32_t(version));
        QTEST(int(a.state), "state");
        // A reason must be given exactly when the field is not editable, so every fixed, hidden or
        // absent state carries a reason.
        QCOMPARE(a.reason.isEmpty(), a.state == FieldAvailability::Editable);
    }

    // Fields a model shows but its write sequence never carries.
    void neverWritten_data()
    {
        // The why column holds the exact text whyNeverWritten must return; empty means the field
        // is carried by that model's write.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("why");
        QTest::newRow("debug of the Sarn v2 before 25") << "debug.can" << 10 << 5
                                                        << "this model and firmware read their debug switches but never "
                                                           "write them";
        QTest::newRow("debug of the Sarn v2 from 25") << "debug.can" << 10 << 25 << "";
        QTest::newRow("CAN address of the 4G before 30")
            << "settings.canAddress" << 7 << 5 << "firmware before 30 takes no CAN address in its settings write";
        QTest::newRow("CAN address from 30") << "settings.canAddress" << 4 << 30 << "";
        QTest::newRow("server") << "server.address" << 4 << 31 << "";
    }
    void neverWritten()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, version);
        // QTEST compares the returned text with the why column of the current row.
        QTEST(whyNeverWritten(*findField(field.toStdString()), std::uint8_t(type), std::uint32_t(version)), "why");
    }

    // One rule per kind of field, for what a person types or a file brings.
    void fieldRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        // The why column is matched as a prefix, so the rows do not have to repeat the rest of
        // each reason.
        QTest::addColumn<QString>("why"); // the start of the reason; empty: fits
        const QString port = "a port is a number from 1 to 65535";
        // Address reasons begin with the quoted value, so these rows put the value in front of
        // this shared text.
        const QString address = "is neither a host name";
        const QString phone = "a phone number is digits with an optional + in front";
        const QString apn = "an APN is letters, digits";
        QTest::newRow("port") << "server.port" << QVariant("4040") << "";
        QTest::newRow("highest port") << "server.port" << QVariant("65535") << "";
        QTest::newRow("port 0") << "server.port" << QVariant("0") << port;
        QTest::newRow("port too high") << "server.port" << QVariant("65536") << port;
        QTest::newRow("port with letters") << "server.port" << QVariant("abc") << port;
        QTest::newRow("port with a blank") << "server.port" << QVariant("40 40") << port;
        // An empty port is refused with the same reason as an out-of-range one, unlike the phone
        // and APN fields below, where empty is accepted.
        QTest::newRow("no port") << "server.port" << QVariant("") << port;
        QTest::newRow("host name") << "server.address" << QVariant("rdu.example.net") << "";
        // A non-ASCII host name is accepted here; textsCheckedBeforeTheyGo shows how it is sent.
        QTest::newRow("international host name") << "server.address" << QVariant("b\u00fccher.example") << "";
        QTest::newRow("IPv4") << "server.address" << QVariant("10.0.0.1") << "";
        QTest::newRow("IPv6") << "server.address" << QVariant("2001:db8::1") << "";
        QTest::newRow("all digits") << "server.address" << QVariant("4041") << "\"4041\" " + address;
        QTest::newRow("three numbers") << "server.address" << QVariant("10.0.0") << "\"10.0.0\" " + address;
        QTest::newRow("number too large") << "server.address" << QVariant("10.0.0.256") << "\"10.0.0.256\" " + address;
        QTest::newRow("hyphen first") << "server.address" << QVariant("-rdu.example") << "\"-rdu.example\" " + address;
        QTest::newRow("blank in a name") << "server.address" << QVariant("rdu example.net") << "\"rdu example.net\" "
                                                                                               + address;
        QTest::newRow("IPv6 with a scope") << "server.address" << QVariant("fe80::1%eth0") << "\"fe80::1%eth0\" "
                                                                                              + address;
        // An empty address has its own reason, not the host-name one.
        QTest::newRow("no address") << "server.address" << QVariant("") << "the server address is empty";
        QTest::newRow("phone") << "display.userPhone1" << QVariant("+40700111222") << "";
        QTest::newRow("national phone") << "display.serverPhone3" << QVariant("0700111222") << "";
        // An empty phone slot fits: it stands for an unused slot.
        QTest::newRow("unused phone slot") << "display.userPhone2" << QVariant("") << "";
        QTest::newRow("phone with a blank") << "display.measurementPhone" << QVariant("+40 700") << phone;
        QTest::newRow("plus inside") << "display.userPhone3" << QVariant("40+700") << phone;
        QTest::newRow("plus alone") << "display.userPhone1" << QVariant("+") << phone;
        QTest::newRow("APN") << "mobileData.apnName" << QVariant("internet.vodafone.ro") << "";
        QTest::newRow("network's APN") << "mobileData.apnName" << QVariant("") << "";
        QTest::newRow("APN with a blank") << "mobileData.apnName" << QVariant("my apn") << apn;
        QTest::newRow("APN with an empty label") << "mobileData.apnName" << QVariant("a..b") << apn;
        // A character the terminal cannot store is refused with a reason that quotes the character
        // itself.
        QTest::newRow("APN the terminal cannot store")
            << "mobileData.apnName" << QVariant("net\u0219") << "'\u0219' cannot be sent to the terminal";
        // CR LF line breaks are allowed in message texts, but a tab is refused in messages and
        // passwords alike, and it is named by its code point U+0009.
        QTest::newRow("message lines") << "messages.1.text" << QVariant("one\r\ntwo") << "";
        QTest::newRow("message with a tab") << "messages.1.text" << QVariant("a\tb")
                                            << "'U+0009' cannot be sent to the terminal";
        QTest::newRow("password with a tab") << "display.password" << QVariant("a\tb")
                                             << "'U+0009' cannot be sent to the terminal";
        // keepAliveMinutes runs from 1 to 63 and is given as uint, the type a Number field holds.
        // Zero is out of range.
        QTest::newRow("minutes") << "settings.keepAliveMinutes" << QVariant::fromValue<uint>(63) << "";
        QTest::newRow("no minutes") << "settings.keepAliveMinutes" << QVariant::fromValue<uint>(0)
                                    << "not a whole number from 1 to 63";
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, why);
        const QString violation = fieldRuleViolation(*findField(field.toStdString()), value);
        // With an empty why the value must fit; otherwise the violation must start with why. The
        // actual violation is printed on failure.
        QVERIFY2(why.isEmpty() ? violation.isEmpty() : violation.startsWith(why), qPrintable(violation));
    }

    void versionRules()
    {
        // The D8 choice list depends on type and version. GPRS 7 offers three entries, GPRS 8 ends
        // with "Intellic EFAS", and LTE at version 1 offers four.
        const FieldDef &d8 = *findField("settings.d8Type");
        QCOMPARE(choiceEntries(d8, TypeGPRS, 7).size(), 3);
        QCOMPARE(choiceEntries(d8, TypeGPRS, 8).last(), QStringLiteral("Intellic EFAS"));
        QCOMPARE(choiceEntries(d8, TypePelmo, 7).size(), 3);
        QCOMPARE(choiceEntries(d8, TypeLTE, 1).size(), 4);
        // The newer error captions start at GPRS 30, apply to RuvTemp and LTE from version 1, and
        // never apply to Pelmo, even at 31.
        QVERIFY(!newerErrorCaptions(TypeGPRS, 29));
        QVERIFY(newerErrorCaptions(TypeGPRS, 30));
        QVERIFY(newerErrorCaptions(TypeRuvTemp, 1));
        QVERIFY(newerErrorCaptions(TypeLTE, 1));
        QVERIFY(!newerErrorCaptions(TypePelmo, 31));
        QCOMPARE(errorCaption(5, true), QStringLiteral("5 - Low or no mobile signal"));
        QCOMPARE(errorCaption(17, true), QStringLiteral("17 - BT Dongle not found"));
        // Caption 17 changes with the newer flag, while caption 5 in the newer set matches old
        // caption 17.
        QCOMPARE(errorCaption(17, false), QStringLiteral("17 - Low or no mobile signal"));
        // Debug switch 7 is captioned by type.
        QCOMPARE(debugCaption(7, TypeRuvTemp), QStringLiteral("Serial Input debug"));
        QCOMPARE(debugCaption(7, TypeGPRS), QStringLiteral("D8 debug"));

        // The D8 list a read can fill: older firmware ends the read at
        // "Intellic EFAS", and the entry stays gone for the run.
        ModelBench b(TypeGPRS, 7);
        // 3u << 2 is 12, which puts D8 choice 3 in the settings word above its two lowest bits. On
        // GPRS 7 that is one past the three entries offered, indices 0 to 2.
        b.terminal.settingsState.settingsWord = 3u << 2;
        b.model.readAll();
        b.model.fitListsToTerminal();
        // After the read, only three D8 types remain on offer.
        QCOMPARE(b.model.offered.d8Types, 3);
        b.lines.lines.clear();
        // With the lines cleared, a second read of the same terminal state fails and reports one
        // line, so the dropped entry is not accepted again later in the run.
        QVERIFY(!b.model.readSettings());
        QCOMPARE(b.lines.lines, QStringList{"CAN NOT read settings."});
    }

    // Values read from the terminal go back with the bits that have no
    // field as they came; only the fields change.
    void bitsWithoutFieldGoBack()
    {
        ModelBench b(TypePelmo, 26);
        // 0xFFFE0421 has bits 0, 5, 10 and 17 to 31 set. Error flag n is bit n - 1, so clearing
        // flag 1 and setting flag 2 must give 0xFFFE0422, with every other bit left alone.
        b.terminal.settingsState.errorWord = 0xFFFE0421u;
        // 0x0105 has bits 0, 2 and 8 set. Turning lightAlert off and soundAlert on must give
        // 0x0103, which moves bit 2 to bit 1 and keeps bits 0 and 8.
        b.terminal.settingsState.validStartFlags = 0x0105;
        b.model.readAll();
        b.model.config.errors.setFlag(1, false);
        b.model.config.errors.setFlag(2, true);
        b.model.config.validStart.lightAlert = false;
        b.model.config.validStart.soundAlert = true;
        b.model.serialForWriteAll = QStringLiteral("TM000000000000009");
        b.model.writeAll();
        QCOMPARE(b.terminal.settingsState.errorWord, 0xFFFE0422u);
        QCOMPARE(b.terminal.settingsState.validStartFlags, std::uint16_t(0x0103));
        // The model's own copy of the error word must match what was written, not only the
        // terminal's copy.
        QCOMPARE(b.model.config.errors.word, 0xFFFE0422u);
        // No status line may mention an error, so the write of these words must report no failure.
        QCOMPARE(b.lines.lines.filter(QStringLiteral("error")), QStringList{});
    }

    // Texts are checked in the model's write, so a configuration that did
    // not come from the window is held to the same rules.
    void textsCheckedBeforeTheyGo()
    {
        ModelBench b(TypeGPRS, 31);
        // The bench starts from factory values, not an empty configuration.
        QCOMPARE(b.model.config.mobileData.simPin, QStringLiteral("1846")); // the shipped factory value
        // The euro sign is a character the terminal cannot store, so the mobile data write must be
        // refused.
        b.model.config.mobileData.apnName = QStringLiteral("apn\u20ac");
        const std::size_t before = b.terminal.requests.size();
        b.model.writeMobileData();
        // The refused write sends no request at all; nothing is partly written.
        QCOMPARE(b.terminal.requests.size(), before);
        QCOMPARE(b.lines.lines, QStringList{"APN not written: '\u20ac' cannot be sent to the terminal."});

        // A text as the terminal sent it goes back as it came; the same
        // field typed otherwise is checked.
        b.lines.lines.clear();
        // A separate bench for the display model. Lines from b were cleared above so that b can be
        // used again at the end.
        ModelBench display(TypeVeyraDisplay, 25);
        display.terminal.parameterState.userPhones[1] = "+40\t7";
        QVERIFY(display.model.readUserPhones());
        // The tab came from the terminal and was not changed, so the write goes through and sends
        // it back unchanged.
        QVERIFY(display.model.writeUserPhones());
        QCOMPARE(display.terminal.parameterState.userPhones[1], std::string("+40\t7"));
        // The same slot set by hand to a different value with a tab is checked and refused. Slot
        // index 1 is reported as "User2".
        display.model.config.display.userPhones[1] = QStringLiteral("+40\t8");
        QVERIFY(!display.model.writeUserPhones());
        QCOMPARE(display.lines.lines.last(), QStringLiteral("User2 not written: 'U+0009' cannot be sent to the terminal."));

        // A non-ASCII host name is sent in its ASCII (IDNA) form, as the expected value shows.
        b.model.config.server.address = QStringLiteral("b\u00fccher.example");
        QVERIFY(b.model.writeServer());
        QCOMPARE(QString::fromStdString(b.terminal.parameterState.serverAddress),
                 QStringLiteral("xn--bcher-kva.example"));
    }

private:
    // Recorded expected output, keyed by case name plus " read" or " write".
    QMap<QString, QStringList> recorded_;
};

// Runs the tests without a GUI application object, matching the model's use without any window.
QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
