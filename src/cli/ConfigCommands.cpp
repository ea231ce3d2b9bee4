/*
 * Implements the read, write and diff commands on one terminal. Each waits for a terminal, ten
 * seconds unless a wait is given. Write and diff first check the configuration file, before any
 * terminal is looked for, and read and diff read the whole terminal into the model. Read captures
 * the terminal's configuration into a document, write provisions the unit from the file and
 * reports its UnitVerdict, and diff compares the file with the terminal. Results go out as text
 * or, with --json, as JSON objects, and the return value is the exit code.
 */
#include "cli/ConfigCommands.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "protocol/Version.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace ct {

using namespace cliout;

namespace {

// Returns cli::Ok (zero) when a terminal attached in time, so callers treat any non-zero result as
// the exit code to return. An interruption outranks the time-out and yields 130 with no message.
int waitOrFail(CliSession &s, const CliOptions &o, const QString &command)
{
    if (s.waitForTerminal(o.waitSeconds.value_or(10)))
        return cli::Ok;
    if (CliSession::interrupted())
        return cli::Interrupted;
    return stop(o, command, cli::NoTerminal,
                QStringLiteral("no terminal found within %1 s").arg(o.waitSeconds.value_or(10)));
}

// The terminal found and read whole, or the exit code that says why not.
int waitAndReadAll(CliSession &s, const CliOptions &o, const QString &command)
{
    if (const int rc = waitOrFail(s, o, command))
        return rc;
    if (s.model.readAll())
        return cli::Ok;
    // The model's status lines tell why the read stopped; explain() prints them unless --verbose
    // already did.
    explain(s);
    return stop(o, command, cli::Failed, QStringLiteral("the terminal could not be read completely"));
}

// An empty string becomes JSON null, so consumers see an absent serial or step rather than empty
// text.
QJsonValue nullable(const QString &text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

} // namespace

std::optional<CheckedFile> checkedFile(const CliOptions &o, const QString &command)
{
    const ParsedConfiguration parsed = readConfigurationFile(o.file);
    // The ignoreUnknown option decides whether unknown field names count as problems. Any problem
    // stops the command with exit code 2, printed here, before a terminal is touched.
    const std::vector<Problem> problems = fileProblems(parsed, o.ignoreUnknown);
    if (!problems.empty()) {
        stop(o, command, cli::Usage, QStringLiteral("%1 cannot be used, nothing written:").arg(o.file), problems);
        return std::nullopt;
    }
    // Unknown fields that were tolerated are still named on standard error, so the operator sees
    // what the file left out.
    if (!parsed.unknown.isEmpty())
        err(QStringLiteral("%1: unknown fields left out: %2").arg(o.file, parsed.unknown.join(QStringLiteral(", "))));
    return CheckedFile{*parsed.document, parsed.sha256};
}

QJsonObject unitJson(const QString &command, const UnitVerdict &v, const CliOptions &o, const QString &sha256)
{
    // A unit that failed at the Version step reports null for model and firmware version instead
    // of the verdict's type and version.
    return {{QStringLiteral("command"), command},
            {QStringLiteral("time"), v.time.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("serial"), nullable(v.serial)},
            {QStringLiteral("model"), v.failedStep == UnitStep::Version ? QJsonValue(QJsonValue::Null)
                                                                        : QJsonValue(modelName(v.type))},
            {QStringLiteral("firmware_version"), v.failedStep == UnitStep::Version ? QJsonValue(QJsonValue::Null)
                                                                                   : QJsonValue(qint64(v.version))},
            {QStringLiteral("file"), QFileInfo(o.file).fileName()},
            {QStringLiteral("file_sha256"), sha256},
            {QStringLiteral("verdict"), v.passed ? QStringLiteral("passed") : QStringLiteral("failed")},
            {QStringLiteral("failed_step"), nullable(unitStepName(v.failedStep))},
            {QStringLiteral("problems"), problems(v.problems)},
            {QStringLiteral("skipped"), problems(v.skipped)}};
}

void printUnit(const CliOptions &o, const QJsonObject &object, const UnitVerdict &v, bool listSkipped)
{
    if (o.json) {
        json(object);
        return;
    }
    // With listSkipped, each skipped field is printed with its reason. Otherwise only their count
    // is printed, and the fields are left to the report.
    if (!v.skipped.empty() && listSkipped) {
        out(QStringLiteral("Not on this terminal (%1 field(s)):").arg(v.skipped.size()));
        for (const Problem &p : v.skipped)
            out(QStringLiteral("  ") + p.field + QStringLiteral(": ") + p.reason);
    } else if (!v.skipped.empty()) {
        out(QStringLiteral("Not on this unit: %1 field(s) of the file, listed in the report.").arg(v.skipped.size()));
    }
    out(v.line());
}

int runRead(CliSession &s, const CliOptions &o)
{
    const QString command = QStringLiteral("read");
    if (const int rc = waitAndReadAll(s, o, command))
        return rc;
    const TerminalIdentity &id = s.model.identity;
    // A terminal answering from its bootloader has no configuration, so read fails with exit code
    // 4 before anything is captured.
    if (id.type == TypeBootloader)
        return stop(o, command, cli::Failed,
                    QStringLiteral("the terminal answers from its bootloader: no configuration to save"));
    // Passwords and error fields enter the document only when the matching include options are
    // set, and the capture is stamped with the current UTC time.
    const ConfigDocument d = captureConfiguration(s.model.config, id.type, id.version,
                                                  ConfigIncludes{o.includePasswords, o.includeErrors},
                                                  QDateTime::currentDateTimeUtc(), &s.model.readings);
    // An empty document counts as a failure rather than being written out as an empty file.
    if (d.values.isEmpty())
        return stop(o, command, cli::Failed,
                    QStringLiteral("the terminal (%1) holds nothing a configuration file keeps").arg(modelName(id.type)));
    if (!o.out.isEmpty()) {
        // A file that cannot be written is a usage error (2), not a terminal failure (4).
        if (const QString e = writeConfigurationFile(o.out, d); !e.isEmpty())
            return stop(o, command, cli::Usage, QStringLiteral("cannot write %1: %2").arg(o.out, e));
    }
    if (o.json) {
        QJsonObject r{{QStringLiteral("command"), command},
                      {QStringLiteral("verdict"), QStringLiteral("passed")},
                      {QStringLiteral("serial"), id.serial},
                      {QStringLiteral("model"), modelName(id.type)},
                      {QStringLiteral("firmware_version"), qint64(id.version)},
                      {QStringLiteral("fields"), d.values.size()}};
        // Without an output file, the configuration is embedded in the result, parsed back from
        // the same text that plain mode prints. With one, only the path is given.
        if (o.out.isEmpty())
            r.insert(QStringLiteral("configuration"), QJsonDocument::fromJson(configurationJson(d)).object());
        else
            r.insert(QStringLiteral("file"), o.out);
        json(r);
    } else if (o.out.isEmpty()) {
        // fputs writes the configuration JSON as it is, without adding a newline of its own.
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
    const QString command = QStringLiteral("write");
    const std::optional<CheckedFile> file = checkedFile(o, command);
    if (!file)
        return cli::Usage;
    if (const int rc = waitOrFail(s, o, command))
        return rc;
    ProvisionOptions options;
    // Whatever model and version the unit reports, the answer is the anyModel option alone; the
    // callback's arguments are not used.
    options.allowOtherModel = [&o](std::uint8_t, std::uint32_t, int) { return o.anyModel; };
    const UnitVerdict v = provisionUnit(s.model, file->document, QDateTime::currentDateTimeUtc(), options);
    // Status lines are shown only for a failed unit, before its result line.
    if (!v.passed)
        explain(s);
    printUnit(o, unitJson(command, v, o, file->sha256), v, /*listSkipped*/ true);
    return v.passed ? cli::Ok : cli::Failed;
}

int runDiff(CliSession &s, const CliOptions &o)
{
    const QString command = QStringLiteral("diff");
    const std::optional<CheckedFile> file = checkedFile(o, command);
    if (!file)
        return cli::Usage;
    if (const int rc = waitAndReadAll(s, o, command))
        return rc;
    const TerminalIdentity &id = s.model.identity;
    // applyConfiguration() works on a copy, so the model's configuration stays as read for
    // compareConfiguration() below.
    TerminalConfig scratch = s.model.config;
    const AppliedConfiguration applied =
        applyConfiguration(file->document, scratch, s.model.offered, id.type, id.version, &s.model.readings);
    std::vector<Problem> skipped;
    // Only the skipped fields of the application are used. Each becomes a Skipped problem, and a
    // secret field's value is dropped unless passwords are included, which shows as JSON null.
    for (const SkippedField &f : applied.skipped)
        skipped.push_back({Problem::Kind::Skipped, f.field,
                           isSecretField(f.field.toStdString()) && !o.includePasswords ? QVariant() : f.value,
                           QVariant(), f.reason});
    const std::vector<FieldDifference> differences =
        compareConfiguration(file->document, s.model.config, s.model.offered, id.type, id.version,
                             o.includePasswords, &s.model.readings);
    if (o.json) {
        QJsonArray rows;
        for (const FieldDifference &x : differences) {
            QJsonObject row{{QStringLiteral("field"), x.field},
                            {QStringLiteral("page"), x.page},
                            {QStringLiteral("caption"), x.caption},
                            {QStringLiteral("file"), fileJsonValue(x.field, x.fileValue)},
                            {QStringLiteral("terminal"), fileJsonValue(x.field, x.terminalValue)}};
            // An invalid file value marks a field whose value is not shown, so the row carries
            // hidden:true alongside the null.
            if (!x.fileValue.isValid())
                row.insert(QStringLiteral("hidden"), true);
            rows.append(row);
        }
        json({{QStringLiteral("command"), command},
              {QStringLiteral("verdict"), differences.empty() ? QStringLiteral("same") : QStringLiteral("different")},
              {QStringLiteral("serial"), id.serial},
              {QStringLiteral("model"), modelName(id.type)},
              {QStringLiteral("firmware_version"), qint64(id.version)},
              {QStringLiteral("file"), QFileInfo(o.file).fileName()},
              {QStringLiteral("file_sha256"), file->sha256},
              {QStringLiteral("differences"), rows},
              {QStringLiteral("skipped"), problems(skipped)}});
    } else {
        if (!skipped.empty()) {
            out(QStringLiteral("Not on this terminal (%1 field(s)):").arg(skipped.size()));
            for (const Problem &p : skipped)
                out(QStringLiteral("  ") + p.field + QStringLiteral(": ") + p.reason);
        }
        for (const FieldDifference &x : differences)
            out(QStringLiteral("%1 (%2, %3): %4 in the file, %5 on the terminal")
                    .arg(x.field, x.page, x.caption, x.file, x.terminal));
        if (differences.empty())
            out(QStringLiteral("No difference."));
    }
    // Exit code 1 means the file and terminal differ. Fields skipped as not on this terminal do
    // not count as differences.
    return differences.empty() ? cli::Ok : cli::Differences;
}

} // namespace ct
