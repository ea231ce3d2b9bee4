#include "cli/CliOutput.h"

#include <QJsonDocument>

#include <cstdio>

namespace ct::cli {

void out(const QString &text) { std::fprintf(stdout, "%s\n", qPrintable(text)); }

void err(const QString &text) { std::fprintf(stderr, "configtool-cli: %s\n", qPrintable(text)); }

void outJson(const QJsonObject &object)
{
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

} // namespace ct::cli
