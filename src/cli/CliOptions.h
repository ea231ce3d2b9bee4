#pragma once

#include "device/TerminalSource.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ct {

// The command line of configtool-cli: one command, its file, and options in
// any order before or after it.
struct CliOptions {
    enum class Command { None, Read, Write, Diff, Apply, UpdateFirmware, UpdateBootloader, Format, Log, Clock, Info,
                         Check };
    Command command = Command::None;
    QString file;         // write, diff, apply: the configuration file; update-*: the image
    QString out;          // read, log: where the result goes (standard output when empty)
    QString drive;        // update-*, log, info: the terminal's drive, when not the one found
    bool setNow = false;  // clock: set the terminal's clock to the computer's
    bool includePasswords = false;
    bool includeErrors = false;
    bool each = false;    // apply, update-firmware: every terminal plugged in
    std::optional<int> count; // --each: end after this many units
    QString report;       // --each: the CSV report
    bool anyModel = false;      // write, apply: set up units of another model than the file's
    bool ignoreUnknown = false; // write, diff, apply: a file's unknown field names are no error
    bool json = false;    // JSON Lines on standard output
    bool verbose = false; // every status line on standard error
    std::optional<int> waitSeconds;
    TerminalSourceOptions source;
    int simUnits = 0;     // with --simulate: units the terminal plays, one after the other
    int simFailUnit = 0;  // with --sim-units: the unit that refuses its writes
    // With --sim-units: how one unit differs from the others (--sim-unit
    // K:version=N,xout=N,xin=N,can-address=N|none).
    struct SimUnit {
        int unit = 0;
        std::optional<std::uint32_t> version;
        std::optional<int> xoutFunctions;
        std::optional<int> xinFunctions;
        std::optional<int> canAddress; // -1: its settings replies carry none
    };
    std::vector<SimUnit> simUnitProfiles;
    bool help = false;
    bool version = false;
    QString error;        // a usage error: exit code 2
};

namespace cli {
inline constexpr int Ok = 0;
inline constexpr int Differences = 1;
inline constexpr int Usage = 2;
inline constexpr int NoTerminal = 3;
inline constexpr int Failed = 4;
inline constexpr int Interrupted = 130;
} // namespace cli

CliOptions parseCliOptions(const QStringList &args);
// "read", "write", "diff", "apply", "update-firmware", ...; empty for none.
QString commandName(CliOptions::Command command);
QString cliUsageText();

} // namespace ct
