#include "production/ProductionFiles.h"

#include "protocol/Version.h"
#include "terminal/TerminalText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ct {

namespace {
// One unit, one line: a line break inside the text (an odd service answer)
// would otherwise split the record.
QByteArray lineBytes(const QString &line)
{
    QByteArray bytes = toWire(line);
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes + "\r\n";
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
} // namespace

QString listFileFor(std::uint8_t type)
{
    switch (type) {
    case TypeGPRS:
        return QString::fromLatin1(GprsListFileName);
    case TypePelmo:
        return QString::fromLatin1(TarvoListFileName);
    default:
        return QString::fromLatin1(OtherListFileName);
    }
}

bool isProductionSIM(const QString &iccidPart)
{
    QFile f(QString::fromLatin1(SimNumbersFileName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = f.readAll();
    // Editors on the factory PCs may start the file with a UTF-8 mark.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    const QByteArray wanted = toWire(iccidPart);
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == wanted)
            return true;
    }
    return false;
}

QString appendLine(const QString &fileName, const QString &line)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    const QByteArray bytes = lineBytes(line);
    if (f.write(bytes) != bytes.size() || !f.flush())
        return f.errorString();
    f.close();
    if (f.error() != QFileDevice::NoError)
        return f.errorString();
    return QString();
}

QString replaceWithLine(const QString &fileName, const QString &line, const std::function<bool()> &beforeRename)
{
    const QFileInfo info(fileName);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    // Created like any new file (the umask applies), under a name no other
    // station uses at the same moment.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = finalName + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return errnoText(errno);
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.constData());
        return errnoText(err);
    };
    // Other stations and the operator's editor must read it like the old one.
    struct stat old {};
    if (::stat(finalName.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    const QByteArray bytes = lineBytes(line);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        done += n;
    }
    // The number must be on the disk before a terminal gets it; otherwise
    // a power cut could bring the old number back.
    if (::fsync(fd) != 0)
        return fail(errno);
    if (beforeRename && !beforeRename()) {
        fail(EINTR);
        return QStringLiteral("interrupted");
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return errnoText(err);
    }
    if (::rename(temp.constData(), finalName.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        return errnoText(err);
    }
    // The new name lives in the folder: flush it too.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errnoText(errno);
    const int synced = ::fsync(dir);
    const int err = errno;
    ::close(dir);
    if (synced != 0 && err != EINVAL && err != ENOTSUP)
        return errnoText(err);
    return QString();
}

} // namespace ct
