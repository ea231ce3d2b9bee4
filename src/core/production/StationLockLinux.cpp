#include "production/StationLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ct {

namespace {

// An open-file-description lock belongs to this descriptor alone: unlike a
// classic POSIX lock it is not dropped when some other descriptor of the
// same file in this process is closed, and two stations in one process (the
// tests) exclude each other as two processes do.
class OfdLock : public StationLock {
public:
    explicit OfdLock(int fd) : fd_(fd) {}
    ~OfdLock() override { ::close(fd_); }

protected:
    Attempt tryLock(QString &error) override
    {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0)
            return Attempt::Locked;
        if (errno == EAGAIN || errno == EACCES || errno == EINTR)
            return Attempt::HeldElsewhere;
        error = QString::fromLocal8Bit(std::strerror(errno));
        return Attempt::Failed;
    }

private:
    int fd_;
};

} // namespace

std::unique_ptr<StationLock> StationLock::open(const QString &path, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<OfdLock>(fd);
}

} // namespace ct
