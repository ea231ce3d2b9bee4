/*
 * Saves a terminal's configuration as a JSON file and reads such a file back for another terminal.
 * captureConfiguration turns a TerminalConfig into a ConfigDocument, which maps file names to
 * values and marks texts kept exactly as read; configurationJson and writeConfigurationFile store
 * it. readConfigurationFile and parseConfiguration check a file against the schema from
 * configurationSchema and rebuild the document; applyConfiguration writes it into a TerminalConfig
 * for a given model and firmware and gives a reason for each value it skips. compareConfiguration
 * applies the document to a copy and lists the fields where it differs from the terminal.
 * fileFields links every file name to its FieldDef, naming error flags by meaning rather than by
 * bit.
 */
#include "model/ConfigFile.h"

#include "app/CommandLine.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/TerminalText.h"
#include "terminal/TimeConversion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

// Takes a number from 1 to ErrorFlagCount, because it indexes ErrorMeanings at number - 1. Under
// the newer captions 5 and 17 trade places: error 5 is "btDongleNotFound" with the older captions
// and "lowMobileSignal" with the newer ones.
QString errorMeaning(int number, bool newer)
{
    if (newer && number == 5)
        number = 17;
    else if (newer && number == 17)
        number = 5;
    return QString::fromLatin1(ErrorMeanings[number - 1]);
}

// Inverse of errorMeaning for one caption generation, found by trying every number. For example,
// "lowMobileSignal" gives 17 with the older captions and 5 with the newer ones. It returns 0 for a
// meaning not in the table.
int errorNumber(const QString &meaning, bool newer)
{
    for (int number = 1; number <= ErrorFlagCount; ++number)
        if (errorMeaning(number, newer) == meaning)
            return number;
    return 0;
}

// The Errors area also holds the last modem error, which is a number rather than one flag per
// meaning, so it keeps its own name in files.
bool isErrorFlag(const FieldDef &f) { return f.area == FieldArea::Errors && f.name != LastModemError; }

// Message validity times travel as seconds; a file shows them as date and
// time, wall clock, without a time zone.
bool isMoment(std::string_view name)
{
    // Only the validity bounds of messages match, for example "messages.<something>.from". Callers
    // apply this to Number fields only, so a number is shown as a date.
    return name.starts_with("messages.") && (name.ends_with(".from") || name.ends_with(".to"));
}

const char *const MomentFormat = "yyyy-MM-ddTHH:mm:ss";
const char *const MomentPattern = "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$";
const char *const MomentDescription =
    "seconds the terminal counts from 1970-01-01T00:00:00, written as that date and time with no time zone: never "
    "converted to or from the computer's zone";

// Has no zone, so a file shows the terminal's own wall-clock time unchanged.
QString momentText(std::uint32_t seconds) { return ConvertFromUnixTimestamp(seconds).toString(QLatin1String(MomentFormat)); }

std::optional<std::uint32_t> momentSeconds(const QString &text)
{
    // Date and time apart, then joined as UTC: parsed as one date-time
    // they would be local time, which has no 03:30 on the morning the
    // clocks go forward.
    if (text.size() != 19 || text[10] != QLatin1Char('T'))
        return std::nullopt;
    // An ill-formed part yields an invalid QDate or QTime. This makes the joined QDateTime
    // invalid, and the check below rejects it.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    const QDateTime t(date, time, Qt::UTC);
    // Limits the result to the span the timestamp conversion supports, so the cast in
    // ConvertToUnixTimestamp gets a value it can represent.
    if (!t.isValid() || t < earliestUnixTimestamp() || t > latestUnixTimestamp())
        return std::nullopt;
    return ConvertToUnixTimestamp(t);
}

