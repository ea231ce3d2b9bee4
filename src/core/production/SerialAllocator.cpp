#include "production/SerialAllocator.h"

#include "production/FileSerialStore.h"
#include "production/PgSerialStore.h"
#include "terminal/AppSettings.h"

#include <QSysInfo>

#include <algorithm>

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
        number = number * 10 + (u - '0');
    }
    return ProductionSerial{text.left(2), number};
}

QString ProductionSerial::text() const
{
    return series + QStringLiteral("%1").arg(number, 15, 10, QLatin1Char('0'));
}

SerialAllocator::Reservation SerialAllocator::refusal(const QString &why)
{
    Reservation r;
    r.outcome = Outcome::Refused;
    r.before = QStringList{QStringLiteral("Serial not written: %1").arg(why)};
    return r;
}

QString SerialAllocator::chooseSerial(const QString &wanted, const QString &previewed, const UnitAtHand &unit,
                                     const std::optional<ProductionSerial> &last, QStringList &before)
{
    const bool heldAlready = !unit.terminalSerial.isEmpty() && unit.terminalSerial == wanted;
    const std::optional<ProductionSerial> asked = ProductionSerial::parse(wanted);
    if (heldAlready || previewed.isEmpty() || wanted != previewed || !asked || !last || asked->series != last->series
        || asked->number > last->number)
        return wanted;
    if (last->number >= ProductionSerial::MaxNumber)
        return QString();
    const QString next = ProductionSerial{last->series, last->number + 1}.text();
    before << QStringLiteral("%1 is used instead of %2, which another station took.").arg(next, wanted);
    return next;
}

bool SerialAllocator::advances(const QString &serial, const std::optional<ProductionSerial> &last,
                               const UnitAtHand &unit, const QString &subject, QString &kept)
{
    const std::optional<ProductionSerial> s = ProductionSerial::parse(serial);
    if (!s)
        kept = QStringLiteral("%1 not changed: %2 is not two letters and 15 digits.").arg(subject, serial);
    else if (last && s->series != last->series)
        kept = QStringLiteral("%1 not changed: %2 is not of the %3 series.").arg(subject, serial, last->series);
    else if (last && s->number <= last->number && serial == unit.terminalSerial)
        kept = QStringLiteral("%1 not changed: the terminal already holds %2.").arg(subject, serial);
    else if (last && s->number <= last->number)
        kept = QStringLiteral("%1 not changed: %2 is not above %3.").arg(subject, serial, last->text());
    else
        return true;
    return false;
}

std::unique_ptr<SerialAllocator> makeSerialAllocator(const AppSettings &settings)
{
    const QString ledger = settings.text(QStringLiteral("Production/Ledger")).trimmed();
    if (!ledger.isEmpty()) {
        PgSerialStore::Options o;
        o.conninfo = ledger;
        o.connectTimeoutS = std::max(1, settings.integer(QStringLiteral("Production/LedgerConnectTimeoutS")));
        o.statementTimeoutS = std::max(1, settings.integer(QStringLiteral("Production/LedgerTimeoutS")));
        o.station = settings.text(QStringLiteral("Production/StationName")).trimmed();
        if (o.station.isEmpty())
            o.station = QSysInfo::machineHostName();
        const QString first = settings.text(QStringLiteral("Production/FirstSerial")).trimmed();
        if (!first.isEmpty())
            o.firstSerial = first;
        return std::make_unique<PgSerialStore>(o);
    }
    const int lockSeconds = settings.integer(QStringLiteral("Production/LockTimeoutS"));
    return std::make_unique<FileSerialStore>(QString(), std::chrono::seconds(lockSeconds > 0 ? lockSeconds : 10));
}

} // namespace ct
