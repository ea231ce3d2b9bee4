#pragma once

#include "device/Exchange.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QSettings;

namespace ct {

// The user's settings file (INI) over the system's (the same name in the
// XDG configuration folders, /etc/xdg/configtool/configtool.ini) over the
// defaults shipped in the program. Service addresses, time-outs and factory
// values that hold secrets live here rather than in the code.
class AppSettings {
public:
    // `userFile` empty: the standard per-user location, over the system's
    // files; else that file alone over the shipped defaults.
    explicit AppSettings(const QString &userFile = QString());
    ~AppSettings();

    QVariant value(const QString &key) const;
    // Whether `key` is written in the user's or a system settings file
    // rather than taken from the shipped defaults.
    bool isSet(const QString &key) const;
    QString text(const QString &key) const { return value(key).toString(); }
    int integer(const QString &key) const { return value(key).toInt(); }
    void setValue(const QString &key, const QVariant &value);
    QString fileName() const;

    // Where a key's value comes from: the user's file, a system file (the
    // first of the XDG configuration folders that has the key), or the
    // shipped defaults (`file` empty).
    struct Source {
        enum class Kind { User, System, Shipped } kind = Kind::Shipped;
        QString file;
    };
    Source source(const QString &key) const;

    // The settings files read, the user's first: whether each is there and,
    // when it is but cannot be used (unreadable, not an INI file), why.
    struct File {
        QString path;
        bool system = false;
        bool exists = false;
        QString problem;
        QStringList keys; // the keys it sets, as "Section/Key"
    };
    std::vector<File> files() const;
    // The system files looked for, in the order they count.
    QStringList systemFileNames() const { return systemNames_; }

    Timeouts timeouts() const;

    static QString defaultUserFile();

private:
    std::unique_ptr<QSettings> user_;
    std::vector<std::unique_ptr<QSettings>> system_;
    QStringList systemNames_;
    std::unique_ptr<QSettings> shipped_;
};

} // namespace ct
