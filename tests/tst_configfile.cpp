// Configuration files on the core alone: what a file holds, the schema that
// checks it, carrying a file to another model or firmware, and one unit's
// provisioning against the simulated terminal.
#include "ModelBench.h"

#include "model/ConfigFile.h"
#include "model/Provisioning.h"
#include "protocol/Commands.h"
#include "protocol/SettingsRecord.h"
#include "protocol/ValidStartRecord.h"
#include "protocol/Version.h"
#include "terminal/TimeConversion.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <ctime>

using namespace ct;

namespace {

// A fixed save time keeps captured documents independent of the clock.
const QDateTime Saved = QDateTime(QDate(2027, 3, 1), QTime(8, 30), Qt::UTC);

// readAll fills the model from the simulated terminal before the capture; the default takes
// passwords and error flags, and {} takes neither.
ConfigDocument read(ModelBench &b, ConfigIncludes includes = {true, true})
{
    b.model.readAll();
    return captureConfiguration(b.model.config, b.model.identity.type, b.model.identity.version, includes, Saved,
                                &b.model.readings);
}

// Any model, as `apply --any-model` sets them up.
ProvisionOptions anyModel()
{
    ProvisionOptions o;
    // The callback accepts any type, version and third value, so the model check never refuses.
    o.allowOtherModel = [](std::uint8_t, std::uint32_t, int) { return true; };
    return o;
}

QStringList namesOf(const std::vector<Problem> &problems)
{
    QStringList names;
    for (const Problem &p : problems)
        names << p.field;
    return names;
}

// The last request with this command byte the terminal received.
std::optional<Report> lastRequest(const SimTerminal &t, std::uint8_t command)
{
    // Searching from the back returns the newest matching request, so a repeated write yields its
    // last instance.
    for (auto it = t.requests.rbegin(); it != t.requests.rend(); ++it)
        if ((*it)[1] == command)
            return *it;
    return std::nullopt;
}

// The process's time zone for a while, as the PC's own setting would be.
class ZoneScope {
public:
    // The previous TZ is kept so the destructor can put it back; tzset makes the C library reread
    // TZ both times.
    explicit ZoneScope(const QByteArray &zone) : before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        qputenv("TZ", before_);
        tzset();
    }

private:
    QByteArray before_;
};

// Every value of `d` changed to another valid one, as an operator editing
// every field would.
void changeEverything(ConfigDocument &d)
{
    for (auto it = d.values.begin(); it != d.values.end(); ++it) {
        const std::string name = it.key().toStdString();
        // The last modem error is a reading that roundTrip drops from both sides before comparing,
        // so it is left unchanged.
        if (name == "errors.lastModemError")
            continue;
        // Error flags have no field definition and are toggled like flags.
        const FieldDef *f = name.starts_with("errors.") ? nullptr : findField(name);
        if (!f || f->kind == FieldKind::Flag) {
            *it = !it->toBool();
        } else if (f->kind == FieldKind::Number) {
            // Numbers go up by one and wrap to the minimum at the maximum: a field of 1 to 511
            // holding 511 becomes 1.
            const qulonglong v = it->toULongLong();
            *it = v < f->maximum ? v + 1 : qulonglong(f->minimum);
        } else if (f->kind == FieldKind::Choice) {
            // Choices step through at most the first three entries. With entries A, B, C, D,
            // holding B gives (1+1)%3 = C and holding D gives (3+1)%3 = B; an unknown value has
            // index -1 and picks A.
            const QStringList entries = choiceEntries(*f, d.type, d.version);
            const qsizetype k = entries.indexOf(it->toString());
            *it = entries[(k + 1) % std::min<qsizetype>(entries.size(), 3)];
        } else if (f->rule == TextRule::Port) {
            *it = it->toString() == "4041" ? QStringLiteral("4042") : QStringLiteral("4041");
        } else if (f->rule == TextRule::PhoneNumber) {
            *it = QStringLiteral("+4070%1").arg(it.key().size());
        } else {
            *it = QStringLiteral("C%1").arg(it.key().size());
        }
    }
}

// Turns each request's command byte into text, so QStringList lookups can tell which commands were
// sent.
QStringList requestCommands(const SimTerminal &t)
{
    QStringList commands;
    for (const Report &r : t.requests)
        commands << QString::number(r[1]);
    return commands;
}

