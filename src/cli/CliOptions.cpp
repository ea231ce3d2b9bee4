/*
 * Turns the command-line words into a CliOptions. Options are read in one pass that stops at the
 * first error. The remaining words give the command and its file, and a chain of checks then
 * rejects options that do not go with that command. Errors are never thrown; they are left as text
 * in error. Help or version ends parsing before any command is needed. commandNames is the single
 * table behind both the command lookup and commandName. simUnitProfile turns each --sim-unit value
 * into a per-unit profile.
 */
#include "cli/CliOptions.h"

#include "app/CommandLine.h"

namespace ct {

namespace {

// The commands by name, in the order the usage lists them.
const QList<std::pair<QString, CliOptions::Command>> &commandNames()
{
    using C = CliOptions::Command;
    // Function-local static built once on first use and shared by parseCliOptions and commandName;
    // None has no entry, so it has no name.
    static const QList<std::pair<QString, C>> names{
        {QStringLiteral("read"), C::Read},
        {QStringLiteral("write"), C::Write},
        {QStringLiteral("diff"), C::Diff},
        {QStringLiteral("apply"), C::Apply},
        {QStringLiteral("update-firmware"), C::UpdateFirmware},
        {QStringLiteral("update-bootloader"), C::UpdateBootloader},
        {QStringLiteral("format"), C::Format},
        {QStringLiteral("log"), C::Log},
        {QStringLiteral("clock"), C::Clock},
        {QStringLiteral("info"), C::Info},
        {QStringLiteral("check"), C::Check},
    };
    return names;
}

// "K:key=value,key=value" of --sim-unit.
std::optional<CliOptions::SimUnit> simUnitProfile(const QString &text, QString &error)
{
    CliOptions::SimUnit u;
    // colon > 0 demands a non-empty K before the colon. With no colon (index -1), or a colon
    // first, ok stays false and the value is refused.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    u.unit = colon > 0 ? text.left(colon).toInt(&ok) : 0;
    // Example: "3:version=7,can-address=none" gives unit 3, version 7 and canAddress -1. "3:"
    // gives unit 3 with nothing changed. "0:xout=2" and "x:xout=2" are refused.
    if (!ok || u.unit < 1) {
        error = QStringLiteral("--sim-unit takes K:SETTING=VALUE,... (K the unit's number), not \"%1\"").arg(text);
        return std::nullopt;
    }
    // Empty pieces between commas are skipped, so "3:xout=2,,xin=1" is read as two settings. A key
    // given twice keeps its later value.
    for (const QString &setting : text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = setting.section(QLatin1Char('='), 0, 0);
        // value is everything after the first '=', so "xout=1=2" yields "1=2", which is not a
        // number and is refused. A setting with no '=' has an empty value and is refused too.
        const QString value = setting.section(QLatin1Char('='), 1);
        // ok is reused here: it now tells whether this setting's value is a number, which every
        // key but can-address=none requires.
        const uint number = value.toUInt(&ok);
        // version is limited only by what an unsigned int holds. xout and xin must fit the byte
        // they are cast to, and a CAN address runs from 1 to 254.
        if (key == QLatin1String("version") && ok)
            u.version = number;
        else if (key == QLatin1String("xout") && ok && number <= 255)
            u.xoutFunctions = static_cast<int>(number);
        else if (key == QLatin1String("xin") && ok && number <= 255)
            u.xinFunctions = static_cast<int>(number);
        else if (key == QLatin1String("can-address") && value == QLatin1String("none"))
            u.canAddress = -1;
        else if (key == QLatin1String("can-address") && ok && number >= 1 && number <= 254)
            u.canAddress = static_cast<int>(number);
        else {
            error = QStringLiteral("--sim-unit: \"%1\" is not version=N, xout=N, xin=N or can-address=N|none")
                        .arg(setting);
            return std::nullopt;
        }
    }
    return u;
}

} // namespace

CliOptions parseCliOptions(const QStringList &args)
{
    CliOptions o;
    QStringList words;
    OptionCursor c(args);
    // Parsing ends at the first error, so the message names the first bad option and later words
    // are never looked at.
    while (o.error.isEmpty() && c.next()) {
        const QString &arg = c.arg();
        // Words that are not options are kept in order for the command and its file, wherever they
        // stand among the options.
        if (!c.isOption()) {
            words << arg;
            continue;
        }
        auto flag = [&](bool &into) {
            // An inline value such as --json=1 sets the error, yet the flag is still set; the loop
            // ends at that error anyway.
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
        } else if (arg == QLatin1String("--any-model")) {
            flag(o.anyModel);
        } else if (arg == QLatin1String("--ignore-unknown")) {
            flag(o.ignoreUnknown);
        } else if (arg == QLatin1String("--count")) {
            // The cursor caps the number at 1000000; 0 is refused here, so a given --count is
            // always at least 1 once parsing succeeds.
            if (const auto v = c.number(1000000, o.error)) {
                if (*v == 0)
                    o.error = QStringLiteral("--count takes a number of units from 1");
                o.count = static_cast<int>(*v);
            }
        } else if (arg == QLatin1String("--sim-unit")) {
            QString text;
            // Each --sim-unit adds a profile, so several may be given, even for the same unit.
            if (c.value(text, o.error))
                if (const auto u = simUnitProfile(text, o.error))
                    o.simUnitProfiles.push_back(*u);
        } else if (arg == QLatin1String("--out")) {
            // --out, --drive and --report take their file name through the cursor, which reports
            // its own error into o.error.
            c.fileName(o.out, o.error);
        } else if (arg == QLatin1String("--drive")) {
            c.fileName(o.drive, o.error);
        } else if (arg == QLatin1String("--set-now")) {
            flag(o.setNow);
        } else if (arg == QLatin1String("--report")) {
            c.fileName(o.report, o.error);
        } else if (arg == QLatin1String("--wait")) {
            // --wait is capped at 86400 seconds; when it is not given, waitSeconds stays empty and
            // the batch code decides the default.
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
    // Help and version return before the command is looked at, so --help alone parses without
    // error. After a parse error, the command is still None.
    if (!o.error.isEmpty() || o.help || o.version)
        return o;

    using C = CliOptions::Command;
    const QString commands = QStringLiteral(
        "read, write, diff, apply, update-firmware, update-bootloader, format, log, clock, info or check");
    if (words.isEmpty()) {
        o.error = QStringLiteral("no command (%1)").arg(commands);
        return o;
    }
    // The first positional word is the command, matched exactly and case-sensitively against the
    // table.
    const QString command = words.takeFirst();
    for (const auto &[name, value] : commandNames())
        if (command == name)
            o.command = value;
    if (o.command == C::None) {
        o.error = QStringLiteral("unknown command \"%1\" (%2)").arg(command, commands);
        return o;
    }
    // update-firmware and update-bootloader need an image; write, diff and apply need a
    // configuration file. In both cases the word after the command is taken as that file.
    const bool needsImage = o.command == C::UpdateFirmware || o.command == C::UpdateBootloader;
    const bool needsFile = needsImage || o.command == C::Write || o.command == C::Diff || o.command == C::Apply;
    if (needsFile && words.isEmpty()) {
        o.error = QStringLiteral("%1 needs %2").arg(command, needsImage ? QStringLiteral("an image file")
                                                                         : QStringLiteral("a configuration file"));
        return o;
    }
    if (needsFile)
        o.file = words.takeFirst();
    // Any word left after the command and its file is an error naming the first such word.
    if (!words.isEmpty()) {
        o.error = QStringLiteral("unexpected \"%1\"").arg(words.first());
        return o;
    }
    // takesDrive and batches list the commands that accept --drive and the batch options; the
    // rules below check every other option against the command.
    const bool takesDrive = needsImage || o.command == C::Log || o.command == C::Info;
    const bool batches =
        o.command == C::Apply || o.command == C::UpdateFirmware || o.command == C::UpdateBootloader;
    // The rules run in this order, and only the first that fails is reported. apply without --each
    // comes first, so "apply FILE --count 3" reports the missing --each, not --count.
    if (o.command == C::Apply && !o.each)
        o.error = QStringLiteral("apply needs --each (write FILE sets up one terminal)");
    else if (!batches && (o.each || !o.report.isEmpty() || o.count))
        o.error = QStringLiteral("--each, --count and --report go with apply, update-firmware and update-bootloader");
    else if (!o.each && (!o.report.isEmpty() || o.count))
        o.error = QStringLiteral("--count and --report go with --each");
    else if (o.anyModel && o.command != C::Write && o.command != C::Apply)
        o.error = QStringLiteral("--any-model goes with write and apply");
    else if (o.ignoreUnknown && o.command != C::Write && o.command != C::Diff && o.command != C::Apply)
        o.error = QStringLiteral("--ignore-unknown goes with write, diff and apply");
    else if (o.command != C::Read && (o.includePasswords || o.includeErrors))
        o.error = QStringLiteral("--include-passwords and --include-errors go with read");
    else if (o.command != C::Read && o.command != C::Log && !o.out.isEmpty())
        o.error = QStringLiteral("--out goes with read and log");
    else if (!takesDrive && !o.drive.isEmpty())
        o.error = QStringLiteral("--drive goes with update-firmware, update-bootloader, log and info");
    else if (o.command != C::Clock && o.setNow)
        o.error = QStringLiteral("--set-now goes with clock");
    else if ((o.simUnits || o.simFailUnit) && !o.source.simulateType)
        o.error = QStringLiteral("--sim-units and --sim-fail-unit need --simulate MODEL");
    else if ((o.simFailUnit || !o.simUnitProfiles.empty()) && !o.simUnits)
        o.error = QStringLiteral("--sim-fail-unit and --sim-unit need --sim-units N");
    else
        o.error = checkTerminalSourceOptions(o.source);
    return o;
}

QString commandName(CliOptions::Command command)
{
    // A reverse lookup in the same table; None, or any value not in it, gives an empty name.
    for (const auto &[name, value] : commandNames())
        if (value == command)
            return name;
    return QString();
}

QString cliUsageText()
{
    // The only placeholder, %1, is filled with simulatedModelNames(), so the help lists the models
    // --simulate accepts.
    return QStringLiteral(
               "Usage: configtool-cli COMMAND [FILE|IMAGE] [options]\n"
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
               "  update-firmware IMAGE   check IMAGE against its .crc companion, copy both to\n"
               "                          the terminal's drive, restart the terminal and wait\n"
               "                          (about a minute) for its new firmware; the result is\n"
               "                          the verdict, \"FW Changed.\" on success; Ctrl+C ends\n"
               "                          the wait (the terminal may still be updating);\n"
               "                          with --each every terminal plugged in, one after\n"
               "                          the other, with a report row for each\n"
               "  update-bootloader IMAGE the same for a bootloader image (a name ending in\n"
               "                          Bootloader.bin): the terminal installs it, restarts\n"
               "                          into it and has its file system formatted\n"
               "  format                  format the terminal's file system: all downloaded\n"
               "                          data is erased, without a question\n"
               "  log                     the entries of the terminal's log files that matter\n"
               "                          (bootloader version, network mode), one per line\n"
               "  clock                   the terminal's clock\n"
               "  info                    model, name, firmware version, version text, serial\n"
               "                          number and drive of the terminal\n"
               "  check                   check a factory station before its first unit, one\n"
               "                          line each with what to do: the settings files (and\n"
               "                          which file each key came from), the working folder,\n"
               "                          \"Last RDU number.txt\", the journal and lists, the\n"
               "                          ledger, the ICCID service, the default printer, and\n"
               "                          whether a terminal is plugged in (not needed)"
               "\n"
               "Before anything is written, write, diff and apply refuse a file with a field\n"
               "name they do not know (naming the nearest known one), a value against its\n"
               "field's rule, or no field that could be written; apply also refuses a report\n"
               "it cannot append to or whose columns are not this version's. A unit of\n"
               "another model than the file's is not set up (its report row says so).\n"
               "  ledger migrate          bring the factory's ledger up to this version's\n"
               "                          schema (see configtool-cli ledger --help)\n"
               "\n"
               "Options:\n"
               "  --out FILE              read, log: the file to write\n"
               "  --drive DIR             update-firmware, update-bootloader, log, info: the\n"
               "                          terminal's drive, when it is not the removable drive\n"
               "                          holding Config.cfg that is found by itself\n"
               "  --set-now               clock: set the terminal's clock to the computer's\n"
               "                          first\n"
               "  --include-passwords     read: include the SIM PIN and the passwords (the file\n"
               "                          is then readable by its owner alone); diff: show them\n"
               "  --include-errors        read: include the unit's error flags\n"
               "  --each                  apply, update-firmware, update-bootloader: every\n"
               "                          terminal plugged in, one after the other,\n"
               "                          never one twice while it stays plugged in\n"
               "  --report FILE           with --each: the CSV report. apply: default\n"
               "                          provisioning-YYYYMMDD.csv in the current folder;\n"
               "                          columns run, unit, time, serial, model, firmware,\n"
               "                          file, file_sha256, verdict (passed or failed),\n"
               "                          failed_step, differences, skipped.\n"
               "                          update-firmware, update-bootloader: default\n"
               "                          firmware-YYYYMMDD.csv or bootloader-YYYYMMDD.csv;\n"
               "                          columns run, unit, time, serial, model,\n"
               "                          version_before, version_after (left empty by\n"
               "                          update-bootloader), image, image_sha256, verdict\n"
               "                          (the verdict line: \"FW Changed.\" or why not)\n"
               "  --count N               with --each: end after N units (fewer coming is a\n"
               "                          failed run)\n"
               "  --any-model             write, apply: set up a unit of another model than\n"
               "                          the file's too; the fields it lacks are skipped and\n"
               "                          listed\n"
               "  --ignore-unknown        write, diff, apply: leave out field names this\n"
               "                          program does not know instead of refusing the file\n"
               "  --json                  JSON Lines on standard output: one object per\n"
               "                          command result, per unit and per error that stops\n"
               "                          the command, each with \"command\" and \"verdict\"\n"
               "  --wait SECONDS          how long to wait for a terminal (default 10); --each:\n"
               "                          the run ends SECONDS after a unit leaves with no next\n"
               "                          one, or SECONDS after a verdict while the unit stays\n"
               "                          plugged in (without --wait it waits for ever)\n"
               "  --verbose               every status line on standard error\n"
               "  --simulate MODEL        use the built-in simulated terminal instead of USB;\n"
               "                          MODEL is one of: %1\n"
               "                          (the waits of update-firmware and update-bootloader\n"
               "                          then take no time)\n"
               "  --sim-version N         firmware version the simulated terminal reports\n"
               "  --sim-units N           the simulated terminal leaves after each finished unit\n"
               "                          and comes back as a new one, N units in all\n"
               "  --sim-fail-unit K       the K-th simulated unit refuses its writes and its\n"
               "                          firmware image\n"
               "  --sim-unit K:SETTINGS   how the K-th simulated unit differs: version=N,\n"
               "                          xout=N and xin=N (functions it offers),\n"
               "                          can-address=N or can-address=none (its settings\n"
               "                          carry no CAN address)\n"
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
               "  4    check: a prerequisite is missing; a terminal command failed, a unit\n"
               "       failed its verdict (update-firmware:\n"
               "       any verdict but \"FW Changed.\"), read found nothing to save, the\n"
               "       terminal's drive is not there, or the report could not be written\n"
               "  130  interrupted (Ctrl+C)\n")
        .arg(simulatedModelNames());
}

} // namespace ct
