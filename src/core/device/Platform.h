#pragma once

#include "device/DeviceLink.h"
#include "device/Hotplug.h"

#include <memory>

namespace ct {

// The real machine's volumes and hot-plug notices, from the platform file
// built for this system (LinuxPlatform.cpp or WindowsPlatform.cpp).
std::unique_ptr<VolumeLister> makePlatformVolumeLister();
std::unique_ptr<HotplugMonitor> makePlatformHotplugMonitor();

} // namespace ct
