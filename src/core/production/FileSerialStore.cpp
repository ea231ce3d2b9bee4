/*
 * Hands out, checks and records serials for the terminal through StationFiles, the shared folder's
 * last number, journal and lists. Every call that changes or relies on those files (take, check,
 * record, list) first takes the station lock with files_.lock(pause, ...) and holds it through its
 * reads and journal writes; only preview reads without it, so take reads everything again. The
 * journal gets a line only when a state tells more than the serial's newest line, so retried steps
 * do not repeat lines.
 */
#include "production/FileSerialStore.h"

#include "production/ProductionFiles.h"
#include "production/ProductionLines.h"
#include "terminal/SerialNumbers.h"

#include <QSysInfo>

namespace ct {

namespace {

// An empty setting falls back to the host name, so every journal line still names a station.
QString stationName(const QString &configured)
{
    return configured.isEmpty() ? QSysInfo::machineHostName() : configured;
}

QString lockLine(const QString &error) { return line::lockFailed(line::quoted(LastSerialLockFileName), error); }

} // namespace

FileSerialStore::FileSerialStore(Options options)
    : options_(std::move(options)),
      files_(options_.folder, stationName(options_.station), options_.lockTimeout)
{
}

// Outside a first run the folder's own state decides through StationFiles::problem; a first run
// can start only from a FirstSerial that is set and parses.
QString FileSerialStore::startProblem(const StationFiles::LastNumber &last) const
{
    if (last.state != StationFiles::LastNumber::State::FirstRun)
        return StationFiles::problem(last);
    if (options_.firstSerial.isEmpty())
        return line::emptyFolder(options_.settingsFile);
    if (!ProductionSerial::parse(options_.firstSerial))
        return line::firstSerialInvalid(options_.firstSerial);
    return QString();
}

// Reads without the lock, so the serial shown can be taken by another station before take runs.
SerialAllocator::Preview FileSerialStore::preview()
{
    const StationFiles::LastNumber last = files_.readLast();
    Preview result;
    result.problem = startProblem(last);
    if (!result.problem.isEmpty())
        return result;
    if (!last.last) {
        result.serial = options_.firstSerial;
        return result;
    }
    // The next serial stays in the last one's series: a last number 41 previews as 42 in that
    // series.
    result.serial = ProductionSerial{last.last->series, last.last->number + 1}.text();
    return result;
}

QString FileSerialStore::journal(const QString &serial, StationFiles::State state,
                                 const std::optional<StationFiles::JournalLine> &newest)
{
    // A unit without a journal line compares against no state; when nothing moves on, the call
    // succeeds without writing.
    if (!StationFiles::movesOn(newest ? std::optional(newest->state) : std::nullopt, state))
        return QString();
    const QString error = files_.journal(serial, state, now());
    return error.isEmpty() ? QString() : line::journalNotWritten(error);
}

SerialAllocator::Reservation FileSerialStore::take(const QString &wanted, const QString &previewed,
                                                   const UnitAtHand &unit, bool returnConfirmed)
{
    Reservation r;
    auto refuse = [&r](const QString &why) { return r = refusal(why); };

    QString lockError;
    const std::unique_ptr<StationLock> lock = files_.lock(pause, lockError);
    if (!lock)
        return refuse(lockLine(lockError));

    // Read again under the lock: another station may have moved on since
    // the preview.
    const StationFiles::LastNumber last = files_.readLast();
    // A used-up series still takes serials typed below its end.
    if (const QString why = startProblem(last); last.state != StationFiles::LastNumber::State::Ok && !why.isEmpty())
        return refuse(why);

    // An empty choice means nothing fits, and the folder's problem is the reason given.
    r.serial = chooseSerial(wanted, previewed, unit, last.last, r.before);
    if (r.serial.isEmpty())
        return refuse(StationFiles::problem(last));

    // Every unit made here is in the journal or a list: a serial found
    // there goes again only to the unit that holds it.
    StationFiles::History h = files_.history(r.serial);
    if (!h.unreadable.isEmpty())
        return refuse(line::listUnreadable(line::quoted(h.unreadable), h.error, r.serial));
    // held: the terminal already carries this serial. ours: this unit reserved it before, the
    // journal has it, and it is not finished, so a retry may reuse it.
    const bool held = r.serial == unit.terminalSerial;
    const bool ours = !held && r.serial == unit.reserved && h.newest && !h.finished();
    // A finished serial goes back only to the unit that holds it, after takeBack, which may ask a
    // question first and journals Returned through the lambda.
    if (h.finished()) {
        if (!held)
            return refuse(line::alreadyFinished(r.serial, h.firstUnit()));
        QString question;
        if (const QString why = takeBack(r.serial, h.firstUnit(), returnConfirmed, question, r.before, [&] {
                return journal(r.serial, StationFiles::State::Returned, h.newest);
            });
            !why.isEmpty())
            return r = refusal(why, question);
        // The local copy is updated so the Reserved line below is compared against Returned, not
        // Finished.
        h.newest->state = StationFiles::State::Returned;
    } else if (h.known() && !held && !ours) {
        if (h.newest)
            return refuse(line::alreadyIssued(r.serial, StationFiles::stateName(h.newest->state), h.newest->station,
                                              StationFiles::readableTime(h.newest->time)));
        return refuse(line::alreadyListed(r.serial, line::quoted(h.listFile)));
    }

    const QString file = line::quoted(LastSerialFileName);
    if (ours) {
        // A retry after a write the terminal did not confirm: the serial is
        // this unit's already, and nothing else changes.
        r.outcome = Outcome::Kept;
    } else if (QString kept; !advances(r.serial, last.last, unit, file, kept)) {
        r.outcome = Outcome::Kept;
        r.after << kept;
    } else {
        // Saving the last number fails the whole take: before is replaced by the one reason and no
        // journal line is written.
        if (const QString error = files_.replaceLast(r.serial); !error.isEmpty()) {
            r.outcome = Outcome::Refused;
            r.before = QStringList{line::lastFileNotSaved(file, error)};
            return r;
        }
        reached("after last number");
        r.outcome = Outcome::Advanced;
        r.after << line::lastSerialSaved();
    }
    // A failed Reserved line refuses the serial even when the last number was already saved.
    if (const QString error = journal(r.serial, StationFiles::State::Reserved, h.newest); !error.isEmpty())
        return refuse(error);
    return r;
}

SerialAllocator::Check FileSerialStore::check(const UnitAtHand &unit, bool returnConfirmed)
{
    Check c;
    auto stop = [&c](const QString &why) {
        c.go = false;
        c.lines = QStringList{line::stepNotRun(why)};
        return c;
    };
    QString lockError;
    const std::unique_ptr<StationLock> lock = files_.lock(pause, lockError);
    if (!lock)
        return stop(lockLine(lockError));
    const QString &serial = unit.terminalSerial;
    // Only the serial already in the terminal is checked; a finished one needs takeBack, whose
    // question and lines go into the Check.
    const StationFiles::History h = files_.history(serial, false);
    if (!h.unreadable.isEmpty())
        return stop(line::listUnreadable(line::quoted(h.unreadable), h.error, serial));
    if (h.finished()) {
        if (const QString why = takeBack(serial, h.firstUnit(), returnConfirmed, c.question, c.lines, [&] {
                return journal(serial, StationFiles::State::Returned, h.newest);
            });
            !why.isEmpty())
            return stop(why);
    }
    // Reached when the serial is not finished or was taken back.
    c.go = true;
    return c;
}

QString FileSerialStore::record(const UnitRecord &unit, StationFiles::State state)
{
    QString lockError;
    const std::unique_ptr<StationLock> lock = files_.lock(pause, lockError);
    if (!lock)
        return lockLine(lockError);
    const StationFiles::History h = files_.history(unit.serial, false);
    if (!h.unreadable.isEmpty())
        return line::fileUnreadable(line::quoted(h.unreadable), h.error);
    // Another station finished a unit with this serial since the step
    // began: two units carry it.
    if (state == StationFiles::State::Finished && h.finished() && returned_ != unit.serial)
        return line::finishedMeanwhile(h.firstUnit());
    return journal(unit.serial, state, h.newest);
}

QString FileSerialStore::recordWritten(const UnitRecord &unit) { return record(unit, StationFiles::State::Written); }

QString FileSerialStore::recordFinished(const UnitRecord &unit) { return record(unit, StationFiles::State::Finished); }

SerialAllocator::ListOutcome FileSerialStore::list(const ListRequest &request)
{
    ListOutcome out;
    QString lockError;
    const std::unique_ptr<StationLock> lock = files_.lock(pause, lockError);
    if (!lock) {
        out.lines << line::serialNotListed(line::quoted(listFileFor(request.type)), lockLine(lockError));
        out.failed = true;
        return out;
    }
    // The callback marks the point after a list line is appended; a failed list leaves the unit
    // unjournalled.
    out.failed = !files_.list(request, out.lines, [this] { reached("after list append"); });
    if (!out.failed && request.listSerial && serialIsSet(request.serial)) {
        const StationFiles::History h = files_.history(request.serial, false);
        const QString error = h.unreadable.isEmpty() ? journal(request.serial, StationFiles::State::Listed, h.newest)
                                                     : line::fileUnreadable(line::quoted(h.unreadable), h.error);
        // A journal failure after a good list only adds a line: failed stays false, since the list
        // line is already written.
        if (!error.isEmpty())
            out.lines << line::unitNotRecorded(request.serial, error);
    }
    return out;
}

} // namespace ct
