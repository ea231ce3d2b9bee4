#pragma once

#include <QStringList>

namespace ct {

// "configtool-cli ledger ...": the factory ledger's upkeep. `args[0]` is the
// program, `args[1]` "ledger". Returns the exit status.
int runLedgerCommand(const QStringList &args);

} // namespace ct
