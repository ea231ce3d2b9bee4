#pragma once

#include <cstdint>

namespace ct {

// CRC-32 of image files and their companion ".crc" files.

} // namespace ct
