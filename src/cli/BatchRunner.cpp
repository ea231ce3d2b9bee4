/*
 * Runs a batch of terminals one after another. runBatch waits for each unit, calls the work on it,
 * counts the verdicts and waits for the unit to leave. runReportedBatch wraps that loop with a CSV
 * report opened first, a row appended per unit, and a summary with an exit status at the end.
 * SimUnits stands in for a line of real units when the source is the simulator: it wraps two
 * simulator handlers once. Between units it unplugs the simulator, restores a snapshot taken at
 * construction, applies the next unit's --sim-unit profile and plugs it back in.
 */
#include "cli/BatchRunner.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "device/TerminalSource.h"
#include "model/BatchReport.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "sim/SimTerminal.h"

#include <QDir>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace ct {

namespace {

std::string serialOf(int unit)
{
    // TM followed by 100 + unit, zero-padded to 15 digits: unit 1 gives TM000000000000101, so each
    // unit of a run reports its own serial.
    return QStringLiteral("TM%1").arg(100 + unit, 15, 10, QLatin1Char('0')).toStdString();
}

} // namespace

SimUnits::SimUnits(SimTerminal &sim, const CliOptions &o) : sim_(sim), o_(o), units_(o.simUnits)
{
    // Every unit comes as the first one did, apart from what --sim-unit
    // says of it.
    reset_ = [&sim, settings = sim.settingsState, parameters = sim.parameterState, version = sim.version,
              description = sim.description] {
        sim.settingsState = settings;
        sim.parameterState = parameters;
        sim.version = version;
        sim.description = description;
    };
    // The failing unit refuses its server settings.
    const SimTerminal::Handler server = sim_.handler(CmdWriteServerSettings);
    // The previous handler is kept and called for every unit but the failing one; that unit gets a
    // negative write ack without the previous handler ever seeing the request.
    sim_.setHandler(CmdWriteServerSettings, [this, server](const Report &r) -> std::optional<Report> {
        if (unit_ == o_.simFailUnit)
            return encodeWriteAck(CmdWriteServerSettings, false);
        return server(r);
    });
    // And takes no firmware image: its flash refuses it, so the restart
    // brings back the version it had.
    const SimTerminal::Handler restart = sim_.handler(CmdRestart);
    sim_.setHandler(CmdRestart, [this, restart](const Report &r) -> std::optional<Report> {
        const std::string companion = sim_.driveRoot() + "NewFW.crc";
        std::error_code ec;
        // The companion is only overwritten when it exists, so a restart with no image on the
        // drive is passed on unchanged.
        if (unit_ == o_.simFailUnit && std::filesystem::exists(companion, ec))
            std::ofstream(companion, std::ios::trunc) << "00000000\n";
        return restart(r);
    });
    become(1);
}

void SimUnits::become(int unit)
{
    unit_ = unit;
    reset_();
    sim_.serial = serialOf(unit);
    // Every profile naming this unit is applied in order, so a later --sim-unit for the same unit
    // overrides an earlier one key by key.
    for (const CliOptions::SimUnit &u : o_.simUnitProfiles) {
        if (u.unit != unit)
            continue;
        if (u.version) {
            // Only the first " v<old> " in the description is replaced: going from version 5 to 7
            // turns " v5 " into " v7 ". With no such text, the description stays as it was.
            const std::string old = " v" + std::to_string(sim_.version) + " ";
            sim_.version = *u.version;
            if (const auto at = sim_.description.find(old); at != std::string::npos)
                sim_.description.replace(at, old.size(), " v" + std::to_string(*u.version) + " ");
        }
        SimSettingsState &st = sim_.settingsState;
        if (u.xoutFunctions)
            st.xoutCount = static_cast<std::uint8_t>(*u.xoutFunctions);
        if (u.xinFunctions)
            st.xinCount = static_cast<std::uint8_t>(*u.xinFunctions);
        if (u.canAddress) {
            // can-address=none arrives as -1: the settings then carry no CAN address, and the
            // stored address is left unchanged.
            st.canAddressInSettings = *u.canAddress > 0;
            if (*u.canAddress > 0)
                st.canAddress = static_cast<std::uint8_t>(*u.canAddress);
        }
    }
}

void SimUnits::next()
{
    // The unit leaves before its state changes and comes back 50 ms later from the Qt event loop.
    // So runBatch's wait for removal, then for the next terminal, sees the old unit go and a new
    // one arrive.
    sim_.unplug();
    become(unit_ + 1);
    QTimer::singleShot(50, [s = &sim_] { s->plug(); });
}