// Texts kept as read are marked with this digest of their text.
QString digestOf(const QString &text)
{
    // 64 lowercase hex digits of SHA-256 over the UTF-8 bytes, which is what the read_as_is schema
    // pattern accepts.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// One byte per character on the wire, and no byte that ends a text.
bool oneBytePerCharacter(const QString &text)
{
    // U+0000 would end the text on the wire, and anything above U+00FF needs more than one byte.
    // For example, "é" (U+00E9) passes and "€" (U+20AC) fails.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() != 0 && c.unicode() <= 0xFF; });
}

// Top-level key that maps each field name to the digest of a text kept as read.
const char *const ReadAsIs = "read_as_is";

// Every name a file may use, in the order a file lists them.
struct FileField {
    // The dotted path of the value in the JSON file, such as "settings.uart.baud".
    QString name;
    const FieldDef *field = nullptr; // null for the error meanings
};
const std::vector<FileField> &fileFields()
{
    // Built once, on first use, and kept for the life of the process. The order follows
    // configFields, except that all error flags become the list of meanings.
    static const std::vector<FileField> all = [] {
        std::vector<FileField> v;
        // There is one FieldDef per error bit, but the meanings must be listed only once, at the
        // place of the first flag.
        bool errorsDone = false;
        for (const FieldDef &f : configFields()) {
            if (isErrorFlag(f)) {
                if (!errorsDone)
                    for (const char *meaning : ErrorMeanings)
                        v.push_back({QStringLiteral("errors.") + QLatin1String(meaning), nullptr});
                errorsDone = true;
                continue;
            }
            // Passes the length explicitly, because a string_view need not end in a NUL.
            v.push_back({QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size())), &f});
        }
        return v;
    }();
    return all;
}

const FileField *findFileField(const QString &name)
{
    // Linear search; an unknown name gives null.
    for (const FileField &f : fileFields())
        if (f.name == name)
            return &f;
    return nullptr;
}

// The object at `path` (dot-separated) under `root`, made as needed.
JsonValue &objectAt(JsonValue &root, const QStringList &path, Json::AllocatorType &a)
{
    // Walks the dotted path from root and adds an empty object for each missing part. Every
    // existing member on the way is taken to be an object.
    JsonValue *at = &root;
    for (const QString &part : path) {
        const QByteArray key = part.toUtf8();
        auto it = at->FindMember(key.constData());
        if (it == at->MemberEnd()) {
            // Passing the allocator makes rapidjson copy the key, which must outlive the
            // QByteArray that ends with this iteration.
            at->AddMember(JsonValue(key.constData(), static_cast<rapidjson::SizeType>(key.size()), a),
                          JsonValue(rapidjson::kObjectType), a);
            // Found again because AddMember may grow the member array, and the new member's
            // iterator is needed to go down into it.
            it = at->FindMember(key.constData());
        }
        at = &it->value;
    }
    return *at;
}

void put(JsonValue &root, const QString &name, JsonValue value, Json::AllocatorType &a)
{
    // For example, "settings.uart.baud" gives the path settings, uart and the leaf "baud".
    QStringList path = name.split(QLatin1Char('.'));
    const QByteArray leaf = path.takeLast().toUtf8();
    // The leaf is added without looking for an existing member of that name, so each name must be
    // put only once.
    objectAt(root, path, a).AddMember(JsonValue(leaf.constData(), static_cast<rapidjson::SizeType>(leaf.size()), a),
                                      value, a);
}

JsonValue string(const QString &s, Json::AllocatorType &a)
{
    const QByteArray utf8 = s.toUtf8();
    // Copied through the allocator so that the value stays valid after the temporary UTF-8 buffer
    // is gone.
    return JsonValue(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), a);
}

QByteArray serialise(const JsonValue &v)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // Indents with two spaces, so saved files are stable and easy to compare line by line.
    writer.SetIndent(' ', 2);
    v.Accept(writer);
    QByteArray json(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
    // The writer escapes the C0 controls; DEL and the C1 controls (as a
    // terminal may send) would stand in the file unseen. Only strings hold
    // such bytes, so they can be escaped the same way here.
    QByteArray escaped;
    escaped.reserve(json.size());
    for (qsizetype k = 0; k < json.size(); ++k) {
        const auto b = static_cast<unsigned char>(json[k]);
        // At the last byte next is 0, so a C2 there is copied as it is.
        const auto next = k + 1 < json.size() ? static_cast<unsigned char>(json[k + 1]) : 0;
        if (b == 0x7F) {
            escaped += "\\u007f";
        } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escaped += "\\u00" + QByteArray::number(next, 16);
            ++k;
        } else {
            escaped += char(b);
        }
    }
    // Ends the file with a newline, as text files usually do.
    return escaped + '\n';
}

