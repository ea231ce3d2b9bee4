#pragma once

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
    };
    Kind kind = Kind::Step;
    QString field;     // the file's name for the field; empty when none
    QVariant expected; // in the file's form (ConfigDocument::values); invalid when none or not shown
    QVariant actual;
    QString reason;
};
// "step", "model", "difference", "not_verified", "skipped".
QString problemKindName(Problem::Kind kind);
// `server.address: "fleet.example.org" → "10.0.0.1"`, `settings.canAddress:
// 17 → (not reported)`, `mobileData.simPin: <reason>`, or the reason alone.
QString problemText(const Problem &problem);

// The steps of one unit, in order.
enum class UnitStep { None, Version, Serial, Model, FirstRead, Write, ReadBack, Verify };
// "", "version", "serial", "model", "first_read", "write", "read_back",
// "verify".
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

// One unit, the way an installer sets up a fleet, from a fresh state (no
// list trimmed by an earlier unit, no value it sent): read its version,
// serial and model, then what will be written (nothing is written when that
// fails), write the file's fields that can go to it, read them back and hold
// them to what the terminal sent. The serial number and the clock are never
// written. Reports through the model's status lines and ends with the
// verdict line.
UnitVerdict provisionUnit(TerminalModel &model, const ConfigDocument &document, const QDateTime &now);

// The report of a provisioning run: a CSV file (RFC 4180) with one row per
// unit, appended as each unit is done.
class ProvisioningReport {
public:
    // provisioning-YYYYMMDD.csv
    static QString defaultFileName(const QDate &day);
    static QByteArray header();
    static QByteArray row(const UnitVerdict &verdict);
    // Fields quoted where RFC 4180 wants it, CR LF at the end.
    static QByteArray csvLine(const QStringList &cells);

    // Adds one unit's row to `path`, with the header first when the file is
    // new or empty. Empty on success, else why not.
    static QString append(const QString &path, const UnitVerdict &verdict);
};

} // namespace ct
