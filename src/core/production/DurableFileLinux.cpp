#include "production/DurableFile.h"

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

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Writes all of `bytes`; false with errno set when it cannot.
bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

int openRetrying(const char *name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A new or renamed name lives in the folder: flush it too. File systems
// that cannot flush a folder (some network shares) say so with EINVAL.
QString syncFolder(const QByteArray &folder)
{
    const int dir = openRetrying(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errnoText(errno);
    const int synced = ::fsync(dir);
    const int err = errno;
    ::close(dir);
    if (synced != 0 && err != EINVAL && err != ENOTSUP)
        return errnoText(err);
    return QString();
}

} // namespace

QString replaceFileDurably(const QString &fileName, const QByteArray &content,
                           const std::function<bool()> &beforeRename)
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
        fd = openRetrying(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (!writeAll(fd, content))
        return fail(errno);
    // The content must be on the disk before anyone relies on it;
    // otherwise a power cut could bring the old content back.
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
    return syncFolder(folder);
}

QString appendLineDurably(const QString &fileName, const QByteArray &line)
{
    const QFileInfo info(fileName);
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    bool created = false;
    bool readable = true;
    int fd = openRetrying(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = openRetrying(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = openRetrying(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0 && errno == EACCES) {
        // A file the station may add to but not read: the line goes on
        // without the look at the file's last character.
        readable = false;
        fd = openRetrying(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0)
        return errnoText(errno);
    auto fail = [fd](int err) {
        ::close(fd);
        return errnoText(err);
    };
    QByteArray bytes = line;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (readable && st.st_size > 0) {
        char last = '\n';
        ssize_t n;
        do {
            n = ::pread(fd, &last, 1, st.st_size - 1);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return fail(errno);
        if (n == 1 && last != '\n')
            bytes.prepend("\r\n");
    }
    if (!writeAll(fd, bytes))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return errnoText(errno);
    return created ? syncFolder(QFile::encodeName(info.absolutePath())) : QString();
}

} // namespace ct
