#pragma once

#include "device/Hotplug.h"
#include "sim/SimTerminal.h"

class QTimer;

namespace ct {

// Plug and unplug of the simulated terminal arrive as device changes, after
// the operation that caused them, as a real hot-plug event would. A terminal
// that left USB to restart is plugged back in when its time is over.
class SimHotplug : public HotplugMonitor {
    Q_OBJECT
public:
    SimHotplug(SimTerminal &terminal, QObject *parent = nullptr);
    ~SimHotplug() override;

private:
    SimTerminal &terminal_;
    QTimer *returnTimer_;
};

} // namespace ct
