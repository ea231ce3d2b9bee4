#include "model/ConfigFile.h"

#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/TerminalText.h"
#include "terminal/TimeConversion.h"

#include <QFile>
#include <QSaveFile>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/pointer.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

namespace ct {

namespace {

using Json = rapidjson::Document;
using JsonValue = rapidjson::Value;

// Error flags by what they mean. Errors 5 and 17 swapped meanings between
// firmware generations; a file keeps the meaning, so the flag lands on the
// right bit of any target.
const char *const ErrorMeanings[ErrorFlagCount] = {
    "simcom",        "simCard",        "pin",          "puk",          "btDongleNotFound",
    "externalFlash", "can",            "remoteDownload", "notInDatabase", "wrongServer",
    "timeNotSet",    "cannotConnect",  "cannotConnectInRoaming", "apn", "simRegistrationDenied",
    "bluetoothFirmwareMissing", "lowMobileSignal"};
const char *const LastModemError = "errors.lastModemError";

QString errorMeaning(int number, bool newer)
{
    if (newer && number == 5)
        number = 17;
    else if (newer && number == 17)
        number = 5;
    return QString::fromLatin1(ErrorMeanings[number - 1]);
}

int errorNumber(const QString &meaning, bool newer)
{
    for (int number = 1; number <= ErrorFlagCount; ++number)
        if (errorMeaning(number, newer) == meaning)
            return number;
    return 0;
}

bool isErrorFlag(const FieldDef &f) { return f.area == FieldArea::Errors && f.name != LastModemError; }

// Message validity times travel as seconds; a file shows them as date and
// time, wall clock, without a time zone.
bool isMoment(std::string_view name)
{
    return name.starts_with("messages.") && (name.ends_with(".from") || name.ends_with(".to"));
}

TextKind textKind(std::string_view name)
{
    if (name == "server.address")
        return TextKind::HostName;
    if (name.starts_with("messages."))
        return TextKind::MultiLine;
    return TextKind::Line;
}

const char *const MomentFormat = "yyyy-MM-ddTHH:mm:ss";
const char *const MomentPattern = "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$";

QString momentText(std::uint32_t seconds) { return ConvertFromUnixTimestamp(seconds).toString(QLatin1String(MomentFormat)); }

std::optional<std::uint32_t> momentSeconds(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, QLatin1String(MomentFormat));
    if (!t.isValid())
        return std::nullopt;
    t.setTimeSpec(Qt::UTC);
    if (t < earliestUnixTimestamp() || t > latestUnixTimestamp())
        return std::nullopt;
    return ConvertToUnixTimestamp(t);
}

// Every name a file may use, in the order a file lists them.
struct FileField {
    QString name;
    const FieldDef *field = nullptr; // null for the error meanings
};
const std::vector<FileField> &fileFields()
{
    static const std::vector<FileField> all = [] {
        std::vector<FileField> v;
        bool errorsDone = false;
        for (const FieldDef &f : configFields()) {
            if (isErrorFlag(f)) {
                if (!errorsDone)
                    for (const char *meaning : ErrorMeanings)
                        v.push_back({QStringLiteral("errors.") + QLatin1String(meaning), nullptr});
                errorsDone = true;
                continue;
            }
            v.push_back({QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size())), &f});
        }
        return v;
    }();
    return all;
}

const FileField *findFileField(const QString &name)
{
    for (const FileField &f : fileFields())
        if (f.name == name)
            return &f;
    return nullptr;
}

// The object at `path` (dot-separated) under `root`, made as needed.
JsonValue &objectAt(JsonValue &root, const QStringList &path, Json::AllocatorType &a)
{
    JsonValue *at = &root;
    for (const QString &part : path) {
        const QByteArray key = part.toUtf8();
        auto it = at->FindMember(key.constData());
        if (it == at->MemberEnd()) {
            at->AddMember(JsonValue(key.constData(), static_cast<rapidjson::SizeType>(key.size()), a),
                          JsonValue(rapidjson::kObjectType), a);
            it = at->FindMember(key.constData());
        }
        at = &it->value;
    }
    return *at;
}

void put(JsonValue &root, const QString &name, JsonValue value, Json::AllocatorType &a)
{
    QStringList path = name.split(QLatin1Char('.'));
    const QByteArray leaf = path.takeLast().toUtf8();
    objectAt(root, path, a).AddMember(JsonValue(leaf.constData(), static_cast<rapidjson::SizeType>(leaf.size()), a),
                                      value, a);
}

