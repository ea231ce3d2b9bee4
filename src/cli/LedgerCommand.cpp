/*
 * Runs the "ledger migrate" subcommand. It parses its own arguments, takes the PostgreSQL
 * connection text from --ledger or else from the settings file, and asks PgSerialStore to bring
 * the ledger's schema up to date. Usage errors and a missing ledger give exit code 2, a failed
 * migration gives 4, and success gives 0 with the store's message on standard output.
 */
#include "cli/LedgerCommand.h"

#include "app/CommandLine.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "production/PgSerialStore.h"
#include "terminal/AppSettings.h"

#include <cstdio>

namespace ct {

namespace {

QString ledgerUsageText()
{
    return QStringLiteral(
        "Usage: configtool-cli ledger migrate [--ledger CONNINFO]\n"
        "\n"
        "Brings the factory's ledger (the PostgreSQL database of serial numbers and\n"
        "units) up to the schema this version of configtool uses. Stations never do\n"
        "it by themselves: upgrade configtool on every station first, then run this\n"
        "once, from any of them. Running it again changes nothing.\n"
        "\n"
        "Options:\n"
        "  --ledger CONNINFO       the ledger's connection text (default: the Ledger\n"
        "                          setting in the [Production] section of the settings\n"
        "                          file); never with a password, which comes from\n"
        "                          ~/.pgpass\n"
        "  -h, --help              show this help and exit\n"
        "\n"
        "Exit status:\n"
        "  0    the ledger is at this version's schema\n"
        "  2    usage error, or no ledger set\n"
        "  4    the ledger could not be reached or brought up to date\n");
}

using cliout::err;

} // namespace

int runLedgerCommand(const QStringList &args)
{
    QStringList words;
    QString conninfo, error;
    bool help = false;
    OptionCursor c(args);
    c.next(); // "ledger"
    // Parsing stops at the first error. Non-option words are collected so that afterwards exactly
    // the single word migrate can be required.
    while (error.isEmpty() && c.next()) {
        if (!c.isOption())
            words << c.arg();
        else if (c.arg() == QLatin1String("-h") || c.arg() == QLatin1String("--help"))
            help = true;
        else if (c.arg() == QLatin1String("--ledger"))
            c.value(conninfo, error);
        else
            error = QStringLiteral("unknown option %1").arg(c.arg());
    }
    // A --help seen before the first error is honoured even though parsing then failed.
    if (help) {
        std::fputs(qPrintable(ledgerUsageText()), stdout);
        return cli::Ok;
    }
    // Extra words fail too: "ledger migrate now" gives: unknown ledger command "migrate now".
    if (error.isEmpty() && words != QStringList{QStringLiteral("migrate")})
        error = words.isEmpty() ? QStringLiteral("ledger needs a command (migrate)")
                                : QStringLiteral("unknown ledger command \"%1\" (migrate)").arg(words.join(' '));
    if (!error.isEmpty()) {
        err(error);
        std::fprintf(stderr, "Try 'configtool-cli ledger --help'.\n");
        return cli::Usage;
    }

    const AppSettings settings;
    PgSerialStore::Options o = PgSerialStore::Options::fromSettings(settings);
    // --ledger overrides the settings' connection text. When both are empty there is no ledger,
    // and the command exits with 2.
    if (!conninfo.isEmpty())
        o.conninfo = conninfo;
    if (o.conninfo.isEmpty()) {
        err(QStringLiteral("no ledger: set Ledger in the [Production] section of %1, or give --ledger")
                .arg(settings.fileName()));
        return cli::Usage;
    }
    // Making the tables and filling the events of a large ledger takes
    // longer than one statement of a production step.
    o.statementTimeoutS = std::max(600, o.statementTimeoutS);
    o.station = QStringLiteral("ledger migrate");
    QString message;
    // Either way, message holds the text to show: on standard error with exit code 4, or on
    // standard output with 0.
    if (!PgSerialStore::migrate(o, message)) {
        err(message);
        return cli::Failed;
    }
    std::printf("%s\n", qPrintable(message));
    return cli::Ok;
}

} // namespace ct
