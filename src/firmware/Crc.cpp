/*
 * Computes the zlib CRC-32 of image files, reads the value stated in their companion files and
 * compares the two. crc32File streams the image in 64 KiB chunks, readCompanionCrc passes the
 * companion's first line to parseCrcLine, compareCRC joins both results, and companionPath derives
 * the companion's name. Failures come back as an error text with ok left unset.
 */
#include "firmware/Crc.h"

#include "terminal/LogParser.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ct {

// Reverses the bit order of a 32-bit word: the masked steps swap neighbouring bits, then pairs,
// then nibbles, and the last line swaps the bytes. For 1 the steps give 2, 8 and 0x80, then
// 0x80000000.
std::uint32_t reverse(std::uint32_t x)
{
    x = (((x >> 1) ^ (x << 1)) & 0x55555555u) ^ (x << 1);
    x = (((x >> 2) ^ (x << 2)) & 0x33333333u) ^ (x << 2);
    x = (((x >> 4) ^ (x << 4)) & 0x0F0F0F0Fu) ^ (x << 4);
    return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
}

CrcResult crc32File(const std::string &path)
{
    CrcResult result;
    // Non-blocking open: a FIFO chosen by mistake must not hang the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only ENOENT sets notFound, so a missing file can be told apart from one that cannot be
    // opened; the error text is filled in both cases.
    if (fd < 0) {
        result.notFound = errno == ENOENT;
        result.error = std::strerror(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = std::strerror(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return result;
    }
    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    // zlib's start value is 0, so an empty regular file succeeds with value 0.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = std::strerror(errno);
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        crc = ::crc32(crc, buffer.data(), static_cast<uInt>(got));
    }
    ::close(fd);
    result.ok = true;
    result.value = static_cast<std::uint32_t>(crc);
    return result;
}

CompanionValue parseCrcLine(std::string_view line)
{
    CompanionValue v;
    std::string_view digits = line;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if (digits.empty()) {
        v.error = line.empty() ? "the first line is empty" : "no hexadecimal digits after '" + std::string(line) + "'";
        return v;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else {
            const unsigned char u = static_cast<unsigned char>(c);
            char shown[16];
            if (c == ' ' || c == '\t')
                std::snprintf(shown, sizeof shown, "a blank");
            else if (u >= 0x21 && u < 0x7F)
                std::snprintf(shown, sizeof shown, "'%c'", c);
            else
                std::snprintf(shown, sizeof shown, "byte 0x%02X", u);
            v.error = std::string(shown) + " is not a hexadecimal digit";
            return v;
        }
        value = value * 16 + static_cast<std::uint64_t>(d);
        // Checked after every digit, so value never passes 0xFFFFFFFF before the next multiply and
        // cannot wrap. Leading zeros are free: "000000001" gives 1, while "100000000" fails on its
        // ninth digit.
        if (value > 0xFFFFFFFFu) {
            v.error = "more than 8 significant hexadecimal digits";
            return v;
        }
    }
    v.ok = true;
    v.value = static_cast<std::uint32_t>(value);
    return v;
}

CompanionValue readCompanionCrc(const std::string &path)
{
    CompanionValue v;
    bool sawLine = false;
    const TextReadResult read = readTextLines(path, [&](std::string_view line) {
        sawLine = true;
        v = parseCrcLine(line);
        return false; // only the first line counts
    });
    // A read failure wins over anything parsed from a line that did arrive.
    if (!read.ok) {
        v = {};
        v.error = read.error;
        return v;
    }
    if (!sawLine) {
        v = {};
        v.ok = true; // no line at all states 0
    }
    return v;
}

CrcComparison compareCRC(const std::string &companion, std::uint32_t calculated)
{
    CrcComparison c;
    const CompanionValue stated = readCompanionCrc(companion);
    // When the companion cannot be used, only error is set and match is left as it was.
    if (!stated.ok) {
        c.error = stated.error;
        return c;
    }
    c.match = stated.value == calculated;
    return c;
}

std::string companionPath(std::string path)
{
    static constexpr std::string_view from = ".bin";
    static constexpr std::string_view to = ".crc";
    // Replaces every ".bin", case-sensitively, anywhere in the path: "a.bin/fw.bin" becomes
    // "a.crc/fw.crc" and "x.binary" becomes "x.crcary". The search resumes past the inserted text,
    // which has the same length.
    for (std::size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size()))
        path.replace(at, from.size(), to);
    return path;
}

} // namespace ct
