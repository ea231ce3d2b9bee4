#pragma once

#include "device/Hotplug.h"
#include "sim/SimTerminal.h"

namespace ct {

// Plug and unplug of the simulated terminal arrive as device changes, after
// the operation that caused them, as a real hot-plug event would.
class SimHotplug : public HotplugMonitor {
    Q_OBJECT
public:
    SimHotplug(SimTerminal &terminal, QObject *parent = nullptr);
    ~SimHotplug() override;

private:
    SimTerminal &terminal_;
};

} // namespace ct