JsonValue string(const QString &s, Json::AllocatorType &a)
{
    const QByteArray utf8 = s.toUtf8();
    return JsonValue(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), a);
}

QByteArray serialise(const JsonValue &v)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    v.Accept(writer);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize())) + '\n';
}

// The offered number of entries of the lists a terminal trims.
int offeredLimit(const FieldDef &f, const OfferedEntries &offered, int entries)
{
    if (f.name == "settings.d8Type")
        return std::min(entries, offered.d8Types);
    if (f.name == "validStart.xout")
        return std::min(entries, offered.xoutFunctions);
    if (f.name == "validStart.xin")
        return std::min(entries, offered.xinFunctions);
    return entries;
}

QString valueText(const FieldDef &f, const QVariant &v, std::uint8_t type, std::uint32_t version)
{
    switch (f.kind) {
    case FieldKind::Flag:
        return v.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    case FieldKind::Number:
        return isMoment(f.name) ? momentText(static_cast<std::uint32_t>(v.toULongLong()))
                                : QString::number(v.toULongLong());
    case FieldKind::Choice: {
        const QStringList entries = choiceEntries(f, type, version);
        const int k = v.toInt();
        return k >= 0 && k < entries.size() ? entries[k] : QStringLiteral("(none)");
    }
    case FieldKind::Text:
        return v.toString().isEmpty() ? QStringLiteral("(empty)") : QLatin1Char('"') + v.toString() + QLatin1Char('"');
    }
    return QString();
}

} // namespace

bool isSecretField(std::string_view name)
{
    const FieldDef *f = findField(name);
    return f && f->parameter != 0 && carriesSecret(f->parameter);
}

QString modelName(std::uint8_t type)
{
    for (const SimModelInfo &m : simModels())
        if (m.type == type)
            return QString::fromLatin1(m.name);
    return QStringLiteral("type %1").arg(type);
}

ConfigDocument captureConfiguration(const TerminalConfig &config, std::uint8_t type, std::uint32_t version,
                                    const ConfigIncludes &includes, const QDateTime &saved)
{
    ConfigDocument d;
    d.type = type;
    d.modelName = modelName(type);
    d.version = version;
    d.saved = saved;
    d.includes = includes;
    const bool newer = newerErrorCaptions(type, version);
    for (const FieldDef &f : configFields()) {
        const FieldAvailability available = fieldAvailability(f, type, version);
        const QString name = QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
        if (f.area == FieldArea::Errors) {
            if (!includes.errorFlags || available.state == FieldAvailability::Absent)
                continue;
            if (f.name == LastModemError) {
                if (config.errors.lastModemError)
                    d.values.insert(name, qulonglong(*config.errors.lastModemError));
            } else if (available.state == FieldAvailability::Editable) {
                const int number = std::stoi(std::string(f.name.substr(std::string_view("errors.error").size())));
                d.values.insert(QStringLiteral("errors.") + errorMeaning(number, newer), f.get(config).toBool());
            }
            continue;
        }
        if (available.state != FieldAvailability::Editable || f.readOnly)
            continue;
        if (isSecretField(f.name) && !includes.passwords)
            continue;
        const QVariant v = f.get(config);
        switch (f.kind) {
        case FieldKind::Flag:
            d.values.insert(name, v.toBool());
            break;
        case FieldKind::Number:
            d.values.insert(name, v.toULongLong());
            break;
        case FieldKind::Choice: {
            const QStringList entries = choiceEntries(f, type, version);
            const int k = v.toInt();
            // Nothing selected, or a value the program has no entry for:
            // nothing to carry to another terminal.
            if (k >= 0 && k < entries.size())
                d.values.insert(name, entries[k]);
            break;
        }
        case FieldKind::Text:
            d.values.insert(name, v.toString());
            break;
        }
    }
    return d;
}

