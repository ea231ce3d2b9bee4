// apply FILE --each: one configuration file on a box of terminals, a report
// row and a verdict for each.

#include "cli/BatchRunner.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/ConfigCommands.h"
#include "device/TerminalSource.h"

#include <QDir>

#include <unistd.h>

namespace ct {

using namespace cliout;

int runApply(CliSession &s, const CliOptions &o, TerminalSource &source)
{
    const QString command = QStringLiteral("apply");
    const std::optional<CheckedFile> file = checkedFile(o, command);
    if (!file)
        return cli::Usage;
    // The report must take rows before any unit is touched: a run whose
    // report is lost has no record of what it did.
    const QString path = o.report.isEmpty()
                             ? QDir::current().filePath(ProvisioningReport::defaultFileName(QDate::currentDate()))
                             : o.report;
    CsvReport report(ProvisioningReport::columns());
    if (const QString e = report.open(path); !e.isEmpty())
        return stop(o, command, cli::Usage, QStringLiteral("cannot use the report %1, nothing written:").arg(path),
                    {{Problem::Kind::Report, QString(), QVariant(), QVariant(), e}});

    std::optional<SimUnits> sim;
    if (o.simUnits > 0 && source.sim())
        sim.emplace(*source.sim(), o);
    BatchOptions batch;
    batch.count = o.count;
    batch.waitSeconds = o.waitSeconds;
    batch.prompt = ::isatty(STDERR_FILENO) == 1;
    ProvisionOptions options;
    options.allowOtherModel = [&o](std::uint8_t, std::uint32_t, int) { return o.anyModel; };
    BatchRun run;

    const BatchTally t = runBatch(s, batch, sim ? &*sim : nullptr, [&](int unit) {
        const UnitVerdict v = provisionUnit(s.model, file->document, QDateTime::currentDateTimeUtc(), options);
        if (!v.passed)
            explain(s);
        QJsonObject object = unitJson(command, v, o, file->sha256);
        object.insert(QStringLiteral("run"), run.id());
        object.insert(QStringLiteral("unit"), unit);
        printUnit(o, object, v, /*listSkipped*/ false);
        if (const QString e = report.append(ProvisioningReport::cells(run, unit, o.file, file->sha256, v));
            !e.isEmpty()) {
            stop(o, command, cli::Failed, QStringLiteral("report not written to %1: %2; the run stops").arg(path, e));
            return UnitResult{v.passed, true};
        }
        return UnitResult{v.passed, false};
    });
    if (t.noTerminal)
        return stop(o, command, cli::NoTerminal,
                    QStringLiteral("no terminal found within %1 s").arg(o.waitSeconds.value_or(10)));

    // A run that was to do more units than came has not passed them.
    const bool short_ = o.count && t.done < *o.count && !t.interrupted && !t.stopped;
    const bool passed = t.failed == 0 && !t.stopped && !short_;
    if (o.json) {
        QJsonObject summary{{QStringLiteral("command"), command},
                            {QStringLiteral("verdict"), passed ? QStringLiteral("passed") : QStringLiteral("failed")},
                            {QStringLiteral("run"), run.id()},
                            {QStringLiteral("units"), t.done},
                            {QStringLiteral("passed"), t.done - t.failed},
                            {QStringLiteral("failed"), t.failed},
                            {QStringLiteral("report"), path},
                            {QStringLiteral("interrupted"), t.interrupted}};
        if (o.count)
            summary.insert(QStringLiteral("count"), *o.count);
        json(summary);
    } else {
        out(QStringLiteral("%1 unit(s), %2 passed, %3 failed; report: %4")
                .arg(t.done)
                .arg(t.done - t.failed)
                .arg(t.failed)
                .arg(path));
    }
    if (short_)
        err(QStringLiteral("only %1 of the %2 units came").arg(t.done).arg(*o.count));
    if (t.interrupted)
        return cli::Interrupted;
    return passed ? cli::Ok : cli::Failed;
}

} // namespace ct
