/*
 * Turns the program's argument list into a CommandLine value and builds the help and version
 * texts. parseCommandLine looks at the first argument alone for a mode word, and warns when it
 * comes within two edits of one. It then walks every argument: long options and -h are handled
 * here, other single-dash words are left to QApplication (skipping the value after those in
 * qtOptionsWithValue), and plain words are passed over. The first error stops the walk, and the
 * checks that tie options together run only after it. Model names in messages and in the usage
 * text come from simModels() through modelList.
 */
#include "app/CommandLine.h"

#include "sim/SimTerminal.h"

#include <algorithm>
#include <vector>

namespace ct {

namespace {
// Joins the name of every simulated model, in the order simModels() gives them, for the
// unknown-model error and the usage text.
QString modelList()
{
    QStringList names;
    for (const SimModelInfo &m : simModels())
        names << QString::fromLatin1(m.name);
    return names.join(QStringLiteral(", "));
}
// The options QApplication takes that are followed by a value.
const QStringList &qtOptionsWithValue()
{
    // Built on the first call and kept, so the returned reference stays valid; only these options
    // take the next argument, and any other single-dash word takes none.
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

// Single-character insertions, deletions and replacements between the two.
int editDistance(const QString &a, const QString &b)
{
    // Levenshtein distance kept in one row: after row i, row[j] is the distance between the first
    // i characters of a and the first j of b. For example, "prodution" against "production" ends
    // at 1, one insertion.
    std::vector<int> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value at j - 1, which row[j - 1] has already
        // overwritten by the time it is needed.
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
} // namespace

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine cl;
    // An empty list or one holding only the program gives the defaults. The comparison below
    // lowercases the word, so "Production" starts no mode but draws a warning naming "production".
    if (args.size() > 1) {
        if (args[1] == QLatin1String("production")) {
            cl.production = true;
        } else if (args[1] == QLatin1String("bootloader")) {
            cl.enableBootloader = true;
        } else {
            // Only the exact word selects a mode; a slip of the keyboard
            // would otherwise start a factory station in the wrong mode
            // without a word.
            for (const QString mode : {QStringLiteral("production"), QStringLiteral("bootloader")})
                if (editDistance(args[1].toLower(), mode) <= 2)
                    cl.warning = QStringLiteral("\"%1\" is not a mode: starting without one (did you mean \"%2\"?)")
                                     .arg(args[1], mode);
        }
    }

    // Starts at 1, so a mode word in args[1] is seen again but skipped as a plain word. The loop
    // stops as soon as cl.error is set.
    for (qsizetype k = 1; k < args.size() && cl.error.isEmpty(); ++k) {
        QString arg = args[k];
        if (!arg.startsWith(QLatin1Char('-')))
            continue; // words other than the first one are ignored
        // A lone "-" also lands here and is skipped. A value-taking Qt option in last place moves
        // k past the end, which ends the loop.
        if (!arg.startsWith(QLatin1String("--")) && arg != QLatin1String("-h")) {
            // Qt's own options (-platform, -style, ...) are Qt's business.
            if (qtOptionsWithValue().contains(arg))
                ++k;
            continue;
        }
        QString value;
        bool hasValue = false;
        // Only long options split at '=': "--record=out.jsonl" gives arg "--record" and value
        // "out.jsonl", and "--record=" gives an empty value that is caught further down.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); arg.startsWith(QLatin1String("--")) && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        // Uses the inline value when there is one, or else consumes the next argument whatever it
        // looks like; at the end of the list it sets the error and the caller breaks.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (k + 1 < args.size()) {
                value = args[++k];
                return true;
            }
            cl.error = QStringLiteral("option %1 needs a value").arg(arg);
            return false;
        };

        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cl.help = true;
        } else if (arg == QLatin1String("--version")) {
            cl.version = true;
        } else if (arg == QLatin1String("--simulate")) {
            if (!takeValue())
                break;
            // A null result means the name is unknown; the error then lists every model name.
            const SimModelInfo *m = findSimModel(value.toStdString());
            if (!m) {
                cl.error = QStringLiteral("unknown model \"%1\" for --simulate (one of: %2)").arg(value, modelList());
                break;
            }
            cl.simulateType = m->type;
            cl.simulateName = QString::fromLatin1(m->name);
        } else if (arg == QLatin1String("--sim-version")) {
            if (!takeValue())
                break;
            bool ok = false;
            const qulonglong v = value.toULongLong(&ok, 10);
            // The digit check turns away what the number conversion alone lets through, such as a
            // sign or blanks; the bound turns away 4294967296 and above.
            bool digitsOnly = !value.isEmpty();
            for (QChar c : value)
                digitsOnly = digitsOnly && c.isDigit();
            if (!ok || !digitsOnly || v > 0xFFFFFFFFull) {
                cl.error = QStringLiteral("--sim-version needs a whole number from 0 to 4294967295, not \"%1\"").arg(value);
                break;
            }
            cl.simVersion = static_cast<std::uint32_t>(v);
        } else if (arg == QLatin1String("--record") || arg == QLatin1String("--replay")
                   || arg == QLatin1String("--replay-drive") || arg == QLatin1String("--screenshot")) {
            if (!takeValue())
                break;
            // An empty name, from "--record=" or an empty next argument.
            if (value.isEmpty()) {
                cl.error = QStringLiteral("option %1 needs a file name").arg(arg);
                break;
            }
            // A repeated option overwrites the earlier one, so the last one wins.
            if (arg == QLatin1String("--record"))
                cl.recordFile = value;
            else if (arg == QLatin1String("--replay"))
                cl.replayFile = value;
            else if (arg == QLatin1String("--replay-drive"))
                cl.replayDrive = value;
            else
                cl.screenshotFile = value;
        } else {
            cl.error = QStringLiteral("unknown option %1").arg(arg);
        }
    }
    // simVersion is an optional, so even "--sim-version 0" counts as given and needs --simulate.
    // Only the first of these three checks that fails sets the error.
    if (cl.error.isEmpty() && cl.simVersion && !cl.simulateType)
        cl.error = QStringLiteral("--sim-version needs --simulate MODEL");
    if (cl.error.isEmpty() && cl.simulateType && !cl.replayFile.isEmpty())
        cl.error = QStringLiteral("--replay and --simulate cannot be used together");
    if (cl.error.isEmpty() && !cl.replayDrive.isEmpty() && cl.replayFile.isEmpty())
        cl.error = QStringLiteral("--replay-drive needs --replay FILE");
    return cl;
}

QString usageText()
{
    // %1 is replaced by the list of model names.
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
               "                          (JSON lines)\n"
               "  --replay FILE           play a recording back as the terminal instead of USB\n"
               "  --replay-drive DIR      with --replay: DIR is the replayed terminal's drive\n"
               "  --screenshot FILE       save a PNG picture of the window once it is shown\n"
               "  -h, --help              show this help and exit\n"
               "  --version               show the program's version and exit\n")
        .arg(modelList());
}

// CONFIGTOOL_VERSION has to expand to a string literal, because it is joined to the text around it
// at compile time.
QString versionText() { return QStringLiteral("configtool " CONFIGTOOL_VERSION "\n"); }

} // namespace ct
