// configtool-cli's maintenance commands: the firmware and bootloader
// updates and the format through the core's workflows, and the terminal's
// log, clock and identity.

#include "cli/MaintenanceCommands.h"

#include "cli/BatchRunner.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "device/TerminalSource.h"
#include "firmware/BootloaderUpdate.h"
#include "firmware/FormatDrive.h"
#include "model/BatchReport.h"
#include "model/ConfigFile.h"
#include "model/ModelProfiles.h"
#include "model/TerminalModel.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"
#include "terminal/LogParser.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace ct::cli {

using namespace cliout;

namespace {

// The terminal attached within --wait, or the exit status that says why not.
int attach(CliSession &s, const CliOptions &o)
{
    // Without --wait the wait is 10 s, and that same number is named in the error line, so the
    // message always matches the wait that was actually used.
    const int seconds = o.waitSeconds.value_or(10);
    if (s.waitForTerminal(seconds))
        return Ok;
    // An interruption during the wait gets its own exit status, so Ctrl+C is not reported as a
    // terminal that never came.
    if (CliSession::interrupted())
        return Interrupted;
    err(QStringLiteral("no terminal found within %1 s").arg(seconds));
    return NoTerminal;
}

// The status lines of what went wrong, on standard error (with --verbose
// they are there already).
void explain(const CliSession &s)
{
    // With --verbose every status line already went to standard error as it came, so printing them
    // again here would show each one twice.
    if (s.status.verbose)
        return;
    for (const QString &line : s.status.lines)
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

// A --drive that is no folder is a usage error, found before any terminal
// is asked.
bool driveUsable(const CliOptions &o)
{
    // An empty --drive means none was given and the drive is found later, so only a path that was
    // given is checked here.
    if (o.drive.isEmpty() || QFileInfo(o.drive).isDir())
        return true;
    err(QStringLiteral("--drive %1: no such folder").arg(o.drive));
    return false;
}

// An update's image and drive checked before any terminal is asked: Ok or
// the usage error.
int updateUsable(const CliOptions &o, bool bootloader)
{
    // The image is judged first, so a missing or wrong-kind file is a usage error even when
    // --drive is also wrong.
    if (const QString problem = imageProblem(o.file, bootloader); !problem.isEmpty()) {
        err(problem);
        return Usage;
    }
    return driveUsable(o) ? Ok : Usage;
}

// The link keeps paths in the local 8-bit file name encoding; decodeName undoes the encodeName
// used in driveProblem and runLog.
QString pathText(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString sha256Of(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty string stands for a file that could not be opened or read, and it goes into the
    // report as it is.
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// Empty text becomes JSON null, so "serial", "model" and "drive" read as unknown rather than as an
// empty string.
QJsonValue orNull(const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// The workflow's steps on standard error, with how long they may take.
void showStep(const WorkflowProgress &p, const OperationClock &clock)
{
    // Progress without step text prints nothing.
    if (p.step.isEmpty())
        return;
    QString line = p.step;
    if (p.deadline) {
        // The time-left text has its first letter lowered so it reads on after the step and its
        // comma, as one line.
        QString left = timeLeftText(*p.deadline - clock.now(), true);
        left[0] = left[0].toLower();
        line += QStringLiteral(", ") + left;
    }
    err(line);
}

// After an update the terminal may have come back as a new device, or not
// at all: the session looks for it afresh once the workflow is over (asked
// for while the searches are held back).
void followTerminal(CliSession &s, bool wasAttached)
{
    // Only a terminal that was attached before the update is looked for again.
    if (!wasAttached)
        return;
    // The attached mark is cleared first, so the search starts from no terminal instead of keeping
    // the one from before the update.
    s.link.MyDeviceAttachedStatus = 0;
    s.search();
}

} // namespace

// The simulated terminal's clock and sleep callbacks capture this clock, so they are cleared
// before it is gone.
CliClock::~CliClock()
{
    if (sim_) {
        sim_->clock = nullptr;
        sim_->sleep = nullptr;
    }
}

void CliClock::simulate(SimTerminal &sim)
{
    sim_ = &sim;
    // Both callbacks share simulatedMs_: a sleep inside the simulated terminal moves this clock's
    // now() on by the same amount.
    sim.clock = [this] { return simulatedMs_; };
    sim.sleep = [this](std::chrono::milliseconds d) { simulatedMs_ += d.count(); };
}

std::int64_t CliClock::now() const
{
    // Simulated time starts at 0 and moves only through wait() and the simulated terminal's
    // sleeps.
    if (sim_)
        return simulatedMs_;
    using namespace std::chrono;
    // steady_clock is used so that deadlines measured against now() do not jump when the wall
    // clock is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CliClock::wait(int ms)
{
    if (sim_) {
        // In simulation a wait takes no real time, but processEvents still lets queued events such
        // as hot-plug and interruption be handled.
        simulatedMs_ += ms;
        QCoreApplication::processEvents();
    } else if (ms > 0 && !CliSession::interrupted()) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        // The session's change signal ends the wait early once an interruption is caught, so
        // Ctrl+C need not sit out a long timer.
        QObject::connect(&session_, &CliSession::changed, &loop, [&loop] {
            if (CliSession::interrupted())
                loop.quit();
        });
        loop.exec();
    }
    // Every wait that ends with an interruption caught calls onInterrupt again, so it may run more
    // than once for one Ctrl+C.
    if (CliSession::interrupted() && onInterrupt)
        onInterrupt();
}

CliWorkflows::CliWorkflows(CliSession &s, TerminalSource &source, const AppSettings &settings)
    : session(s), clock(s), parts(s.model, s.link, clock), drives_(platformDriveDevices())
{
    // With a simulated terminal source, the workflows and that terminal run on one simulated time.
    if (SimTerminal *sim = source.sim())
        clock.simulate(*sim);
    s.link.exchange.setTimeouts(settings.timeouts());
    // The parts get a plain pointer; drives_ owns the object and lives as long as this
    // CliWorkflows.
    parts.drives = drives_.get();
    // Each workflow step goes to standard error through showStep as it comes.
    parts.onProgress = [this](const WorkflowProgress &p) { showStep(p, clock); };
}

CliWorkflows::~CliWorkflows() = default;

// This prints driveProblem's line and reports whether there was none.
bool CliWorkflows::useDrive(const QString &given)
{
    const QString problem = driveProblem(given);
    if (!problem.isEmpty())
        err(problem);
    return problem.isEmpty();
}

QString CliWorkflows::driveProblem(const QString &given)
{
    DeviceLink &link = session.link;
    if (!given.isEmpty()) {
        // A given folder is taken without a check here; it is made absolute and gets a trailing
        // '/', so "T" under /home/u becomes "/home/u/T/", and runLog appends file names to it
        // directly.
        link.setTerminalDrive(QFile::encodeName(QFileInfo(given).absoluteFilePath() + QLatin1Char('/')).toStdString());
        return QString();
    }
    // The desktop may have mounted the drive since the terminal was found.
    if (link.TerminalDrive.empty())
        link.ScanDrive();
    // Here there is still no drive, whether none was known or the scan found none.
    if (!link.TerminalDrive.empty())
        return QString();
    // When the platform sees the drive but has not mounted it, its line naming the mount command
    // is returned instead of the generic one.
    const QString unmounted = unmountedDriveLine(parts);
    return unmounted.isEmpty() ? QStringLiteral("the terminal's drive was not found; give it with --drive DIR")
                               : unmounted;
}

QString imageProblem(const QString &image, bool bootloader)
{
    // The checks run in order: existence, the kind, then the contents. The first problem found is
    // the one returned.
    if (!QFileInfo(image).isFile())
        return QStringLiteral("%1: no such file").arg(image);
    // The kind is judged only by the name ending, so "X_Bootloader.bin" given to update-firmware
    // gets the second error.
    const bool bootloaderName = image.endsWith(QStringLiteral("Bootloader.bin"));
    if (bootloader && !bootloaderName)
        return QStringLiteral("ERROR: This is not a Bootloader file.");
    if (!bootloader && bootloaderName)
        return QStringLiteral("ERROR: This is a Bootloader file not a FW file.");
    // Any lines from checkImage are joined into one message; with no lines the result is empty and
    // the image is usable.
    return checkImage(image).lines.join(QLatin1Char('\n'));
}

namespace {

// What a firmware update's report keeps of the attached unit before the
// update: its version and serial read.
FirmwareUnit firmwareUnitBefore(CliWorkflows &w, const QString &image)
{
    FirmwareUnit u;
    // The report time is in UTC and is taken before anything is read from the unit.
    u.time = QDateTime::currentDateTimeUtc();
    u.image = QFileInfo(image).absoluteFilePath();
    u.imageSha256 = sha256Of(image);
    TerminalModel &model = w.parts.model;
    // A unit whose version could not be read has no model to name.
    if (model.readVersion())
        u.model = modelName(model.identity.type);
    // Only an application is known to answer the serial read.
    if (model.identity.type != TypeBootloader && model.readSerial())
        u.serial = model.identity.serial;
    // This is copied even when the version read failed; cells() then leaves the version blank,
    // because the model is empty.
    u.versionBefore = model.identity.version;
    return u;
}

} // namespace

FirmwareUnit updateFirmwareUnit(CliWorkflows &w, const QString &image)
{
    FirmwareUnit u = firmwareUnitBefore(w, image);
    // versionAfter starts equal to versionBefore, so an update that is never delivered reports no
    // change of version.
    u.versionAfter = u.versionBefore;
    std::optional<std::string> serial;
    // The serial is handed to the update in its wire form, cut to SerialLength; when none was
    // read, none is passed.
    if (!u.serial.isEmpty())
        serial = toWire(u.serial).left(SerialLength).toStdString();

    // Whether the terminal was attached is noted before the update, because the update may make it
    // go.
    const bool attached = w.session.link.MyDeviceAttachedStatus == 1;
    FirmwareUpdate update(w.parts);
    // Ctrl+C during any clock wait stops this update; the lambda refers to the local update, so it
    // is cleared at 270 before update is destroyed.
    w.clock.onInterrupt = [&update] { update.stop(); };
    FirmwareResult r;
    // The terminal search is held back for the whole update, and followTerminal asks for a fresh
    // search while it is still held.
    w.session.holdSearches([&] {
        r = update.run(image, serial);
        if (r.delivered())
            followTerminal(w.session, attached);
    });
    w.clock.onInterrupt = nullptr;
    u.verdict = r.verdict;
    // Only Changed counts as success; any other verdict, delivered or not, leaves ok false.
    u.ok = r.verdict == FirmwareVerdict::Changed;
    if (r.delivered()) {
        u.verdictLine = r.line;
        u.versionBefore = r.versionBefore;
        u.versionAfter = r.versionAfter;
    } else {
        // An update that was not delivered takes the last status line as its reason; with no
        // lines, value(-1) gives an empty string.
        u.verdictLine = w.session.status.lines.value(w.session.status.lines.size() - 1);
    }
    return u;
}

namespace {

// The bootloader update of the attached terminal, once its version says it
// can take one and its drive is known.
struct BootloaderOutcome {
    bool driveMissing = false; // nothing was written: the line on standard error says why
    BootloaderResult result;
    QString verdict; // the verdict's line
    QString line;    // the same, and the format's line after it
    bool ok = false;
    // "code" is null when the result was not delivered, and "format" is null when no format ran.
    QJsonObject more() const
    {
        return {{QStringLiteral("code"), result.delivered() ? QJsonValue(int(result.code)) : QJsonValue()},
                {QStringLiteral("format"), result.format ? QJsonValue(result.format->line) : QJsonValue()}};
    }
};

BootloaderOutcome updateBootloader(CliWorkflows &w, const QString &image, const QString &drive)
{
    CliSession &s = w.session;
    BootloaderOutcome b;
    BootloaderResult &r = b.result;
    BootloaderUpdate update(w.parts);
    // A terminal whose version cannot take a bootloader is neither drive-checked nor written, and
    // its verdict goes through the line choice below.
    if (!update.checkSupported()) {
        r.verdict = BootloaderVerdict::NotSupported;
    } else if (const QString problem = w.driveProblem(drive); !problem.isEmpty()) {
        err(problem);
        b.driveMissing = true;
        b.verdict = b.line = problem;
        return b;
    } else {
        const bool attached = s.link.MyDeviceAttachedStatus == 1;
        s.holdSearches([&] {
            r = update.run(image);
            if (r.delivered())
                followTerminal(s, attached);
        });
    }
    // NotAccepted and UnknownCode get their own text, for example code 7 gives "Bootloader update:
    // result code 7."; any other verdict keeps the result's line, or else the last status line.
    QString line = r.line;
    if (r.verdict == BootloaderVerdict::NotAccepted)
        line = QStringLiteral("Bootloader update: the terminal's answer was not one to the installation.");
    else if (r.verdict == BootloaderVerdict::UnknownCode)
        line = QStringLiteral("Bootloader update: result code %1.").arg(r.code);
    else if (line.isEmpty())
        line = s.status.lines.value(s.status.lines.size() - 1);
    b.verdict = line;
    // A format run after the update adds its line after a space.
    b.line = r.format ? line + QLatin1Char(' ') + r.format->line : line;
    // A new bootloader is of use only with the fresh file system it asks for.
    b.ok = r.verdict == BootloaderVerdict::Updated && (!r.format || r.format->verdict == FormatVerdict::Formatted);
    return b;
}

} // namespace

FirmwareUnit updateBootloaderUnit(CliWorkflows &w, const QString &image, const QString &drive)
{
    // versionAfter stays unknown and verdict stays NotDelivered here; the installation code and
    // format line go into more instead.
    FirmwareUnit u = firmwareUnitBefore(w, image);
    const BootloaderOutcome b = updateBootloader(w, image, drive);
    u.verdictLine = b.line;
    u.ok = b.ok;
    u.more = b.more();
    return u;
}

QJsonObject firmwareUnitJson(const FirmwareUnit &u)
{
    QJsonObject object{{QStringLiteral("time"), u.time.toString(Qt::ISODate)},
                       {QStringLiteral("serial"), orNull(u.serial)},
                       {QStringLiteral("model"), orNull(u.model)},
                       {QStringLiteral("version_before"), qint64(u.versionBefore)},
                       {QStringLiteral("version_after"), u.versionAfter ? QJsonValue(qint64(*u.versionAfter))
                                                                         : QJsonValue()},
                       {QStringLiteral("image"), u.image},
                       {QStringLiteral("image_sha256"), u.imageSha256},
                       {QStringLiteral("verdict"), u.verdictLine},
                       {QStringLiteral("ok"), u.ok}};
    // The keys of more are added last, so a key that is already there is replaced.
    for (auto it = u.more.begin(); it != u.more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QString FirmwareReport::defaultFileName(const QDate &day, bool bootloader)
{
    // The name is the kind and the day as yyyyMMdd, with ".csv" after it.
    return QStringLiteral("%1-%2.csv")
        .arg(bootloader ? QStringLiteral("bootloader") : QStringLiteral("firmware"),
             day.toString(QStringLiteral("yyyyMMdd")));
}

QStringList FirmwareReport::columns()
{
    // The batch's leading columns come first, then the seven of the update, in the order that
    // cells() fills them.
    return BatchRun::leadingColumns()
           + QStringList{QStringLiteral("serial"),        QStringLiteral("model"), QStringLiteral("version_before"),
                         QStringLiteral("version_after"), QStringLiteral("image"), QStringLiteral("image_sha256"),
                         QStringLiteral("verdict")};
}

QStringList FirmwareReport::cells(const BatchRun &run, int unit, const FirmwareUnit &u)
{
    // An empty model means the version read failed, so both version cells stay blank. The version
    // after is also blank when it is unknown, as after a bootloader update.
    const bool known = !u.model.isEmpty();
    return run.leadingCells(unit, u.time)
           + QStringList{u.serial,
                         u.model,
                         known ? QString::number(u.versionBefore) : QString(),
                         known && u.versionAfter ? QString::number(*u.versionAfter) : QString(),
                         u.image,
                         u.imageSha256,
                         u.verdictLine};
}

namespace {

// update-firmware --each and update-bootloader --each: the image on every
// unit plugged in, a report row and a verdict for each.
int updateEach(CliWorkflows &w, const CliOptions &o, TerminalSource &source, bool bootloader)
{
    const QString command = bootloader ? QStringLiteral("update-bootloader") : QStringLiteral("update-firmware");
    // runReportedBatch calls this once for each unit, and it writes the returned cells as that
    // unit's row.
    return runReportedBatch(
        w.session, o, source, command, FirmwareReport::columns(),
        FirmwareReport::defaultFileName(QDate::currentDate(), bootloader), [&](const BatchRun &run, int unit) {
            FirmwareUnit u;
            if (bootloader) {
                // The bootloader path checks the drive inside updateBootloader, after it has seen
                // whether the unit can take an update.
                u = updateBootloaderUnit(w, o.file, o.drive);
            } else if (const QString problem = w.driveProblem(o.drive); !problem.isEmpty()) {
                // Nothing reaches a unit whose drive is not there.
                u = firmwareUnitBefore(w, o.file);
                // Such a unit is read but not updated: ok stays false, and the drive's problem
                // becomes its verdict.
                u.verdictLine = problem;
                err(problem);
            } else {
                u = updateFirmwareUnit(w, o.file);
            }
            // Each unit's JSON line also carries the command, the run's id and the unit's index,
            // so lines from one batch can be told apart.
            if (o.json) {
                QJsonObject object = firmwareUnitJson(u);
                object.insert(QStringLiteral("command"), command);
                object.insert(QStringLiteral("run"), run.id());
                object.insert(QStringLiteral("unit"), unit);
                json(object);
            } else {
                out(QStringLiteral("Unit %1: %2")
                        .arg(u.serial.isEmpty() ? QStringLiteral("(serial unknown)") : u.serial, u.verdictLine));
            }
            // ok feeds the batch's verdict for this unit, and the cells become its report row.
            return ReportedUnit{u.ok, FirmwareReport::cells(run, unit, u)};
        });
}

} // namespace

int runUpdateFirmware(CliSession &s, const CliOptions &o, TerminalSource &source, const AppSettings &settings)
{
    // Image and drive are checked before a session's workflows or a terminal wait begin.
    if (const int rc = updateUsable(o, false))
        return rc;
    CliWorkflows w(s, source, settings);
    s.status.verbose = true; // the lines are the update's progress
    if (o.each)
        return updateEach(w, o, source, /*bootloader*/ false);
    // One unit: wait for it, then choose its drive before anything is read from it.
    if (const int rc = attach(s, o))
        return rc;
    if (!w.useDrive(o.drive))
        return Failed;
    const FirmwareUnit u = updateFirmwareUnit(w, o.file);
    if (o.json) {
        QJsonObject result = firmwareUnitJson(u);
        result.insert(QStringLiteral("command"), QStringLiteral("update-firmware"));
        json(result);
    } else {
        out(u.verdictLine);
    }
    // An update stopped by Ctrl+C exits as Interrupted, not as Failed.
    if (u.verdict == FirmwareVerdict::Stopped && CliSession::interrupted())
        return Interrupted;
    return u.ok ? Ok : Failed;
}

int runUpdateBootloader(CliSession &s, const CliOptions &o, TerminalSource &source, const AppSettings &settings)
{
    if (const int rc = updateUsable(o, true))
        return rc;
    CliWorkflows w(s, source, settings);
    s.status.verbose = true;
    if (o.each)
        return updateEach(w, o, source, /*bootloader*/ true);
    if (const int rc = attach(s, o))
        return rc;
    // The drive is checked inside updateBootloader, so a bootloader update that is not supported
    // never needs one.
    const BootloaderOutcome b = updateBootloader(w, o.file, o.drive);
    // The drive's problem is already on standard error, and nothing is written to standard output.
    if (b.driveMissing)
        return Failed;
    if (o.json) {
        QJsonObject result{{QStringLiteral("command"), QStringLiteral("update-bootloader")},
                           {QStringLiteral("verdict"), b.verdict},
                           {QStringLiteral("image"), QFileInfo(o.file).absoluteFilePath()},
                           {QStringLiteral("ok"), b.ok}};
        const QJsonObject more = b.more();
        for (auto it = more.begin(); it != more.end(); ++it)
            result.insert(it.key(), it.value());
        json(result);
    } else {
        out(b.line);
    }
    return b.ok ? Ok : Failed;
}

int runFormat(CliSession &s, const CliOptions &o, TerminalSource &source, const AppSettings &settings)
{
    CliWorkflows w(s, source, settings);
    if (const int rc = attach(s, o))
        return rc;
    FormatResult r;
    // The format runs with the terminal search held back.
    s.holdSearches([&] { r = FormatDrive(w.parts).run(false); });
    const bool ok = r.verdict == FormatVerdict::Formatted;
    // Only a failed format has its status lines repeated on standard error.
    if (!ok)
        explain(s);
    if (o.json)
        json(QJsonObject{{QStringLiteral("command"), QStringLiteral("format")},
                            {QStringLiteral("verdict"), r.line},
                            {QStringLiteral("code"), int(r.code)},
                            {QStringLiteral("ok"), ok}});
    else
        out(r.line);
    return ok ? Ok : Failed;
}

int runLog(CliSession &s, const CliOptions &o, TerminalSource &source, const AppSettings &settings)
{
    // A bad --drive is a usage error found before any terminal wait.
    if (!driveUsable(o))
        return Usage;
    CliWorkflows w(s, source, settings);
    if (const int rc = attach(s, o))
        return rc;
    if (!w.useDrive(o.drive))
        return Failed;
    // The older file first, as the Log page shows them.
    const QString drive = pathText(s.link.TerminalDrive);
    QStringList entries;
    bool whole = true;
    // An unreadable file is reported but does not stop the other from being read; the entries that
    // were read are still output.
    for (const char *name : {"Logfile.bak", "Logfile.log"}) {
        const QString path = drive + QLatin1String(name);
        const LogParseResult r = parseLogFile(QFile::encodeName(path).toStdString(), [&entries](std::string_view e) {
            entries << QString::fromUtf8(e.data(), static_cast<qsizetype>(e.size()));
        });
        if (!r.ok) {
            err(QStringLiteral("%1 could not be read: %2").arg(path, QString::fromStdString(r.error)));
            whole = false;
        }
    }
    if (!o.out.isEmpty()) {
        // QSaveFile replaces the output file only on commit, so a failed write leaves any earlier
        // file as it was.
        QSaveFile file(o.out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            err(QStringLiteral("cannot write %1: %2").arg(o.out, file.errorString()));
            return Usage;
        }
        for (const QString &entry : entries)
            file.write(entry.toUtf8() + '\n');
        if (!file.commit()) {
            err(QStringLiteral("cannot write %1: %2").arg(o.out, file.errorString()));
            return Usage;
        }
    }
    if (o.json) {
        QJsonObject r{{QStringLiteral("command"), QStringLiteral("log")}, {QStringLiteral("drive"), drive},
                      {QStringLiteral("ok"), whole}};
        // With no --out the entries go into the JSON line; with --out it holds only their count
        // and the file.
        if (o.out.isEmpty()) {
            r.insert(QStringLiteral("entries"), QJsonArray::fromStringList(entries));
        } else {
            r.insert(QStringLiteral("entries"), entries.size());
            r.insert(QStringLiteral("file"), o.out);
        }
        json(r);
    } else if (o.out.isEmpty()) {
        for (const QString &entry : entries)
            out(entry);
    } else {
        out(QStringLiteral("%1 log entries saved to %2").arg(entries.size()).arg(o.out));
    }
    // A log that was only partly read still prints what it has, but exits as Failed.
    return whole ? Ok : Failed;
}

int runClock(CliSession &s, const CliOptions &o)
{
    if (const int rc = attach(s, o))
        return rc;
    TerminalModel &model = s.model;
    // The model decides how the terminal keeps its clock: the display in
    // local time, the others in UTC.
    bool ok = model.readVersion();
    // The clock is written only with --set-now, and only after the version was read.
    if (ok && o.setNow)
        ok = model.writeClock();
    // The clock is read after any write, so what is shown is what the terminal holds now.
    ok = ok && model.readClock();
    if (!ok) {
        explain(s);
        err(QStringLiteral("the terminal's clock could not be %1").arg(o.setNow ? QStringLiteral("set")
                                                                                  : QStringLiteral("read")));
        return Failed;
    }
    // The time as the window shows it, after "Device time : ".
    const QString text = s.status.lines.constLast().section(QStringLiteral(" : "), 1).trimmed();
    // deviceClock's seconds are taken as UTC. For the display they are already local time, so the
    // zone is left out; for other models ISODate ends in "Z".
    const QDateTime counted = QDateTime::fromSecsSinceEpoch(*model.deviceClock, Qt::UTC);
    const QString time = model.identity.type == TypeVeyraDisplay
                             ? counted.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) // a local time, no zone
                             : counted.toString(Qt::ISODate);
    if (o.json)
        json(QJsonObject{{QStringLiteral("command"), QStringLiteral("clock")},
                            {QStringLiteral("time"), time},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("set"), o.setNow}});
    else
        out(text);
    return Ok;
}

int runInfo(CliSession &s, const CliOptions &o, TerminalSource &source, const AppSettings &settings)
{
    if (!driveUsable(o))
        return Usage;
    CliWorkflows w(s, source, settings);
    if (const int rc = attach(s, o))
        return rc;
    TerminalModel &model = s.model;
    bool ok = model.readVersion();
    const TerminalIdentity &id = model.identity;
    // A bootloader is not asked for a serial.
    if (ok && id.type != TypeBootloader)
        ok = model.readSerial();
    if (!ok) {
        explain(s);
        err(QStringLiteral("the terminal could not be read"));
        return Failed;
    }
    // A given drive is used even if it does not work out, and info still succeeds; otherwise the
    // drive is scanned for only when none is known yet.
    if (!o.drive.isEmpty())
        w.useDrive(o.drive);
    else if (s.link.TerminalDrive.empty())
        s.link.ScanDrive();
    const QString drive = pathText(s.link.TerminalDrive);
    // The unmounted line is looked for only when no drive path is known.
    const QString unmounted = drive.isEmpty() ? unmountedDriveLine(w.parts) : QString();
    const ModelProfile *profile = modelProfile(id.type);
    const QString name = profile ? profile->name : QString();
    const QString versionText = fromWire(id.description);
    const QString serial = id.type != TypeBootloader ? id.serial : QString();
    if (o.json) {
        json(QJsonObject{{QStringLiteral("command"), QStringLiteral("info")},
                            {QStringLiteral("model"), modelName(id.type)},
                            {QStringLiteral("name"), orNull(name)},
                            {QStringLiteral("firmware_version"), qint64(id.version)},
                            {QStringLiteral("version_text"), versionText},
                            {QStringLiteral("serial"), orNull(serial)},
                            {QStringLiteral("drive"), orNull(drive)},
                            {QStringLiteral("drive_not_mounted"), orNull(unmounted)}});
    } else {
        out(QStringLiteral("Model: ") + modelName(id.type));
        if (!name.isEmpty())
            out(QStringLiteral("Name: ") + name);
        out(QStringLiteral("Firmware version: %1").arg(id.version));
        out(QStringLiteral("Version text: ") + versionText);
        if (!serial.isEmpty())
            out(QStringLiteral("Serial: ") + serial);
        // The drive line falls back in order: the path, then the unmounted line, then "not found".
        out(QStringLiteral("Drive: ")
            + (!drive.isEmpty() ? drive : !unmounted.isEmpty() ? unmounted : QStringLiteral("not found")));
    }
    return Ok;
}

} // namespace ct::cli
