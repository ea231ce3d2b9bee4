#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace ct {

// Colours that carry meaning: a ticked error's caption, a production serial
// that needs attention, the verdict of a SIM lookup or of an operation, a
// field that cannot be written. Each is a pair of text
// and background colours chosen for the palette in use, so that it stays
// readable (a contrast of at least 4.5:1) on light and dark palettes alike.
enum class StateColour {
    ErrorCaption,     // a ticked error box's caption, on the window
    SerialAlert,      // the production serial's text, on its field
    SimCustomer,      // a customer SIM's ICCID (light green)
    SimFactory,       // one of the factory's own SIM cards (orange)
    SimNoAnswer,      // no usable answer (red)
    VerdictSuccess,   // the result banner of an operation that did what it should (green)
    VerdictWarning,   // ... that ended without a verdict, or partly (amber)
    VerdictFailure,   // ... that failed (red)
    FieldRefused,     // the outline of a field that cannot be written as it is, on the window
};

struct ColourPair {
    QColor foreground;
    QColor background;
};

// The pair for `role` on `palette`.
ColourPair stateColours(StateColour role, const QPalette &palette);

// WCAG 2 contrast ratio of two colours, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// True when text on this palette is light on dark.
bool isDarkPalette(const QPalette &palette);

// The palettes "[Window] Palette=light|dark" selects (on the Fusion style).
QPalette lightPalette();
QPalette darkPalette();

// Applies "[Window] Palette": "light" or "dark" put the Fusion style and
// that palette on the application; "system" (or nothing) leaves the
// desktop's. False for any other value, which changes nothing.
bool applyPaletteChoice(const QString &choice);

} // namespace ct
