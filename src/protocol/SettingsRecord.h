#pragma once

#include "protocol/Report.h"

namespace ct {

// The settings command payloads: UART frame word, the packed settings word and the CAN address.

} // namespace ct
