/*
 * Turns the program's arguments into a CommandLine value. The first word may select a mode. After
 * that, an OptionCursor walks the arguments, splitting "--name=value" into a name and an inline
 * value, and each option collects its value through value, fileName or number. The terminal-source
 * options are handled by takeTerminalSourceOption, and the way they combine is checked once the
 * walk ends. The walk stops at the first error, and single-dash options other than -h are left to
 * Qt, together with the value that follows them.
 */
#include "app/CommandLine.h"

#include "sim/SimTerminal.h"

#include <algorithm>
#include <vector>

namespace ct {

// k_ starts at 0, so the first call lands on args_[1] and the program name is never treated as an
// option.
bool OptionCursor::next()
{
    if (++k_ >= args_.size())
        return false;
    arg_ = args_[k_];
    hasInline_ = false;
    inline_.clear();
    // Only "--" options are split, at the first '='. For example, "--record=a=b" gives the name
    // "--record" and the value "a=b", while "-x=1" stays whole.
    if (const qsizetype eq = arg_.indexOf(QLatin1Char('=')); arg_.startsWith(QLatin1String("--")) && eq > 0) {
        inline_ = arg_.mid(eq + 1);
        arg_ = arg_.left(eq);
        hasInline_ = true;
    }
    return true;
}

// An inline value takes precedence. Otherwise the next argument is consumed whatever it looks
// like, so "--record --help" records to a file named "--help". "--record=" yields an empty inline
// value, which fileName then rejects.
bool OptionCursor::value(QString &into, QString &error)
{
    if (hasInline_) {
        into = inline_;
        return true;
    }
    if (k_ + 1 < args_.size()) {
        into = args_[++k_];
        return true;
    }
    error = QStringLiteral("option %1 needs a value").arg(arg_);
    return false;
}

bool OptionCursor::fileName(QString &into, QString &error)
{
    if (!value(into, error))
        return false;
    if (into.isEmpty()) {
        error = QStringLiteral("option %1 needs a file name").arg(arg_);
        return false;
    }
    return true;
}

std::optional<qulonglong> OptionCursor::number(qulonglong maximum, QString &error)
{
    QString text;
    if (!value(text, error))
        return std::nullopt;
    // Only ASCII digits are accepted, so a sign, spaces or "0x" are refused. toULongLong also
    // clears ok on 64-bit overflow. For example, 4294967296 passes these checks but fails against
    // --sim-version's maximum of 0xFFFFFFFF.
    bool ok = !text.isEmpty();
    for (QChar c : text)
        ok = ok && c.unicode() >= '0' && c.unicode() <= '9';
    const qulonglong v = ok ? text.toULongLong(&ok) : 0;
    if (!ok || v > maximum) {
        error = QStringLiteral("%1 needs a whole number from 0 to %2, not \"%3\"").arg(arg_).arg(maximum).arg(text);
        return std::nullopt;
    }
    return v;
}

QString simulatedModelNames()
{
    QStringList names;
    for (const SimModelInfo &m : simModels())
        names << QString::fromLatin1(m.name);
    return names.join(QStringLiteral(", "));
}

// Returns true for every option name this function knows, even when `error` was set. It returns
// false only for other names, which the caller then reports as unknown.
bool takeTerminalSourceOption(OptionCursor &o, TerminalSourceOptions &source, QString &error)
{
    const QString &name = o.arg();
    if (name == QLatin1String("--simulate")) {
        QString model;
        // A missing model leaves simulateType as it was; the error already set ends the parse.
        if (!o.value(model, error))
            return true;
        if (const SimModelInfo *m = findSimModel(model.toStdString()))
            source.simulateType = m->type;
        else
            error = QStringLiteral("unknown model \"%1\" for --simulate (one of: %2)").arg(model, simulatedModelNames());
    } else if (name == QLatin1String("--sim-version")) {
        if (const std::optional<qulonglong> v = o.number(0xFFFFFFFFull, error))
            source.simVersion = static_cast<std::uint32_t>(*v);
    } else if (name == QLatin1String("--record")) {
        o.fileName(source.recordFile, error);
    } else if (name == QLatin1String("--record-secrets")) {
        // "--record-secrets=x" sets the error but still sets the flag. A separate word after the
        // option is not consumed here, and the main loop skips it as a plain word.
        if (o.hasInlineValue())
            error = QStringLiteral("option %1 takes no value").arg(name);
        source.recordSecrets = true;
    } else if (name == QLatin1String("--replay")) {
        o.fileName(source.replayFile, error);
    } else if (name == QLatin1String("--replay-drive")) {
        o.fileName(source.replayDrive, error);
    } else {
        return false;
    }
    return true;
}

// The checks run in this order, and only the first mismatch is reported.
QString checkTerminalSourceOptions(const TerminalSourceOptions &source)
{
    if (source.simVersion && !source.simulateType)
        return QStringLiteral("--sim-version needs --simulate MODEL");
    if (source.simulateType && !source.replayFile.isEmpty())
        return QStringLiteral("--replay and --simulate cannot be used together");
    if (!source.replayDrive.isEmpty() && source.replayFile.isEmpty())
        return QStringLiteral("--replay-drive needs --replay FILE");
    if (source.recordSecrets && source.recordFile.isEmpty())
        return QStringLiteral("--record-secrets needs --record FILE");
    return QString();
}

namespace {
// The options QApplication takes that are followed by a value.
const QStringList &qtOptionsWithValue()
{
    static const QStringList options = {
        QStringLiteral("-platform"),      QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),        QStringLiteral("-qmljsdebugger"),      QStringLiteral("-qwindowgeometry"),
        QStringLiteral("-qwindowicon"),   QStringLiteral("-qwindowtitle"),       QStringLiteral("-session"),
        QStringLiteral("-display"),       QStringLiteral("-geometry"),           QStringLiteral("-title"),
        QStringLiteral("-name"),          QStringLiteral("-style"),              QStringLiteral("-stylesheet"),
        QStringLiteral("-fontengine"),
    };
    return options;
}

} // namespace

