// Configuration files on the core alone: what a file holds, the schema that
// checks it, carrying a file to another model or firmware, and one unit's
// provisioning against the simulated terminal.
#include "ModelBench.h"

#include "model/ConfigFile.h"
#include "model/Provisioning.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace ct;

namespace {

const QDateTime Saved = QDateTime(QDate(2027, 3, 1), QTime(8, 30), Qt::UTC);

ConfigDocument read(ModelBench &b, ConfigIncludes includes = {true, true})
{
    b.model.readAll();
    return captureConfiguration(b.model.config, b.model.identity.type, b.model.identity.version, includes, Saved);
}

// Every value of `d` changed to another valid one, as an operator editing
// every field would.
void changeEverything(ConfigDocument &d)
{
    for (auto it = d.values.begin(); it != d.values.end(); ++it) {
        const std::string name = it.key().toStdString();
        if (name == "errors.lastModemError")
            continue;
        const FieldDef *f = name.starts_with("errors.") ? nullptr : findField(name);
        if (!f || f->kind == FieldKind::Flag) {
            *it = !it->toBool();
        } else if (f->kind == FieldKind::Number) {
            const qulonglong v = it->toULongLong();
            *it = v < f->maximum ? v + 1 : qulonglong(f->minimum);
        } else if (f->kind == FieldKind::Choice) {
            const QStringList entries = choiceEntries(*f, d.type, d.version);
            const qsizetype k = entries.indexOf(it->toString());
            *it = entries[(k + 1) % std::min<qsizetype>(entries.size(), 3)];
        } else {
            *it = QStringLiteral("C%1").arg(it.key().size());
        }
    }
}

QStringList requestCommands(const SimTerminal &t)
{
    QStringList commands;
    for (const Report &r : t.requests)
        commands << QString::number(r[1]);
    return commands;
}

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
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every field of every model survives: read one terminal, change every
    // value, save, load, provision another terminal of the model, read it
    // back: the same file. Neither the serial number nor the clock is
    // written.
    void roundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::newRow("GPRS") << int(TypeGPRS) << 31;
        QTest::newRow("GPRS before 30") << int(TypeGPRS) << 29;
        QTest::newRow("valid start") << int(TypePelmo) << 26;
        QTest::newRow("display") << int(TypeVeyraDisplay) << 25;
        QTest::newRow("4G") << int(TypeLTE) << 31;
        QTest::newRow("temperature logger") << int(TypeRuvTemp) << 30;
        QTest::newRow("Ruvtech GPRS") << int(TypeRuvtechGPRS) << 10;
        QTest::newRow("Sarn v2") << int(TypeSornv2) << 30;
    }
    void roundTrip()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        ModelBench source(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        ConfigDocument d = read(source);
        changeEverything(d);
        const QByteArray saved = configurationJson(d);
        const ParsedConfiguration parsed = parseConfiguration(saved);
        QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join('\n')));
        QCOMPARE(parsed.unknown, QStringList());
        QCOMPARE(parsed.document->values, d.values);

        ModelBench target(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        const UnitVerdict v = provisionUnit(target.model, *parsed.document, Saved);
        QVERIFY2(v.passed, qPrintable(target.lines.lines.join('\n')));
        QCOMPARE(target.lines.lines.last(), v.line());
        QCOMPARE(v.serial, QStringLiteral("TM000000000000000"));
        const QStringList sent = requestCommands(target.terminal);
        QVERIFY(!sent.contains(QString::number(CmdWriteSerial)));
        QVERIFY(!sent.contains(QString::number(CmdWriteTime)));

        ConfigDocument after = read(target);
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

        ModelBench older(TypeGPRS, 29);
        const UnitVerdict v = provisionUnit(older.model, d, Saved);
        QVERIFY2(v.passed, qPrintable(older.lines.lines.join('\n')));
        QCOMPARE(v.skipped, (QStringList{"settings.canAddress: firmware before 30 has no CAN address",
                                         "errors.lowMobileSignal: not changed on this model"}));
        QVERIFY(older.lines.lines.join('\n').contains("Not on this unit: settings.canAddress"));
        // Before firmware 30 the dongle is error 5.
        QVERIFY(older.model.config.errors.flag(5));

        // And back: the dongle error of a file from 29 lands on error 17.
        ConfigDocument back = captureConfiguration(older.model.config, TypeGPRS, 29, {true, true}, Saved);
        QVERIFY(!back.values.contains(QStringLiteral("settings.canAddress")));
        QCOMPARE(back.values.value(QStringLiteral("errors.btDongleNotFound")), QVariant(true));
        ModelBench again(TypeGPRS, 31);
        QVERIFY(provisionUnit(again.model, back, Saved).passed);
        QVERIFY(again.model.config.errors.flag(17));
        QVERIFY(!again.model.config.errors.flag(5));
    }

    // Another model: only the fields it has are written, the others listed.
    void anotherModel()
    {
        ModelBench gprs(TypeGPRS, 31);
        const ConfigDocument d = read(gprs, {});
        ModelBench lte(TypeLTE, 31);
        const UnitVerdict v = provisionUnit(lte.model, d, Saved);
        QVERIFY2(v.passed, qPrintable(lte.lines.lines.join('\n')));
        ModelBench display(TypeVeyraDisplay, 25);
        const UnitVerdict onDisplay = provisionUnit(display.model, d, Saved);
        QVERIFY2(onDisplay.passed, qPrintable(display.lines.lines.join('\n')));
        ModelBench valid(TypePelmo, 26);
        const UnitVerdict onValid = provisionUnit(valid.model, d, Saved);
        QVERIFY(!onValid.skipped.isEmpty());
        for (const QString &s : onValid.skipped)
            QVERIFY2(s.startsWith("mobileData.") || s.startsWith("settings."), qPrintable(s));
        QVERIFY2(onValid.passed, qPrintable(valid.lines.lines.join('\n')));
    }

    // A file names every problem with its field's path.
    void schemaRejections_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value"); // Undefined: removed
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong format") << "format" << QJsonValue("something-else")
                                      << "format: is not one of \"configtool-configuration\"";
        QTest::newRow("newer format") << "format_version" << QJsonValue(2) << "format_version: is not one of 1";
        QTest::newRow("no model") << "model" << QJsonValue(QJsonValue::Undefined) << "(the file): lacks \"model\"";
        QTest::newRow("text for a number") << "settings.uart.baud" << QJsonValue("9600")
                                           << "settings.uart.baud: must be a whole number";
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
        QTest::newRow("beyond 2106") << "messages.priority.to" << QJsonValue("2200-01-01T00:00:00")
                                     << "messages.priority.to: is not a date and time from 1970-01-01T00:00:00";
        QTest::newRow("character the terminal lacks")
            << "mobileData.apnName" << QJsonValue(QStringLiteral("internet.\u0219"))
            << "mobileData.apnName not written: '\u0219' cannot be sent to the terminal.";
    }
    void schemaRejections()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, error);
        ModelBench b(TypeVeyraDisplay, 25);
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
        json = withField(json, "settings.uart.flowControl", QJsonValue(true));
        json = withField(json, "vendor.note", QJsonValue("from the test bench"));
        const ParsedConfiguration parsed = parseConfiguration(json);
        QVERIFY(parsed.document);
        QCOMPARE(parsed.unknown, (QStringList{"settings.uart.flowControl", "vendor.note"}));
    }

    // The schema published in docs/ is the one the program checks with.
    void schemaFileIsCurrent()
    {
        QFile f(QStringLiteral(CONFIGTOOL_SOURCE_DIR "/docs/configuration.schema.json"));
        const QByteArray published = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (published != configurationSchema()) {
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
        b.terminal.serial = "TV000000000000777";
        const ConfigDocument d = read(b, {passwords, errorFlags});
        QCOMPARE(d.values.contains("mobileData.simPin"), passwords);
        QCOMPARE(d.values.contains("mobileData.apnPassword"), passwords);
        QCOMPARE(d.values.contains("display.password"), passwords);
        QCOMPARE(d.values.contains("errors.simcom"), errorFlags);
        const QByteArray json = configurationJson(d);
        QVERIFY(!json.contains("TV000000000000777"));
        QVERIFY(!json.contains("serial"));
        QVERIFY(!json.contains("clock"));

        QTemporaryDir dir;
        const QString path = dir.filePath("unit.json");
        QCOMPARE(writeConfigurationFile(path, d), QString());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
#ifndef Q_OS_WIN // a file in the user's folders is the user's own by its folder's access list
        QCOMPARE(bool(QFileInfo(path).permissions() & others), !passwords);
#endif
        QCOMPARE(readConfigurationFile(path).document->values, d.values);
    }

    // What differs between a file and a terminal; passwords stay hidden
    // unless both sides were read with them.
    void compare()
    {
        ModelBench b(TypeGPRS, 31);
        ConfigDocument d = read(b, {true, false});
        d.values[QStringLiteral("server.address")] = QStringLiteral("fleet.example.org");
        d.values[QStringLiteral("mobileData.apnPassword")] = QStringLiteral("other");
        d.values[QStringLiteral("settings.d8Type")] = QStringLiteral("Stoneridge");
        const auto differences = compareConfiguration(d, b.model.config, b.model.offered, TypeGPRS, 31, false);
        QStringList rows;
        for (const FieldDifference &x : differences)
            rows << x.field + " | " + x.file + " | " + x.terminal;
        QVERIFY2(rows.filter("server.address | \"fleet.example.org\" | \"").size() == 1, qPrintable(rows.join('\n')));
        QVERIFY2(rows.filter("settings.d8Type | Stoneridge | ").size() == 1, qPrintable(rows.join('\n')));
        QVERIFY2(rows.contains("mobileData.apnPassword | (hidden) | (hidden)"), qPrintable(rows.join('\n')));
        const auto shown = compareConfiguration(d, b.model.config, b.model.offered, TypeGPRS, 31, true);
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const FieldDifference &x) { return x.file == "\"other\""; }));
    }

    void csvQuoting()
    {
        QCOMPARE(ProvisioningReport::csvLine({"plain", "a,b", "say \"hi\"", "two\nlines", ""}),
                 QByteArray("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n"));
        QCOMPARE(ProvisioningReport::defaultFileName(QDate(2027, 1, 5)), QStringLiteral("provisioning-20270105.csv"));
    }

    // A unit whose first read fails gets nothing written.
    void firstReadFails()
    {
        ModelBench b(TypeGPRS, 31);
        ConfigDocument d = read(b, {});
        ModelBench target(TypeGPRS, 31);
        target.terminal.faults.noAnswer = true;
        const UnitVerdict v = provisionUnit(target.model, d, Saved);
        QVERIFY(!v.passed);
        QCOMPARE(v.line(), QStringLiteral("Unit (serial unknown) FAILED: version not read, nothing written"));
        for (const Report &r : target.terminal.requests)
            QVERIFY2(r[1] == CmdReadVersion, qPrintable(QString::number(r[1])));
    }
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
