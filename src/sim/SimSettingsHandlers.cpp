#include "sim/SimTerminal.h"

namespace ct {

// Handlers for the settings, errors, valid start and debug commands.
void SimTerminal::installSettingsHandlers() {}

} // namespace ct