// Sets the dotted path in a JSON document, or removes it when value is undefined. Each nested
// object is rebuilt on the way back up because QJsonObject holds copies.
QByteArray withField(const QByteArray &json, const QString &path, const QJsonValue &value)
{
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QStringList parts = path.split('.');
    std::function<QJsonObject(QJsonObject, int)> set = [&](QJsonObject o, int k) {
        if (k == parts.size() - 1) {
            if (value.isUndefined())
                o.remove(parts[k]);
            else
                o[parts[k]] = value;
        } else {
            // A missing level reads as an empty object, so the path is created as needed.
            o[parts[k]] = set(o[parts[k]].toObject(), k + 1);
        }
        return o;
    };
    return QJsonDocument(set(root, 0)).toJson();
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    // Test mode keeps what the model stores away from the user's real locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every field of every model survives: read one terminal, change every
    // value, save, load, provision another terminal of the model, read it
    // back: the same file. Neither the serial number nor the clock is
    // written.
    void roundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        // Each row is a type and the firmware version its terminal reports; 29 lies before the
        // generation with the CAN address.
        QTest::newRow("GPRS") << int(TypeGPRS) << 31;
        QTest::newRow("GPRS before 30") << int(TypeGPRS) << 29;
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
        ModelBench source(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        ConfigDocument d = read(source);
        changeEverything(d);
        // The changed document is saved as JSON and parsed back; nothing may be unknown and every
        // value must match the changed document.
        const QByteArray saved = configurationJson(d);
        const ParsedConfiguration parsed = parseConfiguration(saved);
        QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join('\n')));
        QCOMPARE(parsed.unknown, QStringList());
        QCOMPARE(parsed.document->values, d.values);

        ModelBench target(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        // A second, fresh terminal of the same model receives the changed document.
        const UnitVerdict v = provisionUnit(target.model, *parsed.document, Saved);
        QVERIFY2(v.passed, qPrintable(target.lines.lines.join('\n')));
        // The verdict's line must be the last line the bench logged.
        QCOMPARE(target.lines.lines.last(), v.line());
        // TM000000000000000 is the simulated unit's serial, which provisioning must leave alone.
        QCOMPARE(v.serial, QStringLiteral("TM000000000000000"));
        // The request list holds every request, reads included, so the absence of both commands
        // shows that neither was written.
        const QStringList sent = requestCommands(target.terminal);
        QVERIFY(!sent.contains(QString::number(CmdWriteSerial)));
        QVERIFY(!sent.contains(QString::number(CmdWriteTime)));

        ConfigDocument after = read(target);
        // The last modem error is a reading, not a setting, so it is dropped from both documents
        // before comparing.
        after.values.remove(QStringLiteral("errors.lastModemError"));
        d.values.remove(QStringLiteral("errors.lastModemError"));
        QCOMPARE(after.values, d.values);
    }

    // A file carried across the firmware generation that brought the CAN
    // address and swapped the meanings of errors 5 and 17.
    void acrossFirmwareVersions()
    {
        ModelBench newer(TypeGPRS, 31);
        ConfigDocument d = read(newer);
        d.values[QStringLiteral("settings.canAddress")] = 42ull;
        d.values[QStringLiteral("errors.btDongleNotFound")] = true; // error 17 from firmware 30 on
        d.values[QStringLiteral("errors.lowMobileSignal")] = true;  // error 5 from firmware 30 on

        // Firmware 29 has no CAN address and numbers the dongle error 5, so two of the file's
        // fields cannot be written as they stand.
        ModelBench older(TypeGPRS, 29);
        const UnitVerdict v = provisionUnit(older.model, d, Saved);
        QVERIFY2(v.passed, qPrintable(older.lines.lines.join('\n')));
        QStringList skipped;
        for (const Problem &p : v.skipped)
            skipped << p.field + ": " + p.reason;
        // Each skipped field comes with its reason, in this order.
        QCOMPARE(skipped, (QStringList{"settings.canAddress: firmware before 30 has no CAN address",
                                       "errors.lowMobileSignal: not changed on this model"}));
        QVERIFY(older.lines.lines.join('\n').contains(
            "Not on this unit (2 field(s)): settings.canAddress, errors.lowMobileSignal"));
        // Before firmware 30 the dongle is error 5.
        QVERIFY(older.model.config.errors.flag(5));

        // And back: the dongle error of a file from 29 lands on error 17.
        ConfigDocument back =
            captureConfiguration(older.model.config, TypeGPRS, 29, {true, true}, Saved, &older.model.readings);
        // Captured from 29, the file holds no CAN address and keeps error 5 under the dongle's
        // name, so firmware 31 sets error 17 and leaves 5 clear.
        QVERIFY(!back.values.contains(QStringLiteral("settings.canAddress")));
        QCOMPARE(back.values.value(QStringLiteral("errors.btDongleNotFound")), QVariant(true));
        ModelBench again(TypeGPRS, 31);
        QVERIFY(provisionUnit(again.model, back, Saved).passed);
        QVERIFY(again.model.config.errors.flag(17));
        QVERIFY(!again.model.config.errors.flag(5));
    }

    // Another model: refused unless allowed; then only the fields it has
    // are written, the others listed.
    void anotherModel()
    {
        ModelBench gprs(TypeGPRS, 31);
        // {} leaves passwords and error flags out of the file.
        const ConfigDocument d = read(gprs, {});
        ModelBench refusing(TypeLTE, 31);
        // Without allowOtherModel, the LTE unit refuses a GPRS file at the model step.
        const UnitVerdict refused = provisionUnit(refusing.model, d, Saved);
        QVERIFY(!refused.passed);
        QCOMPARE(refused.failedStep, UnitStep::Model);
        QCOMPARE(refused.line(), QStringLiteral("Unit TM000000000000000 FAILED at model: the file is for gprs, this unit "
                                                "is lte: nothing written"));
        // Before the refusal only version and serial reads are sent; no write reaches the
        // terminal.
        for (const Report &r : refusing.terminal.requests)
            QVERIFY2(r[1] == CmdReadVersion || r[1] == CmdGetSerial, qPrintable(QString::number(r[1])));

        ModelBench lte(TypeLTE, 31);
        const UnitVerdict v = provisionUnit(lte.model, d, Saved, anyModel());
        QVERIFY2(v.passed, qPrintable(lte.lines.lines.join('\n')));
        ModelBench display(TypeVeyraDisplay, 25);
        const UnitVerdict onDisplay = provisionUnit(display.model, d, Saved, anyModel());
        QVERIFY2(onDisplay.passed, qPrintable(display.lines.lines.join('\n')));
        ModelBench valid(TypePelmo, 26);
        const UnitVerdict onValid = provisionUnit(valid.model, d, Saved, anyModel());
        // The valid-start unit lacks some mobile-data and settings fields; those are skipped and
        // the unit still passes.
        QVERIFY(!onValid.skipped.empty());
        for (const Problem &p : onValid.skipped)
            QVERIFY2(p.field.startsWith("mobileData.") || p.field.startsWith("settings."), qPrintable(p.field));
        QVERIFY2(onValid.passed, qPrintable(valid.lines.lines.join('\n')));

        // A model with nothing a file can set fails: nothing was set up.
        ModelBench ruvtech(TypeRuvtechGPRS, 10);
        // A plain copy of the GPRS file; none of its fields exist on this model, so the fields
        // step fails.
        ConfigDocument serverOnly = d;
        const UnitVerdict none = provisionUnit(ruvtech.model, serverOnly, Saved, anyModel());
        QVERIFY(!none.passed);
        QCOMPARE(none.failedStep, UnitStep::Fields);
    }

    // A file names every problem with its field's path.
    void schemaRejections_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value"); // Undefined: removed
        QTest::addColumn<QString>("error");
        // Each row changes one path of a valid display file and expects exactly one error that
        // begins with the given text, which may go on after it.
        QTest::newRow("wrong format") << "format" << QJsonValue("something-else")
                                      << "format: is not one of \"configtool-configuration\"";
        QTest::newRow("newer format") << "format_version" << QJsonValue(2) << "format_version: is not one of 1";
        QTest::newRow("no model") << "model" << QJsonValue(QJsonValue::Undefined) << "(the file): lacks \"model\"";
        QTest::newRow("text for a number") << "settings.uart.baud" << QJsonValue("9600")
                                           << "settings.uart.baud: must be a whole number";
        // 300 lies above the largest CAN address, 254.
        QTest::newRow("number too large") << "settings.canAddress" << QJsonValue(300)
                                          << "settings.canAddress: is above the largest value, 254";
        QTest::newRow("number too small") << "settings.keepAliveMinutes" << QJsonValue(0)
                                          << "settings.keepAliveMinutes: is below the smallest value, 1";
        QTest::newRow("no such entry") << "settings.uart.parity" << QJsonValue("Sometimes")
                                       << "settings.uart.parity: is not one of \"None\"";
        QTest::newRow("flag as text") << "errors.timeNotSet" << QJsonValue("yes")
                                      << "errors.timeNotSet: must be of type boolean";
        QTest::newRow("not a date") << "messages.1.from" << QJsonValue("tomorrow")
                                    << "messages.1.from: is not a date and time like 2027-01-31T08:00:00";
        // Message times are 32-bit second counts, which end in 2106, so a year-2200 date cannot be
        // stored.
        QTest::newRow("beyond 2106") << "messages.priority.to" << QJsonValue("2200-01-01T00:00:00")
                                     << "messages.priority.to: is not a date and time from 1970-01-01T00:00:00";
        // The character U+0219 cannot be sent to the terminal; a typed tab is refused the same way
        // and shown as U+0009.
        QTest::newRow("character the terminal lacks")
            << "mobileData.apnName" << QJsonValue(QStringLiteral("internet.\u0219"))
            << "mobileData.apnName: '\u0219' cannot be sent to the terminal";
        QTest::newRow("port that is no number") << "server.port" << QJsonValue("40a0")
                                                << "server.port: a port is a number from 1 to 65535";
        QTest::newRow("address that is a number") << "server.address" << QJsonValue("4041")
                                                  << "server.address: \"4041\" is neither a host name";
        QTest::newRow("phone with a space") << "display.userPhone2" << QJsonValue("+40 700")
                                            << "display.userPhone2: a phone number is digits";
        QTest::newRow("text typed with a tab") << "messages.3.text" << QJsonValue("a\tb")
                                               << "messages.3.text: 'U+0009' cannot be sent to the terminal";
    }
    void schemaRejections()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, error);
        ModelBench b(TypeVeyraDisplay, 25);
        // The unchanged file must parse, so the single error can only come from the one changed
        // field.
        const QByteArray good = configurationJson(read(b));
        QVERIFY(parseConfiguration(good).document);
        const ParsedConfiguration parsed = parseConfiguration(withField(good, path, value));
        QVERIFY(!parsed.document);
        QCOMPARE(parsed.errors.size(), 1);
        QVERIFY2(parsed.errors[0].startsWith(error), qPrintable(parsed.errors[0]));
    }

    void notJson()
    {
        const ParsedConfiguration parsed = parseConfiguration("{\n  \"format\": \"configtool-configuration\",\n  oops\n}");
        QCOMPARE(parsed.errors.size(), 1);
        QVERIFY2(parsed.errors[0].startsWith("(the file): not JSON at line 3"), qPrintable(parsed.errors[0]));
    }

    // Fields from a newer program or a typing slip are named, not fatal.
    void unknownFields()
    {
        ModelBench b(TypeGPRS, 31);
        QByteArray json = configurationJson(read(b, {}));
        // A misspelled field and a whole unknown section are both collected in parsed.unknown, and
        // the document still loads.
        json = withField(json, "settings.uart.flowControl", QJsonValue(true));
        json = withField(json, "vendor.note", QJsonValue("from the test bench"));
        const ParsedConfiguration parsed = parseConfiguration(json);
        QVERIFY(parsed.document);
        QCOMPARE(parsed.unknown, (QStringList{"settings.uart.flowControl", "vendor.note"}));
    }

    // The schema published in docs/ is the one the program checks with.
    void schemaFileIsCurrent()
    {
        // CONFIGTOOL_SOURCE_DIR names the source folder, so the checked-in schema file is compared
        // byte for byte with the one the program builds.
        QFile f(QStringLiteral(CONFIGTOOL_SOURCE_DIR "/docs/configuration.schema.json"));
        const QByteArray published = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (published != configurationSchema()) {
            // When they differ, the current schema goes to the temporary folder and the failure
            // shows its path, so the published file can be replaced with it.
            QFile fresh(QDir::temp().filePath(QStringLiteral("configuration.schema.json")));
            if (fresh.open(QIODevice::WriteOnly))
                fresh.write(configurationSchema());
            QFAIL(qPrintable("docs/configuration.schema.json is out of date; the current one is in " + fresh.fileName()));
        }
    }

    // Passwords and error flags only when asked for; a file with passwords
    // is its owner's alone.
    void whatAFileHolds_data()
    {
        QTest::addColumn<bool>("passwords");
        QTest::addColumn<bool>("errorFlags");
        QTest::newRow("configuration only") << false << false;
        QTest::newRow("with passwords") << true << false;
        QTest::newRow("with error flags") << false << true;
    }
    void whatAFileHolds()
    {
        QFETCH(bool, passwords);
        QFETCH(bool, errorFlags);
        ModelBench b(TypeVeyraDisplay, 25);
        // A recognisable serial lets the test confirm it never reaches the JSON.
        b.terminal.serial = "TV000000000000777";
        const ConfigDocument d = read(b, {passwords, errorFlags});
        QCOMPARE(d.values.contains("mobileData.simPin"), passwords);
        QCOMPARE(d.values.contains("mobileData.apnPassword"), passwords);
        QCOMPARE(d.values.contains("display.password"), passwords);
        QCOMPARE(d.values.contains("errors.simcom"), errorFlags);
        const QByteArray json = configurationJson(d);
        // Neither the serial, nor the word serial, nor a clock value may appear in the saved file.
        QVERIFY(!json.contains("TV000000000000777"));
        QVERIFY(!json.contains("serial"));
        QVERIFY(!json.contains("clock"));

        QTemporaryDir dir;
        const QString path = dir.filePath("unit.json");
        QCOMPARE(writeConfigurationFile(path, d), QString());
        // All group and other permission bits.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
#ifndef Q_OS_WIN // a file in the user's folders is the user's own by its folder's access list
        // A file with passwords must have none of these bits; a file without passwords has at
        // least one.
        QCOMPARE(bool(QFileInfo(path).permissions() & others), !passwords);
#endif
        // Reading the file back yields the same values as the document.
        QCOMPARE(readConfigurationFile(path).document->values, d.values);
    }

    // What differs between a file and a terminal; passwords stay hidden
    // unless both sides were read with them.
    void compare()
    {
        ModelBench b(TypeGPRS, 31);
        // Passwords are read; error flags are not.
        ConfigDocument d = read(b, {true, false});
        d.values[QStringLiteral("server.address")] = QStringLiteral("fleet.example.org");
        d.values[QStringLiteral("mobileData.apnPassword")] = QStringLiteral("other");
        d.values[QStringLiteral("settings.d8Type")] = QStringLiteral("Stoneridge");
        // The last argument decides whether password values are shown: false hides them, true
        // shows them.
        const auto differences = compareConfiguration(d, b.model.config, b.model.offered, TypeGPRS, 31, false);
        QStringList rows;
        for (const FieldDifference &x : differences)
            rows << x.field + " | " + x.file + " | " + x.terminal;
        // Only the start of the terminal's side is given; filter must match exactly one row.
        QVERIFY2(rows.filter("server.address | \"fleet.example.org\" | \"").size() == 1, qPrintable(rows.join('\n')));
        QVERIFY2(rows.filter("settings.d8Type | Stoneridge | ").size() == 1, qPrintable(rows.join('\n')));
        // While hidden, a differing password shows as (hidden) on both sides, yet still appears as
        // a difference.
        QVERIFY2(rows.contains("mobileData.apnPassword | (hidden) | (hidden)"), qPrintable(rows.join('\n')));
        const auto shown = compareConfiguration(d, b.model.config, b.model.offered, TypeGPRS, 31, true);
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const FieldDifference &x) { return x.file == "\"other\""; }));
    }

    void csvQuoting()
    {
        // Fields holding a comma, a quote or a line break are quoted, with inner quotes doubled;
        // every line ends in CR LF, and an empty last field leaves a trailing comma.
        QCOMPARE(CsvReport::csvLine({"plain", "a,b", "say \"hi\"", "two\nlines", ""}),
                 QByteArray("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n"));
        // The default report name carries the date as yyyyMMdd.
        QCOMPARE(ProvisioningReport::defaultFileName(QDate(2027, 1, 5)), QStringLiteral("provisioning-20270105.csv"));
    }

    // A unit whose first read fails gets nothing written.
    void firstReadFails()
    {
        ModelBench b(TypeGPRS, 31);
        ConfigDocument d = read(b, {});
        ModelBench target(TypeGPRS, 31);
        // With no answer, only version reads are sent and the serial stays unknown.
        target.terminal.faults.noAnswer = true;
        const UnitVerdict v = provisionUnit(target.model, d, Saved);
        QVERIFY(!v.passed);
        QCOMPARE(v.line(), QStringLiteral("Unit (serial unknown) FAILED at version: version not read, nothing written"));
        for (const Report &r : target.terminal.requests)
            QVERIFY2(r[1] == CmdReadVersion, qPrintable(QString::number(r[1])));
    }

    // One file from one profile onto another: the settings write carries
    // only what the target reported, packed words change only in the bits
    // of the fields written, and every field not written is listed.
    void pairs_data()
    {
        QTest::addColumn<int>("fromType");
        QTest::addColumn<int>("fromVersion");
        QTest::addColumn<QVariantMap>("edits");     // of the file before it is applied
        QTest::addColumn<int>("toType");
        QTest::addColumn<int>("toVersion");
        QTest::addColumn<int>("toCanAddress");      // -1: its settings replies are 20 bytes
        QTest::addColumn<int>("toXoutFunctions");
        QTest::addColumn<uint>("toWord");           // its settings word before; 0: as from the factory
        QTest::addColumn<int>("sentLength");        // of its settings write; 0: none
        QTest::addColumn<int>("sentCanAddress");    // byte 23 of it; -1: none
        QTest::addColumn<uint>("finalWord");        // 0: not checked
        QTest::addColumn<int>("finalCanAddress");
        QTest::addColumn<uint>("finalCan2Baudrate");
        QTest::addColumn<QStringList>("skipped");
        const uint fresh = 0x05CB4426; // the simulated unit's word from the factory
        // The settings the display lacks, in the order provisioning lists them as skipped.
        const QStringList displayHides{"settings.can2.baud",
                                       "settings.downloadButton",
                                       "settings.frontDownload",
                                       "settings.remoteDownloadOverFront",
                                       "settings.downloadDetailedSpeed",
                                       "settings.frontDownloadOption",
                                       "settings.frontDownloadDays",
                                       "settings.d8Type",
                                       "settings.d8SendData",
                                       "settings.canAddress"};
        // 4G firmware 5 has no CAN address, so the file holds none, and the target's own 17 goes
        // back unchanged in a 21-byte write.
        QTest::newRow("4G 5, no CAN address, onto GPRS 30 holding 17")
            << int(TypeLTE) << 5 << QVariantMap{} << int(TypeGPRS) << 30 << 17 << 6 << 0u << 21 << 17 << fresh << 17
            << 250000u << QStringList{};
        // A 20-byte settings reply has no address byte, so the write is 20 bytes and the unit's
        // 200 stays.
        QTest::newRow("GPRS 29 onto GPRS 30 answering 20 bytes")
            << int(TypeGPRS) << 29 << QVariantMap{} << int(TypeGPRS) << 30 << -1 << 6 << 0u << 20 << -1 << fresh
            << 200 << 250000u << QStringList{};
        // The file's 17 has nowhere to go on a unit without the byte, so it is skipped with a
        // reason.
        QTest::newRow("CAN address 17 onto a unit answering 20 bytes")
            << int(TypeGPRS) << 31 << QVariantMap{{"settings.canAddress", 17ull}} << int(TypeGPRS) << 31 << -1 << 6
            << 0u << 20 << -1 << fresh << 200 << 250000u << QStringList{"settings.canAddress"};
        // A unit holding 200 in a 21-byte reply gets 17 in byte 23.
        QTest::newRow("CAN address 17 onto a unit holding 200")
            << int(TypeGPRS) << 31 << QVariantMap{{"settings.canAddress", 17ull}} << int(TypeGPRS) << 31 << 200 << 6
            << 0u << 21 << 17 << fresh << 17 << 250000u << QStringList{};
        // Firmware 25 offering four functions cannot take this function, nor the relay input; the
        // function it held goes back.
        QTest::newRow("Pelmo 26 function onto Pelmo 25 offering four")
            << int(TypePelmo) << 26 << QVariantMap{{"validStart.xout", "Pulse When Driver Card Removed"}}
            << int(TypePelmo) << 25 << -1 << 4 << 0u << 20 << -1 << fresh << 200 << 250000u
            << QStringList{"validStart.relayBeforeStartInput", "validStart.xout"};
        // The display starts from its own settings word and a CAN2 rate of 500000; the listed
        // fields are skipped, and only the bits of the written fields change.
        QTest::newRow("GPRS 30 onto the display")
            << int(TypeGPRS) << 30
            << QVariantMap{{"settings.roaming", false}, {"settings.keepAliveMinutes", 9ull},
                           {"settings.can2.baud", 1000000ull}, {"settings.canAddress", 17ull}}
            << int(TypeVeyraDisplay) << 25 << -1 << 6 << 0x45E58B49u << 20 << -1 << 0x49A58B49u << 200 << 500000u
            << displayHides;
        QTest::newRow("GPRS 30 onto the valid-start unit")
            << int(TypeGPRS) << 30 << QVariantMap{{"settings.roaming", false}, {"settings.keepAliveMinutes", 9ull}}
            << int(TypePelmo) << 26 << -1 << 6 << 0x0A428949u << 20 << -1 << 0x0A4B4526u << 200 << 250000u
            << QStringList{"settings.roaming", "settings.keepAlive", "settings.keepAliveMinutes",
                           "settings.canAddress", "mobileData.apnName", "mobileData.apnUsername"};
        // Firmware 5 of this model sends no settings write at all (length 0) and skips every debug
        // switch.
        QTest::newRow("Sarn v2 30 onto Sarn v2 5, which never writes its debug switches")
            << int(TypeSornv2) << 30 << QVariantMap{{"debug.can", true}} << int(TypeSornv2) << 5 << -1 << 6 << 0u
            << 0 << -1 << 0u << 200 << 250000u
            << QStringList{"debug.enable", "debug.data", "debug.remoteDownload", "debug.frontDownload", "debug.can",
                           "debug.simcom", "debug.rs232", "debug.d8"};
    }
    void pairs()
    {
        QFETCH(int, fromType);
        QFETCH(int, fromVersion);
        QFETCH(QVariantMap, edits);
        QFETCH(int, toType);
        QFETCH(int, toVersion);
        QFETCH(int, toCanAddress);
        QFETCH(int, toXoutFunctions);
        QFETCH(uint, toWord);
        QFETCH(int, sentLength);
        QFETCH(int, sentCanAddress);
        QFETCH(uint, finalWord);
        QFETCH(int, finalCanAddress);
        QFETCH(uint, finalCan2Baudrate);
        QFETCH(QStringList, skipped);

        ModelBench source(static_cast<std::uint8_t>(fromType), static_cast<std::uint32_t>(fromVersion));
        ConfigDocument d = read(source, {});
        for (auto it = edits.begin(); it != edits.end(); ++it)
            d.values[it.key()] = *it;
        // The file as saved and loaded, as every file a unit gets is.
        d = *parseConfiguration(configurationJson(d)).document;

        ModelBench target(static_cast<std::uint8_t>(toType), static_cast<std::uint32_t>(toVersion));
        // The target's simulated settings are arranged before provisioning: whether the reply
        // carries the CAN address, the address itself, the CAN2 rate, the number of output
        // functions, the current function and the valid-start flags.
        SimSettingsState &st = target.terminal.settingsState;
        st.canAddressInSettings = toCanAddress >= 0;
        // 200 is held when the reply carries no address, so finalCanAddress 200 shows the address
        // was left alone.
        st.canAddress = static_cast<std::uint8_t>(toCanAddress >= 0 ? toCanAddress : 200);
        st.can2Baudrate = toType == TypeVeyraDisplay ? 500000 : 250000;
        st.xoutCount = static_cast<std::uint8_t>(toXoutFunctions);
        // The function starts at 2 so a refused function can be seen to go back to 2.
        st.xout = 2;
        if (toWord)
            st.settingsWord = toWord;
        // The flags word is recorded so its upper bits can be compared after provisioning.
        const std::uint16_t flagsBefore = st.validStartFlags = 0x0105;

        const UnitVerdict v = provisionUnit(target.model, d, Saved, anyModel());
        QVERIFY2(v.passed, qPrintable(target.lines.lines.join('\n')));
        QCOMPARE(namesOf(v.skipped), skipped);
        for (const Problem &p : v.skipped)
            QVERIFY2(!p.reason.isEmpty(), qPrintable(p.field));

        const std::optional<Report> sent = lastRequest(target.terminal, CmdWriteSettings);
        // No settings write at all counts as length 0.
        QCOMPARE(sent ? int((*sent)[2]) : 0, sentLength);
        if (sent) {
            // Byte 23 is compared only for a 21-byte write, the one that carries the address.
            QCOMPARE(sentLength == 21 ? int((*sent)[23]) : -1, sentCanAddress);
            // The word at offset 19 of the request equals the word the simulated unit now holds,
            // so what was sent is what landed.
            QCOMPARE(readLong(*sent, 19), st.settingsWord);
        }
        // A finalWord of 0 skips this check.
        if (finalWord)
            QCOMPARE(st.settingsWord, finalWord);
        QCOMPARE(int(st.canAddress), finalCanAddress);
        QCOMPARE(uint(st.can2Baudrate), finalCan2Baudrate);
        if (d.values.contains("validStart.xout")) {
            // The function the target does not offer: the one it held goes back.
            const std::optional<Report> validStart = lastRequest(target.terminal, CmdWriteValidStart);
            QVERIFY(validStart);
            QCOMPARE(int((*validStart)[5]), 2);
            // Only the low four bits of the flags may change; the rest must match the word before.
            QCOMPARE(st.validStartFlags & 0xFFF0, flagsBefore & 0xFFF0);
        }
    }

    // Message times are the terminal's counts: the same text in any zone,
    // the spring-forward and fall-back hours as any other.
    void messageTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("localGap"); // the PC's clock skips this hour
        QTest::newRow("Bucharest spring forward") << QByteArray("Europe/Bucharest") << "2027-03-28T03:30:00" << true;
        QTest::newRow("Bucharest fall back") << QByteArray("Europe/Bucharest") << "2027-10-31T03:30:00" << false;
        QTest::newRow("New York spring forward") << QByteArray("America/New_York") << "2027-03-14T02:30:00" << true;
        QTest::newRow("New York fall back") << QByteArray("America/New_York") << "2027-11-07T01:30:00" << false;
        QTest::newRow("first second") << QByteArray("America/New_York") << "1970-01-01T00:00:00" << false;
        QTest::newRow("last second") << QByteArray("Europe/Bucharest") << "2106-02-07T06:28:15" << false;
    }
    void messageTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, moment);
        QFETCH(bool, localGap);
        // TZ stays set for this test and is restored when scope ends.
        ZoneScope scope(zone);
        const QDate date = QDate::fromString(moment.left(10), Qt::ISODate);
        const QTime time = QTime::fromString(moment.mid(11), Qt::ISODate);
        // The premise: this PC's zone really skips the hour.
