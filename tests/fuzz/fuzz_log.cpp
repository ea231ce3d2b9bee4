// The terminal log reader, against the plain rule it implements: the text
// (after its byte-order mark, converted to UTF-8) is cut into lines at CR,
// LF and CR LF, and every line that holds "Bootloader v", "+CPSI: " or a
// "+CNSMOD: " right after a tab becomes one entry, in order: the line, cut
// after 4 KiB at a character boundary and then marked with "…", followed for
// a network-mode line without "Bootloader v" by " - " and the words for the
// number after its first "+CNSMOD: " (nothing when that marker starts the
// line). A number that is not a signed 32-bit whole number stops the
// reading: the entries before it stand and the result says why.
//
// The first input byte picks how the reader gets the rest:
//   0: as it is, in memory;
//   1-4: after a long run of filler text, so that the rest meets the
//      boundary between two pieces of the reader at a shift the next bytes
//      choose: as UTF-16 in memory (1), or from a file held in memory as
//      UTF-8 (2), UTF-8 after a byte-order mark (3) or UTF-16 (4), so that
//      the file reader's pieces are used.

#include "FuzzCheck.h"

#include "terminal/LogParser.h"
#include "terminal/TextReader.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace ct;
using namespace std::string_view_literals;

namespace {

struct Expected {
    std::vector<std::string> entries;
    bool ok = true;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Blanks, an optional sign, digits, blanks: a signed 32-bit number.
std::optional<long long> int32Value(std::string_view s)
{
    std::size_t k = 0;
    while (k < s.size() && blank(s[k]))
        ++k;
    bool negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-'))
        negative = s[k++] == '-';
    const std::size_t digits = k;
    long long magnitude = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
        magnitude = magnitude * 10 + (s[k++] - '0');
        if (magnitude > 2147483648LL)
            return std::nullopt;
    }
    if (k == digits || (!negative && magnitude > 2147483647LL))
        return std::nullopt;
    while (k < s.size() && blank(s[k]))
        ++k;
    if (k != s.size())
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

// The first `max` bytes of a line without the UTF-8 character the cut went
// through: a lead byte whose sequence does not fit goes, with the (at most
// three) continuation bytes after it.
std::string head(std::string_view line, std::size_t max)
{
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t end = max;
    std::size_t k = end;
    while (k > 0 && end - k < 3 && continuation(line[k - 1]))
        --k;
    if (k > 0) {
        const unsigned char lead = static_cast<unsigned char>(line[k - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > end - (k - 1))
            end = k - 1;
    }
    const std::string kept(line.substr(0, end));
    // On UTF-8 text that is a character boundary.
    if (fuzz::isUtf8(line))
        FUZZ_CHECK(fuzz::isUtf8(kept) && kept.size() + 3 >= max);
    return kept;
}

Expected expectedEntries(std::string_view text)
{
    Expected e;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n"sv, start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + (text.substr(end, 2) == "\r\n"sv ? 2 : 1);

        const bool bootloader = line.find("Bootloader v"sv) != std::string_view::npos;
        const bool cpsi = line.find("+CPSI: "sv) != std::string_view::npos;
        bool tabCnsmod = false;
        for (std::size_t at = line.find("+CNSMOD: "sv); at != std::string_view::npos; at = line.find("+CNSMOD: "sv, at + 1))
            tabCnsmod = tabCnsmod || (at > 0 && line[at - 1] == '\t');
        if (!bootloader && !cpsi && !tabCnsmod)
            continue;
        std::string entry = line.size() > MaxLogEntryLine ? head(line, MaxLogEntryLine) + "\u2026" : std::string(line);
        if (!bootloader && tabCnsmod) {
            const std::size_t first = line.find("+CNSMOD: "sv);
            std::string_view mode;
            if (first > 0) {
                const std::optional<long long> number = int32Value(line.substr(first + 9));
                if (!number) {
                    e.ok = false;
                    return e;
                }
                mode = networkModeText(*number);
            }
            entry += " - ";
            entry += mode;
        }
        e.entries.push_back(entry);
    }
    return e;
}

void check(const LogParseResult &result, const std::vector<std::string> &entries, std::string_view utf8)
{
    const Expected e = expectedEntries(utf8);
    FUZZ_CHECK(result.ok == e.ok);
    FUZZ_CHECK(result.error.empty() == result.ok);
    FUZZ_CHECK(entries == e.entries);
}

LogParseResult parse(std::string_view bytes, std::vector<std::string> &entries)
{
    return parseLogBuffer(bytes, [&entries](std::string_view e) { entries.emplace_back(e); });
}

// Filler text of `n` characters: one endless line, or lines that end with
// LF, or with CR (so that a CR LF pair may fall across the boundary).
std::string filler(std::size_t n, std::uint8_t kind)
{
    std::string s(n, 'x');
    const char end = kind % 3 == 1 ? '\n' : '\r';
    if (kind % 3 != 0)
        for (std::size_t k = 99; k < n; k += 100)
            s[k] = end;
    // Markers in the filler, far from the rest, now and then.
    if (kind & 4 && n > 300)
        std::memcpy(s.data() + n - 200, "\t+CNSMOD: ", 10);
    if (kind & 8 && n > 300)
        std::memcpy(s.data() + n - 250, "+CPSI: ", 7);
    return s;
}

void inMemory(std::string_view bytes)
{
    std::vector<std::string> entries;
    const LogParseResult result = parse(bytes, entries);
    if (const std::optional<std::string> utf8 = fuzz::asUtf8(bytes))
        check(result, entries, *utf8);
}

enum class Form { Utf16Memory = 1, Utf8File, Utf8BomFile, Utf16File };

void acrossPieces(std::string_view bytes, Form form)
{
    if (bytes.size() < 2)
        return;
    const std::size_t shift = static_cast<std::uint8_t>(bytes[0]);
    const std::uint8_t kind = static_cast<std::uint8_t>(bytes[1]);
    // Characters of text in the first piece: UTF-16 is converted in raw
    // pieces of half a piece's size, except for a file's first piece.
    std::size_t first = 0;
    switch (form) {
    case Form::Utf16Memory:
        first = TextReader::PieceSize / 4;
        break;
    case Form::Utf8File:
        first = TextReader::PieceSize;
        break;
    case Form::Utf8BomFile:
        first = TextReader::PieceSize - 3;
        break;
    case Form::Utf16File:
        first = (TextReader::PieceSize - 2) / 2;
        break;
    }
    const std::string text = filler(first - shift, kind) + fuzz::asText(bytes.substr(2));
    std::string encoded;
    switch (form) {
    case Form::Utf16Memory:
        encoded = "\xFF\xFE" + fuzz::converted(text, "UTF-8", "UTF-16LE");
        break;
    case Form::Utf8File:
        encoded = text;
        break;
    case Form::Utf8BomFile:
        encoded = "\xEF\xBB\xBF" + text;
        break;
    case Form::Utf16File:
        encoded = "\xFE\xFF" + fuzz::converted(text, "UTF-8", "UTF-16BE");
        break;
    }
    std::vector<std::string> entries;
    LogParseResult result;
    if (form == Form::Utf16Memory) {
        result = parse(encoded, entries);
    } else {
        const int fd = memfd_create("log", MFD_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
        FUZZ_CHECK(write(fd, encoded.data(), encoded.size()) == static_cast<ssize_t>(encoded.size()));
        result = parseLogFile("/proc/self/fd/" + std::to_string(fd), [&entries](std::string_view e) { entries.emplace_back(e); });
        close(fd);
    }
    check(result, entries, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] % 5 == 0)
        inMemory(rest);
    else
        acrossPieces(rest, static_cast<Form>(data[0] % 5));
    return 0;
}
