#pragma once

#include "protocol/Report.h"

namespace ct {

// The error word and last modem error of the error commands.

} // namespace ct
