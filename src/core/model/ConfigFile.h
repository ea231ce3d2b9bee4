#pragma once

#include "model/ConfigFields.h"
#include "model/TerminalConfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace ct {

// A terminal's configuration as a file keeps it: JSON, one object per area,
// every field by its stable name, so that a file saved from one terminal
// can be applied to another model or firmware version. Configuration only:
// the serial number and the clock are never in a file.

inline constexpr const char *ConfigurationFormat = "configtool-configuration";
inline constexpr int ConfigurationFormatVersion = 1;

struct ConfigIncludes {
    bool passwords = false;  // SIM PIN, access-point and terminal passwords
    bool errorFlags = false; // the unit's error flags and last modem error
};

struct ConfigDocument {
    std::uint8_t type = 0;
    QString modelName;
    std::uint32_t version = 0;
    QDateTime saved;
    ConfigIncludes includes;
    // By the name the file uses: a field's stable name, except that error
    // flags go by their meaning ("errors.lowMobileSignal"), which does not
    // move between firmware generations. Flags are bool, numbers
    // qulonglong, choices the entry's text, texts QString, message times
    // seconds (the file writes them as date and time).
    QVariantMap values;
    // Texts exactly as a terminal sent them that a person could not have
    // typed (a control character, a port that is no number): they go back
    // to a terminal as they are. The file marks each with a digest of its
    // text, so that an edited one is checked like any typed text.
    QSet<QString> asRead;
};

// The fields a file of this model and firmware holds, taken from `config`.
// With `reported` (what the terminal sent in its reads), only the fields
// the terminal reported; without, what the pages show.
ConfigDocument captureConfiguration(const TerminalConfig &config, std::uint8_t type, std::uint32_t version,
                                    const ConfigIncludes &includes, const QDateTime &saved,
                                    const FieldValues *reported = nullptr);

// "<field>: <why>" for every value of the document a person could not
// send to a terminal (fieldRuleViolation()), texts marked as read apart.
QStringList valueProblems(const ConfigDocument &document);

QByteArray configurationJson(const ConfigDocument &document);

struct ParsedConfiguration {
    std::optional<ConfigDocument> document; // nullopt when `errors` is not empty
    QStringList errors;   // "<field path>: <reason>"
    QStringList unknown;  // field paths the program does not know (ignored)
    QString sha256;       // of the file's bytes, lower-case hexadecimal
};
// Checks the text against the configuration schema and every value
// against its field's rule (valueProblems()).
ParsedConfiguration parseConfiguration(const QByteArray &json);

// The known name nearest to an unknown one, when it is at most two edits
// away ("server.adress": "server.address"); empty otherwise.
QString nearestFieldName(const QString &unknown);

// A value of the document's form as JSON (message times as date and time)
// and as text for a person (JSON's own form: texts in quotes).
QJsonValue fileJsonValue(const QString &name, const QVariant &value);
QString fileValueText(const QString &name, const QVariant &value);

// The JSON Schema (draft-04) every configuration file follows; it is made
// from the field table, and docs/configuration.schema.json is a copy.
QByteArray configurationSchema();

// Writes the file (owner-only when it holds passwords); empty on success,
// else why not.
QString writeConfigurationFile(const QString &path, const ConfigDocument &document);
ParsedConfiguration readConfigurationFile(const QString &path);

struct SkippedField {
    QString field;    // the file's name for it
    QVariant value;   // as the file holds it
    QString reason;
};

// What applying a file to a terminal of `type` and `version` did.
struct AppliedConfiguration {
    std::vector<const FieldDef *> fields; // set from the file
    std::set<FieldArea> areas;            // to be written
    std::vector<SkippedField> skipped;    // in the file, not set
    // "<name>: <reason>" of each skipped field.
    QStringList skippedLines() const;
};
// Sets every field of `document` that can go to the target and lists the
// others with the reason: a field the target's window hides or never lets
// the operator change counts as missing, as does one its write sequence
// never carries, one of an area whose read in `reported` (what the target
// sent) did not carry it, and a list entry it does not offer.
AppliedConfiguration applyConfiguration(const ConfigDocument &document, TerminalConfig &config,
                                        const OfferedEntries &offered, std::uint8_t type, std::uint32_t version,
                                        const FieldValues *reported = nullptr);

struct FieldDifference {
    QString field;    // the file's name for it
    QString page;     // where the window shows it ("Server | Serial")
    QString caption;  // its control's caption on that page ("Address")
    QString file;     // the values as text; "(hidden)" for a password
    QString terminal;
    QVariant fileValue;     // in the file's form; invalid for a hidden password
    QVariant terminalValue;
};
// The fields of `document` whose value on the terminal (`config`, of
// `type` and `version`; with `reported`, what the terminal sent) differs.
// Passwords show as "(hidden)" unless `showPasswords`.
std::vector<FieldDifference> compareConfiguration(const ConfigDocument &document, const TerminalConfig &config,
                                                  const OfferedEntries &offered, std::uint8_t type,
                                                  std::uint32_t version, bool showPasswords,
                                                  const FieldValues *reported = nullptr);
// One field's value in a configuration as the file holds it (an entry's
// text for a list, seconds for a message time); invalid for a list with
// nothing selected.
QVariant fileValueOf(const FieldDef &field, const QVariant &value, std::uint8_t type, std::uint32_t version);
// The file's name for a field of this model and firmware (error flags go
// by their meaning: "errors.lowMobileSignal").
QString fileNameOf(const FieldDef &field, std::uint8_t type, std::uint32_t version);

// True for the fields that hold a password or PIN.
bool isSecretField(std::string_view name);
// The model names used in files and on the command line ("gprs", "lte").
QString modelName(std::uint8_t type);

} // namespace ct
