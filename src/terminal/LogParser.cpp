/*
 * Reads a terminal log file in any common Unicode encoding and picks out the lines worth showing.
 * readTextLines opens only regular files, reads them in 64 KiB chunks and drops a byte-order mark.
 * It converts UTF-16 or UTF-32 to UTF-8 through WideToUtf8, cuts the text into lines with
 * LineSplitter, and hands each line to a callback that can stop the read. parseLogFile keeps
 * bootloader lines, CPSI lines and tab-preceded CNSMOD lines, and the CNSMOD lines get their
 * network mode spelled out; a CNSMOD value that is not a 32-bit number stops the parse with an
 * error naming the line.
 */
#include "terminal/LogParser.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ct {

namespace {

constexpr std::string_view BootloaderMarker = "Bootloader v";
constexpr std::string_view CnsmodMarker = "+CNSMOD: ";
// parseLogFile picks out only a CNSMOD that follows a tab; the marker without the tab is then used
// to find the number.
constexpr std::string_view TabCnsmodMarker = "\t+CNSMOD: ";
constexpr std::string_view CpsiMarker = "+CPSI: ";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Signed 32-bit decimal with optional sign, blanks allowed around it.
std::optional<std::int32_t> parseInt32(std::string_view s)
{
    // Blanks are trimmed at both ends before the sign, so " -12 " gives -12, while "- 12" and "1
    // 2" give nothing.
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    bool negative = false;
    if (b < e && (s[b] == '+' || s[b] == '-')) {
        negative = s[b] == '-';
        ++b;
    }
    if (b == e)
        return std::nullopt;
    // The negative bound is one larger, so -2147483648 is accepted and 2147483648 is refused.
    // Checking after each digit keeps v far below the range of long long.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long v = 0;
    for (std::size_t k = b; k < e; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return std::nullopt;
        v = v * 10 + (s[k] - '0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// Cuts a byte stream into lines. A line that spans two chunks is collected
// in `carry_`, whose capacity is kept, so the common path allocates nothing.
class LineSplitter {
public:
    // False when `onLine` asked to stop.
    template <class F>
    bool feed(const char *data, std::size_t n, F &onLine)
    {
        std::size_t k = 0;
        // A CR that ended the previous chunk has already closed its line, so an LF opening this
        // chunk belongs to it and is skipped instead of yielding an empty line.
        if (afterCR_) {
            afterCR_ = false;
            if (n > 0 && data[0] == '\n')
                k = 1; // the LF of a CR LF split between two chunks
        }
        std::size_t start = k;
        // CR, LF and CR LF each end one line; two CRs in a row give an empty line between them.
        for (; k < n; ++k) {
            const char c = data[k];
            if (c != '\n' && c != '\r')
                continue;
            const std::string_view piece(data + start, k - start);
            bool goOn;
            if (carry_.empty()) {
                goOn = onLine(piece);
            } else {
                carry_.append(piece);
                goOn = onLine(std::string_view(carry_));
                carry_.clear();
            }
            if (!goOn)
                return false;
            // A CR at the very end of the chunk cannot yet tell whether an LF follows, so it is
            // remembered in afterCR_.
            if (c == '\r') {
                if (k + 1 < n) {
                    if (data[k + 1] == '\n')
                        ++k;
                } else {
                    afterCR_ = true;
                }
            }
            start = k + 1;
        }
        // The unterminated tail waits in carry_ for the next chunk or for finish.
        carry_.append(data + start, n - start);
        return true;
    }

    // The last line, when the text does not end with a line end.
    template <class F>
    void finish(F &onLine)
    {
        // Text that ends in a line break leaves carry_ empty, so no extra empty line is reported.
        if (!carry_.empty())
            onLine(std::string_view(carry_));
        carry_.clear();
    }

private:
    std::string carry_;
    bool afterCR_ = false;
};

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The encoding a leading byte-order mark names, and the mark's length.
std::size_t detectByteOrderMark(const unsigned char *p, std::size_t n, Encoding &encoding)
{
    encoding = Encoding::Utf8;
    // The UTF-32LE mark begins with the UTF-16LE one, so it must be tested first: FF FE 00 00 is
    // UTF-32LE, while FF FE 41 00 is UTF-16LE.
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
        encoding = Encoding::Utf32LE;
        return 4;
    }
    if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
        encoding = Encoding::Utf32BE;
        return 4;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return 3;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        encoding = Encoding::Utf16LE;
        return 2;
    }
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        encoding = Encoding::Utf16BE;
        return 2;
    }
    return 0;
}

// One to four bytes, chosen by the code point's range. For example, U+00E9 becomes C3 A9: 0xC0 |
// (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr char32_t Replacement = 0xFFFD;

// UTF-16 or UTF-32 to UTF-8, chunk by chunk: a code unit or a surrogate
// pair cut by a chunk boundary is completed by the next chunk.
class WideToUtf8 {
public:
    explicit WideToUtf8(Encoding e)
        : unit_(e == Encoding::Utf16LE || e == Encoding::Utf16BE ? 2 : 4),
          bigEndian_(e == Encoding::Utf16BE || e == Encoding::Utf32BE)
    {
    }

