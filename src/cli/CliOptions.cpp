#include "cli/CliOptions.h"

#include "app/CommandLine.h"

namespace ct {

CliOptions parseCliOptions(const QStringList &args)
{
    CliOptions o;
    QStringList words;
    OptionCursor c(args);
    while (o.error.isEmpty() && c.next()) {
        const QString &arg = c.arg();
        if (!c.isOption()) {
            words << arg;
            continue;
        }
        auto flag = [&](bool &into) {
            if (c.hasInlineValue())
                o.error = QStringLiteral("option %1 takes no value").arg(arg);
            into = true;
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
        } else if (arg == QLatin1String("--out")) {
            c.fileName(o.out, o.error);
        } else if (arg == QLatin1String("--report")) {
            c.fileName(o.report, o.error);
        } else if (arg == QLatin1String("--wait")) {
            if (const auto v = c.number(86400, o.error))
                o.waitSeconds = static_cast<int>(*v);
        } else if (arg == QLatin1String("--sim-units")) {
            if (const auto v = c.number(100000, o.error))
                o.simUnits = static_cast<int>(*v);
        } else if (arg == QLatin1String("--sim-fail-unit")) {
            if (const auto v = c.number(100000, o.error))
                o.simFailUnit = static_cast<int>(*v);
        } else if (!takeTerminalSourceOption(c, o.source, o.error)) {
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
    else if ((o.simUnits || o.simFailUnit) && !o.source.simulateType)
        o.error = QStringLiteral("--sim-units and --sim-fail-unit need --simulate MODEL");
    else if (o.simFailUnit && !o.simUnits)
        o.error = QStringLiteral("--sim-fail-unit needs --sim-units N");
    else
        o.error = checkTerminalSourceOptions(o.source);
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
               "  ledger migrate          bring the factory's ledger up to this version's\n"
               "                          schema (see configtool-cli ledger --help)\n"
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
               "  --record FILE           append every exchange with the terminal to FILE,\n"
               "                          the SIM PIN and passwords left out\n"
               "  --record-secrets        with --record: record the SIM PIN and passwords\n"
               "                          too (the file is then readable by its owner alone)\n"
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
        .arg(simulatedModelNames());
}

} // namespace ct
