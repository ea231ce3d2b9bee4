#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>

// A broken promise stops the run like a crash, so that libFuzzer keeps the
// input that broke it.
#define FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                           \
        if (!(condition)) {                                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);                        \
            std::abort();                                                                                          \
        }                                                                                                          \
    } while (false)

namespace fuzz {

// `bytes` converted between two encodings by the C library; nothing when it
// holds a sequence the source encoding does not allow, or a cut one.
inline std::optional<std::string> convert(std::string_view bytes, const char *from, const char *to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// True when `bytes` is well-formed UTF-8 (the C library's converter
// refuses what is not; from UTF-8 to UTF-8 it would only copy).
inline bool isUtf8(std::string_view bytes) { return convert(bytes, "UTF-8", "UTF-32LE").has_value(); }

// The conversion of text known to be convertible.
inline std::string converted(std::string_view bytes, const char *from, const char *to)
{
    std::optional<std::string> out = convert(bytes, from, to);
    FUZZ_CHECK(out.has_value());
    return *out;
}

// The bytes as text: themselves when they are UTF-8, otherwise each byte
// one character (Latin-1), in UTF-8.
inline std::string asText(std::string_view bytes)
{
    return isUtf8(bytes) ? std::string(bytes) : converted(bytes, "ISO-8859-1", "UTF-8");
}

// The encoding a leading byte-order mark names (as iconv calls it) and the
// mark's length; "UTF-8" and 0 without one.
inline const char *byteOrderMark(std::string_view b, std::size_t &length)
{
    auto starts = [b](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    length = 4;
    if (starts("\xFF\xFE\x00\x00"sv))
        return "UTF-32LE";
    if (starts("\x00\x00\xFE\xFF"sv))
        return "UTF-32BE";
    length = 3;
    if (starts("\xEF\xBB\xBF"sv))
        return "UTF-8";
    length = 2;
    if (starts("\xFF\xFE"sv))
        return "UTF-16LE";
    if (starts("\xFE\xFF"sv))
        return "UTF-16BE";
    length = 0;
    return "UTF-8";
}

// The text as a reader that honours byte-order marks sees it, in UTF-8;
// nothing when a UTF-16 or UTF-32 text is not well formed (the reader then
// puts replacement characters in, which this does not imitate).
inline std::optional<std::string> asUtf8(std::string_view bytes)
{
    std::size_t mark = 0;
    const std::string_view encoding = byteOrderMark(bytes, mark);
    bytes.remove_prefix(mark);
    if (encoding == "UTF-8")
        return std::string(bytes);
    return convert(bytes, encoding.data(), "UTF-8");
}

} // namespace fuzz
