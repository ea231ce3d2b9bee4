#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The few operating-system calls whose form differs between Linux and
// Windows, for code that otherwise reads and writes files with the C
// library's descriptors (read, write, fstat, close). Paths are UTF-8.
// Failures set errno, so callers report them the same way on both.
namespace ct::os {

// Opens a file for reading: binary, not inherited by child processes, and
// without waiting for a writer when a FIFO stands at the path. -1 on failure.
int openForReading(const std::string &path);

// Creates a new file for writing, failing with EEXIST when the name is
// taken. -1 on failure.
int createNew(const std::string &path);

// Opens a file for appending, creating it when missing. With `ownerOnly`
// the file is made its owner's alone (a new one and one that was there)
// before anything goes into it. -1 on failure.
int openForAppend(const std::string &path, bool ownerOnly);

// Waits until what was written through `fd` is on the device.
bool flushToDevice(int fd);

// Asks the system to forget its cached copy of the file's (clean) pages, so
// that the next read comes from the device. Best effort.
void dropCachedPages(int fd);

// Gives `from` the name `to`, replacing a file of that name in one step.
bool replaceFile(const std::string &from, const std::string &to);

// Removes a file.
bool removeFile(const std::string &path);

// Flushes a folder's entries (new, renamed and removed names) to the
// device. True where the file system does this by itself or cannot.
bool syncFolder(const std::string &folder);

struct DriveSpace {
    std::int64_t available = 0;      // bytes this user may still write
    std::int64_t allocationUnit = 0; // bytes of the smallest piece a file takes
};
// The free space of the drive holding `folder`; none when it cannot tell.
std::optional<DriveSpace> driveSpace(const std::string &folder);

// The bytes a regular file takes on its drive; none when `path` is not a
// regular file (or does not exist).
std::optional<std::int64_t> allocatedSize(const std::string &path);

// Waits up to `ms` milliseconds until the socket can be read (or written);
// 1 when it can, 0 after the time, -1 with errno on failure.
int waitSocket(std::intptr_t socket, bool forWrite, int ms);

} // namespace ct::os
