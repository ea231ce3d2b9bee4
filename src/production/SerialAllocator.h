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

    // How long to wait for another station's lock, and how to wait: the
    // window passes a wait that keeps it painting.
    std::function<void(int ms)> pause;
};

// The store the settings choose.
std::unique_ptr<SerialAllocator> makeSerialAllocator(const AppSettings &settings);

} // namespace ct
