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
    bool version = false; // --version
    std::optional<std::uint8_t> simulateType; // --simulate MODEL
    QString simulateName;
    std::optional<std::uint32_t> simVersion;  // --sim-version N
    QString recordFile;  // --record FILE: append every exchange to FILE
    QString replayFile;  // --replay FILE: play a recording back as the terminal
    QString replayDrive; // --replay-drive DIR: the replayed terminal's drive
    QString screenshotFile; // --screenshot FILE: save a picture of the window
    QString error; // non-empty: a bad option; exit with code 2
    QString warning; // non-empty: worth a line on standard error; the program starts
};

// `args[0]` is the program. Only the first argument selects the mode, and
// only when it is exactly "production" or "bootloader"; options may follow.
CommandLine parseCommandLine(const QStringList &args);
QString usageText();
// "configtool <version>", as --version prints it.
QString versionText();

} // namespace ct
