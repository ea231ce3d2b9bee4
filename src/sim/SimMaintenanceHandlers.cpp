#include "sim/SimTerminal.h"

namespace ct {

// Handlers for the restart, firmware, bootloader and format commands.
void SimTerminal::installMaintenanceHandlers() {}

} // namespace ct