QByteArray configurationJson(const ConfigDocument &document)
{
    Json json(rapidjson::kObjectType);
    Json::AllocatorType &a = json.GetAllocator();
    json.AddMember("format", JsonValue(rapidjson::StringRef(ConfigurationFormat)), a);
    json.AddMember("format_version", ConfigurationFormatVersion, a);
    JsonValue model(rapidjson::kObjectType);
    model.AddMember("type", document.type, a);
    model.AddMember("name", string(document.modelName, a), a);
    json.AddMember("model", model, a);
    json.AddMember("firmware_version", document.version, a);
    if (document.saved.isValid())
        json.AddMember("saved", string(document.saved.toUTC().toString(Qt::ISODate), a), a);
    JsonValue includes(rapidjson::kObjectType);
    includes.AddMember("passwords", document.includes.passwords, a);
    includes.AddMember("error_flags", document.includes.errorFlags, a);
    json.AddMember("includes", includes, a);

    for (const FileField &ff : fileFields()) {
        const auto it = document.values.constFind(ff.name);
        if (it == document.values.constEnd())
            continue;
        const QVariant &v = *it;
        JsonValue value;
        if (!ff.field || ff.field->kind == FieldKind::Flag)
            value.SetBool(v.toBool());
        else if (isMoment(ff.field->name))
            value = string(momentText(static_cast<std::uint32_t>(v.toULongLong())), a);
        else if (ff.field->kind == FieldKind::Number)
            value.SetUint64(v.toULongLong());
        else
            value = string(v.toString(), a);
        put(json, ff.name, std::move(value), a);
    }
    return serialise(json);
}

QByteArray configurationSchema()
{
    Json schema(rapidjson::kObjectType);
    Json::AllocatorType &a = schema.GetAllocator();
    auto text = [&a](const char *s) { return JsonValue(rapidjson::StringRef(s)); };
    auto object = [&](std::initializer_list<const char *> required = {}) {
        JsonValue o(rapidjson::kObjectType);
        o.AddMember("type", text("object"), a);
        if (required.size()) {
            JsonValue r(rapidjson::kArrayType);
            for (const char *name : required)
                r.PushBack(text(name), a);
            o.AddMember("required", r, a);
        }
        o.AddMember("properties", JsonValue(rapidjson::kObjectType), a);
        return o;
    };
    auto integer = [&](std::uint64_t minimum, std::uint64_t maximum) {
        JsonValue o(rapidjson::kObjectType);
        o.AddMember("type", text("integer"), a);
        o.AddMember("minimum", minimum, a);
        o.AddMember("maximum", maximum, a);
        return o;
    };
    auto typed = [&](const char *type) {
        JsonValue o(rapidjson::kObjectType);
        o.AddMember("type", text(type), a);
        return o;
    };

    schema.AddMember("$schema", text("http://json-schema.org/draft-04/schema#"), a);
    schema.AddMember("title", text("configtool configuration"), a);
    schema.AddMember("description",
                     text("A telematics terminal's configuration as configtool saves it: one object per area, every "
                          "field by its stable name. Fields a terminal does not have are left out."),
                     a);
    JsonValue root = object({"format", "format_version", "model", "firmware_version"});
    JsonValue &props = root["properties"];
    JsonValue format(rapidjson::kObjectType);
    format.AddMember("enum", JsonValue(rapidjson::kArrayType).PushBack(text(ConfigurationFormat), a), a);
    props.AddMember("format", format, a);
    JsonValue formatVersion(rapidjson::kObjectType);
    formatVersion.AddMember("enum", JsonValue(rapidjson::kArrayType).PushBack(ConfigurationFormatVersion, a), a);
    props.AddMember("format_version", formatVersion, a);
    JsonValue model = object({"type"});
    model["properties"].AddMember("type", integer(0, 255), a);
    model["properties"].AddMember("name", typed("string"), a);
    props.AddMember("model", model, a);
    props.AddMember("firmware_version", integer(0, 0xFFFFFFFFu), a);
    JsonValue saved = typed("string");
    saved.AddMember("description", text("when the file was saved, ISO 8601"), a);
    props.AddMember("saved", saved, a);
    JsonValue includes = object();
    includes["properties"].AddMember("passwords", typed("boolean"), a);
    includes["properties"].AddMember("error_flags", typed("boolean"), a);
    props.AddMember("includes", includes, a);

    for (const FileField &ff : fileFields()) {
        JsonValue leaf;
        if (!ff.field) {
            leaf = typed("boolean");
        } else if (ff.field->name == LastModemError) {
            leaf = integer(0, 0xFFFF);
        } else {
            switch (ff.field->kind) {
            case FieldKind::Flag:
                leaf = typed("boolean");
                break;
            case FieldKind::Number:
                if (isMoment(ff.field->name)) {
                    leaf = typed("string");
                    leaf.AddMember("pattern", text(MomentPattern), a);
                } else {
                    leaf = integer(ff.field->minimum, ff.field->maximum);
                }
                break;
            case FieldKind::Choice: {
                leaf = JsonValue(rapidjson::kObjectType);
                JsonValue entries(rapidjson::kArrayType);
                QStringList seen;
                for (const QString &e : ff.field->entries)
                    if (!seen.contains(e)) {
                        seen << e;
                        entries.PushBack(string(e, a), a);
                    }
                leaf.AddMember("enum", entries, a);
                break;
            }
            case FieldKind::Text:
                leaf = typed("string");
                break;
            }
            QString caption = ff.field->caption.trimmed();
            if (caption.endsWith(QLatin1Char(':')))
                caption.chop(1);
            leaf.AddMember("description", string(caption.trimmed(), a), a);
        }
        // Intermediate objects of the path, each a schema of its own.
        QStringList path = ff.name.split(QLatin1Char('.'));
        const QByteArray name = path.takeLast().toUtf8();
        JsonValue *at = &props;
        for (const QString &part : path) {
            const QByteArray key = part.toUtf8();
            if (!at->HasMember(key.constData()))
                at->AddMember(JsonValue(key.constData(), static_cast<rapidjson::SizeType>(key.size()), a), object(), a);
            at = &(*at)[key.constData()]["properties"];
        }
        at->AddMember(JsonValue(name.constData(), static_cast<rapidjson::SizeType>(name.size()), a), leaf, a);
    }
    for (auto &m : root.GetObject())
        schema.AddMember(m.name, m.value, a);
    return serialise(schema);
}

