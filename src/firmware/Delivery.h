#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ct {

struct DeliveryResult {
    bool ok = false;
    std::string error;      // why, when !ok
    std::uint32_t crc = 0;  // CRC-32 of the delivered bytes
};

// Places a file on the terminal's drive so that the terminal, which reads it
// only after a restart, never finds a half-written or still-cached copy
// under the final name: the bytes go to a temporary file in the target
// folder, are flushed to the device and read back from it (not from the
// page cache) with their CRC-32 checked, and only then take the final name,
// after which the folder itself is flushed. On failure the temporary file is
// removed and a file already under the final name is left as it was.
class FileDelivery {
public:
    // `expectedCrc`: the CRC-32 the source was checked against; the copy
    // fails when the bytes read from the source or back from the drive
    // differ from it.
    DeliveryResult deliver(const std::string &source, const std::string &folder, const std::string &name,
                           std::optional<std::uint32_t> expectedCrc = std::nullopt) const;

    // Runs between the flush and the read-back with the temporary file's
    // path; tests use it to play a drive that silently loses writes.
    std::function<void(const std::string &tempPath)> beforeReadBack;
};

// `folder` and `name` joined with one separator.
std::string joinPath(const std::string &folder, const std::string &name);

} // namespace ct
