#include "terminal/LogParser.h"

#include "terminal/TextReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ct {

namespace {

constexpr std::string_view BootloaderMarker = "Bootloader v";
constexpr std::string_view CnsmodMarker = "+CNSMOD: ";
constexpr std::string_view CpsiMarker = "+CPSI: ";
// How far a marker that starts in one piece of the text reaches past it.
constexpr std::size_t Lookahead = BootloaderMarker.size() - 1;
static_assert(Lookahead + 1 <= TextReader::MaxKeep);

constexpr std::string_view Ellipsis = "\u2026";
// How much of a bad network-mode value the error shows.
constexpr std::size_t ShownValue = 40;
constexpr std::size_t ShownLine = 80;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A signed 32-bit decimal number read one character at a time: blanks, an
// optional sign, digits, blanks, nothing else. Keeps nothing of the text, so
// a value of any length is read to its end.
class Int32Reader {
public:
    void feed(const char *p, std::size_t n)
    {
        for (std::size_t k = 0; k < n && state_ != Bad; ++k)
            step(p[k]);
    }

    std::optional<std::int32_t> value() const
    {
        if (state_ != Digits && state_ != Trailing)
            return std::nullopt;
        return static_cast<std::int32_t>(negative_ ? -magnitude_ : magnitude_);
    }

private:
    void step(char c)
    {
        switch (state_) {
        case Leading:
            if (isBlank(c))
                return;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                state_ = Signed;
                return;
            }
            [[fallthrough]];
        case Signed:
        case Digits:
            if (c >= '0' && c <= '9') {
                magnitude_ = magnitude_ * 10 + (c - '0');
                state_ = magnitude_ > (negative_ ? 2147483648LL : 2147483647LL) ? Bad : Digits;
                return;
            }
            state_ = state_ == Digits && isBlank(c) ? Trailing : Bad;
            return;
        case Trailing:
            if (!isBlank(c))
                state_ = Bad;
            return;
        case Bad:
            return;
        }
    }

    enum State { Leading, Signed, Digits, Trailing, Bad } state_ = Leading;
    bool negative_ = false;
    long long magnitude_ = 0;
};

// UTF-8 text cut somewhere, without the character the cut went through.
std::string_view wholeCharacters(std::string_view text)
{
    std::size_t end = text.size();
    // Step back over continuation bytes to the last lead byte; drop it and
    // what follows when its sequence does not fit.
    std::size_t k = end;
    while (k > 0 && end - k < 3 && (static_cast<unsigned char>(text[k - 1]) & 0xC0) == 0x80)
        --k;
    if (k > 0) {
        const unsigned char lead = static_cast<unsigned char>(text[k - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > end - (k - 1))
            end = k - 1;
    }
    return text.substr(0, end);
}

// Picks the lines of a log as the text goes by, piece after piece.
//
// Most lines hold no marker and are never looked at as lines: the scan
// jumps from one possible marker start ('+' or 'B') to the next, and only a
// real marker makes it find the start of its line and follow that line to
// its end. Of each line only the first MaxLogEntryLine bytes are kept.
class LogScanner {
public:
    explicit LogScanner(const std::function<void(std::string_view)> &add) : add_(add) {}

    // Looks at piece[from, limit), where limit is the piece's end at the end
    // of the text and Lookahead bytes before it otherwise (a marker starting
    // before limit can be seen whole). piece[from - 1], when from > 0, is the
    // character before. Returns limit; after a bad network-mode value
    // failed() is set and the rest must not be scanned.
    std::size_t scan(std::string_view piece, std::size_t from, bool end);
    // The end of the text: completes a line that has no line end.
    void finish();

    bool failed() const { return failed_; }
    const std::string &error() const { return error_; }

private:
    std::uint64_t offsetOf(std::size_t position) const { return pieceOffset_ + position; }
    std::size_t nextMarker(const char *d, std::size_t n, std::size_t pos, std::size_t limit);
    // Keeps the first bytes of the line that holds piece position `to`, up
    // to there.
    void headUpTo(const char *d, std::size_t to);
    std::size_t followMarkedLine(const char *d, std::size_t n, std::size_t pos, std::size_t limit, bool end);
    void keepHead(const char *p, std::size_t n);
    void endLine();
    void newLine(std::uint64_t start)
    {
        lineStart_ = start;
        head_.clear();
        cut_ = false;
    }

    const std::function<void(std::string_view)> &add_;
    std::uint64_t pieceOffset_ = 0; // offset in the text of piece[0]
    // The line the scan is in: where it starts and its first bytes, from its
    // start up to `floor_` (or up to where a marked line has been followed).
    std::uint64_t lineStart_ = 0;
    std::string head_;
    bool cut_ = false; // the line is longer than head_
    std::size_t floor_ = 0; // piece position: the lines before it are known

    // The next '+' and 'B' at or after the position last asked for, or the
    // limit: kept, so that lines holding markers one after the other do not
    // make the scan look through the rest of the piece again each time.
    std::size_t plusAt_ = 0, beeAt_ = 0;
    bool candidatesKnown_ = false;

    // A line holding a marker, followed to its end.
    bool marked_ = false;
    bool bootloader_ = false, tabCnsmod_ = false, cpsi_ = false;
    bool cnsmod_ = false;        // the first "+CNSMOD: " of the line seen
    bool cnsmodAtStart_ = false; // ... at the very start of the line
    std::uint64_t valueStart_ = 0;
    Int32Reader value_;
    std::string valueHead_;

    std::string entry_;
    bool failed_ = false;
    std::string error_;
};

// The first position in [pos, limit) where a marker starts, or npos.
std::size_t LogScanner::nextMarker(const char *d, std::size_t n, std::size_t pos, std::size_t limit)
{
    auto at = [d, n](std::size_t p, std::string_view marker) {
        return p + marker.size() <= n && std::memcmp(d + p, marker.data(), marker.size()) == 0;
    };
    auto find = [d, limit](char c, std::size_t from) {
        const void *hit = std::memchr(d + from, c, limit - from);
        return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - d) : limit;
    };
    std::size_t &plus = plusAt_, &bee = beeAt_;
    if (!candidatesKnown_ || plus < pos)
        plus = find('+', pos);
    if (!candidatesKnown_ || bee < pos)
        bee = find('B', pos);
    candidatesKnown_ = true;
    for (;;) {
        if (plus < bee) {
            if (at(plus, CnsmodMarker) || at(plus, CpsiMarker))
                return plus;
            plus = find('+', plus + 1);
        } else if (bee < limit) {
            if (at(bee, BootloaderMarker))
                return bee;
            bee = find('B', bee + 1);
        } else {
            return std::string_view::npos;
        }
    }
}

