#pragma once

#include "production/DefaultPrinter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ct {

class AppSettings;

// One prerequisite of a factory station, as found: what it is, whether it
// is there, and what to do when it is not.
struct CheckItem {
    enum class Id { Settings, Folder, LastNumber, Journal, Ledger, IccidService, Printer, Terminal };
    enum class State { Ok, Failed, Skipped };
    Id id = Id::Settings;
    State state = State::Ok;
    bool needed = true;   // false: a failure does not fail the check
    QString text;         // what was found, why it failed, or why it was not looked at
    QString fix;          // what to do about a failure
    QStringList details;  // more lines (which settings file each key came from)

    // "settings", "folder", "last-number", "journal", "ledger",
    // "iccid-service", "printer", "terminal".
    static QString key(Id id);
    // "Settings files", "Working folder", ...
    static QString title(Id id);
    // "✓ Title: text.", "✗ Title: text. What to do: fix",
    // "– Title (not checked): text."
    QString line() const;
};

// What a station's check found, and what the station strip shows of it.
struct StationReport {
    std::vector<CheckItem> items;
    QString station;      // the station's name
    QString serialSource; // the working folder's path, or the ledger as user@host:port/dbname
    QString lastSerial;   // the last serial issued, when known
    QString printer;      // the default printer's name, or where labels go

    // Every needed prerequisite is there.
    bool passed() const;
    const CheckItem *item(CheckItem::Id id) const;
};

// What a station shows of itself while it runs: its check, then the serials
// and units of its steps.
struct StationStatus {
    StationReport check;
    QString lastSerial;  // the last serial issued: the check's, then each reservation's
    QString lastUnit;    // the serial of the last unit a step finished with
    bool lastUnitRecorded = false;
    QString lastUnitWhy; // why it was not recorded

    void checked(StationReport report)
    {
        check = std::move(report);
        if (!check.lastSerial.isEmpty())
            lastSerial = check.lastSerial;
    }
    void issued(const QString &serial) { lastSerial = serial; }
    // `why` empty: the unit's record is complete.
    void unitDone(const QString &serial, const QString &why)
    {
        lastUnit = serial;
        lastUnitRecorded = why.isEmpty();
        lastUnitWhy = why;
    }
};

// Checks everything a factory station needs before its first unit, and
// changes nothing: the settings files, the working folder and its files,
// the ledger, the ICCID service, the printer and (when asked) the terminal.
// Shared by "configtool-cli check" and the window's production mode.
class StationCheck {
public:
    explicit StationCheck(const AppSettings &settings) : settings_(settings) {}

    QString folder;                                  // empty: the working directory
    std::function<void(int ms)> pause;               // waits for a lock or the ledger
    std::function<DefaultPrinter()> printer = defaultPrinter;
    // The terminal plugged in, described; nullopt: none. Not set: the
    // terminal is not looked at.
    std::function<std::optional<QString>()> terminal;

    StationReport run() const;

    // How `terminal` describes a unit of model `type` with firmware `version`.
    static QString pluggedIn(std::uint8_t type, std::uint32_t version);

private:
    CheckItem settingsFiles() const;
    CheckItem workingFolder(const QString &path) const;
    CheckItem lastNumber(bool ledger, StationReport &report) const;
    CheckItem journal() const;
    CheckItem ledger(StationReport &report) const;
    CheckItem iccidService() const;
    CheckItem labelPrinter(StationReport &report) const;

    const AppSettings &settings_;
};

} // namespace ct