namespace {

QString pathOf(const rapidjson::Pointer &pointer)
{
    QStringList parts;
    for (std::size_t k = 0; k < pointer.GetTokenCount(); ++k)
        parts << QString::fromUtf8(pointer.GetTokens()[k].name, static_cast<qsizetype>(pointer.GetTokens()[k].length));
    return parts.isEmpty() ? QStringLiteral("(the file)") : parts.join(QLatin1Char('.'));
}

QString schemaReason(const rapidjson::SchemaValidator &validator, const Json &schema, const Json &document)
{
    const QString keyword = QString::fromUtf8(validator.GetInvalidSchemaKeyword());
    const JsonValue *rule = validator.GetInvalidSchemaPointer().Get(schema);
    const JsonValue *value = validator.GetInvalidDocumentPointer().Get(document);
    auto ruleText = [&](const char *key) -> QString {
        if (!rule || !rule->HasMember(key))
            return QString();
        const JsonValue &r = (*rule)[key];
        if (r.IsUint64())
            return QString::number(r.GetUint64());
        if (r.IsString())
            return QString::fromUtf8(r.GetString());
        if (r.IsArray()) {
            QStringList items;
            for (const JsonValue &item : r.GetArray())
                items << (item.IsString() ? QLatin1Char('"') + QString::fromUtf8(item.GetString()) + QLatin1Char('"')
                                          : QString::number(item.GetInt64()));
            return items.join(QStringLiteral(", "));
        }
        return QString();
    };
    if (keyword == QLatin1String("type"))
        return QStringLiteral("must be %1").arg(ruleText("type") == QLatin1String("integer")
                                                    ? QStringLiteral("a whole number")
                                                    : QStringLiteral("of type %1").arg(ruleText("type")));
    if (keyword == QLatin1String("minimum"))
        return QStringLiteral("is below the smallest value, %1").arg(ruleText("minimum"));
    if (keyword == QLatin1String("maximum"))
        return QStringLiteral("is above the largest value, %1").arg(ruleText("maximum"));
    if (keyword == QLatin1String("enum"))
        return QStringLiteral("is not one of %1").arg(ruleText("enum"));
    if (keyword == QLatin1String("pattern"))
        return QStringLiteral("is not a date and time like 2027-01-31T08:00:00");
    if (keyword == QLatin1String("required")) {
        QStringList missing;
        if (rule && rule->HasMember("required") && value && value->IsObject())
            for (const JsonValue &name : (*rule)["required"].GetArray())
                if (!value->HasMember(name.GetString()))
                    missing << QLatin1Char('"') + QString::fromUtf8(name.GetString()) + QLatin1Char('"');
        return QStringLiteral("lacks %1").arg(missing.join(QStringLiteral(", ")));
    }
    return QStringLiteral("does not follow the schema (%1)").arg(keyword);
}

// Collects the leaves under `v` by dotted path.
void leaves(const JsonValue &v, const QString &path, std::vector<std::pair<QString, const JsonValue *>> &out)
{
    if (v.IsObject()) {
        for (const auto &m : v.GetObject())
            leaves(m.value,
                   (path.isEmpty() ? QString() : path + QLatin1Char('.'))
                       + QString::fromUtf8(m.name.GetString(), static_cast<qsizetype>(m.name.GetStringLength())),
                   out);
        return;
    }
    out.emplace_back(path, &v);
}

} // namespace

