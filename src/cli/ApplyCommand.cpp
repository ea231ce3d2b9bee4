// apply FILE --each: one configuration file on a box of terminals, a report
// row and a verdict for each.

#include "cli/BatchRunner.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/ConfigCommands.h"
#include "device/TerminalSource.h"
#include "model/BatchReport.h"

namespace ct {

using namespace cliout;

// Each unit gets the same checked file. A unit whose provisioning fails still gets its printed
// result and report row, so the batch carries on to the next terminal.
int runApply(CliSession &s, const CliOptions &o, TerminalSource &source)
{
    const QString command = QStringLiteral("apply");
    // checkedFile yields nothing when the file cannot be used. The command then ends with the
    // usage status before any report is opened or any terminal is waited for.
    const std::optional<CheckedFile> file = checkedFile(o, command);
    if (!file)
        return cli::Usage;
    ProvisionOptions options;
    // The callback ignores its three arguments: whether a unit of another model is set up rests on
    // --any-model alone.
    options.allowOtherModel = [&o](std::uint8_t, std::uint32_t, int) { return o.anyModel; };
    return runReportedBatch(
        s, o, source, command, ProvisioningReport::columns(),
        ProvisioningReport::defaultFileName(QDate::currentDate()), [&](const BatchRun &run, int unit) {
            // The time passed in is the UTC time at which this unit's own work starts, not the
            // start of the run.
            const UnitVerdict v = provisionUnit(s.model, file->document, QDateTime::currentDateTimeUtc(), options);
            if (!v.passed)
                explain(s);
            // Each unit's JSON object also carries the run's id and the unit's number from 1, so
            // lines from one run can be matched to its report rows.
            QJsonObject object = unitJson(command, v, o, file->sha256);
            object.insert(QStringLiteral("run"), run.id());
            object.insert(QStringLiteral("unit"), unit);
            printUnit(o, object, v, /*listSkipped*/ false);
            return ReportedUnit{v.passed, ProvisioningReport::cells(run, unit, o.file, file->sha256, v)};
        });
}

} // namespace ct
