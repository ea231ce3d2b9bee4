#include "cli/BatchRunner.h"

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "sim/SimTerminal.h"

#include <QTimer>

#include <cstdio>

namespace ct {

namespace {

std::string serialOf(int unit)
{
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
    sim_.setHandler(CmdWriteServerSettings, [this, server](const Report &r) -> std::optional<Report> {
        if (unit_ == o_.simFailUnit)
            return encodeWriteAck(CmdWriteServerSettings, false);
        return server(r);
    });
    become(1);
}

void SimUnits::become(int unit)
{
    unit_ = unit;
    reset_();
    sim_.serial = serialOf(unit);
    for (const CliOptions::SimUnit &u : o_.simUnitProfiles) {
        if (u.unit != unit)
            continue;
        if (u.version) {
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
            st.canAddressInSettings = *u.canAddress > 0;
            if (*u.canAddress > 0)
                st.canAddress = static_cast<std::uint8_t>(*u.canAddress);
        }
    }
}

void SimUnits::next()
{
    sim_.unplug();
    become(unit_ + 1);
    QTimer::singleShot(50, [s = &sim_] { s->plug(); });
}

BatchTally runBatch(CliSession &session, const BatchOptions &options, SimUnits *sim,
                    const std::function<UnitResult(int unit)> &work)
{
    BatchTally t;
    for (;;) {
        const std::optional<int> wait =
            t.done == 0 ? std::optional<int>(options.waitSeconds.value_or(10)) : options.waitSeconds;
        if (!session.waitForTerminal(wait)) {
            t.interrupted = CliSession::interrupted();
            t.noTerminal = t.done == 0 && !t.interrupted;
            break;
        }
        session.status.lines.clear();
        const UnitResult r = work(t.done + 1);
        ++t.done;
        if (!r.passed)
            ++t.failed;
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
            if (t.done >= sim->units())
                break;
            sim->next();
        }
        if (options.prompt)
            std::fprintf(stderr, "Plug in the next terminal (%d done, %d failed).\n", t.done, t.failed);
        // The next unit is the one plugged in after this one has left.
        if (!session.waitForRemoval(options.waitSeconds)) {
            t.interrupted = CliSession::interrupted();
            break;
        }
    }
    return t;
}

} // namespace ct
