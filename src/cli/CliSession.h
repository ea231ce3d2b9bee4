#pragma once

#include "device/DeviceLink.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace ct {

class TerminalSource;

// The status lines of the command line: kept for the command's result, and
// on standard error at once with --verbose.
class CliStatus : public StatusSink {
public:
    void addStatus(const QString &line) override;
    QStringList lines;
    bool verbose = false;
};

// One terminal at a time, without a window: found and opened as the window
// finds it (through the same hot-plug monitor), read and written through
// the configuration model.
class CliSession : public QObject {
    Q_OBJECT
public:
    explicit CliSession(TerminalSource &source);

    // Waits until a terminal is attached: false on time-out (`seconds`
    // nullopt: no limit) or when interrupted.
    bool waitForTerminal(std::optional<int> seconds);
    // Waits until the attached terminal has gone: false on time-out
    // (`seconds` nullopt: no limit) or when interrupted.
    bool waitForRemoval(std::optional<int> seconds);
    bool attached() const { return attached_; }
    // Looks for the terminal now, as a device change does.
    void search();
    // Runs `action` with the terminal search held back: a maintenance
    // workflow follows the terminal through its restarts itself. A search
    // that came meanwhile runs afterwards.
    void holdSearches(const std::function<void()> &action);

    // Ctrl+C (SIGINT) and SIGTERM, or Ctrl+Break on Windows: the unit in
    // progress is finished first.
    static void catchInterruptions();
    static bool interrupted();

    CliStatus status;
    DeviceLink link;
    TerminalModel model;

signals:
    void changed();

private:
    bool wait(const std::function<bool()> &done, std::optional<int> seconds);

    TerminalSource &source_;
    bool attached_ = false;
    int holding_ = 0;
    bool searchPending_ = false;
};

} // namespace ct
