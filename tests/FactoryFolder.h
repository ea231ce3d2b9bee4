#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The factory's files live in the working folder: each test gets a folder
// of its own, and reads what the steps left there.
namespace factory {

inline const QString Missing = QStringLiteral("<missing>");
inline const QStringList FormatLines = {"Format successfull.", "Unplug and reconnect the USB cable."};

// The file's text, or Missing.
inline QString fileText(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return Missing;
    return QString::fromLatin1(f.readAll());
}

// An empty working folder for one test; the folder before it comes back
// with leave().
class WorkFolder {
public:
    bool enter()
    {
        if (original_.isEmpty())
            original_ = QDir::currentPath();
        work_ = std::make_unique<QTemporaryDir>();
        return work_->isValid() && QDir::setCurrent(work_->path());
    }
    void leave()
    {
        QDir::setCurrent(original_);
        work_.reset();
    }

private:
    QString original_;
    std::unique_ptr<QTemporaryDir> work_;
};

} // namespace factory
