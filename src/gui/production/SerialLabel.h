#pragma once

#include <QDate>
#include <QRectF>
#include <QString>

#include <cstdint>

class QPainter;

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

// Draws the label on `painter`'s device, positions in hundredths of an inch
// from the device's top-left corner (the printable area on a printer).
// Returns why the page could not be drawn, or an empty text.
QString pd_PrintPage_50X25(QPainter &painter, const LabelInputs &in);

// Draws the Code 39 symbol of "*" + text + "*" as bars, left-aligned in
// `area` (device pixels) with modules a whole number of pixels wide.
// False when the text holds a character Code 39 cannot encode.
bool drawCode39(QPainter &painter, const QRectF &area, const QString &text);

// Prints one label: to the default printer without a dialog, or into the
// PDF file `pdfFile` when it is set. Returns the failure's description, or
// an empty text.
QString printLabel(const LabelInputs &in, const QString &pdfFile);

} // namespace ct
