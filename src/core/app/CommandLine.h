#pragma once

#include "device/TerminalSource.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ct {

// Walks the options of a command line: "--name value" and "--name=value".
class OptionCursor {
public:
    explicit OptionCursor(const QStringList &args) : args_(args) {}
    // Moves to the next argument; false at the end.
    bool next();
    const QString &arg() const { return arg_; }   // the option's name, or a plain word
    bool isOption() const { return arg_.startsWith(QLatin1Char('-')) && arg_ != QLatin1String("-"); }
    // The option's value (after "=" or the next argument); false with
    // `error` set when there is none.
    bool value(QString &into, QString &error);
    // A value that must not be empty (a file name).
    bool fileName(QString &into, QString &error);
    // A whole decimal number up to `maximum`.
    std::optional<qulonglong> number(qulonglong maximum, QString &error);
    bool hasInlineValue() const { return hasInline_; }
    // Leaves the next argument out (a Qt option's value).
    void skip() { ++k_; }

private:
    const QStringList &args_;
    qsizetype k_ = 0;
    QString arg_;
    QString inline_;
    bool hasInline_ = false;
};

// The options both programs take to choose their terminal: --simulate,
// --sim-version, --record, --record-secrets, --replay, --replay-drive. True
// when the cursor's option was one of them (`error` set when its value is
// bad).
bool takeTerminalSourceOption(OptionCursor &o, TerminalSourceOptions &source, QString &error);
// How those options go together; empty when they do.
QString checkTerminalSourceOptions(const TerminalSourceOptions &source);
// "bootloader, gprs, ...": the names --simulate takes.
QString simulatedModelNames();
// Single-character insertions, deletions and replacements between the two:
// how far a slip of the keyboard took a word from the one meant.
int editDistance(const QString &a, const QString &b);

struct CommandLine {
    bool production = false;       // first argument "production"
    bool enableBootloader = false; // first argument "bootloader"
    bool help = false;
    bool version = false; // --version
    TerminalSourceOptions source; // --simulate, --sim-version, --record[-secrets], --replay, --replay-drive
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
