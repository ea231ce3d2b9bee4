#pragma once

#include <cstdint>

namespace ct {

// What the simulated terminal keeps about firmware, bootloader and format.
struct SimMaintenanceState {
};

} // namespace ct
