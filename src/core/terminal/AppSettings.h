#pragma once

#include "device/Exchange.h"

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace ct {

// The user's settings file (INI) over the defaults shipped in the program.
// Service addresses, time-outs and factory values that hold secrets live
// here rather than in the code.
class AppSettings {
public:
    // `userFile` empty: the standard per-user location.
    explicit AppSettings(const QString &userFile = QString());
    ~AppSettings();

    QVariant value(const QString &key) const;
    QString text(const QString &key) const { return value(key).toString(); }
    int integer(const QString &key) const { return value(key).toInt(); }
    void setValue(const QString &key, const QVariant &value);
    QString fileName() const;

    Timeouts timeouts() const;

    static QString defaultUserFile();

private:
    std::unique_ptr<QSettings> user_;
    std::unique_ptr<QSettings> shipped_;
};

} // namespace ct
