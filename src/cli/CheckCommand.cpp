/*
 * Runs the factory station's prerequisite check, giving StationCheck a probe for the plugged-in
 * terminal. It prints each item either as one JSON line or as its text line with indented details,
 * then a closing verdict for the station. The exit status is taken from the report before anything
 * is printed, and is Ok only when the report passes.
 */
#include "cli/CheckCommand.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "production/StationCheck.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ct::cli {

namespace {

QString verdictName(CheckItem::State state)
{
    switch (state) {
    case CheckItem::State::Ok:
        return QStringLiteral("ok");
    case CheckItem::State::Failed:
        return QStringLiteral("failed");
    case CheckItem::State::Skipped:
        return QStringLiteral("skipped");
    }
    // Reached only for a state outside the three enumerators; the JSON verdict is then an empty
    // string.
    return QString();
}

} // namespace

int runCheck(CliSession &session, const CliOptions &o, const AppSettings &settings)
{
    StationCheck check(settings);
    check.terminal = [&session]() -> std::optional<QString> {
        // No attached terminal gives nothing rather than a message. A terminal whose version
        // cannot be read gives a message. Otherwise StationCheck::pluggedIn judges the model's
        // type and version.
        if (!session.attached())
            return std::nullopt;
        if (!session.model.readVersion())
            return QStringLiteral("one is plugged in, but its version could not be read");
        const TerminalIdentity &id = session.model.identity;
        return StationCheck::pluggedIn(id.type, id.version);
    };
    const StationReport report = check.run();
    const int rc = report.passed() ? Ok : Failed;
    for (const CheckItem &c : report.items) {
        if (o.json) {
            // An empty fix is written as JSON null rather than an empty string, and details always
            // come as an array, possibly empty.
            cliout::json({{QStringLiteral("command"), QStringLiteral("check")},
                          {QStringLiteral("item"), CheckItem::key(c.id)},
                          {QStringLiteral("verdict"), verdictName(c.state)},
                          {QStringLiteral("needed"), c.needed},
                          {QStringLiteral("text"), c.text},
                          {QStringLiteral("fix"), c.fix.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.fix)},
                          {QStringLiteral("details"), QJsonArray::fromStringList(c.details)}});
            continue;
        }
        cliout::out(c.line());
        for (const QString &detail : c.details)
            cliout::out(QStringLiteral("    ") + detail);
    }
    // Only the JSON summary carries the numeric exit code; the text form states readiness alone.
    if (o.json)
        cliout::json({{QStringLiteral("command"), QStringLiteral("check")},
                      {QStringLiteral("verdict"), rc == Ok ? QStringLiteral("passed") : QStringLiteral("failed")},
                      {QStringLiteral("station"), report.station},
                      {QStringLiteral("exit_code"), rc}});
    else
        cliout::out(rc == Ok ? QStringLiteral("Station %1 is ready.").arg(report.station)
                             : QStringLiteral("Station %1 is NOT ready: put right the lines marked ✗.").arg(report.station));
    return rc;
}

} // namespace ct::cli
