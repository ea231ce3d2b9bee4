#include "terminal/LogParser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace ct {

namespace {

constexpr std::string_view BootloaderMarker = "Bootloader v";
constexpr std::string_view CnsmodMarker = "+CNSMOD: ";
constexpr std::string_view TabCnsmodMarker = "\t+CNSMOD: ";
constexpr std::string_view CpsiMarker = "+CPSI: ";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Signed 32-bit decimal with optional sign, blanks allowed around it.
std::optional<long long> parseInt32(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;
    bool negative = false;
    if (s[b] == '+' || s[b] == '-') {
        negative = s[b] == '-';
        ++b;
    }
    if (b == e)
        return std::nullopt;
    long long v = 0;
    for (std::size_t k = b; k < e; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return std::nullopt;
        v = v * 10 + (s[k] - '0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return v;
}

enum class LineVerdict { Skip, Add, AddWithMode, Stop };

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
    std::size_t at = line.find(CnsmodMarker);
    if (at == std::string_view::npos || at == 0)
        return std::string_view();
    std::optional<long long> mode = parseInt32(line.substr(at + CnsmodMarker.size()));
    if (!mode)
        return std::nullopt;
    return networkModeText(*mode);
}

LogParseResult parseLogFile(const std::string &path, const std::function<void(std::string_view)> &add)
{
    LogParseResult result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return result;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        result.ok = false;
        result.error = std::strerror(errno);
        return result;
    }

    std::string entry; // reused for "line - mode" entries
    auto handle = [&](std::string_view line) -> bool {
        if (line.find(BootloaderMarker) != std::string_view::npos) {
            add(line);
        } else if (line.find(TabCnsmodMarker) != std::string_view::npos) {
            std::optional<std::string_view> mode = getCNSMOD(line);
            if (!mode) {
                result.ok = false;
                result.error = "Input string was not in a correct format: '" + std::string(line) + "'";
                return false;
            }
            entry.assign(line);
            entry.append(" - ");
            entry.append(*mode);
            add(entry);
        } else if (line.find(CpsiMarker) != std::string_view::npos) {
            add(line);
        }
        return true;
    };

    std::vector<char> buffer(1 << 16);
    std::string carry;      // a line that spans buffer refills
    bool lastWasCR = false; // a CR ended the previous line; a following LF belongs to it
    bool first = true;
    bool stop = false;
    std::size_t n;
    while (!stop && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        std::size_t start = 0;
        if (first) {
            first = false;
            if (n >= 3 && static_cast<unsigned char>(buffer[0]) == 0xEF && static_cast<unsigned char>(buffer[1]) == 0xBB
                && static_cast<unsigned char>(buffer[2]) == 0xBF)
                start = 3;
        }
        std::size_t k = start;
        if (lastWasCR && k < n && buffer[k] == '\n')
            start = ++k;
        lastWasCR = false;
        for (; k < n; ++k) {
            const char c = buffer[k];
            if (c != '\n' && c != '\r')
                continue;
            std::string_view piece(buffer.data() + start, k - start);
            bool goOn;
            if (carry.empty()) {
                goOn = handle(piece);
            } else {
                carry.append(piece);
                goOn = handle(carry);
                carry.clear();
            }
            if (!goOn) {
                stop = true;
                break;
            }
            if (c == '\r') {
                if (k + 1 < n) {
                    if (buffer[k + 1] == '\n')
                        ++k;
                } else {
                    lastWasCR = true;
                }
            }
            start = k + 1;
        }
        if (!stop && start < n)
            carry.append(buffer.data() + start, n - start);
    }
    if (!stop && std::ferror(f)) {
        result.ok = false;
        result.error = std::strerror(errno);
    } else if (!stop && !carry.empty()) {
        handle(carry);
    }
    std::fclose(f);
    return result;
}

} // namespace ct