ParsedConfiguration parseConfiguration(const QByteArray &json)
{
    ParsedConfiguration result;
    Json document;
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(json.constData(), static_cast<std::size_t>(json.size()));
    if (document.HasParseError()) {
        const qsizetype offset = static_cast<qsizetype>(document.GetErrorOffset());
        const int line = static_cast<int>(json.left(offset).count('\n')) + 1;
        result.errors << QStringLiteral("(the file): not JSON at line %1: %2")
                             .arg(line)
                             .arg(QString::fromUtf8(rapidjson::GetParseError_En(document.GetParseError())));
        return result;
    }
    static const QByteArray schemaText = configurationSchema();
    static const Json schemaJson = [] {
        Json s;
        s.Parse(schemaText.constData(), static_cast<std::size_t>(schemaText.size()));
        return s;
    }();
    static const rapidjson::SchemaDocument schema(schemaJson);
    rapidjson::SchemaValidator validator(schema);
    if (!document.Accept(validator)) {
        result.errors << pathOf(validator.GetInvalidDocumentPointer()) + QStringLiteral(": ")
                             + schemaReason(validator, schemaJson, document);
        return result;
    }

    ConfigDocument d;
    d.type = static_cast<std::uint8_t>(document["model"]["type"].GetUint());
    if (document["model"].HasMember("name"))
        d.modelName = QString::fromUtf8(document["model"]["name"].GetString());
    d.version = document["firmware_version"].GetUint();
    if (document.HasMember("saved"))
        d.saved = QDateTime::fromString(QString::fromUtf8(document["saved"].GetString()), Qt::ISODate);
    if (document.HasMember("includes")) {
        const JsonValue &inc = document["includes"];
        d.includes.passwords = inc.HasMember("passwords") && inc["passwords"].GetBool();
        d.includes.errorFlags = inc.HasMember("error_flags") && inc["error_flags"].GetBool();
    }

    static const QStringList Meta{"format", "format_version", "model.type", "model.name", "firmware_version", "saved",
                                  "includes.passwords", "includes.error_flags"};
    std::vector<std::pair<QString, const JsonValue *>> all;
    leaves(document, QString(), all);
    for (const auto &[path, v] : all) {
        if (Meta.contains(path))
            continue;
        const FileField *ff = findFileField(path);
        if (!ff) {
            result.unknown << path;
            continue;
        }
        if (!ff->field || ff->field->kind == FieldKind::Flag) {
            d.values.insert(path, v->GetBool());
        } else if (isMoment(ff->field->name)) {
            const std::optional<std::uint32_t> seconds = momentSeconds(QString::fromUtf8(v->GetString()));
            if (!seconds)
                result.errors << path + QStringLiteral(": is not a date and time from 1970-01-01T00:00:00 to "
                                                       "2106-02-07T06:28:15");
            else
                d.values.insert(path, qulonglong(*seconds));
        } else if (ff->field->kind == FieldKind::Number) {
            d.values.insert(path, qulonglong(v->GetUint64()));
        } else {
            const QString s = QString::fromUtf8(v->GetString(), static_cast<qsizetype>(v->GetStringLength()));
            if (ff->field->kind == FieldKind::Text) {
                const TerminalText wire = toTerminalText(s, textKind(ff->field->name));
                if (!wire.ok) {
                    result.errors << refusedTextLine(path, wire.refused);
                    continue;
                }
            }
            d.values.insert(path, s);
        }
    }
    if (result.errors.isEmpty())
        result.document = std::move(d);
    return result;
}

