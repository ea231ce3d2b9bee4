#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ct {

class AppSettings;
class StationFiles;

// A serial as production numbers them: a two-character series (TM, TL, ...)
// and a 15-digit decimal number.
struct ProductionSerial {
    QString series;
    quint64 number = 0;

    static constexpr quint64 MaxNumber = 999'999'999'999'999ull;

    // Exactly two ASCII letters or digits followed by exactly 15 decimal
    // digits; anything else (blanks, a sign, 16 characters) is not one.
    static std::optional<ProductionSerial> parse(const QString &text);
    QString text() const;
    friend bool operator==(const ProductionSerial &, const ProductionSerial &) = default;
};

// The unit a serial is reserved for.
struct UnitAtHand {
    UnitAtHand() = default;
    UnitAtHand(QString terminalSerial_, std::uint8_t type_, std::uint32_t version_, QString reserved_ = QString())
        : terminalSerial(std::move(terminalSerial_)), type(type_), version(version_), reserved(std::move(reserved_))
    {
    }
    // What its serial read returned at attach (empty when none succeeded),
    // or what was written to it since: a unit may be given again the serial
    // it already holds.
    QString terminalSerial;
    std::uint8_t type = 0;
    std::uint32_t version = 0;
    // A serial this station reserved for this unit since it attached, whose
    // write the terminal did not confirm: a retry takes it again.
    QString reserved;
};

// Hands out production serial numbers so that no two terminals ever get the
// same one, whichever station asks and whenever a station dies, and keeps
// the record of every unit made: which serial it got, whether the terminal
// took it, the lists it is in, and when its production was finished.
//
// The serial shown at attach is only a preview; nothing is taken until
// reserve(), which checks the serial against every unit made, takes it
// under the store's lock and records it durably before the caller writes it
// to the terminal. A station that dies after the reservation leaves a
// reserved serial that no unit may get again: a gap, or a unit that holds
// it, never a duplicate.
class SerialAllocator {
public:
    virtual ~SerialAllocator() = default;

    struct Preview {
        QString serial;  // empty: none can be derived
        QString problem; // why not, and how to put it right
    };
    // The serial the next blank terminal would get; changes nothing.
    virtual Preview preview() = 0;

    enum class Outcome {
        Advanced, // the store's last number moved to the serial
        Kept,     // the serial may be written; the last number stays
        Refused,  // nothing may be written to the terminal
    };
    struct Reservation {
        Outcome outcome = Outcome::Refused;
        QString serial;      // what to write (differs from the request when another station took it)
        QStringList before;  // lines to show before the serial write's line
        QStringList after;   // lines to show after it
        QString question;    // for the stores: the operator must say whether the unit was returned
    };
    // Reserves `wanted` for `unit` and records it. `previewed` is the
    // preview the field was filled with: when `wanted` is still that preview
    // and another station has taken it meanwhile, the next free serial is
    // reserved instead. A serial whose unit is finished is given again only
    // to that unit, returned: confirmReturned is asked.
    Reservation reserve(const QString &wanted, const QString &previewed, const UnitAtHand &unit);

    // Before a step works on a unit that holds its serial (and writes none):
    // the record can be reached, and the serial is not a finished unit's,
    // unless the operator confirms the unit was returned. `go` false: the
    // step must not touch the unit; `lines` say why (or what was recorded).
    struct Check {
        bool go = false;
        QStringList lines;
        QString question; // for the stores, as in Reservation
    };
    Check checkUnit(const UnitAtHand &unit);

    struct UnitRecord {
        QString serial;
        std::uint8_t type = 0;
        std::uint32_t version = 0;
        QString iccid;    // a customer SIM's, when one was found
        QString listFile; // the list the step appends the unit to
    };
    // The terminal confirmed the serial. Empty when recorded, else why not.
    virtual QString recordWritten(const UnitRecord &unit) = 0;
    // The unit's last production step is done. Empty when recorded, else
    // why not.
    virtual QString recordFinished(const UnitRecord &unit) = 0;