// The offered number of entries of the lists a terminal trims.
int offeredLimit(const FieldDef &f, const OfferedEntries &offered, int entries)
{
    // For example, with seven D8 entries and a terminal that offers five, the limit is 5. Entries
    // 5 and 6 then count as not offered in applyConfiguration.
    if (f.name == "settings.d8Type")
        return std::min(entries, offered.d8Types);
    if (f.name == "validStart.xout")
        return std::min(entries, offered.xoutFunctions);
    if (f.name == "validStart.xin")
        return std::min(entries, offered.xinFunctions);
    return entries;
}

// A value as people read it in a comparison: on/off, numbers, moments as dates, and the text of a
// choice entry. A choice of -1 or beyond the model's list shows "(none)". A text is quoted, or
// shown as "(empty)" when it is empty.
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
    // Only a named parameter (non-zero read command) can hold a PIN or password, and carriesSecret
    // decides which ones do. Unknown names are not secret.
    const FieldDef *f = findField(name);
    return f && f->parameter != 0 && carriesSecret(f->parameter);
}

QString modelName(std::uint8_t type)
{
    for (const SimModelInfo &m : simModels())
        if (m.type == type)
            return QString::fromLatin1(m.name);
    // A type not among the simulated models is named by its number, for example "type 42".
    return QStringLiteral("type %1").arg(type);
}

// A choice becomes the text of its entry, not its index. A file therefore holds a meaning that
// applyConfiguration looks up again in the target's own list, even if that list is ordered or
// trimmed differently.
QVariant fileValueOf(const FieldDef &f, const QVariant &v, std::uint8_t type, std::uint32_t version)
{
    switch (f.kind) {
    case FieldKind::Flag:
        return v.toBool();
    case FieldKind::Number:
        return v.toULongLong();
    case FieldKind::Choice: {
        const QStringList entries = choiceEntries(f, type, version);
        const int k = v.toInt();
        // Nothing selected, or a value the program has no entry for:
        // nothing to carry to another terminal.
        return k >= 0 && k < entries.size() ? QVariant(entries[k]) : QVariant();
    }
    case FieldKind::Text:
        return v.toString();
    }
    return QVariant();
}

QString fileNameOf(const FieldDef &f, std::uint8_t type, std::uint32_t version)
{
    // Error flags are named errorN in the table. The number after "errors.error" is turned into
    // the meaning for this firmware. For example, "errors.error17" under the newer captions is
    // saved as "errors.btDongleNotFound".
    if (isErrorFlag(f))
        return QStringLiteral("errors.")
               + errorMeaning(std::stoi(std::string(f.name.substr(std::string_view("errors.error").size()))),
                              newerErrorCaptions(type, version));
    return QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
}

ConfigDocument captureConfiguration(const TerminalConfig &config, std::uint8_t type, std::uint32_t version,
                                    const ConfigIncludes &includes, const QDateTime &saved,
                                    const FieldValues *reported)
{
    // Keeps only values that another terminal could take. Each field passes, in order: the
    // reported filter, availability, the special handling of errors, editability and read-only,
    // the password choice, the number range, and a valid choice entry.
    ConfigDocument d;
    d.type = type;
    d.modelName = modelName(type);
    d.version = version;
    d.saved = saved;
    d.includes = includes;
    for (const FieldDef &f : configFields()) {
        // Only what the terminal said: a field its reply did not carry has
        // no value to keep, whatever the program would show for it.
        if (reported && !reported->has(f))
            continue;
        const FieldAvailability available = fieldAvailability(f, type, version);
        // The whole error area depends on includes.errorFlags. The last modem error is kept
        // whenever the terminal carries it and has a value. A flag is kept only when the model
        // lets the operator edit it.
        if (f.area == FieldArea::Errors) {
            if (!includes.errorFlags || available.state == FieldAvailability::Absent)
                continue;
            if (f.name == LastModemError) {
                if (config.errors.lastModemError)
                    d.values.insert(fileNameOf(f, type, version), qulonglong(*config.errors.lastModemError));
            } else if (available.state == FieldAvailability::Editable) {
                d.values.insert(fileNameOf(f, type, version), f.get(config).toBool());
            }
            continue;
        }
        // Fixed and Hidden fields, and fields only read from the terminal, are left out because
        // applying them could not change anything.
        if (available.state != FieldAvailability::Editable || f.readOnly)
            continue;
        if (isSecretField(f.name) && !includes.passwords)
            continue;
        // As the terminal reported it: a value its field cannot hold (front
        // download days of 0) is no value a file can carry.
        const QVariant raw = reported ? reported->value(f) : f.get(config);
        // Only numbers are checked here. A text that breaks its rule is still kept, and marked
        // below.
        if (f.kind == FieldKind::Number && !valueFits(f, raw))
            continue;
        const QVariant v = fileValueOf(f, raw, type, version);
        // A choice with nothing selected or an unknown index has no entry text and so is left out.
        if (!v.isValid())
            continue;
        const QString name = fileNameOf(f, type, version);
        d.values.insert(name, v);
        // A text the terminal holds that a person could not have typed
        // goes back as it came.
        if (reported && f.kind == FieldKind::Text && !fieldRuleViolation(f, v).isEmpty())
            d.asRead.insert(name);
    }
    return d;
}

