#include "terminal/AppSettings.h"

#include <QDir>

#include <shlobj.h>
#include <windows.h>

namespace ct {

QString AppSettings::defaultUserFile()
{
    // %APPDATA%\configtool\configtool.ini: the roaming profile, which
    // follows a technician from PC to PC in a domain. (Qt's own config
    // location is the local, non-roaming one.)
    QString dir;
    PWSTR roaming = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        dir = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
    CoTaskMemFree(roaming);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return dir + QStringLiteral("/configtool/configtool.ini");
}

} // namespace ct
