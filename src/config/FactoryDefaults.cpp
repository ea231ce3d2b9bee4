#include "config/FactoryDefaults.h"

#include "terminal/TerminalContext.h"

namespace ct {

void RestoreDefaultSettings(TerminalContext &) {}

} // namespace ct
