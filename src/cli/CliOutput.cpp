/*
 * Prints the command-line tool's results and errors. Plain lines go to standard output, or to
 * standard error prefixed with the tool's name, and JSON goes to standard output as one compact
 * object per line. Provisioning problems become JSON objects and arrays, which stop() uses to
 * report an error both as text and, with --json, as one object that carries the exit code.
 */
#include "cli/CliOutput.h"

#include "cli/CliOptions.h"
#include "cli/CliSession.h"

#include <QJsonDocument>

#include <cstdio>

namespace ct::cliout {

void out(const QString &text) { std::fprintf(stdout, "%s\n", qPrintable(text)); }

void err(const QString &text) { std::fprintf(stderr, "configtool-cli: %s\n", qPrintable(text)); }

void json(const QJsonObject &object)
{
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

QJsonObject problem(const Problem &p)
{
    // Model problems carry their values as plain text; other kinds are converted by
    // fileJsonValue() according to the field. An invalid QVariant becomes JSON null.
    auto value = [&p](const QVariant &v) -> QJsonValue {
        if (!v.isValid())
            return QJsonValue(QJsonValue::Null);
        return p.kind == Problem::Kind::Model ? QJsonValue(v.toString()) : fileJsonValue(p.field, v);
    };
    return {{QStringLiteral("kind"), problemKindName(p.kind)},
            {QStringLiteral("field"), p.field.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(p.field)},
            {QStringLiteral("expected"), value(p.expected)},
            {QStringLiteral("actual"), value(p.actual)},
            {QStringLiteral("reason"), p.reason}};
}

QJsonArray problems(const std::vector<Problem> &list)
{
    QJsonArray a;
    for (const Problem &p : list)
        a.append(problem(p));
    return a;
}

int stop(const CliOptions &o, const QString &command, int exitCode, const QString &reason,
         const std::vector<Problem> &list)
{
    err(reason);
    for (const Problem &p : list)
        std::fprintf(stderr, "  %s\n", qPrintable(problemText(p)));
    if (o.json)
        json({{QStringLiteral("command"), command},
              {QStringLiteral("verdict"), exitCode == cli::Failed ? QStringLiteral("failed") : QStringLiteral("error")},
              {QStringLiteral("exit_code"), exitCode},
              {QStringLiteral("reason"), reason},
              {QStringLiteral("problems"), problems(list)}});
    return exitCode;
}

void explain(const CliSession &s)
{
    // With --verbose, addStatus() already wrote each line as it came, so printing them here would
    // repeat them.
    if (s.status.verbose)
        return;
    for (const QString &line : s.status.lines)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace ct::cliout
