/*
 * Reads and writes the files a station keeps in its working folder: the last-serial file, a
 * tab-separated journal of serial states, the per-type list files, the ICCID list and a CSV
 * production log. Every path goes through path(), relative to the current directory when the
 * folder is empty. readLast classifies the last-serial file, history and journalSummary scan the
 * journal and lists through eachLine, and journal, list and logStep append lines. A journal line
 * holds the serial, ISO UTC time, station and state, and movesOn decides which state changes are
 * allowed. Of the shown methods only logStep takes the station lock itself.
 */
#include "production/StationFiles.h"

#include "model/BatchReport.h"
#include "production/DurableFile.h"
#include "production/ProductionFiles.h"
#include "production/ProductionLines.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

namespace ct {

namespace {

// These are the four list files that readLastOnce, history and journalSummary look through.
const char *const ListFiles[] = {GprsListFileName, TarvoListFileName, OtherListFileName, IccidListFileName};

// Calls `take` with each line of `file` (without its line end) until it
// returns false. A missing file has no lines. Why the file cannot be read,
// or an empty text.
QString eachLine(const QString &file, const std::function<bool(const QByteArray &line)> &take)
{
    // A missing file returns an empty error without calling take, so callers treat it like an
    // empty file.
    QFile f(file);
    if (!f.exists())
        return QString();
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    // The whole file is read into memory before any line is handed to take, so stopping early only
    // saves parsing.
    const QByteArray content = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return f.errorString();
    // A final line without a line end is still passed on, and a trailing newline yields no extra
    // empty line because the loop stops when start reaches the size. For example, "A\r\nB" gives
    // "A" and "B". Empty lines in the middle are passed on as empty.
    for (qsizetype start = 0; start < content.size();) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArray line = content.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!take(line))
            break;
        start = end + 1;
    }
    return QString();
}

// The serial a list line records: the ICCID list holds the serial, a TAB
// and the ICCID.
QByteArray listedSerial(const QByteArray &line)
{
    // For example, "S\tI" gives "S", and a line without a TAB is returned whole.
    const qsizetype tab = line.indexOf('\t');
    return tab >= 0 ? line.left(tab) : line;
}

