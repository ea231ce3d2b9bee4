// configtool-cli: the terminal's configuration from scripts, without a
// display. Results go to standard output (as JSON Lines with --json),
// problems to standard error; the exit status tells the outcome.

#include "cli/CheckCommand.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/ConfigCommands.h"
#include "cli/MaintenanceCommands.h"
#include "cli/LedgerCommand.h"
#include "device/TerminalSource.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"

#include <QCoreApplication>

#include <cstdio>

using namespace ct;

int main(int argc, char **argv)
{
    // Scripts read the results line by line while a batch goes on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    // "ledger" skips the common option parsing, the application object and the terminal source.
    if (args.value(1) == QLatin1String("ledger"))
        return runLedgerCommand(args);
    const CliOptions o = parseCliOptions(args);
    // Errors in the options exit with Usage and a hint, before any terminal is looked for.
    if (!o.error.isEmpty()) {
        cliout::stop(o, commandName(o.command), cli::Usage, o.error);
        std::fprintf(stderr, "Try 'configtool-cli --help'.\n");
        return cli::Usage;
    }
    // Help and version are answered without starting the terminal source.
    if (o.help) {
        std::fputs(qPrintable(cliUsageText()), stdout);
        return cli::Ok;
    }
    if (o.version) {
        std::fputs(qPrintable(QStringLiteral("configtool-cli " CONFIGTOOL_VERSION "\n")), stdout);
        return cli::Ok;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("configtool"));
    QCoreApplication::setOrganizationName(QStringLiteral("configtool"));
    AppSettings settings;
    TerminalSource source;
    // A source that names unusable files is a usage error, found before the source starts.
    if (QString error; !source.checkFiles(o.source, error))
        return cliout::stop(o, commandName(o.command), cli::Usage, error);
    source.start(settings);
    if (source.sim())
        source.sim()->realTimeouts = false;
    // Ctrl+C is caught before any command runs, so its waits and updates can see the interruption.
    CliSession::catchInterruptions();
    CliSession session(source);
    session.status.verbose = o.verbose;
    session.model.restoreDefaults(settings);

    // Usage stays the result only for Command::None.
    int rc = cli::Usage;
    switch (o.command) {
    case CliOptions::Command::Read:
        rc = runRead(session, o);
        break;
    case CliOptions::Command::Write:
        rc = runWrite(session, o);
        break;
    case CliOptions::Command::Diff:
        rc = runDiff(session, o);
        break;
    case CliOptions::Command::Apply:
        rc = runApply(session, o, source);
        break;
    case CliOptions::Command::UpdateFirmware:
        rc = cli::runUpdateFirmware(session, o, source, settings);
        break;
    case CliOptions::Command::UpdateBootloader:
        rc = cli::runUpdateBootloader(session, o, source, settings);
        break;
    case CliOptions::Command::Format:
        rc = cli::runFormat(session, o, source, settings);
        break;
    case CliOptions::Command::Log:
        rc = cli::runLog(session, o, source, settings);
        break;
    case CliOptions::Command::Clock:
        rc = cli::runClock(session, o);
        break;
    case CliOptions::Command::Info:
        rc = cli::runInfo(session, o, source, settings);
        break;
    case CliOptions::Command::Check:
        rc = cli::runCheck(session, o, settings);
        break;
    case CliOptions::Command::None:
        break;
    }
    // Replay data left unused is reported after the command has run, and it does not change the
    // exit status.
    if (const QString unused = source.unusedReplay(); !unused.isEmpty())
        cliout::err(unused);
    return rc;
}
