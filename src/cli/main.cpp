// configtool-cli: the terminal's configuration from scripts, without a
// display. Results go to standard output (as JSON Lines with --json),
// problems to standard error; the exit status tells the outcome.

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/LedgerCommand.h"
#include "device/TerminalSource.h"
#include "model/ConfigFile.h"
#include "model/Provisioning.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace ct;

namespace {

void out(const QString &text) { std::fprintf(stdout, "%s\n", qPrintable(text)); }
void err(const QString &text) { std::fprintf(stderr, "configtool-cli: %s\n", qPrintable(text)); }
void outJson(const QJsonObject &o) { std::fprintf(stdout, "%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData()); }

QJsonArray array(const QStringList &items) { return QJsonArray::fromStringList(items); }

// What went wrong with the terminal: the command's status lines, for
// standard error (with --verbose they are there already).
void explain(const CliSession &s)
{
    if (s.status.verbose)
        return;
    for (const QString &line : s.status.lines)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

std::optional<ConfigDocument> readFile(const QString &path)
{
    const ParsedConfiguration parsed = readConfigurationFile(path);
    for (const QString &e : parsed.errors)
        err(path + QStringLiteral(": ") + e);
    if (!parsed.unknown.isEmpty())
        err(path + QStringLiteral(": unknown fields ignored: ") + parsed.unknown.join(QStringLiteral(", ")));
    return parsed.document;
}

QJsonObject unitJson(const UnitVerdict &v, int number)
{
    QJsonObject o{{QStringLiteral("unit"), number},
                  {QStringLiteral("time"), v.time.toUTC().toString(Qt::ISODate)},
                  {QStringLiteral("serial"), v.serial},
                  {QStringLiteral("model"), modelName(v.type)},
                  {QStringLiteral("firmware_version"), qint64(v.version)},
                  {QStringLiteral("verdict"), v.passed ? QStringLiteral("passed") : QStringLiteral("FAILED")},
                  {QStringLiteral("problems"), array(v.problems)},
                  {QStringLiteral("skipped"), array(v.skipped)}};
    return o;
}

void printUnit(const CliOptions &o, const UnitVerdict &v, int number)
{
    if (o.json) {
        outJson(unitJson(v, number));
        return;
    }
    if (!v.skipped.isEmpty())
        out(QStringLiteral("Not on this terminal: ") + v.skipped.join(QStringLiteral("; ")));
    out(v.line());
}

int waitOrFail(CliSession &s, const CliOptions &o)
{
    if (s.waitForTerminal(o.waitSeconds.value_or(10)))
        return cli::Ok;
    if (CliSession::interrupted())
        return cli::Interrupted;
    err(QStringLiteral("no terminal found within %1 s").arg(o.waitSeconds.value_or(10)));
    return cli::NoTerminal;
}

// The terminal found and read whole, or the exit code that says why not.
int waitAndReadAll(CliSession &s, const CliOptions &o)
{
    if (const int rc = waitOrFail(s, o))
        return rc;
    if (s.model.readAll())
        return cli::Ok;
    explain(s);
    err(QStringLiteral("the terminal could not be read completely"));
    return cli::Failed;
}

int runRead(CliSession &s, const CliOptions &o)
{
    if (const int rc = waitAndReadAll(s, o))
        return rc;
    const TerminalIdentity &id = s.model.identity;
    const ConfigDocument d = captureConfiguration(s.model.config, id.type, id.version,
                                                  ConfigIncludes{o.includePasswords, o.includeErrors},
                                                  QDateTime::currentDateTimeUtc());
    if (!o.out.isEmpty()) {
        if (const QString e = writeConfigurationFile(o.out, d); !e.isEmpty()) {
            err(QStringLiteral("cannot write %1: %2").arg(o.out, e));
            return cli::Usage;
        }
    }
    if (o.json) {
        QJsonObject r{{QStringLiteral("command"), QStringLiteral("read")},
                      {QStringLiteral("ok"), true},
                      {QStringLiteral("serial"), id.serial},
                      {QStringLiteral("model"), modelName(id.type)},
                      {QStringLiteral("firmware_version"), qint64(id.version)},
                      {QStringLiteral("fields"), d.values.size()}};
        if (o.out.isEmpty())
            r.insert(QStringLiteral("configuration"), QJsonDocument::fromJson(configurationJson(d)).object());
        else
            r.insert(QStringLiteral("file"), o.out);
        outJson(r);
    } else if (o.out.isEmpty()) {
        std::fputs(configurationJson(d).constData(), stdout);
    } else {
        out(QStringLiteral("%1 (%2, firmware %3): %4 fields saved to %5")
                .arg(id.serial, modelName(id.type))
                .arg(id.version)
                .arg(d.values.size())
                .arg(o.out));
    }
    return cli::Ok;
}

int runWrite(CliSession &s, const CliOptions &o)
{
    const std::optional<ConfigDocument> d = readFile(o.file);
    if (!d)
        return cli::Usage;
    if (const int rc = waitOrFail(s, o))
        return rc;
    const UnitVerdict v = provisionUnit(s.model, *d, QDateTime::currentDateTimeUtc());
    if (!v.passed)
        explain(s);
    printUnit(o, v, 1);
    return v.passed ? cli::Ok : cli::Failed;
}

int runDiff(CliSession &s, const CliOptions &o)
{
    const std::optional<ConfigDocument> d = readFile(o.file);
    if (!d)
        return cli::Usage;
    if (const int rc = waitAndReadAll(s, o))
        return rc;
    const TerminalIdentity &id = s.model.identity;
    TerminalConfig scratch = s.model.config;
    const QStringList skipped = applyConfiguration(*d, scratch, s.model.offered, id.type, id.version).skipped;
    const std::vector<FieldDifference> differences =
        compareConfiguration(*d, s.model.config, s.model.offered, id.type, id.version, o.includePasswords);
    if (o.json) {
        QJsonArray rows;
        for (const FieldDifference &x : differences)
            rows.append(QJsonObject{{QStringLiteral("field"), x.field},
                                    {QStringLiteral("file"), x.file},
                                    {QStringLiteral("terminal"), x.terminal}});
        outJson(QJsonObject{{QStringLiteral("command"), QStringLiteral("diff")},
                            {QStringLiteral("serial"), id.serial},
                            {QStringLiteral("model"), modelName(id.type)},
                            {QStringLiteral("firmware_version"), qint64(id.version)},
                            {QStringLiteral("differences"), rows},
                            {QStringLiteral("skipped"), array(skipped)}});
    } else {
        if (!skipped.isEmpty())
            out(QStringLiteral("Not on this terminal: ") + skipped.join(QStringLiteral("; ")));
        for (const FieldDifference &x : differences)
            out(QStringLiteral("%1: %2 in the file, %3 on the terminal").arg(x.field, x.file, x.terminal));
        if (differences.empty())
            out(QStringLiteral("No difference."));
    }
    return differences.empty() ? cli::Ok : cli::Differences;
}

// The simulated terminal playing one unit after another for --sim-units.
struct SimUnits {
    SimTerminal *sim = nullptr;
    int unit = 1;
    int failUnit = 0;
    SimSettingsState settings;   // as each new unit comes
    SimParameterState parameters;

    static std::string serialOf(int unit)
    {
        return QStringLiteral("TM%1").arg(100 + unit, 15, 10, QLatin1Char('0')).toStdString();
    }
    void start(int failing)
    {
        failUnit = failing;
        settings = sim->settingsState;
        parameters = sim->parameterState;
        sim->serial = serialOf(unit);
        // The failing unit refuses its server settings.
        const SimTerminal::Handler server = sim->handler(CmdWriteServerSettings);
        sim->setHandler(CmdWriteServerSettings, [this, server](const Report &r) -> std::optional<Report> {
            if (unit == failUnit)
                return encodeWriteAck(CmdWriteServerSettings, false);
            return server(r);
        });
    }
    // The finished unit leaves; a new one with its own serial comes back.
    void next()
    {
        sim->unplug();
        ++unit;
        sim->settingsState = settings;
        sim->parameterState = parameters;
        sim->serial = serialOf(unit);
        QTimer::singleShot(50, [s = sim] { s->plug(); });
    }
};

int runApply(CliSession &s, const CliOptions &o, TerminalSource &source)
{
    const std::optional<ConfigDocument> d = readFile(o.file);
    if (!d)
        return cli::Usage;
    const QString report =
        o.report.isEmpty() ? QDir::current().filePath(ProvisioningReport::defaultFileName(QDate::currentDate())) : o.report;
    SimUnits units;
    if (o.simUnits > 0 && source.sim()) {
        units.sim = source.sim();
        units.start(o.simFailUnit);
    }
    int done = 0, failed = 0;
    for (;;) {
        // The first unit within --wait (10 s by default); each next one
        // within --wait when given, else for as long as it takes.
        const std::optional<int> wait = done == 0 ? std::optional<int>(o.waitSeconds.value_or(10)) : o.waitSeconds;
        if (!s.waitForTerminal(wait)) {
            if (CliSession::interrupted())
                break;
            if (done == 0) {
                err(QStringLiteral("no terminal found within %1 s").arg(*wait));
                return cli::NoTerminal;
            }
            break;
        }
        s.status.lines.clear();
        const UnitVerdict v = provisionUnit(s.model, *d, QDateTime::currentDateTimeUtc());
        ++done;
        if (!v.passed) {
            ++failed;
            explain(s);
        }
        if (const QString e = ProvisioningReport::append(report, v); !e.isEmpty())
            err(QStringLiteral("report not written to %1: %2").arg(report, e));
        printUnit(o, v, done);
        if (CliSession::interrupted())
            break;
        if (units.sim) {
            if (done >= o.simUnits)
                break;
            units.next();
        }
        s.waitForRemoval();
        if (CliSession::interrupted())
            break;
    }
    if (o.json)
        outJson(QJsonObject{{QStringLiteral("command"), QStringLiteral("apply")},
                            {QStringLiteral("units"), done},
                            {QStringLiteral("passed"), done - failed},
                            {QStringLiteral("failed"), failed},
                            {QStringLiteral("report"), report},
                            {QStringLiteral("interrupted"), CliSession::interrupted()}});
    else
        out(QStringLiteral("%1 unit(s), %2 passed, %3 failed; report: %4").arg(done).arg(done - failed).arg(failed).arg(report));
    if (CliSession::interrupted())
        return cli::Interrupted;
    return failed ? cli::Failed : cli::Ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Scripts read the results line by line while a batch goes on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    if (args.value(1) == QLatin1String("ledger"))
        return runLedgerCommand(args);
    const CliOptions o = parseCliOptions(args);
    if (!o.error.isEmpty()) {
        err(o.error);
        std::fprintf(stderr, "Try 'configtool-cli --help'.\n");
        return cli::Usage;
    }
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
    if (QString error; !source.checkFiles(o.source, error)) {
        err(error);
        return cli::Usage;
    }
    source.start(settings);
    if (source.sim())
        source.sim()->realTimeouts = false;
    CliSession::catchInterruptions();
    CliSession session(source);
    session.status.verbose = o.verbose;
    session.model.restoreDefaults(settings);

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
    case CliOptions::Command::None:
        break;
    }
    if (const QString unused = source.unusedReplay(); !unused.isEmpty())
        err(unused);
    return rc;
}
