#pragma once

#include <QObject>

#include <functional>

namespace ct {

// Ctrl+C and the requests to stop that a console or a service manager sends
// (SIGINT and SIGTERM; on Windows Ctrl+C and Ctrl+Break): once caught, the
// tool finishes the unit in progress and stops.
void catchConsoleInterruptions();
bool consoleInterrupted();
// Runs `wake` on `context`'s thread after each interruption, while
// `context` lives; needs catchConsoleInterruptions() first.
void onConsoleInterruption(QObject *context, std::function<void()> wake);

} // namespace ct