    void convert(const unsigned char *data, std::size_t n, std::string &out)
    {
        std::size_t k = 0;
        // First completes a code unit left over from the previous chunk; if this chunk is too
        // short to finish it, the bytes stay in partial_.
        while (partialLength_ > 0 && partialLength_ < unit_ && k < n)
            partial_[partialLength_++] = data[k++];
        if (partialLength_ == unit_) {
            unit(partial_, out);
            partialLength_ = 0;
        }
        for (; k + unit_ <= n; k += unit_)
            unit(data + k, out);
        while (k < n)
            partial_[partialLength_++] = data[k++];
    }

    void finish(std::string &out)
    {
        // A pending high surrogate or a cut code unit at the end of the file becomes one
        // replacement character.
        if (highSurrogate_ != 0 || partialLength_ > 0)
            appendUtf8(out, Replacement);
        highSurrogate_ = 0;
        partialLength_ = 0;
    }

private:
    void unit(const unsigned char *p, std::string &out)
    {
        char32_t u;
        if (unit_ == 2)
            u = bigEndian_ ? char32_t(p[0] << 8 | p[1]) : char32_t(p[1] << 8 | p[0]);
        else
            u = bigEndian_ ? char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3]
                           : char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0];
        // UTF-32 units need no pairing; values above U+10FFFF and surrogate values become U+FFFD.
        if (unit_ == 4) {
            appendUtf8(out, u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ? Replacement : u);
            return;
        }
        if (highSurrogate_ != 0) {
            const char32_t high = highSurrogate_;
            highSurrogate_ = 0;
            // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = U+1F600.
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            // A high surrogate that is not followed by a low one becomes U+FFFD, and the current
            // unit is then handled on its own.
            appendUtf8(out, Replacement);
        }
        // A high surrogate waits for its partner, which may come in the next unit or the next
        // chunk; a lone low surrogate becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF)
            highSurrogate_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            appendUtf8(out, Replacement);
        else
            appendUtf8(out, u);
    }

    std::size_t unit_;
    bool bigEndian_;
    unsigned char partial_[4] = {};
    std::size_t partialLength_ = 0;
    // A high surrogate still waiting for its low partner; 0 means none.
    char32_t highSurrogate_ = 0;
};

// Owns a descriptor and closes it on leaving scope, so every early return in readTextLines closes
// the file. Copying is forbidden so that it is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string errnoText(int error) { return std::strerror(error); }

} // namespace

// Text for a CNSMOD network mode: 0 to 16 index the table, 23 and 24 have their own texts, and any
// other value gives an empty text. For example, 8 gives "LTE".
std::string_view networkModeText(long long mode)
{
    static constexpr std::string_view texts[] = {
        "no service",
        "GSM",
        "GPRS",
        "EGPRS (EDGE)",
        "WCDMA",
        "HSDPA only(WCDMA)",
        "HSUPA only(WCDMA)",
        "HSPA (HSDPA and HSUPA, WCDMA)",
        "LTE",
        "TDS-CDMA",
        "TDS-HSDPA only",
        "TDS- HSUPA only",
        "TDS- HSPA (HSDPA and HSUPA)",
        "CDMA",
        "EVDO",
        "HYBRID (CDMA and EVDO)",
        "1XLTE(CDMA and LTE)",
    };
    if (mode >= 0 && mode <= 16)
        return texts[mode];
    if (mode == 23)
        return "eHRPD";
    if (mode == 24)
        return "HYBRID(CDMA and eHRPD)";
    return {};
}

std::optional<std::string_view> getCNSMOD(std::string_view line)
{
    const std::size_t at = line.find(CnsmodMarker);
    // A line without the marker, or with the marker at its very start, gives an empty mode text
    // rather than a failure.
    if (at == std::string_view::npos || at == 0)
        return std::string_view();
    const std::optional<std::int32_t> mode = parseInt32(line.substr(at + CnsmodMarker.size()));
    if (!mode)
        return std::nullopt;
    return networkModeText(*mode);
}