QString writeConfigurationFile(const QString &path, const ConfigDocument &document)
{
    bool secrets = false;
    for (auto it = document.values.constBegin(); it != document.values.constEnd(); ++it)
        secrets = secrets || isSecretField(it.key().toStdString());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    // Passwords stay the owner's, from the first byte written.
    if (secrets && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return f.errorString();
    const QByteArray bytes = configurationJson(document);
    if (f.write(bytes) != bytes.size() || !f.commit())
        return f.errorString();
    return QString();
}

ParsedConfiguration readConfigurationFile(const QString &path)
{
    QFile f(path);
    ParsedConfiguration result;
    if (!f.open(QIODevice::ReadOnly)) {
        result.errors << QStringLiteral("%1: %2").arg(path, f.errorString());
        return result;
    }
    // A configuration is a few kilobytes; anything far larger is not one.
    const QByteArray bytes = f.read(4 * 1024 * 1024 + 1);
    if (bytes.size() > 4 * 1024 * 1024) {
        result.errors << QStringLiteral("%1: too large for a configuration file").arg(path);
        return result;
    }
    return parseConfiguration(bytes);
}

AppliedConfiguration applyConfiguration(const ConfigDocument &document, TerminalConfig &config,
                                        const OfferedEntries &offered, std::uint8_t type, std::uint32_t version)
{
    AppliedConfiguration result;
    const bool newer = newerErrorCaptions(type, version);
    for (const FileField &ff : fileFields()) {
        const auto it = document.values.constFind(ff.name);
        if (it == document.values.constEnd())
            continue;
        auto skip = [&](const QString &why) { result.skipped << ff.name + QStringLiteral(": ") + why; };
        const FieldDef *f = ff.field;
        if (!f) {
            const std::string name = "errors.error" + std::to_string(errorNumber(ff.name.mid(7), newer));
            f = findField(name);
        }
        if (!f)
            continue;
        // The unit's report of its modem: kept in a file, never written.
        if (f->readOnly || f->name == LastModemError)
            continue;
        const FieldAvailability available = fieldAvailability(*f, type, version);
        if (available.state != FieldAvailability::Editable) {
            skip(available.reason);
            continue;
        }
        QVariant value = *it;
        if (f->kind == FieldKind::Choice) {
            const QStringList entries = choiceEntries(*f, type, version);
            const int k = entries.indexOf(value.toString());
            if (k < 0 || k >= offeredLimit(*f, offered, static_cast<int>(entries.size()))) {
                skip(QStringLiteral("\"%1\" is not offered by this terminal").arg(value.toString()));
                continue;
            }
            value = k;
        } else if (f->kind == FieldKind::Number) {
            value = QVariant::fromValue<uint>(static_cast<uint>(value.toULongLong()));
            if (QString why; !valueFits(*f, value, &why)) {
                skip(why);
                continue;
            }
        }
        f->set(config, value);
        result.fields.push_back(f);
        result.areas.insert(f->area);
    }
    return result;
}

std::vector<FieldDifference> compareConfiguration(const ConfigDocument &document, const TerminalConfig &config,
                                                  const OfferedEntries &offered, std::uint8_t type,
                                                  std::uint32_t version, bool showPasswords)
{
    std::vector<FieldDifference> differences;
    TerminalConfig wanted = config;
    const AppliedConfiguration applied = applyConfiguration(document, wanted, offered, type, version);
    const bool newer = newerErrorCaptions(type, version);
    for (const FieldDef *f : applied.fields) {
        const QVariant file = f->get(wanted);
        const QVariant terminal = f->get(config);
        if (file == terminal)
            continue;
        QString name = QString::fromLatin1(f->name.data(), static_cast<qsizetype>(f->name.size()));
        if (isErrorFlag(*f))
            name = QStringLiteral("errors.")
                   + errorMeaning(std::stoi(std::string(f->name.substr(std::string_view("errors.error").size()))), newer);
        const bool hide = isSecretField(f->name) && !showPasswords;
        differences.push_back({name, hide ? QStringLiteral("(hidden)") : valueText(*f, file, type, version),
                               hide ? QStringLiteral("(hidden)") : valueText(*f, terminal, type, version)});
    }
    return differences;
}

} // namespace ct
