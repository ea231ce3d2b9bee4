#pragma once

#include "model/ConfigFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ct {

class TerminalModel;

// What provisioning one unit came to.
struct UnitVerdict {
    QDateTime time;
    QString serial; // as read; empty when it could not be
    std::uint8_t type = 0;
    std::uint32_t version = 0;
    bool passed = false;
    QStringList problems; // the fields that differ after the write, or the steps that failed
    QStringList skipped;  // "<field>: <reason>" for fields this unit does not have

    // "Unit TM… passed." or "Unit TM… FAILED: <problems>".
    QString line() const;
};

// One unit, the way an installer sets up a fleet: read it first (nothing is
// written when that fails), write the file's fields that it has, read them
// back and compare. The serial number and the clock are never written.
// Reports through the model's status lines and ends with the verdict line.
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
