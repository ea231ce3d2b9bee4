#pragma once

#include <QJsonObject>
#include <QString>

namespace ct::cli {

// Results on standard output, problems on standard error with the
// program's name in front, JSON Lines one compact object per line.
void out(const QString &text);
void err(const QString &text);
void outJson(const QJsonObject &object);

} // namespace ct::cli
