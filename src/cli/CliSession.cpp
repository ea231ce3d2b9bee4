#include "cli/CliSession.h"

#include "device/TerminalSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace ct {

namespace {

std::atomic<bool> interruptedFlag{false};
int wakePipe[2] = {-1, -1};

extern "C" void onSignal(int)
{
    interruptedFlag = true;
    const char byte = 1;
    // Only async-signal-safe calls here: the event loop reads the pipe.
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
}

} // namespace

void CliStatus::addStatus(const QString &line)
{
    lines << line;
    if (verbose)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

void CliSession::catchInterruptions()
{
    if (wakePipe[0] >= 0)
        return;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool CliSession::interrupted() { return interruptedFlag; }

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
        connect(hotplug, &HotplugMonitor::devicesChanged, this, &CliSession::search, Qt::QueuedConnection);
        connect(hotplug, &HotplugMonitor::interfaceRemoved, this,
                [this](const QByteArray &path) { link.interfaceRemoved(path.toStdString()); });
        connect(hotplug, &HotplugMonitor::interfaceAdded, this,
                [this](const QByteArray &path) { link.interfaceAdded(path.toStdString()); });
    }
    if (wakePipe[0] >= 0) {
        auto *notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
            }
            emit changed();
        });
    }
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
    return wait([this] { return !attached_; }, seconds) && !interrupted();
}

} // namespace ct
