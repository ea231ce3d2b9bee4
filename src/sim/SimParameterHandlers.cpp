#include "sim/SimTerminal.h"

namespace ct {

// Handlers for the named parameters, server settings and messages commands.
void SimTerminal::installParameterHandlers() {}

} // namespace ct
