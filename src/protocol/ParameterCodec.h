#pragma once

#include "protocol/Report.h"

namespace ct {

// Named parameters (text, text group, number) and the server settings payloads.

} // namespace ct