QByteArray withoutLineEnd(QByteArray bytes)
{
    // Strips every trailing CR and LF so that a line built by lineBytes compares equal to the
    // lines eachLine hands over.
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

// Only an exact state name matches. A missing, unknown or cut-short name gives nullopt.
std::optional<StationFiles::State> stateFromName(const QByteArray &name)
{
    using S = StationFiles::State;
    for (S s : {S::Reserved, S::Written, S::Listed, S::Finished, S::Returned})
        if (name == StationFiles::stateName(s).toLatin1())
            return s;
    return std::nullopt;
}

// How far a unit has come; a returned unit starts again.
int rank(StationFiles::State s)
{
    // Reserved and Returned share rank 1, so a returned unit may move on to written again. The
    // final zero is reached only for a value outside the enumeration.
    switch (s) {
    case StationFiles::State::Reserved:
    case StationFiles::State::Returned:
        return 1;
    case StationFiles::State::Written:
        return 2;
    case StationFiles::State::Listed:
        return 3;
    case StationFiles::State::Finished:
        return 4;
    }
    return 0;
}

// Names and station names must not break the journal's columns.
QString oneField(QString text)
{
    // Replaces TABs, CRs and LFs with spaces, so "A\tB" becomes "A B" and cannot split one journal
    // field into two.
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

// The station name is made safe once here, so every journal line this object writes uses the
// cleaned name.
StationFiles::StationFiles(QString folder, QString station, std::chrono::milliseconds lockTimeout)
    : folder_(std::move(folder)), station_(oneField(std::move(station))), lockTimeout_(lockTimeout)
{
}

QString StationFiles::path(const QString &name) const
{
    // An empty folder leaves the bare name, which resolves against the current directory.
    return folder_.isEmpty() ? name : QDir(folder_).filePath(name);
}

std::unique_ptr<StationLock> StationFiles::lock(const std::function<void(int ms)> &pause, QString &error) const
{
    // Returns null with error set when the lock file cannot be locked within the timeout. pause is
    // used for the waits in between.
    return StationLock::acquire(path(LastSerialLockFileName), lockTimeout_, pause, error);
}

StationFiles::LastNumber StationFiles::readLast() const
{
    LastNumber result = readLastOnce();
#ifdef Q_OS_WIN
    // Windows keeps a file from being opened, or even seen, for the moment
    // another station replaces it; the new file is there a moment later.
    // (A replace on Linux is never seen half done.)
    for (int attempt = 0; attempt < 25 && result.state != LastNumber::State::Ok
                          && result.state != LastNumber::State::Damaged; ++attempt) {
        QThread::msleep(20);
        result = readLastOnce();
    }
#endif
    return result;
}

StationFiles::LastNumber StationFiles::readLastOnce() const
{
    LastNumber result;
    QFile f(path(LastSerialFileName));
    const QFileInfo info(f.fileName());
    // A dangling symlink fails exists() but not isSymLink(), so it is not taken as a first run and
    // is reported below as "not a file".
    if (!info.exists() && !info.isSymLink()) {
        // A shared folder that failed to mount looks like a first run, but
        // a folder in use holds the lists or the journal.
        result.state = LastNumber::State::FirstRun;
        // The absence becomes Suspicious if any list file or the journal exists.
        for (const char *file : ListFiles)
            if (QFileInfo::exists(path(file)))
                result.state = LastNumber::State::Suspicious;
        if (QFileInfo::exists(path(JournalFileName)))
            result.state = LastNumber::State::Suspicious;
        return result;
    }
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        result.state = LastNumber::State::Unreadable;
        result.reason = info.isFile() ? f.errorString() : QStringLiteral("not a file");
        return result;
    }
    // Only the first line counts; a serial line is short.
    QByteArray line = f.readLine(64);
    if (f.error() != QFileDevice::NoError) {
        result.state = LastNumber::State::Unreadable;
        result.reason = f.errorString();
        return result;
    }
    // Editors on factory PCs may start the file with a UTF-8 mark.
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    // The LF is removed before the CR, so both an LF and a CRLF ending come off.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    result.last = ProductionSerial::parse(QString::fromLatin1(line));
    // A line that does not parse, including an empty file, is Damaged.
    result.state = result.last ? LastNumber::State::Ok : LastNumber::State::Damaged;
    return result;
}

// Returns an empty text when there is nothing to warn about: a first run, or an Ok serial whose
// number is still below MaxNumber.
QString StationFiles::problem(const LastNumber &last)
{
    const QString file = line::quoted(LastSerialFileName);
    switch (last.state) {
    case LastNumber::State::FirstRun:
        return QString();
    case LastNumber::State::Ok:
        if (last.last->number >= ProductionSerial::MaxNumber)
            return line::seriesUsedUp(last.last->series, last.last->text(), file);
        return QString();
    case LastNumber::State::Damaged:
        return line::lastFileDamaged(file);
    case LastNumber::State::Unreadable:
        return line::fileUnreadable(file, last.reason);
    case LastNumber::State::Suspicious:
        return line::lastFileMissing(file);
    }
    return QString();
}

QString StationFiles::replaceLast(const QString &serial) const { return replaceWithLine(path(LastSerialFileName), serial); }

// These names form the journal's fourth column, and stateFromName matches them back.
QString StationFiles::stateName(State s)
{
    switch (s) {
    case State::Reserved:
        return QStringLiteral("reserved");
    case State::Written:
        return QStringLiteral("written");
    case State::Listed:
        return QStringLiteral("listed");
    case State::Finished:
        return QStringLiteral("finished");
    case State::Returned:
        return QStringLiteral("returned");
    }
    return QString();
}

// With no state yet, any state is allowed. After finished, only returned is allowed, and otherwise
// the rank must rise strictly. For example, reserved to written is allowed, written to reserved is
// not, returned to written is allowed, and reserved to reserved or to returned is not.
bool StationFiles::movesOn(std::optional<State> now, State next)
{
    if (!now)
        return true;
    if (*now == State::Finished)
        return next == State::Returned;
    return next != State::Returned && rank(next) > rank(*now);
}

QString StationFiles::readableTime(const QString &isoUtc)
{
    const QDateTime t = QDateTime::fromString(isoUtc, Qt::ISODate);
    // A time that is not valid ISO text is returned unchanged.
    return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC") : isoUtc;
}

QString StationFiles::History::firstUnit() const
{
    // Names the unit by its first finished journal line, or else by its newest line, or else by an
    // empty JournalLine.
    const JournalLine &first = firstFinished ? *firstFinished : newest.value_or(JournalLine{});
    return line::finishedUnit(first.station, readableTime(first.time), iccid);
}

StationFiles::History StationFiles::history(const QString &serial, bool withLists) const
{
    History h;
    // Both the journal and the lists are matched against the serial's wire bytes.
    const QByteArray wanted = toWire(serial);
    // Matching on the serial plus a TAB keeps serial "A1" from matching lines of "A10".
    const QByteArray journalKey = wanted + '\t';
    // On a read error the file name and error are recorded and the history gathered so far is
    // returned.
    auto failed = [&h](const QString &file, const QString &error) {
        h.unreadable = file;
        h.error = error;
        return h;
    };
    QString error = eachLine(path(JournalFileName), [&](const QByteArray &line) {
        if (!line.startsWith(journalKey))
            return true;
        const QList<QByteArray> fields = line.split('\t');
        JournalLine j;
        j.time = QString::fromLatin1(fields.value(1));
        j.station = fromWire(fields.value(2).toStdString());
        // A line cut short by a crash still says the serial was taken.
        j.state = stateFromName(fields.value(3)).value_or(State::Reserved);
        // Lines are read in file order, so newest ends up as the last matching line.
        h.newest = j;
        if (j.state == State::Finished && !h.firstFinished)
            h.firstFinished = j;
        return true;
    });
    if (!error.isEmpty())
        return failed(QString::fromLatin1(JournalFileName), error);
    if (!withLists) {
        if (h.finished())
            h.iccid = history(serial).iccid; // best effort: it only names the unit
        return h;
    }
    // Each list stops at its first matching line. listFile names the first list in ListFiles that
    // holds the serial.
    for (const char *list : ListFiles) {
        const bool iccids = std::string_view(list) == IccidListFileName;
        error = eachLine(path(list), [&](const QByteArray &line) {
            if (listedSerial(line) != wanted)
                return true;
            if (h.listFile.isEmpty())
                h.listFile = QString::fromLatin1(list);
            if (iccids)
                h.iccid = fromWire(line.mid(wanted.size() + 1).toStdString());
            return false;
        });
        if (!error.isEmpty())
            return failed(QString::fromLatin1(list), error);
    }
    return h;
}

QString StationFiles::journal(const QString &serial, State state, const QDateTime &utc) const
{
    // For example, the line reads "S", TAB, the ISO UTC time, TAB, the station, TAB, "reserved".
    // The serial is cleaned like the station name.
    const QString text = oneField(serial) + QLatin1Char('\t') + utc.toUTC().toString(Qt::ISODate) + QLatin1Char('\t')
                         + station_ + QLatin1Char('\t') + stateName(state);
    return appendLine(path(JournalFileName), text);
}

bool StationFiles::list(const SerialAllocator::ListRequest &request, QStringList &lines,
                        const std::function<void()> &afterAppend) const
{
    if (request.serial.isEmpty()) {
        // An empty line would stand for a unit nobody can find again.
        lines << line::fieldEmpty();
        return true;
    }
    // How many lines of `file` are `text`; -1 with `error` set when the
    // file cannot be read.
    auto count = [this](const QString &file, const QByteArray &text, QString &error) {
        int n = 0;
        error = eachLine(path(file), [&](const QByteArray &line) {
            n += line == text;
            return true;
        });
        return error.isEmpty() ? n : -1;
    };
    if (request.listSerial) {
        const QString list = listFileFor(request.type);
        QString error;
        // The list is read only when linesWanted is positive; a zero means the serial is appended
        // without counting. For example, with linesWanted 1 and one line already held, nothing is
        // added, while with linesWanted 2 and one line held, a second line is appended.
        const int held = request.linesWanted > 0 ? count(list, withoutLineEnd(lineBytes(request.serial)), error) : 0;
        if (held < 0) {
            lines << line::serialNotListed(line::quoted(list), error);
            return false;
        }
        if (request.linesWanted > 0 && held >= request.linesWanted) {
            lines << line::notListedAgain(request.serial, line::quoted(list));
        } else {
            if (const QString e = appendLine(path(list), request.serial); !e.isEmpty()) {
                lines << line::serialNotListed(line::quoted(list), e);
                return false;
            }
            // afterAppend runs only after a successful append to the type list, not after an
            // append to the ICCID list.
            if (afterAppend)
                afterAppend();
            lines << line::serialListed();
        }
    }
    if (!request.iccid.isEmpty()) {
        const QString list = QString::fromLatin1(IccidListFileName);
        const QString text = request.serial + QLatin1Char('\t') + request.iccid;
        QString error;
        const int held = request.linesWanted > 0 ? count(list, withoutLineEnd(lineBytes(text)), error) : 0;
        if (held < 0) {
            lines << line::serialAndIccidNotListed(line::quoted(list), error);
            return false;
        }
        // Any existing identical serial-and-ICCID line blocks another whatever linesWanted is, but
        // the list is counted only when linesWanted is positive. A failure returns false and
        // leaves earlier appends in place.
        if (held > 0) {
            lines << line::notListedAgain(request.serial, line::quoted(list));
        } else {
            if (const QString e = appendLine(path(list), text); !e.isEmpty()) {
                lines << line::serialAndIccidNotListed(line::quoted(list), e);
                return false;
            }
            lines << line::serialAndIccidListed();
        }
    }
    return true;
}

} // namespace ct

