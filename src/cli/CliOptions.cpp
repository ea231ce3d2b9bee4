#include "cli/CliOptions.h"

#include "sim/SimTerminal.h"

namespace ct {

namespace {

QString modelList()
{
    QStringList names;
    for (const SimModelInfo &m : simModels())
        names << QString::fromLatin1(m.name);
    return names.join(QStringLiteral(", "));
}

std::optional<qulonglong> wholeNumber(const QString &text, qulonglong maximum)
{
    bool ok = !text.isEmpty();
    for (QChar c : text)
        ok = ok && c.isDigit() && c.unicode() < 128;
    const qulonglong v = ok ? text.toULongLong(&ok) : 0;
    if (!ok || v > maximum)
        return std::nullopt;
    return v;
}

} // namespace

CliOptions parseCliOptions(const QStringList &args)
{
    CliOptions o;
    QStringList words;
    for (qsizetype k = 1; k < args.size() && o.error.isEmpty(); ++k) {
        QString arg = args[k];
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            words << arg;
            continue;
        }
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); arg.startsWith(QLatin1String("--")) && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (k + 1 < args.size()) {
                value = args[++k];
                return true;
            }
            o.error = QStringLiteral("option %1 needs a value").arg(arg);
            return false;
        };
        auto flag = [&](bool &into) {
            if (hasValue)
                o.error = QStringLiteral("option %1 takes no value").arg(arg);
            into = true;
        };
        auto number = [&](qulonglong maximum) -> std::optional<qulonglong> {
            if (!takeValue())
                return std::nullopt;
            const std::optional<qulonglong> v = wholeNumber(value, maximum);
            if (!v)
                o.error = QStringLiteral("%1 needs a whole number from 0 to %2, not \"%3\"").arg(arg).arg(maximum).arg(value);
            return v;
        };

        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            flag(o.help);
        } else if (arg == QLatin1String("--version")) {
            flag(o.version);
        } else if (arg == QLatin1String("--json")) {
            flag(o.json);
        } else if (arg == QLatin1String("--verbose")) {
            flag(o.verbose);
        } else if (arg == QLatin1String("--include-passwords")) {
            flag(o.includePasswords);
        } else if (arg == QLatin1String("--include-errors")) {
            flag(o.includeErrors);
        } else if (arg == QLatin1String("--each")) {
            flag(o.each);
        } else if (arg == QLatin1String("--out") || arg == QLatin1String("--report") || arg == QLatin1String("--replay")
                   || arg == QLatin1String("--replay-drive") || arg == QLatin1String("--record")) {
            if (!takeValue())
                break;
            if (value.isEmpty()) {
                o.error = QStringLiteral("option %1 needs a file name").arg(arg);
                break;
            }
            if (arg == QLatin1String("--out"))
                o.out = value;
            else if (arg == QLatin1String("--report"))
                o.report = value;
            else if (arg == QLatin1String("--replay"))
                o.source.replayFile = value;
            else if (arg == QLatin1String("--replay-drive"))
                o.source.replayDrive = value;
            else
                o.source.recordFile = value;
        } else if (arg == QLatin1String("--simulate")) {
            if (!takeValue())
                break;
            const SimModelInfo *m = findSimModel(value.toStdString());
            if (!m) {
                o.error = QStringLiteral("unknown model \"%1\" for --simulate (one of: %2)").arg(value, modelList());
                break;
            }
            o.source.simulateType = m->type;
        } else if (arg == QLatin1String("--sim-version")) {
            if (const auto v = number(0xFFFFFFFFull))
                o.source.simVersion = static_cast<std::uint32_t>(*v);
        } else if (arg == QLatin1String("--wait")) {
            if (const auto v = number(86400))
                o.waitSeconds = static_cast<int>(*v);
        } else if (arg == QLatin1String("--sim-units")) {
            if (const auto v = number(100000))
                o.simUnits = static_cast<int>(*v);
        } else if (arg == QLatin1String("--sim-fail-unit")) {
            if (const auto v = number(100000))
                o.simFailUnit = static_cast<int>(*v);
        } else {
            o.error = QStringLiteral("unknown option %1").arg(arg);
        }
    }
    if (!o.error.isEmpty() || o.help || o.version)
        return o;

    if (words.isEmpty()) {
        o.error = QStringLiteral("no command (read, write, diff or apply)");
        return o;
    }
    const QString command = words.takeFirst();
    if (command == QLatin1String("read"))
        o.command = CliOptions::Command::Read;
    else if (command == QLatin1String("write"))
        o.command = CliOptions::Command::Write;
    else if (command == QLatin1String("diff"))
        o.command = CliOptions::Command::Diff;
    else if (command == QLatin1String("apply"))
        o.command = CliOptions::Command::Apply;
    else {
        o.error = QStringLiteral("unknown command \"%1\" (read, write, diff or apply)").arg(command);
        return o;
    }
    const bool needsFile = o.command != CliOptions::Command::Read;
    if (needsFile && words.isEmpty()) {
        o.error = QStringLiteral("%1 needs a configuration file").arg(command);
        return o;
    }
    if (needsFile)
        o.file = words.takeFirst();
    if (!words.isEmpty()) {
        o.error = QStringLiteral("unexpected \"%1\"").arg(words.first());
        return o;
    }
    using C = CliOptions::Command;
    if (o.command == C::Apply && !o.each)
        o.error = QStringLiteral("apply needs --each (write FILE sets up one terminal)");
    else if (o.command != C::Apply && (o.each || !o.report.isEmpty()))
        o.error = QStringLiteral("--each and --report go with apply");
    else if (o.command != C::Read && (!o.out.isEmpty() || o.includePasswords || o.includeErrors))
        o.error = QStringLiteral("--out, --include-passwords and --include-errors go with read");
    else if (o.source.simVersion && !o.source.simulateType)
        o.error = QStringLiteral("--sim-version needs --simulate MODEL");
    else if ((o.simUnits || o.simFailUnit) && !o.source.simulateType)
        o.error = QStringLiteral("--sim-units and --sim-fail-unit need --simulate MODEL");
    else if (o.simFailUnit && !o.simUnits)
        o.error = QStringLiteral("--sim-fail-unit needs --sim-units N");
    else if (o.source.simulateType && !o.source.replayFile.isEmpty())
        o.error = QStringLiteral("--replay and --simulate cannot be used together");
    else if (!o.source.replayDrive.isEmpty() && o.source.replayFile.isEmpty())
        o.error = QStringLiteral("--replay-drive needs --replay FILE");
    return o;
}

