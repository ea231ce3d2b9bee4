#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ct {

// The value of one hexadecimal digit of either case, or -1.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two lower-case hexadecimal digits per byte, as recordings hold them.
inline std::string hexText(const std::uint8_t *bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(count * 2);
    for (std::size_t k = 0; k < count; ++k) {
        s.push_back(digits[bytes[k] >> 4]);
        s.push_back(digits[bytes[k] & 0xF]);
    }
    return s;
}

} // namespace ct
