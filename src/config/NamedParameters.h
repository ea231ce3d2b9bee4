#pragma once

namespace ct {

class TerminalContext;

// The generic read and write of parameters addressed only by a command byte.

} // namespace ct
