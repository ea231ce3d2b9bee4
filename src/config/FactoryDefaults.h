#pragma once

namespace ct {

class TerminalContext;

// Puts the factory values into the controls of the configuration pages
// ("Restore Default Settings"); sends nothing.
void RestoreDefaultSettings(TerminalContext &ctx);

} // namespace ct
