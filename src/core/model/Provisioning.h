#pragma once

#include "model/BatchReport.h"
#include "model/ConfigFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace ct {

class TerminalModel;

// Something wrong with a unit or a file, for a person (problemText()) and
// for a script (the JSON and CSV of a run).
struct Problem {
    enum class Kind {
        Step,         // a step of the work failed: `reason`
        Model,        // the unit is another model: model names in `expected` and `actual`
        Difference,   // after the write the terminal holds `actual`, not `expected`
        NotVerified,  // meant to be written, but the read-back did not carry it
        Skipped,      // a field of the file not written to this unit: `reason`
        UnknownField, // a name in the file the program does not know
        Rule,         // a value of the file no one could send to a terminal: `reason`
        File,         // the file cannot be used: `reason`
        Report,       // the report cannot be written: `reason`
    };
    Kind kind = Kind::Step;
    QString field;     // the file's name for the field; empty when none
    QVariant expected; // in the file's form (ConfigDocument::values); invalid when none or not shown
    QVariant actual;
    QString reason;
};
// "step", "model", "difference", "not_verified", "skipped", "unknown_field",
// "rule", "file", "report".
QString problemKindName(Problem::Kind kind);
// `server.address: "fleet.example.org" → "10.0.0.1"`, `settings.canAddress:
// 17 → (not reported)`, `mobileData.simPin: <reason>`, or the reason alone.
QString problemText(const Problem &problem);

// The steps of one unit, in order.
enum class UnitStep { None, Version, Serial, Model, FirstRead, Fields, Write, ReadBack, Verify };
// "", "version", "serial", "model", "first_read", "fields", "write",
// "read_back", "verify".
QString unitStepName(UnitStep step);

// What provisioning one unit came to.
struct UnitVerdict {
    QDateTime time;
    QString serial; // as read; empty when it could not be
    std::uint8_t type = 0;
    std::uint32_t version = 0;
    bool passed = false;
    UnitStep failedStep = UnitStep::None; // the first step that failed
    std::vector<Problem> problems;        // why it failed
    std::vector<Problem> skipped;         // the file's fields not written to it, each with its reason

    // "Unit TM… passed." or "Unit TM… FAILED at <step>: <problems>".
    QString line() const;
};

struct ProvisionOptions {
    // A unit of another model than the file's: whether to set it up all
    // the same, with the `skipped` fields of the file it lacks left out.
    // Unset: such a unit is refused.
    std::function<bool(std::uint8_t type, std::uint32_t version, int skipped)> allowOtherModel;
};

// One unit, the way an installer sets up a fleet, from a fresh state (no
// list trimmed by an earlier unit, no value it sent): read its version,
// serial and model, then what will be written (nothing is written when that
// fails), write the file's fields that can go to it, read them back and hold
// them to what the terminal sent. The serial number and the clock are never
// written. Reports through the model's status lines and ends with the
// verdict line.
UnitVerdict provisionUnit(TerminalModel &model, const ConfigDocument &document, const QDateTime &now,
                          const ProvisionOptions &options = {});

// The fields of `document` a terminal of `type` and `version` would lack,
// judged by model and firmware alone (before anything is read from it).
int fieldsNotOn(const ConfigDocument &document, std::uint8_t type, std::uint32_t version);

// Why a file cannot be set up on any terminal, checked before the first
// unit: what keeps it from being read (ParsedConfiguration::errors, among
// them every value against its field's rule), each name the program does
// not know (naming the nearest known one; none when `ignoreUnknown`), and
// a file with no field that could be written.
std::vector<Problem> fileProblems(const ParsedConfiguration &parsed, bool ignoreUnknown);

// The report of provisioning runs, a CsvReport with these columns: run,
// unit, time, serial, model, firmware, file, file_sha256, verdict
// ("passed" or "failed"), failed_step, differences ("field: expected →
// actual", joined with "; ") and skipped ("field: reason", likewise).
struct ProvisioningReport {
    // provisioning-YYYYMMDD.csv
    static QString defaultFileName(const QDate &day);
    static QStringList columns();
    // `file`: the configuration file's name; `sha256`: its bytes' digest.
    static QStringList cells(const BatchRun &run, int unit, const QString &file, const QString &sha256,
                             const UnitVerdict &verdict);
};

} // namespace ct