namespace ct {

StationFiles::JournalSummary StationFiles::journalSummary() const
{
    JournalSummary j;
    QSet<QByteArray> serials;
    // Only non-empty lines are counted. A line is complete when it has exactly four fields, a
    // known state and a valid ISO time, and newestTime is the time of the last complete line in
    // file order.
    QString error = eachLine(path(JournalFileName), [&](const QByteArray &line) {
        if (line.isEmpty())
            return true;
        ++j.lines;
        const QList<QByteArray> fields = line.split('\t');
        serials.insert(fields.value(0));
        const bool complete = fields.size() == 4 && stateFromName(fields[3])
                              && QDateTime::fromString(QString::fromLatin1(fields[1]), Qt::ISODate).isValid();
        if (!complete)
            ++j.incomplete;
        else
            j.newestTime = QString::fromLatin1(fields[1]);
        return true;
    });
    // serials counts distinct first fields. It is set even on a read error, when the set is still
    // empty.
    j.serials = static_cast<int>(serials.size());
    if (!error.isEmpty()) {
        j.unreadable = QString::fromLatin1(JournalFileName);
        j.error = error;
        return j;
    }
    // A reservation reads the lists too: one it cannot read stops it.
    for (const char *list : ListFiles) {
        // take stops at once, but eachLine has already read the whole file, so any read error
        // still shows.
        error = eachLine(path(list), [](const QByteArray &) { return false; });
        if (!error.isEmpty()) {
            j.unreadable = QString::fromLatin1(list);
            j.error = error;
            return j;
        }
    }
    return j;
}

// Gives the CSV header of the production log; logCells must list its cells in the same order.
QStringList StationFiles::logColumns()
{
    return {QStringLiteral("time"),   QStringLiteral("station"), QStringLiteral("step"),
            QStringLiteral("model"),  QStringLiteral("firmware"), QStringLiteral("serial"),
            QStringLiteral("iccid"),  QStringLiteral("result"),  QStringLiteral("status")};
}

QStringList StationFiles::logCells(const QString &station, const StepLog &step)
{
    // The step's lines are joined with " | " so they fit one status cell.
    return {step.time.toUTC().toString(Qt::ISODate), station, step.step, step.model, step.firmware, step.serial,
            step.iccid, step.result, step.lines.join(QStringLiteral(" | "))};
}

QString StationFiles::logStep(const StepLog &step, const std::function<void(int ms)> &pause) const
{
    QString error;
    // The station lock is held until held goes out of scope, which covers the header check and the
    // append.
    const std::unique_ptr<StationLock> held = lock(pause, error);
    if (!held)
        return line::lockFailed(line::quoted(LastSerialLockFileName), error);
    const QString file = path(ProductionLogFileName);
    const QByteArray header = CsvReport::csvLine(logColumns());
    QByteArray bytes = CsvReport::csvLine(logCells(station_, step));
    QFile f(file);
    // An existing non-empty log must start with exactly the header this code writes. Otherwise
    // nothing is appended and the reason is returned.
    if (f.exists() && f.size() > 0) {
        // Another version's columns are not mixed with these.
        if (!f.open(QIODevice::ReadOnly))
            return f.errorString();
        const QByteArray first = f.readLine(4096);
        if (first != header)
            return QStringLiteral("its columns are not this version's (%1)").arg(QString::fromUtf8(first.trimmed()));
    } else {
        // A new or empty log gets the header in the same write as the first row.
        bytes.prepend(header);
    }
    return appendLineDurably(file, bytes);
}

} // namespace ct