BatchTally runBatch(CliSession &session, const BatchOptions &options, SimUnits *sim,
                    const std::function<UnitResult(int unit)> &work)
{
    BatchTally t;
    for (;;) {
        // Only the first unit has the 10 s default; later units wait as long as --wait says, and
        // without it the wait is left empty.
        const std::optional<int> wait =
            t.done == 0 ? std::optional<int>(options.waitSeconds.value_or(10)) : options.waitSeconds;
        if (!session.waitForTerminal(wait)) {
            // A failed wait counts as an interruption when Ctrl+C was pressed. Otherwise it is "no
            // terminal" only before the first unit, and after that it just ends the run.
            t.interrupted = CliSession::interrupted();
            t.noTerminal = t.done == 0 && !t.interrupted;
            break;
        }
        session.status.lines.clear();
        // Units are numbered from 1: the work gets done + 1 before done is counted up.
        const UnitResult r = work(t.done + 1);
        ++t.done;
        if (!r.passed)
            ++t.failed;
        // A stop from the work wins over Ctrl+C and --count. Like reaching --count, it ends the
        // run without waiting for the unit to leave.
        if (r.stop) {
            t.stopped = true;
            break;
        }
        if (CliSession::interrupted()) {
            t.interrupted = true;
            break;
        }
        if (options.count && t.done >= *options.count)
            break;
        if (sim) {
            // With simulated units the run ends after the last one, with no wait for its removal.
            if (t.done >= sim->units())
                break;
            sim->next();
        }
        if (options.prompt)
            std::fprintf(stderr, "Plug in the next terminal (%d done, %d failed).\n", t.done, t.failed);
        // The next unit is the one plugged in after this one has left.
        if (!session.waitForRemoval(options.waitSeconds)) {
            // A removal wait that runs out ends the run without marking it interrupted; falling
            // short of --count is judged by the caller.
            t.interrupted = CliSession::interrupted();
            break;
        }
    }
    return t;
}

int runReportedBatch(CliSession &s, const CliOptions &o, TerminalSource &source, const QString &command,
                     const QStringList &columns, const QString &defaultReport,
                     const std::function<ReportedUnit(const BatchRun &run, int unit)> &work)
{
    using namespace cliout;
    const QString path = o.report.isEmpty() ? QDir::current().filePath(defaultReport) : o.report;
    CsvReport report(columns);
    // The report is opened before any terminal is waited for. So a report that cannot be used ends
    // the command with the usage status and no unit touched.
    if (const QString e = report.open(path); !e.isEmpty())
        return stop(o, command, cli::Usage, QStringLiteral("cannot use the report %1, nothing written:").arg(path),
                    {{Problem::Kind::Report, QString(), QVariant(), QVariant(), e}});

    std::optional<SimUnits> sim;
    if (o.simUnits > 0 && source.sim())
        sim.emplace(*source.sim(), o);
    BatchOptions batch;
    batch.count = o.count;
    batch.waitSeconds = o.waitSeconds;
    // The prompt is printed only when standard error is a terminal.
    batch.prompt = ::isatty(STDERR_FILENO) == 1;
    BatchRun run;

    const BatchTally t = runBatch(s, batch, sim ? &*sim : nullptr, [&](int unit) {
        const ReportedUnit u = work(run, unit);
        // When a row cannot be appended, the error is printed and the unit keeps its verdict, but
        // the run is told to stop; stop's return value is not used here.
        if (const QString e = report.append(u.cells); !e.isEmpty()) {
            stop(o, command, cli::Failed, QStringLiteral("report not written to %1: %2; the run stops").arg(path, e));
            return UnitResult{u.passed, true};
        }
        return UnitResult{u.passed, false};
    });
    // Not even a first unit ends with the no-terminal status and no summary.
    if (t.noTerminal)
        return stop(o, command, cli::NoTerminal,
                    QStringLiteral("no terminal found within %1 s").arg(o.waitSeconds.value_or(10)));

    // A run that was to do more units than came has not passed them.
    const bool short_ = o.count && t.done < *o.count && !t.interrupted && !t.stopped;
    // Example: --count 5 with 3 units done and the wait run out sets short_, so the run fails even
    // if all 3 passed. Ctrl+C or a stop never counts as short.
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
    // Ctrl+C gives the interrupted status even when every unit done passed; the summary has
    // already been printed by then.
    if (t.interrupted)
        return cli::Interrupted;
    return passed ? cli::Ok : cli::Failed;
}

} // namespace ct
