/*
 * Draws and prints the 50 x 25 mm serial label: a title by model type, the serial as a Code 39
 * barcode, the serial as text, and the bottom line from labelBottomLine. printLabel checks that
 * bottom line first, directs output to a PDF file or the default printer, then has
 * pd_PrintPage_50X25 paint the page. SettingsLabelPrinter takes the PDF name from the settings, an
 * empty name meaning the printer. The barcode uses the barcode font when it is installed,
 * otherwise zint's vector output, and falls back to font text when zint fails. Positions are in
 * hundredths of an inch, converted with the device's logical DPI.
 */
#include "production/SerialLabel.h"

#include "terminal/AppSettings.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace ct {

namespace {
// 5 hundredths is 0.05 inch from the left of the label.
constexpr float LeftEdge = 5; // hundredths of an inch, every line
const QString BarcodeFamily = QStringLiteral("Barcode 3 of 9");

// Weight and style are set explicitly, so every label font is drawn regular and upright.
QFont labelFont(const QString &family, qreal points)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setWeight(QFont::Normal);
    f.setStyle(QFont::StyleNormal);
    return f;
}
} // namespace

bool drawCode39(QPainter &painter, const QRectF &area, const QString &text)
{
    zint_symbol *symbol = ZBarcode_Create();
    // A false return sends the caller to the font-text fallback.
    if (!symbol)
        return false;
    symbol->symbology = BARCODE_CODE39;
    symbol->show_hrt = 0;
    // zint puts the start and stop asterisks around the data itself.
    const QByteArray data = text.toLatin1();
    // Empty text, an encode or vector error, or a zero-sized symbol all count as failure.
    bool ok = !data.isEmpty()
              && ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()),
                                 static_cast<int>(data.size()))
                     < ZINT_ERROR
              && ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR && symbol->vector && symbol->width > 0
              && symbol->vector->width > 0 && symbol->vector->height > 0;
    if (ok) {
        // Whole device pixels per module keep every bar the same width.
        const double module = std::max(1.0, std::floor(area.width() / symbol->width));
        // unit converts zint's vector x units to device pixels; vertical stretches the bars to the
        // area's height.
        const double unit = module * symbol->width / symbol->vector->width;
        const double vertical = area.height() / symbol->vector->height;
        for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
            const QRectF bar(area.left() + std::round(r->x * unit), area.top() + r->y * vertical,
                             std::round(r->width * unit), r->height * vertical);
            painter.fillRect(bar, Qt::black);
        }
    }
    // The symbol is freed on every path once created, failed encodes included.
    ZBarcode_Delete(symbol);
    return ok;
}

QString pd_PrintPage_50X25(QPainter &painter, const LabelInputs &in)
{
    QString error;
    const QString bottom = labelBottomLine(in, &error);
    if (!error.isEmpty())
        return error;

    QPaintDevice *device = painter.device();
    const double dpiX = device->logicalDpiX();
    const double dpiY = device->logicalDpiY();
    // A font's line spacing on this device, in hundredths of an inch.
    auto lineSpacing = [&](const QFont &f) { return static_cast<float>(QFontMetricsF(f, device).lineSpacing() * 100.0 / dpiY); };
    // The reverse conversion: (5, 10) at 300 dpi is the pixel point (15, 30).
    auto at = [&](float x, float y) { return QPointF(x * dpiX / 100.0, y * dpiY / 100.0); };
    auto draw = [&](const QFont &f, float y, const QString &text) {
        painter.setFont(f);
        painter.setPen(Qt::black);
        // The rectangle is far larger than the page, so text never wraps or clips and only its
        // top-left corner matters.
        painter.drawText(QRectF(at(LeftEdge, y), QSizeF(device->width() * 4.0 + 1000.0, device->height() * 4.0 + 1000.0)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
    };

    const QFont titleFont = labelFont(QStringLiteral("Arial Black"), 10);
    const QFont barcodeFont = labelFont(BarcodeFamily, 12);
    const QFont serialFont = labelFont(QStringLiteral("Arial"), 10);
    const QFont bottomFont = labelFont(QStringLiteral("Arial"), 8);

    const QString title = labelTitle(in.type);
    if (!title.isEmpty())
        draw(titleFont, 10, title);

    // The barcode keeps its height on labels without a title.
    const float y1 = 10 + lineSpacing(titleFont) + 5;
    const QString barcodeText = QStringLiteral("*") + in.serial + QStringLiteral("*");
    if (QFontDatabase::families().contains(BarcodeFamily)) {
        draw(barcodeFont, y1, barcodeText);
    } else {
        const QPointF topLeft = at(LeftEdge, y1);
        // The area spans the page minus the left margin on both sides, at least 1 px, and is one
        // barcode-font line high.
        const QRectF area(topLeft, QSizeF(std::max(1.0, device->width() - 2 * topLeft.x()),
                                          lineSpacing(barcodeFont) * dpiY / 100.0));
        if (!drawCode39(painter, area, in.serial))
            draw(barcodeFont, y1, barcodeText); // as a missing barcode font would show it
    }

    // Each line starts below the previous one, a font's line spacing plus a gap of 2 or 5
    // hundredths.
    const float y2 = y1 + lineSpacing(barcodeFont) + 2;
    draw(serialFont, y2, QStringLiteral("     ") + in.serial);
    const float y3 = y2 + lineSpacing(serialFont) + 5;
    draw(bottomFont, y3, bottom);
    return QString();
}

QString printLabel(const LabelInputs &in, const QString &pdfFile)
{
    // A label that cannot be drawn is not started, so no blank label comes out.
    QString error;
    // Only the error matters here; the line itself is built again when the page is drawn.
    labelBottomLine(in, &error);
    if (!error.isEmpty())
        return error;

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Serial label ") + in.serial);
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
        // Only PDF output gets the exact 50 x 25 mm page with no margins; a printer keeps its own
        // paper setup.
        printer.setPageLayout(QPageLayout(QPageSize(QSizeF(50, 25), QPageSize::Millimeter,
                                                    QStringLiteral("Label 50 x 25 mm"), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        return QStringLiteral("no default printer is set up");
    }

    QPainter painter;
    // A failed begin is reported by destination: the printer's name or the PDF file.
    if (!painter.begin(&printer))
        return pdfFile.isEmpty() ? QStringLiteral("the printer \"%1\" did not accept the job").arg(printer.printerName())
                                 : QStringLiteral("the file \"%1\" could not be written").arg(pdfFile);
    error = pd_PrintPage_50X25(painter, in);
    // The painter is ended before the error check, so a begun painter is always closed.
    const bool finished = painter.end();
    if (!error.isEmpty())
        return error;
    // Even after a clean end, the printer may report an error state, which is reported in the same
    // way.
    if (!finished || printer.printerState() == QPrinter::Error)
        return pdfFile.isEmpty() ? QStringLiteral("the printer \"%1\" reported an error").arg(printer.printerName())
                                 : QStringLiteral("the file \"%1\" could not be written").arg(pdfFile);
    return QString();
}

QString SettingsLabelPrinter::print(const LabelInputs &label)
{
    // The name is trimmed, so a blank or whitespace-only setting prints to the default printer.
    return printLabel(label, settings_.text(QStringLiteral("Production/LabelPdfFile")).trimmed());
}

} // namespace ct
