#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ct {

class BatchRun;
struct CliOptions;
class CliSession;
class SimTerminal;
class TerminalSource;

// How a batch goes: every terminal plugged in gets the same work, one after
// the other, and a unit left plugged in after its verdict is never done
// twice. For apply --each, update-firmware --each and update-bootloader
// --each.
struct BatchOptions {
    std::optional<int> count; // end after this many units
    // The first unit within this (10 s when not given); then the run ends
    // this long after a unit leaves with no next one, or this long after a
    // verdict while the unit stays plugged in. Not given: no limit.
    std::optional<int> waitSeconds;
    // "Plug in the next terminal (N done, M failed)." on standard error
    // after each unit: for a person at a terminal.
    bool prompt = false;
};

// What the work on one unit came to.
struct UnitResult {
    bool passed = false;
    bool stop = false; // the run cannot go on (its report cannot be written)
};

struct BatchTally {
    int done = 0;
    int failed = 0;
    bool noTerminal = false; // not even a first unit came
    bool interrupted = false;
    bool stopped = false;    // a unit's work said stop
};

// The simulated terminal playing one unit after another (--sim-units N):
// each finished unit leaves and a new one, with its own serial number,
// comes back; --sim-fail-unit K refuses its writes, --sim-unit K:... makes
// one unit differ from the others.
class SimUnits {
public:
    SimUnits(SimTerminal &sim, const CliOptions &o);
    int units() const { return units_; }
    // The finished unit leaves; the next comes back a moment later.
    void next();

private:
    void become(int unit);

    SimTerminal &sim_;
    const CliOptions &o_;
    int units_;
    int unit_ = 1;
    std::function<void()> reset_; // back to the state every unit starts from
};

// Runs `work` on each unit as it is plugged in, with the unit's number
// (1, 2, ...), until --count units are done, the wait runs out, the work
// says stop, the simulated units are all done, or Ctrl+C.
BatchTally runBatch(CliSession &session, const BatchOptions &options, SimUnits *sim,
                    const std::function<UnitResult(int unit)> &work);

// One unit of a reported batch: its verdict and its report row.
struct ReportedUnit {
    bool passed = false;
    QStringList cells;
};

// A batch command with a CSV report (`columns`; `defaultReport` in the
// current folder unless --report names one): the report readied before any
// unit is touched (a run whose report is lost has no record of what it
// did), `work` on each unit as --each, --count and --wait say (it prints
// the unit's result), its row in the report, then the summary. Returns
// the exit status: passed only when every unit that was to come came and
// passed.
int runReportedBatch(CliSession &session, const CliOptions &o, TerminalSource &source, const QString &command,
                     const QStringList &columns, const QString &defaultReport,
                     const std::function<ReportedUnit(const BatchRun &run, int unit)> &work);

} // namespace ct
