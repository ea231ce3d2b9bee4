#pragma once

#include "protocol/Report.h"

namespace ct {

// The valid-start and debug command payloads.

} // namespace ct
