/*
 * Decodes and builds version replies and formats their status line.
 */
#include "protocol/Version.h"

#include "protocol/Commands.h"

namespace ct {

std::optional<VersionInfo> decodeVersionReply(const Report &reply)
{
    if (reply[1] != CmdReadVersion)
        return std::nullopt;
    VersionInfo v;
    v.version = readLong(reply, 3);
    v.type = reply[7];
    std::size_t textStart = 8;
    // A T in the model byte marks a text reply: the text then starts at byte 7, with the T
    // included.
    if (reply[7] == 'T') {
        v.type = TypeTextReply;
        textStart = 7;
    }
    v.description = readText(reply, textStart);
    return v;
}

Report encodeVersionReply(std::uint32_t version, std::uint8_t type, const std::string &description)
{
    Report r{};
    r[1] = CmdReadVersion;
    writeLong(r, 3, version);
    r[7] = type;
    // The description is cut to fit the report, and the length byte counts from byte 3 to the end
    // that writeText returns.
    std::size_t end = writeText(r, 8, description.substr(0, LastReportByte - 8));
    r[2] = static_cast<std::uint8_t>(end - 3);
    return r;
}

std::string versionStatusLine(const VersionInfo &v)
{
    return "Version : " + std::to_string(v.version) + " Type : " + std::to_string(v.type);
}

} // namespace ct
