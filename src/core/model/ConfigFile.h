#pragma once

#include "model/ConfigFields.h"
#include "model/TerminalConfig.h"

#include <QByteArray>
#include <QDateTime>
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
};

// The fields a file of this model and firmware holds, taken from `config`.
ConfigDocument captureConfiguration(const TerminalConfig &config, std::uint8_t type, std::uint32_t version,
                                    const ConfigIncludes &includes, const QDateTime &saved);

QByteArray configurationJson(const ConfigDocument &document);

struct ParsedConfiguration {
    std::optional<ConfigDocument> document; // nullopt when `errors` is not empty
    QStringList errors;   // "<field path>: <reason>"
    QStringList unknown;  // field paths the program does not know (ignored)
};
// Checks the text against the configuration schema and every text against
// the terminal's character set.
ParsedConfiguration parseConfiguration(const QByteArray &json);

// The JSON Schema (draft-04) every configuration file follows; it is made
// from the field table, and docs/configuration.schema.json is a copy.
QByteArray configurationSchema();

// Writes the file (owner-only when it holds passwords); empty on success,
// else why not.
QString writeConfigurationFile(const QString &path, const ConfigDocument &document);
ParsedConfiguration readConfigurationFile(const QString &path);

// What applying a file to a terminal of `type` and `version` did.
struct AppliedConfiguration {
    std::vector<const FieldDef *> fields; // set from the file
    std::set<FieldArea> areas;            // to be written
    QStringList skipped;                  // "<name>: <reason>"
};
// Sets every field of `document` that the target has (a field the target's
// window hides or never lets the operator change counts as missing) and
// lists the others with the reason.
AppliedConfiguration applyConfiguration(const ConfigDocument &document, TerminalConfig &config,
                                        const OfferedEntries &offered, std::uint8_t type, std::uint32_t version);

struct FieldDifference {
    QString field;    // the file's name for it
    QString file;     // the values as text; "(hidden)" for a password
    QString terminal;
};
// The fields of `document` whose value on the terminal (`config`, of
// `type` and `version`) differs. Passwords show as "(hidden)" unless
// `showPasswords`.
std::vector<FieldDifference> compareConfiguration(const ConfigDocument &document, const TerminalConfig &config,
                                                  const OfferedEntries &offered, std::uint8_t type,
                                                  std::uint32_t version, bool showPasswords);

// True for the fields that hold a password or PIN.
bool isSecretField(std::string_view name);
// The model names used in files and on the command line ("gprs", "lte").
QString modelName(std::uint8_t type);

} // namespace ct
