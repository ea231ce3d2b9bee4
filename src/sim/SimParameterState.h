#pragma once

#include <cstdint>

namespace ct {

// What the simulated terminal stores for the named parameters, the server
// settings and the message slots.
struct SimParameterState {
};

} // namespace ct
