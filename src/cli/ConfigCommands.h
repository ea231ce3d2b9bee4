#pragma once

#include "model/Provisioning.h"

#include <QJsonObject>

#include <optional>

namespace ct {

struct CliOptions;
class CliSession;
class TerminalSource;

// The configuration commands of configtool-cli; each returns its exit code.
int runRead(CliSession &session, const CliOptions &o);
int runWrite(CliSession &session, const CliOptions &o);
int runDiff(CliSession &session, const CliOptions &o);
int runApply(CliSession &session, const CliOptions &o, TerminalSource &source); // ApplyCommand.cpp

// A configuration file that passed every check made before a terminal is
// touched (fileProblems()).
struct CheckedFile {
    ConfigDocument document;
    QString sha256;
};
// The file of write, diff or apply, or nullopt after the error is out (exit
// code 2).
std::optional<CheckedFile> checkedFile(const CliOptions &o, const QString &command);

// One unit's result: {command, time, serial, model, firmware_version,
// file, file_sha256, verdict, failed_step, problems, skipped}.
QJsonObject unitJson(const QString &command, const UnitVerdict &v, const CliOptions &o, const QString &sha256);
// The unit's result as text (or JSON); `listSkipped`: each skipped field on
// its own line rather than their count.
void printUnit(const CliOptions &o, const QJsonObject &json, const UnitVerdict &v, bool listSkipped);

} // namespace ct
