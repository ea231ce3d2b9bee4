#include "cli/Interruptions.h"

#include <QPointer>

#include <windows.h>

#include <atomic>
#include <utility>
#include <vector>

namespace ct {

namespace {

std::atomic<bool> interruptedFlag{false};
// Lives on the main thread for the whole run; the console's handler runs
// on a thread of its own and reaches the main thread through it.
QObject *mainThreadWaker = nullptr;
// Touched on the main thread only.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;

void wakeListeners()
{
    for (auto &[context, wake] : listeners)
        if (context)
            wake();
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    interruptedFlag = true;
    QMetaObject::invokeMethod(mainThreadWaker, &wakeListeners, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void catchConsoleInterruptions()
{
    if (mainThreadWaker)
        return;
    mainThreadWaker = new QObject;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool consoleInterrupted() { return interruptedFlag; }

void onConsoleInterruption(QObject *context, std::function<void()> wake)
{
    if (mainThreadWaker)
        listeners.emplace_back(context, std::move(wake));
}

} // namespace ct
