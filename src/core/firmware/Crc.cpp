/*
 * Computes the zlib CRC-32 of image files and reads the value a companion text file states for
 * them. crc32File streams one regular file in 64 KiB blocks. parseCrcLine, readCompanionCrc and
 * readCompanionCrcBuffer differ only in where characters come from: each feeds them one at a time
 * into CompanionLine, a small state machine that decides the value at the first line end or bad
 * character without keeping the line. compareCRC joins a companion read to a calculated value, and
 * companionPath derives the companion's name from the image's.
 */
#include "firmware/Crc.h"

#include "platform/Os.h"
#include "protocol/Hex.h"

#include "terminal/TextReader.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ct {

std::uint32_t reverse(std::uint32_t x)
{
    // Each of the three mask steps swaps neighbouring groups of 1, 2 and then 4 bits: where the
    // mask has a 1 the XOR cancels x<<1 and leaves x>>1, elsewhere x<<1 stays. The last line then
    // reverses the four bytes. For x = 1: 2, 8, 0x80, then 0x80000000.
    x = (((x >> 1) ^ (x << 1)) & 0x55555555u) ^ (x << 1);
    x = (((x >> 2) ^ (x << 2)) & 0x33333333u) ^ (x << 2);
    x = (((x >> 4) ^ (x << 4)) & 0x0F0F0F0Fu) ^ (x << 4);
    return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
}

CrcResult crc32File(const std::string &path)
{
    CrcResult result;
    // Non-blocking open: a FIFO chosen by mistake must not hang the window.
    const int fd = os::openForReading(path);
    if (fd < 0) {
        // notFound is set only for ENOENT, so callers can tell a missing file from one that exists
        // but cannot be read.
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
        // A directory reports the system's EISDIR text; a FIFO, device or other non-regular file
        // is refused before any read.
        result.error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return result;
    }
    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    // Called with no data, crc32 returns the starting value that each block then extends.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        // EINTR repeats the read; 0 is end of file, so an empty file gives the starting value
        // unchanged.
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

namespace {

// The value on a companion's first line, read one character at a time, so
// that a line of any length (any number of leading zeros) costs nothing to
// keep: an optional "0x" or "0X", then hexadecimal digits whose value fits
// 32 bits, then the line end.
class CompanionLine {
public:
    // False once the value is decided (line end or a bad character).
    bool feed(char c)
    {
        // A line end with nothing refused decides the value; feed then returns false so the caller
        // stops reading.
        if (c == '\n' || c == '\r') {
            finish();
            return false;
        }
        const int d = hexDigitValue(c);
        // The prefix letter is taken only right after a single leading '0'; "00x5" is refused,
        // since after "00" the state is already Digits.
        if (state_ == Zero && (c == 'x' || c == 'X')) {
            prefix_ = c;
            state_ = Prefixed;
            return true;
        }
        if (d < 0) {
            const unsigned char u = static_cast<unsigned char>(c);
            char shown[16];
            if (c == ' ' || c == '\t')
                std::snprintf(shown, sizeof shown, "a blank");
            else if (u >= 0x21 && u < 0x7F)
                std::snprintf(shown, sizeof shown, "'%c'", c);
            else
                std::snprintf(shown, sizeof shown, "byte 0x%02X", u);
            return refuse(std::string(shown) + " is not a hexadecimal digit");
        }
        // The value is kept in 64 bits so overflow shows: leading zeros keep it at 0 and cost
        // nothing, but a ninth significant digit, as in "100000000", exceeds 0xFFFFFFFF and is
        // refused.
        value_ = value_ * 16 + static_cast<std::uint64_t>(d);
        if (value_ > 0xFFFFFFFFu)
            return refuse("more than 8 significant hexadecimal digits");
        state_ = state_ == Start && c == '0' ? Zero : Digits;
        return true;
    }

    // The end of the line (or of the text).
    void finish()
    {
        // "0" alone (state Zero) or any digits are accepted; an empty line or a bare "0x" is
        // refused; an earlier refusal keeps its own error.
        if (state_ == Start)
            refuse("the first line is empty");
        else if (state_ == Prefixed)
            refuse(std::string("no hexadecimal digits after '0") + prefix_ + "'");
        else if (state_ != Refused)
            result_.ok = true;
        if (result_.ok)
            result_.value = static_cast<std::uint32_t>(value_);
        // Setting Refused makes any later feed or refuse leave the decided result as it is.
        state_ = Refused;
    }

    const CompanionValue &result() const { return result_; }

private:
    bool refuse(const std::string &why)
    {
        // Only the first reason is kept.
        if (state_ != Refused)
            result_.error = why;
        state_ = Refused;
        return false;
    }

    enum State { Start, Zero, Prefixed, Digits, Refused } state_ = Start;
    char prefix_ = 'x';
    std::uint64_t value_ = 0;
    CompanionValue result_;
};

CompanionValue readCompanion(TextReader &reader)
{
    CompanionLine line;
    bool sawText = false;
    for (;;) {
        std::string_view piece;
        bool end = false;
        if (!reader.next(0, piece, end)) {
            CompanionValue v;
            v.error = reader.error();
            return v;
        }
        for (const char c : piece) {
            sawText = true;
            if (!line.feed(c))
                return line.result();
        }
        if (end)
            break;
    }
    // Only a text with no character at all states 0; a text starting with a line end reaches the
    // state machine and is refused as an empty first line.
    if (!sawText) {
        CompanionValue v; // no line at all states 0
        v.ok = true;
        return v;
    }
    line.finish();
    return line.result();
}

} // namespace

// Unlike the file readers, an empty string is refused as an empty first line; text with no line
// end is decided at its end.
CompanionValue parseCrcLine(std::string_view text)
{
    CompanionLine line;
    for (const char c : text)
        if (!line.feed(c))
            return line.result();
    line.finish();
    return line.result();
}

CompanionValue readCompanionCrc(const std::string &path)
{
    TextReader reader;
    if (!reader.open(path)) {
        CompanionValue v;
        v.error = reader.error();
        return v;
    }
    return readCompanion(reader);
}

CompanionValue readCompanionCrcBuffer(std::string_view bytes)
{
    TextReader reader;
    reader.openBuffer(bytes);
    return readCompanion(reader);
}

CrcComparison compareCRC(const std::string &companion, std::uint32_t calculated)
{
    CrcComparison c;
    const CompanionValue stated = readCompanionCrc(companion);
    // A companion that cannot be read or parsed gives match false with an error; values that
    // merely differ give match false with no error.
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
    // The search resumes after the replaced text, which is as long as the searched one:
    // "fw.bin.bin" becomes "fw.crc.crc", and "a.binary" becomes "a.crcary".
    for (std::size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size()))
        path.replace(at, from.size(), to);
    return path;
}

} // namespace ct