    struct ListRequest {
        QString serial;
        std::uint8_t type = 0;   // chooses the list
        bool listSerial = true;  // false: only the ICCID list
        // How many lines of the serial the list holds once the step is
        // done ("Tarvo 2": 2, since step 1 listed it too); a step run again
        // adds none. 0: a line whatever the list holds.
        int linesWanted = 0;
        QString iccid;           // a customer SIM's: a line in the ICCID list too
    };
    struct ListOutcome {
        QStringList lines;
        bool failed = false; // a list could not be written
    };
    // Appends the unit to the list files, under the lock, durably.
    virtual ListOutcome list(const ListRequest &request) = 0;

    // The station's working folder: its lists, journal and production log.
    virtual const StationFiles &stationFiles() const = 0;

    // Called where a crash matters inside a store; tests stop there.
    std::function<void(const char *point)> checkpoint;

    // How to wait for another station or the database: the window passes a
    // wait that keeps it painting.
    std::function<void(int ms)> pause;

    // Asks the operator whether the unit at hand is the unit that was
    // finished with its serial before, returned (the text says which unit
    // that was). Not set: the answer is no.
    std::function<bool(const QString &question)> confirmReturned;

    // The time records carry; tests set it.
    std::function<QDateTime()> clock;

protected:
    // One try of reserve() and checkUnit(); `returnConfirmed`: the operator
    // said the unit was returned. A try that needs the operator's answer
    // sets `question` and refuses.
    virtual Reservation take(const QString &wanted, const QString &previewed, const UnitAtHand &unit,
                             bool returnConfirmed) = 0;
    virtual Check check(const UnitAtHand &unit, bool returnConfirmed) = 0;

    QDateTime now() const;
    void reached(const char *point) const
    {
        if (checkpoint)
            checkpoint(point);
    }
    // The serial the operator confirmed as returned in this step: its
    // finished record may be followed by another.
    QString returned_;

    // The unit at hand holds the serial of a finished unit (`firstUnit`
    // names that one). Before the operator's answer: why the step must
    // stop, with `question` set. After a yes: `record` keeps the return
    // (empty, or why not) and `lines` say so; empty when the step may go on.
    QString takeBack(const QString &serial, const QString &firstUnit, bool returnConfirmed, QString &question,
                     QStringList &lines, const std::function<QString()> &record);

    // Nothing may be written, because of `why`.
    static Reservation refusal(const QString &why, const QString &question = QString());
    // The serial to reserve: `wanted`, or the one after `last` when
    // `wanted` is still the preview and another station has taken it since
    // (with a line in `before` saying so). Empty when the series is used up.
    static QString chooseSerial(const QString &wanted, const QString &previewed, const UnitAtHand &unit,
                                const std::optional<ProductionSerial> &last, QStringList &before);
    // Whether reserving `serial` moves the last number forward: only a
    // serial above `last` in the same series does. When not, `kept` says
    // why; `subject` names what stays as it was.
    static bool advances(const QString &serial, const std::optional<ProductionSerial> &last, const UnitAtHand &unit,
                         const QString &subject, QString &kept);
};

// Whether a step that works on the serial a unit holds (every step but
// "Tarvo 1") may start: empty when it may, else why not (the reason for
// "Step not run: ..."). `held`: what the unit's serial read returned at
// attach; `field`: the serial field's text; `blankAllowed`: the step runs on
// a unit without serial too (the "GPRS" step of a GPRS or 4G unit).
QString heldSerialProblem(const QString &held, const QString &field, bool blankAllowed);

// This station's name: the StationName setting, else the host name.
QString stationName(const AppSettings &settings);

// The store the settings choose.
std::unique_ptr<SerialAllocator> makeSerialAllocator(const AppSettings &settings);

} // namespace ct