#ifdef Q_OS_WIN
        if (QDateTime(date, time, Qt::LocalTime).isValid() == localGap)
            QSKIP("Windows takes its time zone from the system, not from TZ");
#endif
        // The row's premise: the local clock either skips this hour or does not; a UTC second
        // count is valid either way.
        QCOMPARE(QDateTime(date, time, Qt::LocalTime).isValid(), !localGap);

        // The moment is counted as UTC, so even a skipped local hour yields a valid count.
        const std::uint32_t seconds = ConvertToUnixTimestamp(QDateTime(date, time, Qt::UTC));
        ModelBench b(TypeVeyraDisplay, 25);
        // Message index 0 is named messages.1 in the file.
        b.terminal.parameterState.messages[0] = {true, seconds, seconds, "x"};
        const QByteArray json = configurationJson(read(b, {}));
        // The file shows the row's text in every zone, so the count is written out as UTC, not as
        // local time.
        QVERIFY2(json.contains(QStringLiteral("\"from\": \"%1\"").arg(moment).toUtf8()), json.constData());
        const ParsedConfiguration parsed = parseConfiguration(json);
        QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join('\n')));
        // Parsing gives back the exact second count, and provisioning sends it unchanged.
        QCOMPARE(parsed.document->values.value("messages.1.from").toULongLong(), qulonglong(seconds));

        ModelBench target(TypeVeyraDisplay, 25);
        QVERIFY(provisionUnit(target.model, *parsed.document, Saved).passed);
        QCOMPARE(target.terminal.parameterState.messages[0].from, seconds);
    }

    // A text as the terminal holds it (a byte the character check refuses)
    // is saved as it is, loaded, and goes back byte for byte; the same text
    // edited by a person is refused.
    void textsAsRead()
    {
        // The literal is split after \x80 so the A is not read as another hex digit of the escape.
        const std::string message = "Route\x80" "A\tB";
        const std::string phone = "+40\t700";
        ModelBench b(TypeVeyraDisplay, 25);
        b.terminal.parameterState.messages[2].text = message;
        b.terminal.parameterState.userPhones[1] = phone;
        const QByteArray json = configurationJson(read(b, {}));
        QVERIFY2(json.contains("\"text\": \"Route\\u0080A\\tB\""), json.constData());
        QVERIFY(json.contains("\"read_as_is\""));
        const ParsedConfiguration parsed = parseConfiguration(json);
        QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join('\n')));
        // Messages and phones are numbered from 1 in the file: index 2 is messages.3 and index 1
        // is userPhone2.
        QCOMPARE(parsed.document->asRead, (QSet<QString>{"messages.3.text", "display.userPhone2"}));

        ModelBench target(TypeVeyraDisplay, 25);
        const UnitVerdict v = provisionUnit(target.model, *parsed.document, Saved);
        QVERIFY2(v.passed, qPrintable(target.lines.lines.join('\n')));
        QCOMPARE(target.terminal.parameterState.messages[2].text, message);
        QCOMPARE(target.terminal.parameterState.userPhones[1], phone);

        QByteArray edited = json;
        // Changing B to C makes the text an edit, so the check applies; the single error names
        // U+0080, the first character it refuses.
        edited.replace("Route\\u0080A\\tB", "Route\\u0080A\\tC");
        const ParsedConfiguration refused = parseConfiguration(edited);
        QCOMPARE(refused.errors, QStringList{"messages.3.text: 'U+0080' cannot be sent to the terminal"});
    }

    // Three units through one model, as a batch runs them: what the first
    // trimmed or reported does not reach the second.
    void eachUnitStartsFresh()
    {
        ModelBench source(TypePelmo, 30);
        ConfigDocument d = read(source, {});
        d.values["validStart.xout"] = QStringLiteral("Pulse When Driver Card Removed");
        d.values["settings.canAddress"] = 17ull;

        ModelBench unit(TypePelmo, 30);
        SimSettingsState &st = unit.terminal.settingsState;
        // asNew is restored before each unit, so nothing one unit changed in the simulator reaches
        // the next.
        const SimSettingsState asNew = st;
        struct Expect {
            int xoutFunctions;
            bool canAddress;
            QStringList skipped;
        };
        // Four functions refuse the file's output function and six take it; a unit whose reply
        // lacks the address byte skips the CAN address.
        const Expect units[] = {{4, true, {"validStart.xout"}},
                                {6, false, {"settings.canAddress"}},
                                {4, true, {"validStart.xout"}}};
        for (const Expect &e : units) {
            st = asNew;
            st.xoutCount = static_cast<std::uint8_t>(e.xoutFunctions);
            st.canAddressInSettings = e.canAddress;
            st.canAddress = 200;
            const UnitVerdict v = provisionUnit(unit.model, d, Saved);
            QVERIFY2(v.passed, qPrintable(unit.lines.lines.join('\n')));
            QCOMPARE(namesOf(v.skipped), e.skipped);
            // With six functions the file's choice is written as 5; with four, 0 is expected.
            QCOMPARE(int(st.xout), e.xoutFunctions == 6 ? 5 : 0);
            QCOMPARE(int(st.canAddress), e.canAddress ? 17 : 200);
        }
    }

    // Front download days of 0 cannot be in a file (the field holds 1 to
    // 511): not saved, left as the unit holds it when the file does not set
    // them, and written when it does.
    void daysTheFieldCannotHold()
    {
        // Clearing the front-download-days bits of the fresh word gives a word that holds 0 days.
        const std::uint32_t zeroDays = 0x05CB4426u & ~settingsbits::FrontDownloadDays;
        ModelBench source(TypeGPRS, 31);
        source.terminal.settingsState.settingsWord = zeroDays;
        ConfigDocument d = read(source, {});
        QVERIFY(!d.values.contains("settings.frontDownloadDays"));
        // Another field is changed so that a settings write takes place.
        d.values["settings.d8Type"] = QStringLiteral("Stoneridge");

        ModelBench target(TypeGPRS, 31);
        target.terminal.settingsState.settingsWord = zeroDays;
        QVERIFY(provisionUnit(target.model, d, Saved).passed);
        // The days stay 0 while the d8 type takes 2 from the file.
        QCOMPARE(decodeSettingsWord(target.terminal.settingsState.settingsWord).frontDownloadDays, 0);
        QCOMPARE(decodeSettingsWord(target.terminal.settingsState.settingsWord).d8Type, 2);

        // Once the file sets 5 days, the next provisioning writes them.
        d.values["settings.frontDownloadDays"] = 5ull;
        QVERIFY(provisionUnit(target.model, d, Saved).passed);
        QCOMPARE(decodeSettingsWord(target.terminal.settingsState.settingsWord).frontDownloadDays, 5);
    }

    // The read-back is held to what the terminal sent: a field it did not
    // carry is not verified, and the unit fails.
    void readBackWithoutTheField()
    {
        ModelBench source(TypeGPRS, 31);
        ConfigDocument d = read(source, {});
        d.values["settings.canAddress"] = 17ull;
        ModelBench target(TypeGPRS, 31);
        // The first reply carries the address, the read-back's does not.
        int settingsReads = 0;
        const SimTerminal::Handler settings = target.terminal.handler(CmdGetSettings);
        target.terminal.setHandler(CmdGetSettings, [&](const Report &r) -> std::optional<Report> {
            // The counter makes only the first get-settings reply carry the address.
            target.terminal.settingsState.canAddressInSettings = ++settingsReads == 1;
            return settings(r);
        });
        const UnitVerdict v = provisionUnit(target.model, d, Saved);
        QVERIFY(!v.passed);
        QCOMPARE(v.failedStep, UnitStep::Verify);
        QCOMPARE(v.problems.size(), std::size_t(1));
        // The problem names the value written and that the read-back did not report it.
        QCOMPARE(problemText(v.problems[0]), QStringLiteral("settings.canAddress: 17 → (not reported)"));
        QCOMPARE(problemKindName(v.problems[0].kind), QStringLiteral("not_verified"));
    }
};

// Nothing here opens a window, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
