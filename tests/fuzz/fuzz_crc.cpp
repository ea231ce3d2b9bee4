// The reader of CRC companion files, against its first-line rule: after a
// byte-order mark (UTF-16 and UTF-32 converted), the text up to the first
// CR or LF must be hexadecimal digits, optionally after "0x" or "0X", whose
// value fits 32 bits (any number of leading zeros); a text with no line at
// all states 0. Anything else is refused with a reason.
//
// The first input byte picks how the reader gets the rest:
//   0: as it is, in memory;
//   1: as UTF-16 after a long run of leading zeros, so that the first line
//      crosses the boundary between two converted pieces;
//   2: the same with UTF-8 in a file held in memory, so that the file
//      reader's pieces are used.

#include "FuzzCheck.h"

#include "firmware/Crc.h"
#include "terminal/TextReader.h"

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

using namespace ct;

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What the first line of the UTF-8 text states.
CompanionValue expected(std::string_view text)
{
    CompanionValue v;
    if (text.empty()) {
        v.ok = true;
        return v;
    }
    std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() >= 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X'))
        line.remove_prefix(2);
    if (line.empty())
        return v;
    std::uint64_t value = 0;
    for (const char c : line) {
        if (hexValue(c) < 0)
            return v;
        value = value * 16 + static_cast<std::uint64_t>(hexValue(c));
        if (value > 0xFFFFFFFFu)
            return v;
    }
    v.ok = true;
    v.value = static_cast<std::uint32_t>(value);
    return v;
}

void check(const CompanionValue &got, std::string_view utf8)
{
    const CompanionValue want = expected(utf8);
    FUZZ_CHECK(got.ok == want.ok);
    FUZZ_CHECK(got.error.empty() == got.ok);
    if (got.ok)
        FUZZ_CHECK(got.value == want.value);
    // The same rule for a line on its own.
    if (!utf8.empty()) {
        const CompanionValue line = parseCrcLine(utf8.substr(0, utf8.find_first_of("\r\n")));
        FUZZ_CHECK(line.ok == got.ok && line.value == got.value && line.error == got.error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const int mode = data[0] % 3;
    if (mode == 0) {
        const CompanionValue got = readCompanionCrcBuffer(rest);
        if (const std::optional<std::string> utf8 = fuzz::asUtf8(rest))
            check(got, *utf8);
        return 0;
    }
    const std::size_t shift = rest.empty() ? 0 : static_cast<std::uint8_t>(rest[0]);
    const std::string tail = fuzz::asText(rest.substr(rest.empty() ? 0 : 1));
    if (mode == 1) {
        const std::string text = std::string(TextReader::PieceSize / 4 - shift, '0') + tail;
        const std::string wide = "\xFE\xFF" + fuzz::converted(text, "UTF-8", "UTF-16BE");
        check(readCompanionCrcBuffer(wide), text);
        return 0;
    }
    const std::string text = std::string(TextReader::PieceSize - shift, '0') + tail;
    const int fd = memfd_create("companion", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    check(readCompanionCrc("/proc/self/fd/" + std::to_string(fd)), text);
    close(fd);
    return 0;
}
