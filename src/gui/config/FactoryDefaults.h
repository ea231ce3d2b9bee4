#pragma once

namespace ct {

class TerminalContext;

// Puts the factory values into the controls of the configuration pages
// ("Restore Default Settings"); sends nothing.
void RestoreDefaultSettings(TerminalContext &ctx);
// Shows the whole configuration model in the pages (after a restore, a
// loaded file, a provisioned unit).
void showConfiguration(TerminalContext &ctx);

} // namespace ct