void LogScanner::keepHead(const char *p, std::size_t n)
{
    const std::size_t room = MaxLogEntryLine - head_.size();
    if (n > room) {
        cut_ = true;
        n = room;
    }
    head_.append(p, n);
}

void LogScanner::headUpTo(const char *d, std::size_t to)
{
    // Its start is just after the last line end before `to`, if the part of
    // the piece not yet known holds one; otherwise it started before.
    const std::string_view piece(d, to);
    const std::size_t lf = piece.substr(floor_).rfind('\n');
    const std::size_t afterLf = lf != std::string_view::npos ? floor_ + lf + 1 : floor_;
    const std::size_t cr = piece.substr(afterLf).rfind('\r');
    const std::size_t start = cr != std::string_view::npos ? afterLf + cr + 1 : afterLf;
    if (lf != std::string_view::npos || cr != std::string_view::npos)
        newLine(offsetOf(start));
    keepHead(d + start, to - start);
    floor_ = to;
}

std::size_t LogScanner::scan(std::string_view piece, std::size_t from, bool end)
{
    const char *d = piece.data();
    const std::size_t n = piece.size();
    const std::size_t limit = end ? n : std::max(from, n > Lookahead ? n - Lookahead : 0);
    floor_ = from;
    candidatesKnown_ = false;

    std::size_t pos = from;
    while (pos < limit) {
        if (marked_) {
            pos = followMarkedLine(d, n, pos, limit, end);
            if (failed_)
                return limit;
            continue;
        }
        const std::size_t hit = nextMarker(d, n, pos, limit);
        if (hit == std::string_view::npos)
            break;
        headUpTo(d, hit);
        marked_ = true;
        bootloader_ = tabCnsmod_ = cpsi_ = cnsmod_ = cnsmodAtStart_ = false;
        value_ = Int32Reader();
        valueHead_.clear();
        pos = hit;
    }

    // The line that runs on into the next piece keeps its first bytes.
    if (!marked_ && !end)
        headUpTo(d, limit);
    // The next piece starts with the character before `limit`.
    if (limit > 0)
        pieceOffset_ += limit - 1;
    return limit;
}

