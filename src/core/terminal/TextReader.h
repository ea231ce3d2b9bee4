#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ct {

// Reads a text file, or text already in memory, as UTF-8 in pieces of a
// bounded size, so that a file of any size and any line length costs the
// same memory. A leading byte-order mark names UTF-16 or UTF-32 (converted
// to UTF-8) or UTF-8 (skipped); without one the bytes are passed on as they
// are. Invalid sequences are passed on too (a UTF-8 reader replaces them on
// display).
class TextReader {
public:
    // New text per piece read from a file.
    static constexpr std::size_t PieceSize = std::size_t(128) * 1024;
    // The most a caller may carry over from one piece to the next.
    static constexpr std::size_t MaxKeep = 64;

    TextReader();
    ~TextReader();
    TextReader(const TextReader &) = delete;
    TextReader &operator=(const TextReader &) = delete;

    // Opens a regular file; anything else in its place (a folder, a FIFO, a
    // device) is refused without blocking. False with error() set.
    bool open(const std::string &path);
    // Reads `bytes`, which must outlive the reader. UTF-8 text is handed on
    // in place, as one piece.
    void openBuffer(std::string_view bytes);

    // The next piece: the last `keep` bytes of the previous piece, then the
    // text that follows them. `end` is set once nothing follows the piece.
    // False on a read error, with error() set.
    bool next(std::size_t keep, std::string_view &piece, bool &end);

    const std::string &error() const { return error_; }

private:
    class Wide;

    bool fail(const std::string &why);
    // Raw bytes from the file or the buffer into `to`; 0 at the end.
    bool readRaw(char *to, std::size_t room, std::size_t &got);

    int fd_ = -1;
    std::string_view memory_; // openBuffer: what is left of it
    bool fromMemory_ = false;
    bool started_ = false;
    bool finished_ = false;
    std::unique_ptr<Wide> wide_;    // UTF-16 or UTF-32 text
    std::unique_ptr<char[]> block_; // pieces of a UTF-8 file
    std::string converted_;         // pieces of a UTF-16 or UTF-32 text
    std::string raw_;               // its undecoded bytes
    std::string_view last_;         // the piece handed out last
    std::string error_;
};

} // namespace ct
