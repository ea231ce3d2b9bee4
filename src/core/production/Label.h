#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace ct {

// What a 50 x 25 mm serial label shows.
struct LabelInputs {
    std::uint8_t type = 0;  // model type
    QString serial;         // production serial field
    QString simText;        // SIM field
    bool simLightGreen = false; // the SIM field holds a customer SIM's ICCID
    QDate date;             // printing date
};

// Product name by model type; empty when the model has none.
QString labelTitle(std::uint8_t type);

// The bottom line: maker, SIM number or no-SIM note, then the date. Empty,
// with `error` set, when the SIM field is too short to take the number from.
QString labelBottomLine(const LabelInputs &in, QString *error = nullptr);

// Prints one label. Printing needs a window system, so the window gives a
// production step its printer; a step without one prints nothing.
class LabelPrinter {
public:
    virtual ~LabelPrinter() = default;
    // The failure's description, or an empty text.
    virtual QString print(const LabelInputs &label) = 0;
};

} // namespace ct
