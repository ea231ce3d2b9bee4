/*
 * Copies an image onto the terminal's drive so that the final name only ever holds a complete,
 * verified copy. deliver writes into a fresh temporary name shaped like a FAT short name, computes
 * the CRC-32 of what it writes, compares that with a CRC taken earlier, flushes and drops the
 * cached pages, reads the copy back from the device to compare again, then renames it over the
 * final name and flushes the folder; any failure before the rename removes the temporary file.
 * makeRoom plans the space a batch of such copies needs and, when new and old files cannot sit
 * side by side, removes the old ones first. A set inject callback can return an error number at
 * three named points, which deliver reports like a system failure there.
 */
#include "firmware/Delivery.h"

#include "platform/Os.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

// Owns one descriptor and closes it on destruction; reset ignores the close result, while close()
// returns it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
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
    // A short write continues from where it stopped; a write of zero bytes is turned into EIO so
    // the loop cannot spin, and errno is left for the caller's message.
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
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
    // Failures fill the caller's error text, prefixed the same way as in deliver.
    Fd fd(os::openForReading(path));
    if (fd.get() < 0) {
        error = "cannot read the copy back from the drive: " + errnoText(errno);
        return false;
    }
    os::dropCachedPages(fd.get());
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

std::string temporaryName(const std::string &name, int attempt)
{
    // Up to five letters or digits of the final name, "~", two digits: the
    // same shape as the short names FAT itself makes.
    const std::string stem = name.substr(0, name.rfind('.'));
    std::string shortName;
    for (const char c : stem) {
        if (shortName.size() == 5)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
            shortName.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (shortName.empty())
        shortName = "FILE";
    char tail[8];
    std::snprintf(tail, sizeof tail, "~%02d", std::clamp(attempt, 1, 99));
    return shortName + tail + ".TMP";
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    // An empty folder yields the bare name, and a folder already ending in '/' gets no second
    // slash.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

DeliveryResult FileDelivery::deliver(const std::string &source, const std::string &folder, const std::string &name,
                                     std::optional<std::uint32_t> expectedCrc) const
{
    DeliveryResult result;
    const std::string finalPath = joinPath(folder, name);

    // The source is opened and checked as a regular file before anything is created on the drive.
    Fd in(os::openForReading(source));
    if (in.get() < 0) {
        result.error = "cannot read " + source + ": " + errnoText(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = "cannot read " + source + ": not a regular file";
        return result;
    }

    // A name another delivery (or one cut short) still holds is left alone.
    std::string tempPath;
    int created = -1;
    // Only EEXIST moves on to the next attempt; any other error stops at once. After 99 names
    // taken, creation fails with EEXIST, which the message below reports.
    for (int attempt = 1; attempt <= 99 && created < 0; ++attempt) {
        tempPath = joinPath(folder, temporaryName(name, attempt));
        created = os::createNew(tempPath);
        if (created < 0 && errno != EEXIST)
            break;
    }
    Fd out(created);
    if (out.get() < 0) {
        result.error = "cannot create a file in " + folder + ": " + errnoText(errno);
        return result;
    }
    // From here on every failure removes the temporary file.
    struct TempGuard {
        const std::string &path;
        bool keep = false;
        ~TempGuard()
        {
            if (!keep)
                os::removeFile(path);
        }
    } guard{tempPath};
    // With no inject callback every point answers 0, meaning no failure.
    auto injected = [&](Point point) { return inject ? inject(point, tempPath) : 0; };

    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    uLong written = ::crc32(0L, Z_NULL, 0);
    bool firstBlock = true;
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
        // std::exchange returns true only on the first pass and clears the flag, so the
        // AfterFirstBlock point is consulted once, after the first block is on the drive.
        if (const int error = std::exchange(firstBlock, false) ? injected(Point::AfterFirstBlock) : 0) {
            result.error = "writing to " + folder + " failed: " + errnoText(error);
            return result;
        }
        written = ::crc32(written, buffer.data(), static_cast<uInt>(got));
    }
    in.reset();
    result.crc = static_cast<std::uint32_t>(written);
    // The CRC of the bytes just copied must equal the one taken earlier, so a source altered in
    // between is refused.
    if (expectedCrc && *expectedCrc != result.crc) {
        result.error = source + " changed after its CRC check";
        return result;
    }

    if (!os::flushToDevice(out.get())) {
        result.error = "flushing the copy to the drive failed: " + errnoText(errno);
        return result;
    }
    // The pages are clean after the flush; drop them so the read-back below
    // has to come from the device.
    os::dropCachedPages(out.get());
    // Closing is checked because the flush or a failed write may only show up here.
    if (out.close() != 0) {
        result.error = "writing to " + folder + " failed: " + errnoText(errno);
        return result;
    }

    if (const int error = injected(Point::BeforeReadBack)) {
        result.error = "cannot read the copy back from the drive: " + errnoText(error);
        return result;
    }
    std::uint32_t onDrive = 0;
    // readBackCrc writes its own message into result.error.
    if (!readBackCrc(tempPath, onDrive, result.error))
        return result;
    // hex8 shows both values as eight upper-case digits, for example "CRC-32 0000ABCD instead of
    // 12345678".
    if (onDrive != result.crc) {
        result.error = "the copy read back from the drive is damaged (CRC-32 " + hex8(onDrive) + " instead of "
                       + hex8(result.crc) + ")";
        return result;
    }

    if (const int error = injected(Point::BeforeRename)) {
        result.error = "cannot rename the copy to " + finalPath + ": " + errnoText(error);
        return result;
    }
    if (!os::replaceFile(tempPath, finalPath)) {
        result.error = "cannot rename the copy to " + finalPath + ": " + errnoText(errno);
        return result;
    }
    // Once renamed, the temporary name no longer exists and the file must stay; keep stops the
    // guard from removing it.
    guard.keep = true;

    // The rename lives in the folder: flush it too, or a pulled cable can
    // still lose the new name.
    if (!os::syncFolder(folder)) {
        // A failure here returns an error although the new file already holds its final name.
        result.error = "flushing " + folder + " to the drive failed: " + errnoText(errno);
        return result;
    }
    result.ok = true;
    return result;
}

FileDelivery::Room FileDelivery::makeRoom(const std::string &folder, const std::vector<Planned> &files) const
{
    Room room;
    const std::optional<os::DriveSpace> drive = os::driveSpace(folder);
    if (!drive)
        return room; // the copy itself will say what is wrong
    const std::int64_t unit = drive->allocationUnit;
    if (unit <= 0)
        return room;
    const std::int64_t available = drive->available;
    // Rounds up to whole allocation units: with 4096-byte units, 5000 bytes take 8192.
    auto wholeUnits = [unit](std::int64_t bytes) { return (bytes + unit - 1) / unit * unit; };

    // Each copy is written beside the file it replaces, which frees its
    // space only when the copy takes its name.
    std::int64_t inUse = 0, peak = 0, needed = 0, held = 0;
    std::vector<std::string> old;
    // Replays the copies in order: each new file's units are added and the peak noted, then the
    // old file it replaces is freed. Example: 4 units free and one file needing 6 whose old
    // version holds 5: the peak 6 exceeds 4, but 6 fits in 4 + 5, so the old file is removed
    // first.
    for (const Planned &file : files) {
        struct stat source {};
        // A source that cannot be examined leaves the plan unchanged; the copy will report it.
        if (::stat(file.source.c_str(), &source) != 0)
            return room;
        const std::int64_t need = wholeUnits(source.st_size);
        const std::string target = joinPath(folder, file.name);
        std::int64_t freed = 0;
        if (const std::optional<std::int64_t> size = os::allocatedSize(target)) {
            freed = *size;
            old.push_back(file.name);
        }
        inUse += need;
        peak = std::max(peak, inUse);
        inUse -= freed;
        needed += need;
        held += freed;
    }
    if (peak <= available)
        return room;
    if (needed > available + held) {
        room.ok = false;
        room.error = "not enough room on the drive: " + std::to_string(needed) + " bytes needed, "
                     + std::to_string(available + held) + " bytes available";
        return room;
    }
    for (const std::string &name : old) {
        const std::string path = joinPath(folder, name);
        // A file already gone counts as removed and is listed like the others.
        if (!os::removeFile(path) && errno != ENOENT) {
            room.ok = false;
            room.error = "cannot remove the old " + path + ": " + errnoText(errno);
            return room;
        }
        room.removed.push_back(name);
    }
    // The removals are flushed so their freed space is on the device before the copies begin.
    if (!os::syncFolder(folder)) {
        room.ok = false;
        room.error = "flushing " + folder + " to the drive failed: " + errnoText(errno);
    }
    return room;
}

} // namespace ct