QStringList valueProblems(const ConfigDocument &document)
{
    QStringList problems;
    // Flags and choices are already limited by the schema's types and enums. Error meanings have
    // no FieldDef. Numbers and texts are left for fieldRuleViolation.
    for (const FileField &ff : fileFields()) {
        const auto it = document.values.constFind(ff.name);
        if (it == document.values.constEnd() || !ff.field || ff.field->kind == FieldKind::Choice
            || ff.field->kind == FieldKind::Flag)
            continue;
        // A text marked as read is exempt from its rule, but only while the terminal can still
        // store it. A marked text containing "€" is checked like a typed one.
        if (document.asRead.contains(ff.name) && oneBytePerCharacter(it->toString()))
            continue;
        if (const QString why = fieldRuleViolation(*ff.field, *it); !why.isEmpty())
            problems << ff.name + QStringLiteral(": ") + why;
    }
    return problems;
}

QString nearestFieldName(const QString &unknown)
{
    QString nearest;
    // Only names within an edit distance of 2 are suggested. Since the test is strictly less than,
    // the first such name in file order wins a tie. If none is close enough, the result is empty.
    int best = 3;
    for (const FileField &ff : fileFields()) {
        const int d = editDistance(unknown, ff.name);
        if (d < best) {
            best = d;
            nearest = ff.name;
        }
    }
    return nearest;
}

QJsonValue fileJsonValue(const QString &name, const QVariant &value)
{
    // The same JSON type configurationJson writes for this name. An invalid value gives null. A
    // name without a FieldDef, including an error meaning, gives a bool.
    const FileField *ff = findFileField(name);
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    if (!ff || !ff->field || ff->field->kind == FieldKind::Flag)
        return value.toBool();
    if (isMoment(ff->field->name))
        return momentText(static_cast<std::uint32_t>(value.toULongLong()));
    if (ff->field->kind == FieldKind::Number)
        return qint64(value.toULongLong());
    return value.toString();
}

