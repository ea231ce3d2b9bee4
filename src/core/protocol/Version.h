#pragma once

#include "protocol/Report.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ct {

// Model type byte as reported by the terminal.
enum ModelType : std::uint8_t {
    TypeBootloader = 0,
    TypeGPRS = 4,
    TypePelmo = 5,
    TypeVeyraDisplay = 6,
    TypeLTE = 7,
    TypeRuvTemp = 8,
    TypeRuvtechGPRS = 9,
    TypeSornv2 = 10,
    TypeTextReply = 255, // the model byte was the letter T
};

struct VersionInfo {
    std::uint32_t version = 0;
    std::uint8_t type = 0;
    std::string description; // raw 8-bit text
};

// Decodes a version reply; nullopt when it does not echo the command.
std::optional<VersionInfo> decodeVersionReply(const Report &reply);
// Builds the reply a terminal sends (used by the simulated terminal).
Report encodeVersionReply(std::uint32_t version, std::uint8_t type, const std::string &description);
// "Version : 31 Type : 7"
std::string versionStatusLine(const VersionInfo &v);

} // namespace ct
