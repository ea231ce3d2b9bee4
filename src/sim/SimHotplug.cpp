/*
 * Forwards the simulated terminal's plug changes as queued device and volume signals, and unhooks
 * itself on destruction so the terminal never calls a destroyed monitor.
 */
#include "sim/SimHotplug.h"

#include <QMetaObject>

namespace ct {

SimHotplug::SimHotplug(SimTerminal &terminal, QObject *parent) : HotplugMonitor(parent), terminal_(terminal)
{
    terminal_.onPlugChanged = [this] {
        QMetaObject::invokeMethod(this, &HotplugMonitor::devicesChanged, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &HotplugMonitor::volumesChanged, Qt::QueuedConnection);
    };
}

SimHotplug::~SimHotplug() { terminal_.onPlugChanged = nullptr; }

} // namespace ct
