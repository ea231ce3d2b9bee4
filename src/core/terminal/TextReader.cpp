/*
 * Delivers a regular file or a caller's buffer as UTF-8 pieces through repeated next() calls,
 * after open() or openBuffer(). The first call looks for a byte-order mark. UTF-8 goes out
 * straight from block_ for a file, or in place for a buffer, while UTF-16 and UTF-32 are decoded
 * by Wide into converted_. Each later call first puts the requested tail of the previous piece in
 * front, so a caller can rejoin a line or marker split across pieces. A short read marks the end,
 * since readRaw fills its room whenever the file has more.
 */
#include "terminal/TextReader.h"

#include "platform/Os.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace ct {

namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The encoding a leading byte-order mark names, and the mark's length.
std::size_t detectByteOrderMark(const unsigned char *p, std::size_t n, Encoding &encoding)
{
    encoding = Encoding::Utf8;
    // The UTF-32LE mark is tested before UTF-16LE because it also begins with FF FE, so UTF-16LE
    // text whose first character is NUL reads as UTF-32LE.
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

// Encodes in one to four bytes, and callers pass only values up to 0x10FFFF that are not
// surrogates. Example: U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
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

// Raw bytes of a UTF-16 or UTF-32 text read per piece: at most this many,
// so that their UTF-8 form stays within a piece and a half.
constexpr std::size_t WideRawPiece = TextReader::PieceSize / 2;

} // namespace

// UTF-16 or UTF-32 to UTF-8, piece by piece: a code unit or a surrogate pair
// cut by a piece boundary is completed by the next piece.
class TextReader::Wide {
public:
    explicit Wide(Encoding e)
        : unit_(e == Encoding::Utf16LE || e == Encoding::Utf16BE ? 2 : 4),
          bigEndian_(e == Encoding::Utf16BE || e == Encoding::Utf32BE)
    {
    }

    // Bytes left from the last call complete a unit first. Then whole units are decoded, and fewer
    // than unit_ leftover bytes wait in partial_. Example: UTF-16 with one byte pending and 5 new
    // bytes decodes 3 units and leaves nothing.
    void convert(const unsigned char *data, std::size_t n, std::string &out)
    {
        std::size_t k = 0;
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

    // An unpaired high surrogate or an incomplete unit at the end becomes one U+FFFD. The reset
    // keeps either from carrying into a later call.
    void finish(std::string &out)
    {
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
        if (unit_ == 4) {
            appendUtf8(out, u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ? Replacement : u);
            return;
        }
        // A waiting high surrogate pairs with a low one: D83D then DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600. Any other unit turns the high surrogate into U+FFFD and is then
        // decoded on its own.
        if (highSurrogate_ != 0) {
            const char32_t high = highSurrogate_;
            highSurrogate_ = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            appendUtf8(out, Replacement);
        }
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
    char32_t highSurrogate_ = 0;
};

TextReader::TextReader() = default;

TextReader::~TextReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TextReader::fail(const std::string &why)
{
    error_ = why;
    return false;
}

// fd_ keeps the descriptor even when the file is refused, and the destructor closes it.
bool TextReader::open(const std::string &path)
{
    // Non-blocking, so that a FIFO in the file's place cannot hang the
    // window; only regular files are read.
    fd_ = os::openForReading(path);
    if (fd_ < 0)
        return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return fail(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    return true;
}

void TextReader::openBuffer(std::string_view bytes)
{
    memory_ = bytes;
    fromMemory_ = true;
}

bool TextReader::readRaw(char *to, std::size_t room, std::size_t &got)
{
    got = 0;
    if (fromMemory_) {
        got = std::min(room, memory_.size());
        std::memcpy(to, memory_.data(), got);
        memory_.remove_prefix(got);
        return true;
    }
    // Fill the whole room where the file allows it, so that pieces are
    // full and the byte-order mark is always seen whole.
    while (got < room) {
        const ssize_t n = ::read(fd_, to + got, room - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        // A count below room therefore happens only at end of file, which next() relies on to set
        // finished_.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool TextReader::next(std::size_t keep, std::string_view &piece, bool &end)
{
    // The carried bytes live in block_ or converted_, which this call overwrites, so they are
    // copied out first. keep is capped by the previous piece and by MaxKeep.
    keep = std::min({keep, last_.size(), MaxKeep});
    char carried[MaxKeep];
    if (keep > 0)
        std::memcpy(carried, last_.data() + last_.size() - keep, keep);
    last_ = {};
    // After an in-place UTF-8 buffer, later calls return an empty final piece and ignore keep.
    if (finished_ && !wide_ && !block_) {
        // Text in memory went out whole; nothing follows it.
        piece = {};
        end = true;
        return true;
    }

    std::size_t got = 0;
    if (!started_) {
        started_ = true;
        Encoding encoding = Encoding::Utf8;
        if (fromMemory_) {
            const std::size_t mark = detectByteOrderMark(reinterpret_cast<const unsigned char *>(memory_.data()),
                                                         memory_.size(), encoding);
            memory_.remove_prefix(mark);
            if (encoding == Encoding::Utf8) {
                // Nothing to convert: the caller reads the buffer itself.
                finished_ = true;
                piece = last_ = memory_;
                end = true;
                return true;
            }
            wide_ = std::make_unique<Wide>(encoding);
        } else {
            // The MaxKeep extra bytes leave room for carried bytes in front of a full piece on
            // later calls.
            block_ = std::make_unique<char[]>(MaxKeep + PieceSize);
            if (!readRaw(block_.get(), PieceSize, got))
                return false;
            const std::size_t mark =
                detectByteOrderMark(reinterpret_cast<const unsigned char *>(block_.get()), got, encoding);
            // A file of exactly PieceSize bytes is not marked finished here. The next call reads 0
            // bytes and returns only the carried bytes, with end set.
            finished_ = got < PieceSize;
            if (encoding == Encoding::Utf8) {
                piece = last_ = std::string_view(block_.get() + mark, got - mark);
                end = finished_;
                return true;
            }
            wide_ = std::make_unique<Wide>(encoding);
            converted_.clear();
            wide_->convert(reinterpret_cast<const unsigned char *>(block_.get() + mark), got - mark, converted_);
            // Later pieces are read into raw_ instead, so the block is no longer needed.
            block_.reset();
            if (finished_)
                wide_->finish(converted_);
            piece = last_ = converted_;
            end = finished_;
            return true;
        }
    }

    if (wide_) {
        // converted_ restarts with the carried bytes, then grows with the newly decoded text.
        converted_.assign(carried, keep);
        if (!finished_) {
            raw_.resize(WideRawPiece);
            if (!readRaw(raw_.data(), WideRawPiece, got))
                return false;
            wide_->convert(reinterpret_cast<const unsigned char *>(raw_.data()), got, converted_);
            finished_ = got < WideRawPiece;
            if (finished_)
                wide_->finish(converted_);
        }
        piece = last_ = converted_;
    } else {
        if (keep > 0)
            std::memcpy(block_.get(), carried, keep);
        if (!finished_) {
            if (!readRaw(block_.get() + keep, PieceSize, got))
                return false;
            finished_ = got < PieceSize;
        }
        piece = last_ = std::string_view(block_.get(), keep + got);
    }
    end = finished_;
    return true;
}

} // namespace ct
