#include "terminal/AppSettings.h"

#include <QDir>

#include <shlobj.h>
#include <windows.h>

namespace ct {

QString AppSettings::defaultUserFile()
{
    // %APPDATA%\configtool\configtool.ini: the roaming profile, which
    // follows a technician from PC to PC in a domain. (Qt's own config
    // location is the local, non-roaming one.) The variable as this process
    // has it comes first, so that a session pointing it elsewhere is obeyed.
    QString dir = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    PWSTR roaming = nullptr;
    if (dir.isEmpty() && SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        dir = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
    CoTaskMemFree(roaming);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return dir + QStringLiteral("/configtool/configtool.ini");
}

} // namespace ct
