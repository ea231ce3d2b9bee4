#include "sim/SimHotplug.h"

#include <QMetaObject>
#include <QTimer>

namespace ct {

SimHotplug::SimHotplug(SimTerminal &terminal, QObject *parent)
    : HotplugMonitor(parent), terminal_(terminal), returnTimer_(new QTimer(this))
{
    terminal_.onPlugChanged = [this] {
        QMetaObject::invokeMethod(this, &HotplugMonitor::devicesChanged, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &HotplugMonitor::volumesChanged, Qt::QueuedConnection);
        // Nobody may look for the terminal while it is away: watch the
        // clock for its return.
        if (terminal_.awayUntilRestartEnds())
            returnTimer_->start();
    };
    returnTimer_->setInterval(200);
    connect(returnTimer_, &QTimer::timeout, this, [this] {
        terminal_.poll();
        if (!terminal_.awayUntilRestartEnds())
            returnTimer_->stop();
    });
}

SimHotplug::~SimHotplug() { terminal_.onPlugChanged = nullptr; }

} // namespace ct
