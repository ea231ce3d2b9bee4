/*
 * Drives one terminal connection without a window. The constructor hooks the device link so that
 * attachment and removal set a flag and emit changed(). It also feeds the hot-plug monitor's
 * signals into searches and interface updates, then starts a first search. The waits run a local
 * event loop until their condition holds, a time-out fires or an interruption arrives, and
 * changed() is what makes them re-check. Searches can be held back while an action runs; one that
 * arrives meanwhile is replayed afterwards.
 */
#include "cli/CliSession.h"

#include "cli/Interruptions.h"
#include "device/TerminalSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace ct {

void CliStatus::addStatus(const QString &line)
{
    lines << line;
    if (verbose)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

void CliSession::catchInterruptions() { catchConsoleInterruptions(); }

bool CliSession::interrupted() { return consoleInterrupted(); }

CliSession::CliSession(TerminalSource &source)
    : link(source.hid(), source.volumes()), model(link.exchange, status), source_(source)
{
    DeviceLink::Hooks hooks;
    hooks.attached = [this] {
        link.MyDeviceAttachedStatus = 1;
        attached_ = true;
        emit changed();
    };
    hooks.removed = [this] {
        link.Close();
        attached_ = false;
        emit changed();
    };
    // A terminal that cannot be opened is worth saying at once.
    hooks.addStatus = [](const std::string &line) { std::fprintf(stderr, "configtool-cli: %s\n", line.c_str()); };
    link.setHooks(std::move(hooks));
    if (HotplugMonitor *hotplug = source_.hotplug()) {
        // Queued, so the search triggered by a device change runs only once control is back in the
        // event loop.
        connect(hotplug, &HotplugMonitor::devicesChanged, this, &CliSession::search, Qt::QueuedConnection);
        connect(hotplug, &HotplugMonitor::interfaceRemoved, this,
                [this](const QByteArray &path) { link.interfaceRemoved(path.toStdString()); });
        connect(hotplug, &HotplugMonitor::interfaceAdded, this,
                [this](const QByteArray &path) { link.interfaceAdded(path.toStdString()); });
    }
    // An interruption emits changed() so that a running wait() re-checks and leaves its loop.
    onConsoleInterruption(this, [this] { emit changed(); });
    search();
}

void CliSession::search()
{
    if (holding_ > 0) {
        searchPending_ = true;
        return;
    }
    searchPending_ = false;
    link.CheckConnectedDevice();
}

void CliSession::holdSearches(const std::function<void()> &action)
{
    ++holding_;
    action();
    // Holds nest through the counter. Only the outermost hold, on return, runs the search that
    // arrived meanwhile.
    if (--holding_ == 0 && searchPending_)
        search();
}

bool CliSession::wait(const std::function<bool()> &done, std::optional<int> seconds)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &CliSession::changed, &loop, [&] {
        if (done() || interrupted())
            loop.quit();
    });
    if (seconds)
        timeout.start(*seconds * 1000);
    // When an interruption has already been caught, the loop is not entered and the result is
    // whatever done() says now.
    if (!interrupted())
        loop.exec();
    return done();
}

bool CliSession::waitForTerminal(std::optional<int> seconds)
{
    return wait([this] { return attached_ && !interrupted(); }, seconds);
}

bool CliSession::waitForRemoval(std::optional<int> seconds)
{
    // The condition itself ignores interruptions, so this check makes an interrupted wait return
    // false even when the terminal has gone.
    return wait([this] { return !attached_; }, seconds) && !interrupted();
}

} // namespace ct