// Levenshtein distance kept in a single row: before row[j] is overwritten, `above` holds the
// previous row's value at j, and `diagonal` holds the previous row's value at j-1. For example,
// "prodution" against "production" gives 1, one insertion.
int editDistance(const QString &a, const QString &b)
{
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[static_cast<std::size_t>(j)];
            row[static_cast<std::size_t>(j)] =
                std::min({above + 1, row[static_cast<std::size_t>(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine cl;
    // Only args[1] can select a mode, and only by exact, case-sensitive match. A near miss is
    // compared in lower case within two edits, so "Production" gives a warning. Because both modes
    // are tried, a word close to both ends up with the bootloader hint.
    if (args.size() > 1) {
        if (args[1] == QLatin1String("production")) {
            cl.production = true;
        } else if (args[1] == QLatin1String("bootloader")) {
            cl.enableBootloader = true;
        } else {
            // Only the exact word selects a mode; a slip of the keyboard
            // would otherwise start a factory station in the wrong mode
            // without a word.
            for (const QString &mode : {QStringLiteral("production"), QStringLiteral("bootloader")})
                if (editDistance(args[1].toLower(), mode) <= 2)
                    cl.warning = QStringLiteral("\"%1\" is not a mode: starting without one (did you mean \"%2\"?)")
                                     .arg(args[1], mode);
        }
    }

    OptionCursor o(args);
    // The walk starts again at args[1], so the mode word comes back here as a plain word and is
    // skipped.
    while (cl.error.isEmpty() && o.next()) {
        const QString &arg = o.arg();
        if (!arg.startsWith(QLatin1Char('-')))
            continue; // words other than the first one are ignored
        // -h is the only single-dash option handled here. For a Qt option that takes a value,
        // skip() steps over that value so it is not read as an option of this program.
        if (!arg.startsWith(QLatin1String("--")) && arg != QLatin1String("-h")) {
            // Qt's own options (-platform, -style, ...) are Qt's business.
            if (qtOptionsWithValue().contains(arg))
                o.skip();
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            cl.help = true;
        else if (arg == QLatin1String("--version"))
            cl.version = true;
        else if (arg == QLatin1String("--screenshot"))
            o.fileName(cl.screenshotFile, cl.error);
        else if (!takeTerminalSourceOption(o, cl.source, cl.error))
            cl.error = QStringLiteral("unknown option %1").arg(arg);
    }
    // The source options are checked together only when no earlier error was found, so a bad
    // single option is reported first.
    if (cl.error.isEmpty())
        cl.error = checkTerminalSourceOptions(cl.source);
    return cl;
}

QString usageText()
{
    // %1 is filled with the names --simulate accepts, in the order simModels() lists them.
    return QStringLiteral(
               "Usage: configtool [production | bootloader] [options]\n"
               "\n"
               "Configures a vehicle telematics terminal connected by USB.\n"
               "\n"
               "  production              factory mode: serial numbers, ICCID check, labels\n"
               "  bootloader              offer the bootloader update for application firmware too\n"
               "\n"
               "Options:\n"
               "  --simulate MODEL        use the built-in simulated terminal instead of USB;\n"
               "                          MODEL is one of: %1\n"
               "  --sim-version N         firmware version the simulated terminal reports\n"
               "  --record FILE           append every exchange with the terminal to FILE\n"
               "                          (JSON lines), the SIM PIN and passwords left out\n"
               "  --record-secrets        with --record: record the SIM PIN and passwords\n"
               "                          too (the file is then readable by its owner alone)\n"
               "  --replay FILE           play a recording back as the terminal instead of USB\n"
               "  --replay-drive DIR      with --replay: DIR is the replayed terminal's drive\n"
               "  --screenshot FILE       save a PNG picture of the window once it is shown\n"
               "  -h, --help              show this help and exit\n"
               "  --version               show the program's version and exit\n")
        .arg(simulatedModelNames());
}

// CONFIGTOOL_VERSION is concatenated with the adjacent literals at compile time, so it must be a
// string literal.
QString versionText() { return QStringLiteral("configtool " CONFIGTOOL_VERSION "\n"); }

} // namespace ct
