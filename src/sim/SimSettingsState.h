#pragma once

#include <cstdint>

namespace ct {

// What the simulated terminal stores for the settings, error, valid-start
// and debug commands.
struct SimSettingsState {
};

} // namespace ct
