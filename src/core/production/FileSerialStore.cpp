#include "production/FileSerialStore.h"

#include "production/ProductionFiles.h"
#include "production/StationLock.h"
#include "terminal/SerialNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ct {

namespace {

QString quoted(const char *name) { return QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"'); }

const char *const ListFiles[] = {GprsListFileName, TarvoListFileName, OtherListFileName, IccidListFileName};

} // namespace

FileSerialStore::FileSerialStore(QString folder, std::chrono::milliseconds lockTimeout)
    : folder_(std::move(folder)), lockTimeout_(lockTimeout)
{
}

QString FileSerialStore::path(const QString &name) const
{
    return folder_.isEmpty() ? name : QDir(folder_).filePath(name);
}

FileSerialStore::LastNumber FileSerialStore::readLast() const
{
    LastNumber result;
    QFile f(path(QString::fromLatin1(LastSerialFileName)));
    const QFileInfo info(f.fileName());
    if (!info.exists() && !info.isSymLink()) {
        // A shared folder that failed to mount looks like a first run, but
        // an empty local folder holds no lists either.
        result.state = LastNumber::State::FirstRun;
        for (const char *list : ListFiles)
            if (QFileInfo::exists(path(QString::fromLatin1(list))))
                result.state = LastNumber::State::Suspicious;
        return result;
    }
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        result.state = LastNumber::State::Unreadable;
        result.reason = info.isFile() ? f.errorString() : QStringLiteral("not a file");
        return result;
    }
    // Only the first line counts; a serial line is short.
    QByteArray line = f.readLine(64);
    if (f.error() != QFileDevice::NoError) {
        result.state = LastNumber::State::Unreadable;
        result.reason = f.errorString();
        return result;
    }
    // Editors on factory PCs may start the file with a UTF-8 mark.
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    result.last = ProductionSerial::parse(QString::fromLatin1(line));
    result.state = result.last ? LastNumber::State::Ok : LastNumber::State::Damaged;
    return result;
}

QString FileSerialStore::problem(const LastNumber &last)
{
    const QString file = quoted(LastSerialFileName);
    switch (last.state) {
    case LastNumber::State::FirstRun:
        return QString();
    case LastNumber::State::Ok:
        if (last.last->number >= ProductionSerial::MaxNumber)
            return QStringLiteral("the %1 series is used up (%2 in %3).").arg(last.last->series, last.last->text(), file);
        return QString();
    case LastNumber::State::Damaged:
        return QStringLiteral("%1 does not start with a serial (two letters and 15 digits): put the last serial "
                              "made on its first line.")
            .arg(file);
    case LastNumber::State::Unreadable:
        return QStringLiteral("%1 cannot be read (%2).").arg(file, last.reason);
    case LastNumber::State::Suspicious:
        return QStringLiteral("%1 is missing but the list files are here: check that the shared folder is "
                              "mounted, or create the file holding the last serial made.")
            .arg(file);
    }
    return QString();
}

bool FileSerialStore::findListed(const QString &serial, QString &listFile, QString &error) const
{
    listFile.clear();
    const QByteArray wanted = serial.toLatin1();
    for (const char *list : ListFiles) {
        QFile f(path(QString::fromLatin1(list)));
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly)) {
            listFile = QString::fromLatin1(list);
            error = f.errorString();
            return false;
        }
        while (!f.atEnd()) {
            QByteArray line = f.readLine(4096);
            if (line.isEmpty() && f.error() != QFileDevice::NoError) {
                listFile = QString::fromLatin1(list);
                error = f.errorString();
                return false;
            }
            // The ICCID list holds the serial, a TAB and the ICCID.
            const qsizetype end = line.indexOf('\t');
            if (end >= 0)
                line.truncate(end);
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (line == wanted) {
                listFile = QString::fromLatin1(list);
                return true;
            }
        }
    }
    return true;
}

SerialAllocator::Preview FileSerialStore::preview()
{
    const LastNumber last = readLast();
    Preview result;
    result.problem = problem(last);
    if (!result.problem.isEmpty())
        return result;
    ProductionSerial next = last.last.value_or(ProductionSerial{QStringLiteral("TM"), 0});
    ++next.number;
    result.serial = next.text();
    return result;
}

SerialAllocator::Reservation FileSerialStore::reserve(const QString &wanted, const QString &previewed,
                                                      const UnitAtHand &unit)
{
    Reservation r;
    auto refuse = [&r](const QString &why) { return r = refusal(why); };

    QString lockError;
    const std::unique_ptr<StationLock> lock = StationLock::acquire(
        path(QString::fromLatin1(LastSerialLockFileName)), lockTimeout_, pause, lockError);
    if (!lock)
        return refuse(QStringLiteral("%1 could not be locked (%2).").arg(quoted(LastSerialLockFileName), lockError));

    // Read again under the lock: another station may have moved on since
    // the preview.
    const LastNumber last = readLast();
    if (last.state != LastNumber::State::Ok && last.state != LastNumber::State::FirstRun)
        return refuse(problem(last));

    r.serial = chooseSerial(wanted, previewed, unit, last.last, r.before);
    if (r.serial.isEmpty())
        return refuse(problem(last));
    if (r.serial != unit.terminalSerial) {
        QString list, error;
        if (!findListed(r.serial, list, error))
            return refuse(QStringLiteral("\"%1\" cannot be read (%2), so %3 cannot be checked against it.")
                              .arg(list, error, r.serial));
        if (!list.isEmpty())
            return refuse(QStringLiteral("%1 is already listed in \"%2\" for another unit.").arg(r.serial, list));
    }

    const QString file = quoted(LastSerialFileName);
    if (QString kept; !advances(r.serial, last.last, unit, file, kept)) {
        r.outcome = Outcome::Kept;
        r.after << kept;
    } else {
        if (const QString error = replaceWithLine(path(QString::fromLatin1(LastSerialFileName)), r.serial);
            !error.isEmpty()) {
            r.outcome = Outcome::Refused;
            r.before = QStringList{QStringLiteral("Last serial NOT saved to file %1: %2. Nothing was written to the "
                                                  "terminal.")
                                       .arg(file, error)};
            return r;
        }
        r.outcome = Outcome::Advanced;
        r.after << QStringLiteral("Last serial saved to file.");
    }
    return r;
}

} // namespace ct
