/*
 * Looks up settings in layers: the user's INI file first, then system INI files found in the XDG
 * configuration folders, in the order Qt lists them, then defaults shipped as a Qt resource.
 * value(), isSet() and source() walk those layers in that order, and only setValue writes, always
 * to the user file. files() reports each file read and why it cannot be used, and timeouts() turns
 * three keys into durations with fallbacks.
 */
#include "terminal/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

// Q_INIT_RESOURCE has to be called outside any namespace; calling it registers the ":/configtool"
// resource before shipped_ opens it.
static void initResources() { Q_INIT_RESOURCE(core); }

namespace ct {

AppSettings::AppSettings(const QString &userFile)
{
    initResources();
    user_ = std::make_unique<QSettings>(userFile.isEmpty() ? defaultUserFile() : userFile, QSettings::IniFormat);
    if (userFile.isEmpty()) {
        // A factory sets its stations up once for all users of a PC.
        QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        // The writable folder is the user's own, so it is removed to keep the user's file from
        // also being read as a system file.
        dirs.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        for (const QString &dir : dirs) {
            const QString file = dir + QStringLiteral("/configtool/configtool.ini");
            // Every candidate path is recorded, even one that does not exist, while system_ holds
            // only the existing files.
            systemNames_ << file;
            if (QFileInfo::exists(file))
                system_.push_back(std::make_unique<QSettings>(file, QSettings::IniFormat));
        }
    }
    shipped_ = std::make_unique<QSettings>(QStringLiteral(":/configtool/defaults.ini"), QSettings::IniFormat);
}

AppSettings::~AppSettings() = default;

// The first layer that holds the key wins; a key found in no layer gives whatever the shipped
// defaults return for it.
QVariant AppSettings::value(const QString &key) const
{
    if (user_->contains(key))
        return user_->value(key);
    for (const auto &system : system_)
        if (system->contains(key))
            return system->value(key);
    return shipped_->value(key);
}

// The shipped defaults are not consulted, so a key found only there counts as not set.
bool AppSettings::isSet(const QString &key) const
{
    if (user_->contains(key))
        return true;
    for (const auto &system : system_)
        if (system->contains(key))
            return true;
    return false;
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    user_->setValue(key, value);
}

QString AppSettings::fileName() const { return user_->fileName(); }

// A key found in neither file is reported as shipped with an empty file name, even when the
// shipped defaults lack it too.
AppSettings::Source AppSettings::source(const QString &key) const
{
    if (user_->contains(key))
        return {Source::Kind::User, user_->fileName()};
    for (const auto &system : system_)
        if (system->contains(key))
            return {Source::Kind::System, system->fileName()};
    return {};
}

std::vector<AppSettings::File> AppSettings::files() const
{
    std::vector<File> out;
    auto describe = [&out](const QSettings &s, bool system) {
        File f;
        f.path = s.fileName();
        f.system = system;
        const QFileInfo info(f.path);
        f.exists = info.exists();
        // QSettings reads an unreadable file as an empty one: a system file
        // only root may read would silently count for nothing.
        if (f.exists && (!info.isFile() || !info.isReadable()))
            f.problem = QStringLiteral("it cannot be read by this account");
        else if (s.status() == QSettings::FormatError)
            f.problem = QStringLiteral("it is not a settings file (INI format)");
        else if (s.status() == QSettings::AccessError)
            f.problem = QStringLiteral("it cannot be read");
        // The keys are listed even when a problem was found; an unreadable file reads as empty, so
        // it yields no keys.
        f.keys = s.allKeys();
        out.push_back(f);
    };
    describe(*user_, false);
    for (const auto &system : system_)
        describe(*system, true);
    return out;
}

Timeouts AppSettings::timeouts() const
{
    // A value that is not a number, or is zero or negative, gives the fallback; for example "abc"
    // or "-5" for Timeouts/ReadMs gives 3000 ms.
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
