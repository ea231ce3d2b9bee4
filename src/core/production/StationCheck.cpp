/*
 * Surveys a factory station's prerequisites and gathers one CheckItem per prerequisite into a
 * StationReport. run makes the working folder absolute, taking the current directory when folder
 * is empty. It decides from the Production/Ledger setting whether serials come from a ledger, then
 * calls the private checks in a fixed order, which is the order the report lists them. lastNumber,
 * ledger and labelPrinter also fill the report's lastSerial, serialSource and printer fields, so a
 * later check can overwrite what an earlier one set. A report passes when no needed item failed,
 * and CheckItem::line renders any item as one status sentence.
 */
#include "production/StationCheck.h"

#include "model/ConfigFile.h"
#include "production/FileSerialStore.h"
#include "production/IccidLookup.h"
#include "production/PgSerialStore.h"
#include "production/ProductionFiles.h"
#include "production/ProductionLines.h"
#include "terminal/AppSettings.h"
#include "terminal/SerialNumbers.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>

namespace ct {

namespace {

// Builds an item with the given fields; needed keeps its default of true and details start empty,
// so a caller clears needed or adds details afterwards.
CheckItem item(CheckItem::Id id, CheckItem::State state, const QString &text, const QString &fix = QString())
{
    CheckItem c;
    c.id = id;
    c.state = state;
    c.text = text;
    c.fix = fix;
    return c;
}

// Trims the text and drops every trailing full stop so that line() can end it with exactly one;
// for example, " disk full.. " becomes "disk full".
QString withoutStop(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

// Gives each Id a stable lowercase identifier. The final return is reached only for a value
// outside the enumeration.
QString CheckItem::key(Id id)
{
    switch (id) {
    case Id::Settings:
        return QStringLiteral("settings");
    case Id::Folder:
        return QStringLiteral("folder");
    case Id::LastNumber:
        return QStringLiteral("last-number");
    case Id::Journal:
        return QStringLiteral("journal");
    case Id::Ledger:
        return QStringLiteral("ledger");
    case Id::IccidService:
        return QStringLiteral("iccid-service");
    case Id::Printer:
        return QStringLiteral("printer");
    case Id::Terminal:
        return QStringLiteral("terminal");
    }
    return QString();
}

// Gives the human title that line() puts before each item's text.
QString CheckItem::title(Id id)
{
    switch (id) {
    case Id::Settings:
        return QStringLiteral("Settings files");
    case Id::Folder:
        return QStringLiteral("Working folder");
    case Id::LastNumber:
        return QStringLiteral("Last serial");
    case Id::Journal:
        return QStringLiteral("Journal and lists");
    case Id::Ledger:
        return QStringLiteral("Ledger");
    case Id::IccidService:
        return QStringLiteral("ICCID service");
    case Id::Printer:
        return QStringLiteral("Printer");
    case Id::Terminal:
        return QStringLiteral("Terminal");
    }
    return QString();
}

// Composes "mark title[ (not checked)]: text[ (not needed)]." and then the fix. For example, a
// failed, unneeded terminal item reads "✗ Terminal: none plugged in (not needed). What to do: plug
// one in to try the USB connection."
QString CheckItem::line() const
{
    const QString mark = state == State::Ok ? QStringLiteral("✓") : state == State::Failed ? QStringLiteral("✗")
                                                                                           : QStringLiteral("–");
    QString text = QStringLiteral("%1 %2%3: %4")
                       .arg(mark, title(id), state == State::Skipped ? QStringLiteral(" (not checked)") : QString(),
                            withoutStop(this->text));
    // Only a failure that does not count against passed() gets this note.
    if (state == State::Failed && !needed)
        text += QStringLiteral(" (not needed)");
    text += QLatin1Char('.');
    // A fix is shown only for failures, so the fix of an Ok or Skipped item never appears.
    if (state == State::Failed && !fix.isEmpty())
        text += QStringLiteral(" What to do: ") + fix;
    return text;
}

// Skipped items never fail the report, and neither does a failed item whose needed is false, such
// as the terminal. An empty item list passes.
bool StationReport::passed() const
{
    for (const CheckItem &c : items)
        if (c.needed && c.state == CheckItem::State::Failed)
            return false;
    return true;
}

// Returns the first item with that id, or nullptr when there is none, such as Terminal when no
// terminal callback is set. The pointer points into items and is only good while that vector is
// unchanged.
const CheckItem *StationReport::item(CheckItem::Id id) const
{
    for (const CheckItem &c : items)
        if (c.id == id)
            return &c;
    return nullptr;
}

StationReport StationCheck::run() const
{
    StationReport report;
    report.station = stationName(settings_);
    // The path is made absolute so that folder messages and serialSource name the full location.
    const QString path = QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath();
    // Ledger mode is chosen by a non-blank Production/Ledger setting alone; lastNumber is then
    // told not to require the last-serial file.
    const bool ledger = !settings_.text(QStringLiteral("Production/Ledger")).trimmed().isEmpty();
    // In ledger mode serialSource stays empty here, and ledger() fills it with where the probe
    // connected.
    report.serialSource = ledger ? QString() : path;
    report.items.push_back(settingsFiles());
    report.items.push_back(workingFolder(path));
    report.items.push_back(lastNumber(ledger, report));
    report.items.push_back(journal());
    report.items.push_back(this->ledger(report));
    report.items.push_back(iccidService());
    report.items.push_back(labelPrinter(report));
    // The terminal is looked at only when the callback is set; a nullopt answer becomes a failed
    // item.
    if (terminal) {
        const std::optional<QString> unit = terminal();
        CheckItem t = unit ? item(CheckItem::Id::Terminal, CheckItem::State::Ok, *unit)
                           : item(CheckItem::Id::Terminal, CheckItem::State::Failed,
                                  QStringLiteral("none plugged in"),
                                  QStringLiteral("plug one in to try the USB connection."));
        // A missing terminal still shows as a failure, but passed() ignores it.
        t.needed = false;
        report.items.push_back(t);
    }
    return report;
}

// Builds the sentence a terminal callback can return as the Terminal item's text, putting the
// model name and the firmware number into it.
QString StationCheck::pluggedIn(std::uint8_t type, std::uint32_t version)
{
    return QStringLiteral("a %1 terminal with firmware %2 is plugged in").arg(modelName(type)).arg(version);
}

// Walks the settings files in the order settings_ lists them. A file with a problem goes to
// problems, a missing file is noted, and a read file is described together with the keys it sets.
CheckItem StationCheck::settingsFiles() const
{
    QStringList read, problems;
    // Which file each key comes from; a key in the user's file hides the
    // system's.
    QMap<QString, QStringList> keyFiles;
    for (const AppSettings::File &f : settings_.files()) {
        // A file with a problem contributes no keys, so its keys do not appear in details.
        if (!f.problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(f.path, f.problem);
            continue;
        }
        if (!f.exists) {
            read << QStringLiteral("%1 not there").arg(f.path);
            continue;
        }
        read << QStringLiteral("%1 (%2)").arg(f.path, f.system ? QStringLiteral("for every user of this computer")
                                                              : QStringLiteral("this user's"));
        for (const QString &key : f.keys)
            keyFiles[key] << f.path;
    }
    // When settings_ lists just one file, the text also names the system file names, joined with
    // commas.
    if (settings_.files().size() == 1)
        read << QStringLiteral("no system file (%1)").arg(settings_.systemFileNames().join(QStringLiteral(", ")));
    CheckItem c;
    // Any problem fails the whole item and only the problems are shown. Otherwise the item is Ok
    // with the read files listed.
    if (!problems.isEmpty())
        c = item(CheckItem::Id::Settings, CheckItem::State::Failed, problems.join(QStringLiteral("; ")),
                 QStringLiteral("make the file readable by every operator (chmod 644) and keep it in INI form."));
    else
        c = item(CheckItem::Id::Settings, CheckItem::State::Ok, read.join(QStringLiteral("; ")));
    // Adds one detail per key, in key order since QMap sorts its keys. The first path recorded for
    // the key is named as the source and any later ones follow "over", for example
    // "Production/FirstSerial from A.ini (over B.ini)".
    for (auto k = keyFiles.cbegin(); k != keyFiles.cend(); ++k) {
        QString detail = QStringLiteral("%1 from %2").arg(k.key(), k.value().first());
        if (k.value().size() > 1)
            detail += QStringLiteral(" (over %1)").arg(k.value().mid(1).join(QStringLiteral(", ")));
        c.details << detail;
    }
    return c;
}

CheckItem StationCheck::workingFolder(const QString &path) const
{
    const QString fix = QStringLiteral("check that the folder (or the share it is on) is mounted and that this "
                                       "account may create and change files in it.");
    const QFileInfo info(path);
    // This covers both a path that does not exist and one that is a file.
    if (!info.isDir())
        return item(CheckItem::Id::Folder, CheckItem::State::Failed, QStringLiteral("%1 is not a folder").arg(path),
                    fix);
    // Writing is tried, not judged from the permission bits: a share
    // mounted read-only, or an access list, says no only when asked.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".configtool-check-XXXXXX")));
    // The probe file is created, written and flushed. QTemporaryFile removes it when the probe
    // object goes out of scope.
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return item(CheckItem::Id::Folder, CheckItem::State::Failed,
                    QStringLiteral("%1 cannot be written (%2)").arg(path, probe.errorString()), fix);
    probe.close();
    // Only the station name and lock timeout of the options are used here, to build StationFiles
    // on the absolute path.
    const FileSerialStore::Options o = FileSerialStore::Options::fromSettings(settings_);
    const StationFiles files(path, o.station, o.lockTimeout);
    QString error;
    // The returned lock is a temporary, so it is released as soon as this condition is evaluated.
    // The call only proves the lock can be taken, waiting through pause for up to the lock
    // timeout.
    if (!files.lock(pause, error))
        return item(CheckItem::Id::Folder, CheckItem::State::Failed,
                    line::lockFailed(line::quoted(LastSerialLockFileName), error),
                    QStringLiteral("stop the station that holds it, or mount the share with locking "
                                   "(no nolock, no local_lock)."));
    // Only files that already exist are judged; a file not there yet passes.
    for (const char *name : {LastSerialFileName, JournalFileName, GprsListFileName, TarvoListFileName,
                             OtherListFileName, IccidListFileName, ProductionLogFileName}) {
        const QFileInfo f(files.path(name));
        if (f.exists() && !f.isWritable())
            return item(CheckItem::Id::Folder, CheckItem::State::Failed,
                        QStringLiteral("%1 in %2 cannot be written").arg(line::quoted(name), path),
                        QStringLiteral("give this account the right to change it."));
    }
    return item(CheckItem::Id::Folder, CheckItem::State::Ok, QStringLiteral("%1 can be written and locked").arg(path));
}

// Reads the last-serial file through a FileSerialStore built from the settings and the folder as
// given, so an empty folder means paths relative to the current directory.
CheckItem StationCheck::lastNumber(bool ledger, StationReport &report) const
{
    FileSerialStore::Options o = FileSerialStore::Options::fromSettings(settings_);
    o.folder = folder;
    FileSerialStore store(o);
    const StationFiles::LastNumber last = store.files().readLast();
    const QString file = line::quoted(LastSerialFileName);
    using State = StationFiles::LastNumber::State;
    const QString fix = QStringLiteral("put the last serial made on the first line of %1, or see \"The first unit "
                                       "of a new factory\" in the production guide.")
                            .arg(file);
    // A damaged or unreadable file fails in both modes, since the fix is the same.
    if (last.state == State::Damaged || last.state == State::Unreadable)
        return item(CheckItem::Id::LastNumber, CheckItem::State::Failed, StationFiles::problem(last), fix);
    // In ledger mode the file only informs: if it holds a serial that serial is shown, and
    // otherwise (first run or suspicious) the item is Skipped rather than failed.
    if (ledger) {
        if (last.state == State::Ok)
            return item(CheckItem::Id::LastNumber, CheckItem::State::Ok,
                        QStringLiteral("%1 holds %2 (the ledger's counter decides)").arg(file, last.last->text()));
        return item(CheckItem::Id::LastNumber, CheckItem::State::Skipped,
                    QStringLiteral("the ledger numbers the units; this station has no %1").arg(file));
    }
    // preview works out the next serial without reserving it. An empty serial means the store
    // cannot number the next unit, and next.problem says why.
    const SerialAllocator::Preview next = store.preview();
    if (next.serial.isEmpty())
        return item(CheckItem::Id::LastNumber, CheckItem::State::Failed, next.problem, fix);
    // lastSerial is set only when the file held a serial, so a first run leaves it empty.
    if (last.last)
        report.lastSerial = last.last->text();
    // When there is no file yet, the text names the starting serial and which settings file
    // supplied FirstSerial.
    const QString text = last.last ? QStringLiteral("%1 holds %2; the next blank unit gets %3")
                                         .arg(file, last.last->text(), next.serial)
                                   : QStringLiteral("no %1 yet; numbering starts at %2 (FirstSerial, from %3)")
                                         .arg(file, next.serial,
                                              settings_.source(QStringLiteral("Production/FirstSerial")).file);
    return item(CheckItem::Id::LastNumber, CheckItem::State::Ok, text);
}

// Uses the folder as given with no station name and a one-second lock timeout; journalSummary only
// reads, so neither matters to it.
CheckItem StationCheck::journal() const
{
    const StationFiles files(folder, QString(), std::chrono::seconds(1));
    const StationFiles::JournalSummary j = files.journalSummary();
    if (!j.error.isEmpty())
        return item(CheckItem::Id::Journal, CheckItem::State::Failed,
                    line::fileUnreadable(line::quoted(j.unreadable), j.error),
                    QStringLiteral("give this account the right to read it."));
    // lines counts only non-empty journal lines, so a journal of blank lines also lands here.
    if (j.lines == 0)
        return item(CheckItem::Id::Journal, CheckItem::State::Ok,
                    QStringLiteral("%1 is empty or not there yet; the list files can be read")
                        .arg(line::quoted(JournalFileName)));
    QString text = QStringLiteral("%1: %2 lines for %3 serials, the newest of %4; the list files can be read")
                       .arg(line::quoted(JournalFileName))
                       .arg(j.lines)
                       .arg(j.serials)
                       .arg(StationFiles::readableTime(j.newestTime));
    // Cut-short lines do not fail the check; they are reported so the operator knows about them.
    if (j.incomplete > 0)
        text += QStringLiteral("; %1 lines were cut short (a crash) and count as reserved").arg(j.incomplete);
    return item(CheckItem::Id::Journal, CheckItem::State::Ok, text);
}

CheckItem StationCheck::ledger(StationReport &report) const
{
    // The ledger is Skipped without a connection string, and nothing is contacted.
    PgSerialStore::Options o = PgSerialStore::Options::fromSettings(settings_);
    if (o.conninfo.isEmpty())
        return item(CheckItem::Id::Ledger, CheckItem::State::Skipped,
                    QStringLiteral("no Ledger setting: serials come from the working folder"));
    o.folder = folder;
    PgSerialStore store(o);
    // The same pause callback is used for waiting on the ledger as for the folder lock.
    store.pause = pause;
    const PgSerialStore::Probe p = store.probe();
    // serialSource is set before the result is judged, so a failed probe still tells where it
    // tried to connect.
    report.serialSource = p.where;
    const QString fix = QStringLiteral(
        "check the Ledger setting, the server and the network, the password (~/.pgpass, or the file PGPASSFILE "
        "names) or the client certificate, and the CA that signs the server's certificate (sslrootcert, or "
        "~/.postgresql/root.crt).");
    // Failures are reported in this order: connection, then missing rights, then the next-serial
    // problem. Only the first one found is shown.
    if (!p.problem.isEmpty())
        return item(CheckItem::Id::Ledger, CheckItem::State::Failed, p.problem, fix);
    if (!p.missingRights.isEmpty())
        return item(CheckItem::Id::Ledger, CheckItem::State::Failed,
                    QStringLiteral("%1: the role %2 lacks %3").arg(p.where, p.role, p.missingRights),
                    QStringLiteral("grant them as examples/factory/ledger-roles.sql of the production guide "
                                   "grants them to the stations' role."));
    if (!p.nextProblem.isEmpty())
        return item(CheckItem::Id::Ledger, CheckItem::State::Failed, QStringLiteral("%1: %2").arg(p.where, p.nextProblem),
                    QStringLiteral("set FirstSerial, or give the station its \"Last RDU number.txt\"."));
    // This overwrites any lastSerial that lastNumber set, since in ledger mode the ledger's
    // counter decides.
    report.lastSerial = p.last;
    const QString position = p.last.isEmpty()
                                 ? QStringLiteral("no %1 series yet; the first blank unit gets %2").arg(p.series, p.next)
                                 : QStringLiteral("the %1 series is at %2; the next blank unit gets %3")
                                       .arg(p.series, p.last, p.next);
    return item(CheckItem::Id::Ledger, CheckItem::State::Ok,
                QStringLiteral("%1, schema %2, role %3; %4").arg(p.where).arg(p.schema).arg(p.role, position));
}

CheckItem StationCheck::iccidService() const
{
    const IccidService service = IccidService::fromSettings(settings_);
    if (service.baseUrl.isEmpty())
        return item(CheckItem::Id::IccidService, CheckItem::State::Skipped,
                    QStringLiteral("no IccidServiceUrl setting: no ICCID is looked up"));
    const IccidServiceProbe probe = probeIccidService(service);
    if (!probe.error.isEmpty())
        return item(CheckItem::Id::IccidService, CheckItem::State::Failed,
                    QStringLiteral("%1 cannot be reached (%2)").arg(probe.url, withoutStop(probe.error)),
                    QStringLiteral("check IccidServiceUrl, the network, and IccidCaFile (the CA that signs the "
                                   "service's certificate)."));
    return item(CheckItem::Id::IccidService, CheckItem::State::Ok,
                QStringLiteral("%1 answers (HTTP %2) with a verified certificate").arg(probe.url).arg(probe.status));
}

CheckItem StationCheck::labelPrinter(StationReport &report) const
{
    // A non-blank LabelPdfFile setting means labels go to a file, so the printer is not asked at
    // all and the item is Skipped.
    const QString pdf = settings_.text(QStringLiteral("Production/LabelPdfFile")).trimmed();
    if (!pdf.isEmpty()) {
        report.printer = QStringLiteral("PDF file %1").arg(pdf);
        return item(CheckItem::Id::Printer, CheckItem::State::Skipped,
                    QStringLiteral("labels go to %1 (LabelPdfFile)").arg(pdf));
    }
    // printer defaults to defaultPrinter. Being a public field, it can be replaced with any
    // callback that returns a DefaultPrinter.
    const DefaultPrinter p = printer();
    report.printer = p.name;
    switch (p.state) {
    case DefaultPrinter::State::Ready:
        return item(CheckItem::Id::Printer, CheckItem::State::Ok,
                    p.detail.isEmpty() ? QStringLiteral("%1 is the default printer").arg(p.name)
                                       : QStringLiteral("%1 is the default printer (%2)").arg(p.name, p.detail));
    case DefaultPrinter::State::NotReady:
        return item(CheckItem::Id::Printer, CheckItem::State::Failed,
                    QStringLiteral("the default printer %1 does not take jobs (%2)").arg(p.name, p.detail),
                    QStringLiteral("start it and let it accept jobs (cupsenable %1; cupsaccept %1).").arg(p.name));
    case DefaultPrinter::State::None:
        return item(CheckItem::Id::Printer, CheckItem::State::Failed, p.detail,
                    QStringLiteral("choose the label printer as the default (lpoptions -d NAME, or the desktop's "
                                   "printer settings), or set LabelPdfFile."));
    case DefaultPrinter::State::Unreachable:
        return item(CheckItem::Id::Printer, CheckItem::State::Failed, p.detail,
                    QStringLiteral("start CUPS (systemctl start cups), or check the print server."));
    // Absent is not a failure: it leaves the switch and becomes a Skipped item carrying p.detail.
    case DefaultPrinter::State::Absent:
        break;
    }
    return item(CheckItem::Id::Printer, CheckItem::State::Skipped, p.detail);
}

} // namespace ct
