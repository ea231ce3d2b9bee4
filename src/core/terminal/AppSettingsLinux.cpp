#include "terminal/AppSettings.h"

#include <QDir>
#include <QStandardPaths>

namespace ct {

QString AppSettings::defaultUserFile()
{
    // ~/.config/configtool/configtool.ini: the organisation and application
    // names are both "configtool", so the per-application location would
    // nest the folder twice.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/configtool/configtool.ini");
}

} // namespace ct
