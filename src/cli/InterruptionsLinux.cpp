/*
 * Catches SIGINT and SIGTERM on Linux. The handler sets an atomic flag and writes a byte to a
 * non-blocking pipe, and a socket notifier on the pipe's read end has the Qt event loop run each
 * registered wake callback on its context's thread.
 */
#include "cli/Interruptions.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>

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

void catchConsoleInterruptions()
{
    // A second call keeps the first pipe and handlers.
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

bool consoleInterrupted() { return interruptedFlag; }

void onConsoleInterruption(QObject *context, std::function<void()> wake)
{
    if (wakePipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [wake = std::move(wake)] {
        char buffer[16];
        // Drains every pending byte so the notifier does not fire again for the same signals. The
        // read end is non-blocking, so the loop ends as soon as the pipe is empty.
        while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        wake();
    });
}

} // namespace ct