QString cliUsageText()
{
    return QStringLiteral(
               "Usage: configtool-cli COMMAND [FILE] [options]\n"
               "\n"
               "Reads, writes, compares and sets up telematics terminals connected by USB,\n"
               "from scripts and without a display.\n"
               "\n"
               "Commands:\n"
               "  read                    read the terminal's configuration (JSON) to standard\n"
               "                          output or to --out FILE\n"
               "  write FILE              write the fields of FILE the terminal has, read them\n"
               "                          back and compare; the serial number and the clock\n"
               "                          are never written\n"
               "  diff FILE               list the fields of FILE that differ on the terminal\n"
               "  apply FILE --each       set up every terminal plugged in, one after the\n"
               "                          other, as write does, with a report row for each;\n"
               "                          Ctrl+C ends after the unit in progress\n"
               "\n"
               "Options:\n"
               "  --out FILE              read: the file to write\n"
               "  --include-passwords     read: include the SIM PIN and the passwords (the file\n"
               "                          is then readable by its owner alone); diff: show them\n"
               "  --include-errors        read: include the unit's error flags\n"
               "  --report FILE           apply: the CSV report (default\n"
               "                          provisioning-YYYYMMDD.csv in the current folder)\n"
               "  --json                  JSON Lines on standard output: one object per\n"
               "                          command result or per unit\n"
               "  --wait SECONDS          how long to wait for a terminal (default 10; apply:\n"
               "                          for each next one, without a limit when not given)\n"
               "  --verbose               every status line on standard error\n"
               "  --simulate MODEL        use the built-in simulated terminal instead of USB;\n"
               "                          MODEL is one of: %1\n"
               "  --sim-version N         firmware version the simulated terminal reports\n"
               "  --sim-units N           the simulated terminal leaves after each finished unit\n"
               "                          and comes back as a new one, N units in all\n"
               "  --sim-fail-unit K       the K-th simulated unit refuses its writes\n"
               "  --replay FILE           play a recording back as the terminal instead of USB\n"
               "  --replay-drive DIR      with --replay: DIR is the replayed terminal's drive\n"
               "  --record FILE           append every exchange with the terminal to FILE\n"
               "  -h, --help              show this help and exit\n"
               "  --version               show the program's version and exit\n"
               "\n"
               "Exit status:\n"
               "  0    success (diff: no difference)\n"
               "  1    diff found differences\n"
               "  2    usage error, or a file that cannot be used\n"
               "  3    no terminal found within --wait SECONDS\n"
               "  4    a terminal command failed, or a unit failed its verdict\n"
               "  130  interrupted (Ctrl+C)\n")
        .arg(modelList());
}

} // namespace ct
