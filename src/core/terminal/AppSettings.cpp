#include "terminal/AppSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

static void initResources() { Q_INIT_RESOURCE(core); }

namespace ct {

AppSettings::AppSettings(const QString &userFile)
{
    initResources();
    user_ = std::make_unique<QSettings>(userFile.isEmpty() ? defaultUserFile() : userFile, QSettings::IniFormat);
    shipped_ = std::make_unique<QSettings>(QStringLiteral(":/configtool/defaults.ini"), QSettings::IniFormat);
}

AppSettings::~AppSettings() = default;

QVariant AppSettings::value(const QString &key) const
{
    if (user_->contains(key))
        return user_->value(key);
    return shipped_->value(key);
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    user_->setValue(key, value);
}

QString AppSettings::fileName() const { return user_->fileName(); }

Timeouts AppSettings::timeouts() const
{
    auto ms = [this](const char *key, int fallback) {
        bool ok = false;
        int v = value(QString::fromLatin1(key)).toInt(&ok);
        return std::chrono::milliseconds(ok && v > 0 ? v : fallback);
    };
    Timeouts t;
    t.normal = ms("Timeouts/ReadMs", 3000);
    t.format = ms("Timeouts/FormatMs", 60000);
    t.bootloader = ms("Timeouts/BootloaderMs", 300000);
    return t;
}

} // namespace ct
