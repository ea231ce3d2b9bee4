/*
 * Copies a file onto a drive under a temporary name, checks the copy by CRC-32 as read back from
 * the device, then renames it into place and flushes the folder. Fd closes descriptors on every
 * early return, writeAll covers short writes, and readBackCrc rereads the copy after dropping its
 * cached pages. deliver keeps a fixed order: copy with CRC, comparison with the expected CRC,
 * fsync, close, read-back, rename, folder fsync.
 */
#include "firmware/Delivery.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ct {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

std::string hex8(std::uint32_t v)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes only a valid descriptor and then forgets it, so a later call or the destructor does
    // nothing more.
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports the close error, which on some file systems is
    // the first sign of a failed write.
    int close()
    {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_ = -1;
};

bool writeAll(int fd, const unsigned char *data, std::size_t n)
{
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes no bytes would loop forever; it becomes EIO so the caller's message
        // carries an errno.
        if (put == 0) {
            errno = EIO;
            return false;
        }
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// CRC-32 of the file as the device holds it: its cached pages are dropped
// first, so the bytes come from the device.
bool readBackCrc(const std::string &path, std::uint32_t &crc, std::string &error)
{
    // Opened anew rather than through the writing descriptor; the cache hint below is advisory and
    // its result is not checked.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = "cannot read the copy back from the drive: " + errnoText(errno);
        return false;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    uLong value = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot read the copy back from the drive: " + errnoText(errno);
            return false;
        }
        if (got == 0)
            break;
        value = ::crc32(value, buffer.data(), static_cast<uInt>(got));
    }
    crc = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

std::string joinPath(const std::string &folder, const std::string &name)
{
    // An empty folder yields the bare name, relative to the working directory; "/media/T" and
    // "fw.bin" give "/media/T/fw.bin", and "/media/T/" adds no second slash.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

DeliveryResult FileDelivery::deliver(const std::string &source, const std::string &folder, const std::string &name,
                                     std::optional<std::uint32_t> expectedCrc) const
{
    DeliveryResult result;
    const std::string finalPath = joinPath(folder, name);

    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        result.error = "cannot read " + source + ": " + errnoText(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = "cannot read " + source + ": not a regular file";
        return result;
    }

    // The temporary file sits in the target folder so the final rename stays on one file system;
    // mkostemp rewrites the six X's in place, hence the mutable string.
    std::string tempPath = finalPath + ".XXXXXX";
    Fd out(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (out.get() < 0) {
        result.error = "cannot create a file in " + folder + ": " + errnoText(errno);
        return result;
    }
    // From here on every failure removes the temporary file.
    struct TempGuard {
        // Refers to tempPath, declared before the guard, so the path still exists when the
        // destructor unlinks it.
        const std::string &path;
        bool keep = false;
        ~TempGuard()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } guard{tempPath};
    ::fchmod(out.get(), 0644); // mkostemp makes it private; a copy is not

    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    uLong written = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = "cannot read " + source + ": " + errnoText(errno);
            return result;
        }
        if (got == 0)
            break;
        if (!writeAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
            result.error = "writing to " + folder + " failed: " + errnoText(errno);
            return result;
        }
        written = ::crc32(written, buffer.data(), static_cast<uInt>(got));
    }
    in.reset();
    result.crc = static_cast<std::uint32_t>(written);
    // Past this check result.crc equals expectedCrc, so the read-back below also compares the
    // drive with the expected value.
    if (expectedCrc && *expectedCrc != result.crc) {
        result.error = source + " changed after its CRC check";
        return result;
    }

    // Flushed before the close, whose error is checked next, and before the read-back, so the
    // device holds the bytes it is asked for.
    if (::fsync(out.get()) != 0) {
        result.error = "flushing the copy to the drive failed: " + errnoText(errno);
        return result;
    }
    // The pages are clean after the flush; drop them so the read-back below
    // has to come from the device.
    ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (out.close() != 0) {
        result.error = "writing to " + folder + " failed: " + errnoText(errno);
        return result;
    }

    if (beforeReadBack)
        beforeReadBack(tempPath);
    std::uint32_t onDrive = 0;
    if (!readBackCrc(tempPath, onDrive, result.error))
        return result;
    if (onDrive != result.crc) {
        result.error = "the copy read back from the drive is damaged (CRC-32 " + hex8(onDrive) + " instead of "
                       + hex8(result.crc) + ")";
        return result;
    }

    // rename replaces a file already under the final name in one step, so that name shows either
    // the old file or the checked copy.
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        result.error = "cannot rename the copy to " + finalPath + ": " + errnoText(errno);
        return result;
    }
    guard.keep = true;

    // The rename lives in the folder: flush it too, or a pulled cable can
    // still lose the new name.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed open fails the delivery; EINVAL and ENOTSUP from fsync are accepted, as some file
    // systems cannot flush a directory. The file already carries its final name if this fails.
    if (dir.get() < 0 || (::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP)) {
        result.error = "flushing " + folder + " to the drive failed: " + errnoText(errno);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace ct
