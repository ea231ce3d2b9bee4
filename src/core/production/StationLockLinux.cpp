#include "production/StationLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <thread>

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

private:
    int fd_;
};

bool tryLock(int fd, int &err)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return true;
    err = errno;
    return false;
}

} // namespace

std::unique_ptr<StationLock> StationLock::acquire(const QString &path, std::chrono::milliseconds timeout,
                                                  const std::function<void(int ms)> &pause, QString &error)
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
    // Polling rather than a blocking F_OFD_SETLKW keeps the window painting
    // and bounds the wait when a station hangs on a dead share.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int err = 0;
        if (tryLock(fd, err))
            return std::make_unique<OfdLock>(fd);
        if (err != EAGAIN && err != EACCES && err != EINTR) {
            error = QString::fromLocal8Bit(std::strerror(err));
            ::close(fd);
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = QStringLiteral("held by another station");
            ::close(fd);
            return nullptr;
        }
        if (pause)
            pause(20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace ct
