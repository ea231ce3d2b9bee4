/*
 * Holds the part of serial allocation that does not depend on the store: parsing and printing
 * production serials, the two-try reserve and check that asks the operator about a returned unit
 * between tries, the shared decisions the stores use (which serial to reserve, whether the last
 * number moves, taking back a finished serial), and choosing the file or database store from the
 * settings. reserve() and checkUnit() each call the store's take() or check() once without
 * confirmation. They ask the operator only when that try sets a question, and try again only on a
 * yes.
 */
#include "production/SerialAllocator.h"

#include "production/FileSerialStore.h"
#include "production/PgSerialStore.h"
#include "production/ProductionLines.h"
#include "terminal/AppSettings.h"
#include "terminal/SerialNumbers.h"

#include <QSysInfo>

#include <algorithm>

namespace ct {

namespace {
bool isAsciiLetterOrDigit(QChar c)
{
    // Only the ASCII ranges pass, so an accented or other non-ASCII letter is not a series
    // character.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}
} // namespace

std::optional<ProductionSerial> ProductionSerial::parse(const QString &text)
{
    // 17 characters are the 2-character series plus 15 digits: "TM000000000000042" gives series
    // "TM" and number 42.
    if (text.size() != 17 || !isAsciiLetterOrDigit(text[0]) || !isAsciiLetterOrDigit(text[1]))
        return std::nullopt;
    quint64 number = 0;
    for (qsizetype k = 2; k < text.size(); ++k) {
        const char16_t u = text[k].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        // Fifteen digits reach at most 999,999,999,999,999, far below the quint64 limit, so the
        // sum cannot overflow.
        number = number * 10 + (u - '0');
    }
    return ProductionSerial{text.left(2), number};
}

QString ProductionSerial::text() const
{
    // Zero-pads the number to 15 digits, so number 42 in series "TM" prints back as
    // "TM000000000000042".
    return series + QStringLiteral("%1").arg(number, 15, 10, QLatin1Char('0'));
}

// Records carry UTC whether the time comes from the test clock or the system.
QDateTime SerialAllocator::now() const { return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc(); }

SerialAllocator::Reservation SerialAllocator::reserve(const QString &wanted, const QString &previewed,
                                                      const UnitAtHand &unit)
{
    // A return confirmed in an earlier step must not let this step follow a finished record.
    returned_.clear();
    Reservation r = take(wanted, previewed, unit, false);
    if (r.question.isEmpty())
        return r;
    // The store has let go of its lock: another station must not wait for
    // a person.
    const bool returned = confirmReturned && confirmReturned(r.question);
    // On a no, or with no confirmReturned set, r stays the first try's refusal.
    if (returned)
        r = take(wanted, previewed, unit, true);
    // The question is only for the stores, so callers never see one.
    r.question.clear();
    return r;
}

SerialAllocator::Check SerialAllocator::checkUnit(const UnitAtHand &unit)
{
    returned_.clear();
    Check c = check(unit, false);
    if (c.question.isEmpty())
        return c;
    const bool returned = confirmReturned && confirmReturned(c.question);
    if (returned)
        c = check(unit, true);
    c.question.clear();
    return c;
}

SerialAllocator::Reservation SerialAllocator::refusal(const QString &why, const QString &question)
{
    Reservation r;
    r.outcome = Outcome::Refused;
    r.before = QStringList{line::serialNotWritten(why)};
    r.question = question;
    return r;
}

QString SerialAllocator::takeBack(const QString &serial, const QString &firstUnit, bool returnConfirmed,
                                  QString &question, QStringList &lines, const std::function<QString()> &record)
{
    if (!returnConfirmed) {
        question = line::returnedQuestion(serial, firstUnit);
        return line::alreadyFinished(serial, firstUnit);
    }
    // The return counts only once the store has kept it: on failure returned_ stays empty and the
    // reason stops the step.
    if (const QString why = record(); !why.isEmpty())
        return why;
    // Marks this serial so the store accepts a record after its finished one during this step.
    returned_ = serial;
    lines << line::recordedReturned(serial);
    return QString();
}

QString SerialAllocator::chooseSerial(const QString &wanted, const QString &previewed, const UnitAtHand &unit,
                                     const std::optional<ProductionSerial> &last, QStringList &before)
{
    // The unit's own serial, or one this station took for it already, is
    // never swapped for another.
    const bool ours = !wanted.isEmpty() && (unit.terminalSerial == wanted || unit.reserved == wanted);
    const std::optional<ProductionSerial> asked = ProductionSerial::parse(wanted);
    // Example: the last number is TM…100 and the field still shows the preview TM…100, which
    // another station took since; then TM…101 is reserved, with a line saying so. A wanted serial
    // above the last number, or the unit's own serial, is returned unchanged.
    if (ours || previewed.isEmpty() || wanted != previewed || !asked || !last || asked->series != last->series
        || asked->number > last->number)
        return wanted;
    // No next number exists in this series; the empty result tells the caller to refuse.
    if (last->number >= ProductionSerial::MaxNumber)
        return QString();
    const QString next = ProductionSerial{last->series, last->number + 1}.text();
    before << line::usedInstead(next, wanted);
    return next;
}

bool SerialAllocator::advances(const QString &serial, const std::optional<ProductionSerial> &last,
                               const UnitAtHand &unit, const QString &subject, QString &kept)
{
    // With last TM…100: TM…101 advances; TL…101 is kept as another series; TM…050 is kept as held
    // when the unit holds it, else as not above. Without a last number, any well-formed serial
    // advances.
    const std::optional<ProductionSerial> s = ProductionSerial::parse(serial);
    if (!s)
        kept = line::keptNotProductionForm(subject, serial);
    else if (last && s->series != last->series)
        kept = line::keptOtherSeries(subject, serial, last->series);
    else if (last && s->number <= last->number && serial == unit.terminalSerial)
        kept = line::keptHeld(subject, serial);
    else if (last && s->number <= last->number)
        kept = line::keptNotAbove(subject, serial, last->text());
    else
        return true;
    return false;
}

QString heldSerialProblem(const QString &held, const QString &field, bool blankAllowed)
{
    // A blank unit must not lend the step a preview to record as finished.
    if (!serialIsSet(held))
        return blankAllowed ? QString() : line::unitBlank();
    // An empty field passes; a typed serial must match the one the unit holds.
    if (!field.isEmpty() && field != held)
        return line::fieldNotUnits(held, field);
    return QString();
}

QString stationName(const AppSettings &settings)
{
    const QString station = settings.text(QStringLiteral("Production/StationName")).trimmed();
    // A blank or whitespace-only StationName falls back to the host name.
    return station.isEmpty() ? QSysInfo::machineHostName() : station;
}

namespace {
// Only a FirstSerial someone wrote into a settings file starts a new
// series: an empty folder alone may be a share that did not mount.
QString firstSerialSetting(const AppSettings &settings)
{
    const QString firstKey = QStringLiteral("Production/FirstSerial");
    // isSet separates a value written into the file from a default.
    return settings.isSet(firstKey) ? settings.text(firstKey).trimmed() : QString();
}
} // namespace

PgSerialStore::Options PgSerialStore::Options::fromSettings(const AppSettings &settings)
{
    Options o;
    o.conninfo = settings.text(QStringLiteral("Production/Ledger")).trimmed();
    // Zero or negative timeouts are raised to one second.
    o.connectTimeoutS = std::max(1, settings.integer(QStringLiteral("Production/LedgerConnectTimeoutS")));
    o.statementTimeoutS = std::max(1, settings.integer(QStringLiteral("Production/LedgerTimeoutS")));
    o.station = stationName(settings);
    o.firstSerial = firstSerialSetting(settings);
    o.settingsFile = settings.fileName();
    return o;
}

FileSerialStore::Options FileSerialStore::Options::fromSettings(const AppSettings &settings)
{
    const int lockSeconds = settings.integer(QStringLiteral("Production/LockTimeoutS"));
    Options o;
    // A lock timeout of zero or less means 10 seconds.
    o.lockTimeout = std::chrono::seconds(lockSeconds > 0 ? lockSeconds : 10);
    o.station = stationName(settings);
    o.firstSerial = firstSerialSetting(settings);
    o.settingsFile = settings.fileName();
    return o;
}

std::unique_ptr<SerialAllocator> makeSerialAllocator(const AppSettings &settings)
{
    // A non-empty Ledger connection string selects the database store; otherwise the station uses
    // the file store.
    if (!settings.text(QStringLiteral("Production/Ledger")).trimmed().isEmpty())
        return std::make_unique<PgSerialStore>(PgSerialStore::Options::fromSettings(settings));
    return std::make_unique<FileSerialStore>(FileSerialStore::Options::fromSettings(settings));
}

} // namespace ct
