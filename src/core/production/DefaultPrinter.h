#pragma once

#include <QString>

namespace ct {

// The computer's default printer, as the printing system knows it, for a
// station's check before the first label. Each platform has its own file.
struct DefaultPrinter {
    enum class State {
        Ready,       // there is one and it takes jobs
        NotReady,    // there is one, but it is stopped or refuses jobs
        None,        // the printing system has no default printer
        Unreachable, // the printing system (or the print server) does not answer
        Absent,      // no printing system on this computer
    } state = State::Absent;
    QString name;
    QString detail; // the printer's state, or why there is none
};

DefaultPrinter defaultPrinter();

} // namespace ct
