#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ct {

struct CommandLine {
    bool production = false;       // first argument "production"
    bool enableBootloader = false; // first argument "bootloader"
    bool help = false;
    std::optional<std::uint8_t> simulateType; // --simulate MODEL
    QString simulateName;
    std::optional<std::uint32_t> simVersion;  // --sim-version N
    QString error; // non-empty: a bad option; exit with code 2
};

// `args[0]` is the program. Only the first argument selects the mode, and
// only when it is exactly "production" or "bootloader"; options may follow.
CommandLine parseCommandLine(const QStringList &args);
QString usageText();

} // namespace ct
