#include "config/NamedParameters.h"

#include "terminal/TerminalContext.h"

namespace ct {

} // namespace ct
