#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ct {

class AppSettings;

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
    // What its serial read returned at attach (empty when none succeeded):
    // a unit may be given again the serial it already holds.
    QString terminalSerial;
    std::uint8_t type = 0;
    std::uint32_t version = 0;
};

// Hands out production serial numbers so that no two terminals ever get the
// same one, whichever station asks and whenever a station dies.
//
// The serial shown at attach is only a preview; nothing is taken until
// reserve(), which takes it under the store's lock and makes it durable
// before the caller writes it to the terminal. A station that dies after
// the reservation leaves a gap, never a duplicate.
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
    };
    // Reserves `wanted` for `unit`. `previewed` is the preview the field was
    // filled with: when `wanted` is still that preview and another station
    // has taken it meanwhile, the next free serial is reserved instead.
    virtual Reservation reserve(const QString &wanted, const QString &previewed, const UnitAtHand &unit) = 0;

    // Stores that keep a record of every unit (the ledger) need to be
    // reachable before a step writes anything to a unit; empty when the
    // store is ready, else why not. The file store's record is the list
    // files the step writes itself.
    virtual QString ready() { return QString(); }

    enum class UnitState { Written, Finished };
    struct UnitRecord {
        QString serial;
        std::uint8_t type = 0;
        std::uint32_t version = 0;
        QString iccid;    // a customer SIM's, when one was found
        QString listFile; // the list the step appends the unit to
    };
    // Records how far `unit` has come: its serial is on it, or its last
    // production step is done. Empty when recorded, else why not.
    virtual QString record(UnitState state, const UnitRecord &unit)
    {
        (void)state;
        (void)unit;
        return QString();
    }

    // Called where a crash matters inside a store; tests stop there.
    std::function<void(const char *point)> checkpoint;

    // How to wait for another station or the database: the window passes a
    // wait that keeps it painting.
    std::function<void(int ms)> pause;

protected:
    // Nothing may be written, because of `why`.
    static Reservation refusal(const QString &why);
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

// The store the settings choose.
std::unique_ptr<SerialAllocator> makeSerialAllocator(const AppSettings &settings);

} // namespace ct
