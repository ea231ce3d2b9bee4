#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ct {

struct DeliveryResult {
    bool ok = false;
    std::string error;      // why, when !ok
    std::uint32_t crc = 0;  // CRC-32 of the delivered bytes
};

// Places a file on the terminal's drive so that the terminal, which reads it
// only after a restart, never finds a half-written or still-cached copy
// under the final name: the bytes go to a temporary file in the target
// folder (a fresh 8.3 name), are flushed to the device and read back from it
// (not from the page cache) with their CRC-32 checked, and only then take
// the final name, after which the folder itself is flushed. On failure the
// temporary file is removed and a file already under the final name is left
// as it was.
class FileDelivery {
public:
    // `expectedCrc`: the CRC-32 the source was checked against; the copy
    // fails when the bytes read from the source or back from the drive
    // differ from it.
    DeliveryResult deliver(const std::string &source, const std::string &folder, const std::string &name,
                           std::optional<std::uint32_t> expectedCrc = std::nullopt) const;

    // A file about to replace the one of the same name in the folder.
    struct Planned {
        std::string source;
        std::string name;
    };
    struct Room {
        bool ok = true;                   // the files fit (once `removed` are gone)
        std::vector<std::string> removed; // old files removed to make room
        std::string error;                // why not, when !ok
    };
    // Sees whether `files`, delivered one after the other, fit on the drive
    // beside the files they replace, counted in whole allocation units of
    // that file system. When they fit only once the old files are gone,
    // removes the old files first (each temporary copy is written while its
    // old file still holds its space). Changes nothing when they do not fit
    // either way, or when the drive cannot tell its free space.
    Room makeRoom(const std::string &folder, const std::vector<Planned> &files) const;

    // Named places inside deliver() where a test can make it fail.
    enum class Point {
        AfterFirstBlock, // the first block is written, the rest not yet
        BeforeReadBack,  // written and flushed, not yet read back
        BeforeRename,    // verified, still under its temporary name
    };
    // Runs at each point with the temporary file's path; a non-zero result
    // is taken as an errno the drive reported there. Tests also use it to
    // play a drive that silently loses writes.
    std::function<int(Point, const std::string &tempPath)> inject;
};

// The temporary name for a file delivered as `name`, attempt 1 to 99: 8.3,
// upper case, e.g. "NEWFW~01.TMP", which the terminal's FAT reader accepts.
std::string temporaryName(const std::string &name, int attempt);

// `folder` and `name` joined with one separator.
std::string joinPath(const std::string &folder, const std::string &name);

} // namespace ct
