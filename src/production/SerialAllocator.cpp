/*
 * Parses and prints production serials and builds the file-backed allocator from the settings.
 */
#include "production/SerialAllocator.h"

#include "production/FileSerialStore.h"
#include "terminal/AppSettings.h"

namespace ct {

namespace {
bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}
} // namespace

std::optional<ProductionSerial> ProductionSerial::parse(const QString &text)
{
    if (text.size() != 17 || !isAsciiLetterOrDigit(text[0]) || !isAsciiLetterOrDigit(text[1]))
        return std::nullopt;
    quint64 number = 0;
    for (qsizetype k = 2; k < text.size(); ++k) {
        const char16_t u = text[k].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        // There are at most 15 digits, so the largest value, 999 999 999 999 999, fits in quint64.
        // For example, "TM000000000000042" gives series "TM" and number 42.
        number = number * 10 + (u - '0');
    }
    return ProductionSerial{text.left(2), number};
}

QString ProductionSerial::text() const
{
    // Zero-padding to 15 digits makes the text parse back to the same serial: TM and 42 give
    // TM000000000000042.
    return series + QStringLiteral("%1").arg(number, 15, 10, QLatin1Char('0'));
}

std::unique_ptr<SerialAllocator> makeSerialAllocator(const AppSettings &settings)
{
    const int lockSeconds = settings.integer(QStringLiteral("Production/LockTimeoutS"));
    // A timeout of zero or below falls back to 10 seconds.
    return std::make_unique<FileSerialStore>(QString(), std::chrono::seconds(lockSeconds > 0 ? lockSeconds : 10));
}

} // namespace ct
