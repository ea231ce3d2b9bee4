#pragma once

#include "model/Provisioning.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace ct {

struct CliOptions;
class CliSession;

// What configtool-cli prints: results on standard output (one JSON object a
// line with --json), problems on standard error.
namespace cliout {

void out(const QString &text);
void err(const QString &text);
void json(const QJsonObject &object);

// A problem as JSON: {kind, field, expected, actual, reason}, the values as
// JSON values (null when there is none or it is not shown).
QJsonObject problem(const Problem &p);
QJsonArray problems(const std::vector<Problem> &list);

// An error that stops `command`: a line on standard error for each problem
// (or the reason alone) and, with --json, one object on standard output:
// {command, verdict ("error", or "failed" for exit code 4), exit_code,
// reason, problems}. Returns `exitCode`.
int stop(const CliOptions &o, const QString &command, int exitCode, const QString &reason,
         const std::vector<Problem> &problems = {});

// The command's status lines on standard error, to say what went wrong with
// the terminal (with --verbose they are there already).
void explain(const CliSession &s);

} // namespace cliout
} // namespace ct