QString fileValueText(const QString &name, const QVariant &value)
{
    // QJsonDocument only holds an array or an object, so the value is wrapped in a one-element
    // array and the brackets are cut off. For example, "abc" is written ["abc"], and the result is
    // "abc" with its quotes.
    const QByteArray json = QJsonDocument(QJsonArray{fileJsonValue(name, value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QByteArray configurationJson(const ConfigDocument &document)
{
    // Metadata comes first, then the fields in fileFields order, then read_as_is last and only
    // when some text is marked. The saved time is written in UTC.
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

    JsonValue marks(rapidjson::kObjectType);
    for (const FileField &ff : fileFields()) {
        const auto it = document.values.constFind(ff.name);
        if (it == document.values.constEnd())
            continue;
        const QVariant &v = *it;
        if (document.asRead.contains(ff.name)) {
            const QByteArray key = ff.name.toUtf8();
            marks.AddMember(JsonValue(key.constData(), static_cast<rapidjson::SizeType>(key.size()), a),
                            string(digestOf(v.toString()), a), a);
        }
        JsonValue value;
        // Error meanings and flags are booleans, moments are date texts, other numbers are
        // unsigned integers, and choices and texts are strings.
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
    if (marks.MemberCount())
        json.AddMember(rapidjson::StringRef(ReadAsIs), marks, a);
    return serialise(json);
}

QByteArray configurationSchema()
{
    // Builds a draft-04 JSON Schema from the field table, so the checks a file passes always match
    // the current fields. parseConfiguration validates every file against it.
    Json schema(rapidjson::kObjectType);
    Json::AllocatorType &a = schema.GetAllocator();
    // StringRef does not copy, so it is used only with literals and strings that live as long as
    // the program.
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
    // A one-value enum, so a file of any other format or format version fails validation.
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
    // No required names: each key is a field name, and each value must look like a SHA-256 digest
    // in hex.
    JsonValue marks = typed("object");
    marks.AddMember("description",
                    text("texts kept exactly as a terminal sent them although a person could not type them (a "
                         "control character, a port that is no number): each field's name with the SHA-256 of its "
                         "text in UTF-8; a text that no longer matches its digest is checked like a typed one"),
                    a);
    JsonValue digest = typed("string");
    digest.AddMember("pattern", text("^[0-9a-f]{64}$"), a);
    marks.AddMember("additionalProperties", digest, a);
    props.AddMember(rapidjson::StringRef(ReadAsIs), marks, a);

    for (const FileField &ff : fileFields()) {
        JsonValue leaf;
        if (!ff.field) {
            leaf = typed("boolean");
        } else if (ff.field->name == LastModemError) {
            // Given its own range here instead of the range in its FieldDef.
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
            // Lists the entries of every model, since the target is not known when the file is
            // checked. Duplicates are dropped because draft-04 requires enum items to be unique.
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
            // The description is the caption without its colon, followed by the moment explanation
            // or the rule a person must keep.
            QString caption = ff.field->caption.trimmed();
            if (caption.endsWith(QLatin1Char(':')))
                caption.chop(1);
            caption = caption.trimmed();
            if (isMoment(ff.field->name))
                caption += QStringLiteral(": ") + QLatin1String(MomentDescription);
            // What a person may write; a text kept as read may differ.
            static const std::map<TextRule, const char *> rules{
                {TextRule::Port, "a number from 1 to 65535"},
                {TextRule::ServerAddress, "a host name, an IPv4 address like 10.0.0.1 or an IPv6 address"},
                {TextRule::PhoneNumber, "digits with an optional + in front; empty for an unused number"},
                {TextRule::Apn, "letters, digits, - and _ in labels joined by dots; empty for the network's own"}};
            if (const auto rule = rules.find(ff.field->rule); rule != rules.end())
                caption += QStringLiteral(": ") + QLatin1String(rule->second);
            leaf.AddMember("description", string(caption, a), a);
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
    // Moves the root object's members (type, required, properties) into the document beside
    // $schema, title and description. rapidjson's AddMember moves values, leaving root's members
    // empty.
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
    // The root pointer has no tokens, so errors about the file as a whole name "(the file)".
    return parts.isEmpty() ? QStringLiteral("(the file)") : parts.join(QLatin1Char('.'));
}

QString schemaReason(const rapidjson::SchemaValidator &validator, const Json &schema, const Json &document)
{
    // Turns the validator's failing keyword into a phrase, filling in the limit or the list from
    // the part of the schema that failed.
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
    // Lists each required name missing from the object that failed, in the schema's order.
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
    // Goes down through nested objects and records every value that is not an object, including
    // arrays, by its dotted path. An empty object contributes nothing.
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
    // The digest of the bytes as given, set even when the file is rejected.
    result.sha256 = QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
    Json document;
    // With kParseStopWhenDoneFlag, parsing ends after the first complete JSON value, so anything
    // after it is ignored.
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(json.constData(), static_cast<std::size_t>(json.size()));
    if (document.HasParseError()) {
        const qsizetype offset = static_cast<qsizetype>(document.GetErrorOffset());
        // Line number of the error: the newlines before the offset, plus one.
        const int line = static_cast<int>(json.left(offset).count('\n')) + 1;
        result.errors << QStringLiteral("(the file): not JSON at line %1: %2")
                             .arg(line)
                             .arg(QString::fromUtf8(rapidjson::GetParseError_En(document.GetParseError())));
        return result;
    }
    // The schema is generated, parsed and compiled once, on the first call. Function-local statics
    // are initialised only once, even across threads.
    static const QByteArray schemaText = configurationSchema();
    static const Json schemaJson = [] {
        Json s;
        s.Parse(schemaText.constData(), static_cast<std::size_t>(schemaText.size()));
        return s;
    }();
    static const rapidjson::SchemaDocument schema(schemaJson);
    rapidjson::SchemaValidator validator(schema);
    // Reports only the first schema violation and returns without any values.
    if (!document.Accept(validator)) {
        result.errors << pathOf(validator.GetInvalidDocumentPointer()) + QStringLiteral(": ")
                             + schemaReason(validator, schemaJson, document);
        return result;
    }

    ConfigDocument d;
    // These accessors are used without checks because the schema has already required these
    // members and their types. For example, model.type is an integer from 0 to 255.
    d.type = static_cast<std::uint8_t>(document["model"]["type"].GetUint());
    if (document["model"].HasMember("name"))
        d.modelName = QString::fromUtf8(document["model"]["name"].GetString());
    d.version = document["firmware_version"].GetUint();
    if (document.HasMember("saved"))
        d.saved = QDateTime::fromString(QString::fromUtf8(document["saved"].GetString()), Qt::ISODate);
    if (document.HasMember("includes")) {
        const JsonValue &inc = document["includes"];
        // An absent includes object or member counts as false.
        d.includes.passwords = inc.HasMember("passwords") && inc["passwords"].GetBool();
        d.includes.errorFlags = inc.HasMember("error_flags") && inc["error_flags"].GetBool();
    }

    QMap<QString, QString> marks; // field: digest of the text as read
    if (document.HasMember(ReadAsIs))
        for (const auto &m : document[ReadAsIs].GetObject())
            marks.insert(QString::fromUtf8(m.name.GetString()), QString::fromUtf8(m.value.GetString()));

    static const QStringList Meta{"format", "format_version", "model.type", "model.name", "firmware_version", "saved",
                                  "includes.passwords", "includes.error_flags"};
    std::vector<std::pair<QString, const JsonValue *>> all;
    leaves(document, QString(), all);
    for (const auto &[path, v] : all) {
        // Metadata and read_as_is marks are leaves but not fields.
        if (Meta.contains(path) || path.startsWith(QLatin1String(ReadAsIs) + QLatin1Char('.')))
            continue;
        const FileField *ff = findFileField(path);
        if (!ff) {
            // An unknown name is collected apart and does not make the file fail.
            result.unknown << path;
            continue;
        }
        if (!ff->field || ff->field->kind == FieldKind::Flag) {
            d.values.insert(path, v->GetBool());
        } else if (isMoment(ff->field->name)) {
            // A moment must be an exact 19-character date and time that the timestamp conversion
            // accepts.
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
            // The mark holds only while the digest matches the text as it is now, so an edited
            // text loses it and is checked as a typed one.
            if (ff->field->kind == FieldKind::Text && marks.value(path) == digestOf(s))
                d.asRead.insert(path);
            d.values.insert(path, s);
        }
    }
    // A text marked as read goes back as it is; any other value a person
    // could not have typed stops the file here, before anything is sent.
    result.errors << valueProblems(d);
    if (result.errors.isEmpty())
        result.document = std::move(d);
    return result;
}

QString writeConfigurationFile(const QString &path, const ConfigDocument &document)
{
    // The keys are checked before writing so that the file's permissions can be narrowed before
    // any content exists.
    bool secrets = false;
    for (auto it = document.values.constBegin(); it != document.values.constEnd(); ++it)
        secrets = secrets || isSecretField(it.key().toStdString());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any existing file as it was. The result is empty on success and holds the error text
    // otherwise.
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

QStringList AppliedConfiguration::skippedLines() const
{
    QStringList lines;
    // One "name: reason" line per skipped value, in fileFields order.
    for (const SkippedField &s : skipped)
        lines << s.field + QStringLiteral(": ") + s.reason;
    return lines;
}

AppliedConfiguration applyConfiguration(const ConfigDocument &document, TerminalConfig &config,
                                        const OfferedEntries &offered, std::uint8_t type, std::uint32_t version,
                                        const FieldValues *reported)
{
    // Goes through the document's values in file order and writes each one the target can take
    // into config. It records the fields and areas it set, so that only those areas need to be
    // written. Every value it refuses is listed with a reason, except read-only values and unknown
    // error meanings, which are dropped silently.
    AppliedConfiguration result;
    const bool newer = newerErrorCaptions(type, version);
    for (const FileField &ff : fileFields()) {
        const auto it = document.values.constFind(ff.name);
        if (it == document.values.constEnd())
            continue;
        auto skip = [&](const QString &why) { result.skipped.push_back({ff.name, *it, why}); };
        const FieldDef *f = ff.field;
        if (!f) {
            // Maps the meaning to the bit for the target's firmware. "errors.lowMobileSignal"
            // under the newer captions becomes "errors.error5". An unknown meaning gives error0,
            // which has no field.
            const std::string name = "errors.error" + std::to_string(errorNumber(ff.name.mid(7), newer));
            f = findField(name);
        }
        if (!f)
            continue;
        // The unit's report of its modem: kept in a file, never written.
        if (f->readOnly || f->name == LastModemError)
            continue;
        // Fixed, Hidden and Absent fields are skipped with the reason their availability gives.
        const FieldAvailability available = fieldAvailability(*f, type, version);
        if (available.state != FieldAvailability::Editable) {
            skip(available.reason);
            continue;
        }
        if (const QString why = whyNeverWritten(*f, type, version); !why.isEmpty()) {
            skip(why);
            continue;
        }
        // The target's read said what it holds: a field its reply did not
        // carry cannot be written over what it really holds.
        if (reported && reported->hasArea(f->area) && !reported->has(*f)) {
            skip(f->name == "settings.canAddress" ? QStringLiteral("the terminal's settings reply carries no CAN address")
                                                   : QStringLiteral("the terminal did not report it"));
            continue;
        }
        QVariant value = *it;
        // The entry is found by its text in the target's list and must lie within the entries the
        // terminal offers. For example, "Intellic EFAS" is not found on a model that lacks it
        // before firmware 8.
        if (f->kind == FieldKind::Choice) {
            const QStringList entries = choiceEntries(*f, type, version);
            const int k = entries.indexOf(value.toString());
            if (k < 0 || k >= offeredLimit(*f, offered, static_cast<int>(entries.size()))) {
                skip(QStringLiteral("\"%1\" is not offered by this terminal").arg(value.toString()));
                continue;
            }
            value = k;
        } else if (f->kind == FieldKind::Number) {
            // Narrowed to the unsigned int that the set functions take. valueFits then checks it
            // against the field's own minimum and maximum.
            value = QVariant::fromValue<uint>(static_cast<uint>(value.toULongLong()));
            if (QString why; !valueFits(*f, value, &why)) {
                skip(why);
                continue;
            }
        }
        // Sets only values that passed every check, so config changes only in the fields listed in
        // result.fields.
        f->set(config, value);
        result.fields.push_back(f);
        result.areas.insert(f->area);
    }
    return result;
}

std::vector<FieldDifference> compareConfiguration(const ConfigDocument &document, const TerminalConfig &config,
                                                  const OfferedEntries &offered, std::uint8_t type,
                                                  std::uint32_t version, bool showPasswords,
                                                  const FieldValues *reported)
{
    std::vector<FieldDifference> differences;
    // The document is applied to a copy, so the caller's configuration never changes. Only fields
    // that would really be written are compared.
    TerminalConfig wanted = config;
    const AppliedConfiguration applied = applyConfiguration(document, wanted, offered, type, version, reported);
    for (const FieldDef *f : applied.fields) {
        const QVariant file = f->get(wanted);
        // What the terminal sent, never a value the program holds for it.
        const QVariant terminal = reported ? reported->value(*f) : f->get(config);
        // Equal values are left out. A field skipped by applyConfiguration never appears here.
        if (file == terminal)
            continue;
        const bool hide = isSecretField(f->name) && !showPasswords;
        FieldDifference d;
        d.field = fileNameOf(*f, type, version);
        d.page = fieldPage(*f);
        d.caption = fieldCaption(*f, type, version);
        d.file = hide ? QStringLiteral("(hidden)") : valueText(*f, file, type, version);
        d.terminal = hide ? QStringLiteral("(hidden)") : valueText(*f, terminal, type, version);
        // When a secret is hidden, its typed values stay empty, so the secret appears nowhere in
        // the difference.
        if (!hide) {
            d.fileValue = fileValueOf(*f, file, type, version);
            d.terminalValue = fileValueOf(*f, terminal, type, version);
        }
        differences.push_back(d);
    }
    return differences;
}

} // namespace ct
