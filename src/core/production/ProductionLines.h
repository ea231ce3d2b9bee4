/*
 * Builds the operator-facing status lines about serial numbering, list files and the ledger as
 * inline functions returning QString. The "why" texts begin in lower case and end with a period,
 * so they read as the tail of a prefix function: serialNotWritten(seriesUsedUp("TM", last, file))
 * gives "Serial not written: the TM series is used up (... in ...)." Lines with several texts use
 * the multi-argument QString::arg, which fills every placeholder in one pass. Lines that take an
 * int chain arg calls instead.
 */
#pragma once

// The status lines about numbering and the factory's records, in one place:
// docs/production.md quotes each of them, so a change here is a change there.

#include <QString>

namespace ct::line {

// Wraps a name in double quotes: abc becomes "abc".
inline QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
// Reads the name as Latin-1, which suits the file-name constants declared as char pointers.
inline QString quoted(const char *name) { return quoted(QString::fromLatin1(name)); }

// --- Prefixes: what did not happen, followed by why.
inline QString serialNotWritten(const QString &why) { return QStringLiteral("Serial not written: %1").arg(why); }
// A prefix for the station's "why" texts below, such as seriesUsedUp or lastFileMissing.
inline QString noSerialDerived(const QString &why) { return QStringLiteral("No serial number derived: %1").arg(why); }
inline QString stepNotRun(const QString &why) { return QStringLiteral("Step not run: %1").arg(why); }
// Prefix for a unit whose serial was written or whose step ran, but whose record could not be
// stored.
inline QString unitNotRecorded(const QString &serial, const QString &why)
{
    // A multi-argument arg, so a "%" inside the serial or the reason is never taken for a
    // placeholder.
    return QStringLiteral("Unit %1 not recorded: %2").arg(serial, why);
}

// --- Why no serial can be derived from the station's files.
inline QString seriesUsedUp(const QString &series, const QString &last, const QString &file)
{
    // Example: seriesUsedUp("TM", "TM999999999999999", file) gives "the TM series is used up
    // (TM999999999999999 in file)."
    return QStringLiteral("the %1 series is used up (%2 in %3).").arg(series, last, file);
}
inline QString lastFileDamaged(const QString &file)
{
    // The file name fills %1. The rest tells the operator how to repair the file.
    return QStringLiteral("%1 does not start with a serial (two letters and 15 digits): put the last serial made on "
                          "its first line.")
        .arg(file);
}
inline QString fileUnreadable(const QString &file, const QString &reason)
{
    return QStringLiteral("%1 cannot be read (%2).").arg(file, reason);
}
inline QString lastFileMissing(const QString &file)
{
    // Tells a folder whose last-serial file alone is missing apart from one that is empty
    // (emptyFolder), since other production files are present here.
    return QStringLiteral("%1 is missing but the list files or \"Serials issued.txt\" are here: check that the shared "
                          "folder is mounted, or create the file holding the last serial made.")
        .arg(file);
}
inline QString emptyFolder(const QString &settingsFile)
{
    // The settings file name fills %1. The two ways out are a FirstSerial setting or a last-serial
    // file.
    return QStringLiteral("this folder holds no \"Last RDU number.txt\", no list files and no \"Serials issued.txt\". "
                          "If the folder is a shared one, check that it is mounted; to start numbering here, set "
                          "FirstSerial (for example FirstSerial=TM000000000000001) in the [Production] section of "
                          "%1, or create \"Last RDU number.txt\" holding the last serial made.")
        .arg(settingsFile);
}
inline QString firstSerialInvalid(const QString &text)
{
    // Quotes the setting as the operator typed it.
    return QStringLiteral("the FirstSerial setting \"%1\" is not two letters and 15 digits.").arg(text);
}

// --- Reserving a serial.
inline QString usedInstead(const QString &next, const QString &previewed)
{
    // Example: usedInstead("TM000000000000002", "TM000000000000001") says that 2 replaces the
    // previewed 1, which another station took.
    return QStringLiteral("%1 is used instead of %2, which another station took.").arg(next, previewed);
}
inline QString lastSerialSaved() { return QStringLiteral("Last serial saved to file."); }
// In the kept* lines, `subject` names what stayed unchanged and begins the sentence.
inline QString keptNotProductionForm(const QString &subject, const QString &serial)
{
    return QStringLiteral("%1 not changed: %2 is not two letters and 15 digits.").arg(subject, serial);
}
inline QString keptOtherSeries(const QString &subject, const QString &serial, const QString &series)
{
    return QStringLiteral("%1 not changed: %2 is not of the %3 series.").arg(subject, serial, series);
}
inline QString keptHeld(const QString &subject, const QString &serial)
{
    return QStringLiteral("%1 not changed: the terminal already holds %2.").arg(subject, serial);
}
// For a serial that is not above the last one issued.
inline QString keptNotAbove(const QString &subject, const QString &serial, const QString &last)
{
    return QStringLiteral("%1 not changed: %2 is not above %3.").arg(subject, serial, last);
}
inline QString lockFailed(const QString &lockFile, const QString &reason)
{
    // Names the lock file and the system's reason.
    return QStringLiteral("%1 could not be locked (%2).").arg(lockFile, reason);
}
inline QString listUnreadable(const QString &file, const QString &reason, const QString &serial)
{
    // Tells that a duplicate check against the list could not be made, rather than that a
    // duplicate exists.
    return QStringLiteral("%1 cannot be read (%2), so %3 cannot be checked against it.").arg(file, reason, serial);
}
inline QString alreadyListed(const QString &serial, const QString &list)
{
    // For a serial already listed for a different unit.
    return QStringLiteral("%1 is already listed in %2 for another unit.").arg(serial, list);
}
// `state` at `station`, `time`: the journal's newest line for the serial.
inline QString alreadyIssued(const QString &serial, const QString &state, const QString &station, const QString &time)
{
    // Fills four placeholders in one pass, with the journal's state, station and time in brackets.
    return QStringLiteral("%1 is already in \"Serials issued.txt\" for another unit (%2 at %3, %4).")
        .arg(serial, state, station, time);
}
inline QString journalNotWritten(const QString &reason)
{
    // The journal's name is fixed in the text and only the reason varies.
    return QStringLiteral("\"Serials issued.txt\" cannot be written (%1).").arg(reason);
}
inline QString lastFileNotSaved(const QString &file, const QString &reason)
{
    // Also tells the operator that the terminal was left untouched.
    return QStringLiteral("Last serial NOT saved to file %1: %2. Nothing was written to the terminal.").arg(file, reason);
}

// --- A serial whose unit is finished. `firstUnit` names the unit that was
// finished first: its station, time and ICCID (finishedUnit()).
inline QString finishedUnit(const QString &station, const QString &time, const QString &iccid)
{
    // An empty ICCID reads "no ICCID": finishedUnit("S3", "t", "") gives "S3, t, no ICCID", and
    // with an ICCID the last part is "ICCID " followed by it.
    return QStringLiteral("%1, %2, %3")
        .arg(station, time, iccid.isEmpty() ? QStringLiteral("no ICCID") : QStringLiteral("ICCID ") + iccid);
}
inline QString alreadyFinished(const QString &serial, const QString &firstUnit)
{
    // `firstUnit` is a finishedUnit() text, placed in brackets.
    return QStringLiteral("%1 is already finished (%2): another unit carries this serial.").arg(serial, firstUnit);
}
inline QString returnedQuestion(const QString &serial, const QString &firstUnit)
{
    // Holds two paragraph breaks, so it is a question for a dialog rather than a one-line status.
    // Its last paragraph explains the "No" answer.
    return QStringLiteral("%1 is already finished (%2).\n\nIs the unit at hand that same unit, returned?\n\n"
                          "No: it is another unit with the same serial, and nothing is done to it.")
        .arg(serial, firstUnit);
}
// Confirms a unit taken back as returned.
inline QString recordedReturned(const QString &serial) { return QStringLiteral("%1 recorded as returned.").arg(serial); }
inline QString finishedMeanwhile(const QString &firstUnit)
{
    // A "why" text, used after a prefix, for a serial finished by another station in the meantime.
    return QStringLiteral("it was finished meanwhile (%1): two units carry this serial.").arg(firstUnit);
}

// --- Steps on a unit that holds its serial.
inline QString unitBlank() { return QStringLiteral("the unit has no serial number yet; run \"Tarvo 1\" first."); }
inline QString fieldNotUnits(const QString &held, const QString &field)
{
    // Both %1 placeholders take `held`: fieldNotUnits("A", "B") gives "the unit holds A, not the
    // serial field's B; put A back in the field."
    return QStringLiteral("the unit holds %1, not the serial field's %2; put %1 back in the field.").arg(held, field);
}

// --- The list files.
inline QString serialListed() { return QStringLiteral("Serial saved to file."); }
// Confirms a list line that carries the ICCID as well.
inline QString serialAndIccidListed() { return QStringLiteral("Serial and ICCID saved to file."); }
inline QString notListedAgain(const QString &serial, const QString &list)
{
    // For a serial the list already holds.
    return QStringLiteral("%1 is already in %2; not listed again.").arg(serial, list);
}
inline QString serialNotListed(const QString &list, const QString &reason)
{
    // Names the list and the reason.
    return QStringLiteral("Serial NOT saved to file %1: %2.").arg(list, reason);
}
inline QString serialAndIccidNotListed(const QString &list, const QString &reason)
{
    // The ICCID variant of serialNotListed.
    return QStringLiteral("Serial and ICCID NOT saved to file %1: %2.").arg(list, reason);
}
// For a production field left empty.
inline QString fieldEmpty() { return QStringLiteral("Serial NOT saved to file: the production field is empty."); }

// --- The ledger. `where` is user@host:port/dbname, never a password.
inline QString ledgerUnreachable(const QString &where, const QString &reason)
{
    // `where` comes from PgSession::describe, so it shows user, host, port and database name but
    // no password.
    return QStringLiteral("the ledger at %1 cannot be reached (%2).").arg(where, reason);
}
inline QString ledgerSeriesLocked(int seconds)
{
    // The ledger-side counterpart of lockFailed, reporting the seconds waited.
    return QStringLiteral("the ledger's series stayed locked by another station for %1 s.").arg(seconds);
}
// For a ledger that gave no answer in time.
inline QString ledgerSilent(int seconds) { return QStringLiteral("the ledger did not answer within %1 s.").arg(seconds); }
inline QString ledgerRefused(const QString &where, const QString &reason)
{
    // For a statement the server rejected.
    return QStringLiteral("the ledger at %1 refused it (%2).").arg(where, reason);
}
inline QString ledgerNewer(const QString &where, int version)
{
    // The version is an int, so a chained arg fills it after `where`.
    return QStringLiteral("the ledger at %1 was made by a newer configtool (schema %2).").arg(where).arg(version);
}
inline QString ledgerOlder(const QString &where, int version)
{
    // Asks for the migration only once every station runs this version.
    return QStringLiteral("the ledger at %1 has schema %2: run \"configtool-cli ledger migrate\" once every station "
                          "has this version of configtool.")
        .arg(where)
        .arg(version);
}
inline QString ledgerEmpty(const QString &where)
{
    // Points to migration by the ledger's owner.
    return QStringLiteral("the ledger at %1 has no tables yet: run \"configtool-cli ledger migrate\" as the ledger's "
                          "owner.")
        .arg(where);
}
inline QString ledgerNotMade(const QString &where, const QString &reason)
{
    // For a role that lacks the right to create tables; the server's reason fills %2.
    return QStringLiteral("the ledger at %1 has no tables yet and this station's role may not make them (%2): run "
                          "\"configtool-cli ledger migrate\" as the ledger's owner.")
        .arg(where, reason);
}
inline QString ledgerSettingInvalid(const QString &reason)
{
    // For a Ledger setting that libpq cannot parse.
    return QStringLiteral("the Ledger setting is not a connection text (%1).").arg(reason);
}
inline QString ledgerSettingHasPassword()
{
    // Tells the operator where the password belongs.
    return QStringLiteral("the Ledger setting holds a password: remove it and put the password in ~/.pgpass.");
}
inline QString inLedger(const QString &serial, const QString &state, const QString &station)
{
    // The three-argument form shows the ledger's state and station. The one-argument form below is
    // for when they are not known.
    return QStringLiteral("%1 is already in the ledger for another unit (%2 at %3).").arg(serial, state, station);
}
inline QString inLedger(const QString &serial)
{
    return QStringLiteral("%1 is already in the ledger for another unit.").arg(serial);
}
inline QString ledgerStarts(const QString &series, const QString &after, const QString &source)
{
    // `source` names where the series' starting point came from.
    return QStringLiteral("The ledger starts the %1 series after %2 (from %3).").arg(series, after, source);
}
inline QString ledgerMovesOn(const QString &series, const QString &from, const QString &to)
{
    // Names this station's last-serial file as the new starting point.
    return QStringLiteral("The ledger's %1 series moves on from %2 to %3, the last serial in this station's "
                          "\"Last RDU number.txt\".")
        .arg(series, from, to);
}
// A station's first reservation in a series the ledger has already: where
// the station would have started it (its own file, or FirstSerial) is not
// used.
inline QString ledgerSeedNotUsed(const QString &series, const QString &last, bool fromFile, const QString &seed)
{
    // `fromFile` picks the wording for the seed's origin: the station's file or the FirstSerial
    // setting.
    return QStringLiteral("The ledger's %1 series goes on after %2; %3 (%4) is not used.")
        .arg(series, last,
             fromFile ? QStringLiteral("this station's \"Last RDU number.txt\"")
                      : QStringLiteral("the FirstSerial setting"),
             seed);
}
inline QString ledgerNoSeed(const QString &settingsFile)
{
    // The same two ways out as emptyFolder, phrased for the ledger.
    return QStringLiteral("this station has no \"Last RDU number.txt\" to start it from: set FirstSerial (for "
                          "example FirstSerial=TM000000000000001) in the [Production] section of %1, or create "
                          "\"Last RDU number.txt\" holding the last serial made.")
        .arg(settingsFile);
}
inline QString ledgerNoSeries(const QString &series, const QString &why)
{
    // `why` completes the sentence, such as ledgerNoSeed's text.
    return QStringLiteral("the ledger has no %1 series yet and %2").arg(series, why);
}
// The ledger-side counterpart of seriesUsedUp.
inline QString ledgerSeriesUsedUp(const QString &series) { return QStringLiteral("the %1 series is used up.").arg(series); }
inline QString ownFileNotSaved(const QString &file, const QString &reason)
{
    // Unlike lastFileNotSaved, this one is not fatal, because the ledger holds the serial.
    return QStringLiteral("Last serial NOT saved to file %1: %2 (the ledger holds it).").arg(file, reason);
}

// --- "configtool-cli ledger migrate".
inline QString ledgerMigrated(const QString &where, int to, int from)
{
    // from == to is tested first, then from == 0. Example: to 3 from 0 reads "was empty; its
    // tables were made at schema 3", and to 3 from 2 reads "is now at schema 3 (it was at schema
    // 2)".
    if (from == to)
        return QStringLiteral("The ledger at %1 is at schema %2 already; nothing was changed.").arg(where).arg(to);
    if (from == 0)
        return QStringLiteral("The ledger at %1 was empty; its tables were made at schema %2.").arg(where).arg(to);
    return QStringLiteral("The ledger at %1 is now at schema %2 (it was at schema %3).").arg(where).arg(to).arg(from);
}

} // namespace ct::line