// Passes each line to `line` until it returns false. Stopping early does not go through fail, so
// no error text is set.
TextReadResult readTextLines(const std::string &path, const std::function<bool(std::string_view)> &line)
{
    TextReadResult result;
    auto fail = [&result](const std::string &why) {
        result.ok = false;
        result.error = why;
        return result;
    };

    // Non-blocking open, so that a FIFO in the file's place cannot hang the
    // window; only regular files are read.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return fail(errnoText(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errnoText(errno));
    if (S_ISDIR(st.st_mode))
        return fail(errnoText(EISDIR));
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");

    std::vector<char> buffer(std::size_t(1) << 16);
    std::string converted; // the chunk as UTF-8, for UTF-16 and UTF-32 files
    std::optional<WideToUtf8> wide;
    LineSplitter splitter;
    bool first = true;
    auto onLine = [&line](std::string_view text) { return line(text); };

    for (;;) {
        // Fill the whole buffer where the file allows it, so that the
        // byte-order mark is always seen whole.
        std::size_t n = 0;
        // A short read is not the end of the file, so reading continues until the buffer is full
        // or read returns 0; EINTR is retried.
        while (n < buffer.size()) {
            const ssize_t got = ::read(fd.get(), buffer.data() + n, buffer.size() - n);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errnoText(errno));
            }
            if (got == 0)
                break;
            n += static_cast<std::size_t>(got);
        }
        if (n == 0)
            break;
        const char *data = buffer.data();
        std::size_t length = n;
        if (first) {
            first = false;
            Encoding encoding;
            const std::size_t mark =
                detectByteOrderMark(reinterpret_cast<const unsigned char *>(data), length, encoding);
            data += mark;
            length -= mark;
            if (encoding != Encoding::Utf8)
                wide.emplace(encoding);
        }
        if (wide) {
            converted.clear();
            wide->convert(reinterpret_cast<const unsigned char *>(data), length, converted);
            data = converted.data();
            length = converted.size();
        }
        // A callback that returns false ends the read here without setting an error.
        if (!splitter.feed(data, length, onLine))
            return result;
        // A chunk shorter than the buffer can only come from the end of the file, so no further
        // read is made. A file whose size is a multiple of 64 KiB ends instead when the next pass
        // reads zero bytes.
        if (n < buffer.size())
            break; // end of file
    }
    // A dangling surrogate or cut unit becomes a replacement character that joins the last line
    // before that line is flushed.
    if (wide) {
        converted.clear();
        wide->finish(converted);
        if (!splitter.feed(converted.data(), converted.size(), onLine))
            return result;
    }
    splitter.finish(onLine);
    return result;
}

LogParseResult parseLogFile(const std::string &path, const std::function<void(std::string_view)> &add)
{
    LogParseResult result;
    std::error_code ec;
    // Only a regular file counts as present; anything else in its place is
    // skipped like a missing file.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return result;

    std::string entry; // reused for "line - mode" entries
    // Counts every line the reader reports, empty ones included, so the number matches the line's
    // place in the file.
    long long lineNumber = 0;
    const TextReadResult read = readTextLines(path, [&](std::string_view line) {
        ++lineNumber;
        // The three checks exclude one another and run in this order, so a bootloader line that
        // also holds a CNSMOD marker is added unchanged.
        if (line.find(BootloaderMarker) != std::string_view::npos) {
            add(line);
        } else if (line.find(TabCnsmodMarker) != std::string_view::npos) {
            const std::optional<std::string_view> mode = getCNSMOD(line);
            if (!mode) {
                std::string_view value = line.substr(line.find(CnsmodMarker) + CnsmodMarker.size());
                if (value.size() > 40)
                    value = value.substr(0, 40);
                result.ok = false;
                result.error = "line " + std::to_string(lineNumber) + ": the network mode '" + std::string(value)
                               + "' is not a signed 32-bit whole number";
                // Returning false stops the reader, so no later line is added.
                return false;
            }
            // For example, "\t+CNSMOD: 8" is added as "\t+CNSMOD: 8 - LTE"; a mode outside the
            // table, such as 20, leaves the entry ending in " - ".
            entry.assign(line);
            entry.append(" - ");
            entry.append(*mode);
            add(entry);
        } else if (line.find(CpsiMarker) != std::string_view::npos) {
            add(line);
        }
        return true;
    });
    // A read failure overrides ok and error. When the callback stopped the read, readTextLines
    // sets no error, so the parse error stays.
    if (!read.ok) {
        result.ok = false;
        result.error = read.error;
    }
    return result;
}

} // namespace ct