// Follows a marked line from `pos` to its end or to `limit`; returns where
// the scan goes on.
std::size_t LogScanner::followMarkedLine(const char *d, std::size_t n, std::size_t pos, std::size_t limit, bool end)
{
    // The line end, looked for in growing steps: lines are short as a rule,
    // but need not be.
    std::size_t lineEnd = limit;
    for (std::size_t at = pos, step = 256; at < limit; at += step, step = std::min<std::size_t>(step * 2, 1 << 16)) {
        const std::size_t width = std::min(step, limit - at);
        const void *lf = std::memchr(d + at, '\n', width);
        const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - d) : at + width;
        const void *cr = std::memchr(d + at, '\r', lfAt - at);
        if (cr || lf) {
            lineEnd = cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - d) : lfAt;
            break;
        }
    }

    // Markers that start in [pos, lineEnd); one that starts just before
    // `limit` is seen whole in the bytes after it.
    if (!bootloader_) {
        const std::size_t searchEnd = lineEnd < limit || end ? lineEnd : std::min(n, limit + Lookahead);
        const std::string_view part(d + pos, searchEnd - pos);
        auto startsInLine = [&](std::size_t at) { return at != std::string_view::npos && pos + at < lineEnd; };
        bootloader_ = startsInLine(part.find(BootloaderMarker));
        if (!bootloader_ && !cpsi_)
            cpsi_ = startsInLine(part.find(CpsiMarker));
        if (!bootloader_ && !(cnsmod_ && tabCnsmod_)) {
            for (std::size_t at = part.find(CnsmodMarker); startsInLine(at);
                 at = part.find(CnsmodMarker, at + CnsmodMarker.size())) {
                const std::size_t p = pos + at;
                if (!cnsmod_) {
                    cnsmod_ = true;
                    cnsmodAtStart_ = offsetOf(p) == lineStart_;
                    valueStart_ = offsetOf(p) + CnsmodMarker.size();
                }
                if (p > 0 && d[p - 1] == '\t') {
                    tabCnsmod_ = true;
                    break;
                }
            }
        }
    }
    keepHead(d + pos, lineEnd - pos);
    if (cnsmod_ && !cnsmodAtStart_ && !bootloader_ && offsetOf(lineEnd) > valueStart_) {
        const std::size_t from = static_cast<std::size_t>(std::max(valueStart_, offsetOf(pos)) - pieceOffset_);
        value_.feed(d + from, lineEnd - from);
        if (valueHead_.size() < ShownValue)
            valueHead_.append(d + from, std::min(lineEnd - from, ShownValue - valueHead_.size()));
    }
    if (lineEnd == limit)
        return limit;

    endLine();
    std::size_t next = lineEnd + 1;
    if (d[lineEnd] == '\r' && next < limit && d[next] == '\n')
        ++next;
    floor_ = next;
    newLine(offsetOf(next));
    return next;
}

void LogScanner::endLine()
{
    marked_ = false;
    if (!bootloader_ && !tabCnsmod_ && !cpsi_)
        return; // a "+CNSMOD: " without a tab before it, alone
    entry_.assign(cut_ ? wholeCharacters(head_) : std::string_view(head_));
    if (cut_)
        entry_.append(Ellipsis);
    if (!bootloader_ && tabCnsmod_) {
        std::string_view mode;
        if (!cnsmodAtStart_) {
            const std::optional<std::int32_t> number = value_.value();
            if (!number) {
                std::string line = head_.substr(0, ShownLine);
                if (head_.size() > ShownLine || cut_)
                    line.append("...");
                failed_ = true;
                error_ = "the network mode '" + valueHead_ + "' of the line \"" + line +
                         "\" is not a signed 32-bit whole number";
                return;
            }
            mode = networkModeText(*number);
        }
        entry_.append(" - ");
        entry_.append(mode);
    }
    add_(entry_);
}

void LogScanner::finish()
{
    if (marked_ && !failed_)
        endLine();
}

LogParseResult scanText(TextReader &reader, const std::function<void(std::string_view)> &add)
{
    LogParseResult result;
    LogScanner scanner(add);
    std::size_t keep = 0, from = 0;
    for (;;) {
        std::string_view piece;
        bool end = false;
        if (!reader.next(keep, piece, end)) {
            result.ok = false;
            result.error = reader.error();
            return result;
        }
        const std::size_t done = scanner.scan(piece, from, end);
        if (!scanner.failed() && end)
            scanner.finish();
        if (scanner.failed()) {
            result.ok = false;
            result.error = scanner.error();
            return result;
        }
        if (end)
            return result;
        // What is not done yet comes again, with the character before it.
        const std::size_t keepFrom = done > 0 ? done - 1 : 0;
        keep = piece.size() - keepFrom;
        from = done - keepFrom;
    }
}

} // namespace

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
    if (at == std::string_view::npos || at == 0)
        return std::string_view();
    Int32Reader value;
    const std::string_view rest = line.substr(at + CnsmodMarker.size());
    value.feed(rest.data(), rest.size());
    const std::optional<std::int32_t> mode = value.value();
    if (!mode)
        return std::nullopt;
    return networkModeText(*mode);
}

LogParseResult parseLogFile(const std::string &path, const std::function<void(std::string_view)> &add)
{
    std::error_code ec;
    // Only a regular file counts as present; anything else in its place is
    // skipped like a missing file.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return {};
    TextReader reader;
    if (!reader.open(path)) {
        LogParseResult result;
        result.ok = false;
        result.error = reader.error();
        return result;
    }
    return scanText(reader, add);
}

LogParseResult parseLogBuffer(std::string_view bytes, const std::function<void(std::string_view)> &add)
{
    TextReader reader;
    reader.openBuffer(bytes);
    return scanText(reader, add);
}

} // namespace ct
