#pragma once

#include "production/Label.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace ct {

class AppSettings;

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

// The window's label printer for the production steps: printLabel() into
// the PDF file the setting Production/LabelPdfFile names, read at each
// label, or on the default printer.
class SettingsLabelPrinter : public LabelPrinter {
public:
    explicit SettingsLabelPrinter(const AppSettings &settings) : settings_(settings) {}
    QString print(const LabelInputs &label) override;

private:
    const AppSettings &settings_;
};

} // namespace ct
