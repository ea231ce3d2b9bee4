/*
 * The Linux forms of the platform calls, each a thin wrapper over one or two POSIX calls that
 * returns their result in the header's shape. Failures leave errno as the system set it; where a
 * descriptor must be closed after a failure, errno is saved first and put back, so the close
 * cannot overwrite the reason. An empty folder name stands for the current directory.
 */
#include "platform/Os.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ct::os {

// O_NONBLOCK stops the open from waiting for a FIFO's writer; the flag stays on the descriptor,
// where it has no effect on a regular file.
int openForReading(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

// O_EXCL with O_CREAT gives EEXIST when the name exists; the 0644 mode is still reduced by the
// umask.
int createNew(const std::string &path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }

int openForAppend(const std::string &path, bool ownerOnly)
{
    // open's mode only applies to a file it creates, and the umask narrows it further (0666 with
    // umask 022 gives 0644).
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    // The mode above is for a new file; one that was there is narrowed too.
    if (fd >= 0 && ownerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        // close may change errno, so the fchmod failure is kept for the caller.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool flushToDevice(int fd) { return ::fsync(fd) == 0; }

void dropCachedPages(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

bool replaceFile(const std::string &from, const std::string &to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool removeFile(const std::string &path) { return ::unlink(path.c_str()) == 0; }

bool syncFolder(const std::string &folder)
{
    // O_DIRECTORY makes the open fail when the path is not a folder.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    // File systems that cannot flush a folder answer EINVAL or ENOTSUP; these count as success, as
    // the header promises.
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int err = errno;
    ::close(dir);
    errno = err;
    return synced;
}

std::optional<DriveSpace> driveSpace(const std::string &folder)
{
    struct statvfs drive {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &drive) != 0)
        return std::nullopt;
    DriveSpace space;
    // f_bavail counts units of f_frsize, with f_bsize used when that is zero: 1000 units of 4096
    // bytes give 4,096,000 bytes available.
    space.allocationUnit = static_cast<std::int64_t>(drive.f_frsize ? drive.f_frsize : drive.f_bsize);
    space.available = static_cast<std::int64_t>(drive.f_bavail) * space.allocationUnit;
    return space;
}

std::optional<std::int64_t> allocatedSize(const std::string &path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link gets no size even when it points at a
    // regular file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // st_blocks is counted in 512-byte units whatever the file system's block size: 16 blocks are
    // 8192 bytes.
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

int waitSocket(std::intptr_t socket, bool forWrite, int ms)
{
    pollfd p{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int n = ::poll(&p, 1, ms);
    // poll returns the number of ready descriptors, 0 on timeout or -1 with errno; an error or
    // hang-up on the socket also makes it 1.
    return n > 0 ? 1 : n;
}

} // namespace ct::os
