#pragma once

#include "protocol/Report.h"

namespace ct {

// Message slot reports: first and continuation reports, both directions.

} // namespace ct
