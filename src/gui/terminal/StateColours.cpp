/*
 * Turns palette colours into WCAG 2 relative luminance and contrast, and picks a text and
 * background pair for each state colour according to whether the palette is dark. It also builds
 * the fixed light and dark palettes that a "[Window] Palette" choice puts on the application
 * together with the Fusion style. isDarkPalette decides the branch taken in stateColours, and
 * applyPaletteChoice is the only function here that changes application-wide state.
 */
#include "terminal/StateColours.h"

#include <QApplication>
#include <QStyleFactory>

#include <cmath>

namespace ct {

namespace {

// Linearises one 0–255 sRGB channel as WCAG 2 defines it: small values fall on the straight
// segment, the rest on the 2.4 power curve. For 10, c is about 0.039, below 0.04045, so the result
// is c / 12.92. A value of 0 gives 0 and 255 gives 1.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Converts to RGB first, so that colours held in another spec read out as sRGB channels. The
// weights sum to 1, so white gives 1 and black gives 0.
double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

} // namespace

// The 0.05 added to both sides keeps black from dividing by zero. White on black gives (1 + 0.05)
// / (0 + 0.05) = 21, equal colours give 1, and the order of the arguments does not matter.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Compares the active window background with its text: a background darker than the text counts as
// dark, and equal luminances count as light.
bool isDarkPalette(const QPalette &palette)
{
    return luminance(palette.color(QPalette::Window)) < luminance(palette.color(QPalette::WindowText));
}

// Three roles take their background from the palette itself (the window for the error caption, the
// base for the serial and the refused field), so only their text colour switches; the others
// switch both colours together.
ColourPair stateColours(StateColour role, const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    switch (role) {
    case StateColour::ErrorCaption:
        return {dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB0, 0x00, 0x20), palette.color(QPalette::Window)};
    case StateColour::SerialAlert:
        return {dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xC0, 0x00, 0x00), palette.color(QPalette::Base)};
    case StateColour::SimCustomer:
        return dark ? ColourPair{QColor(0xE8, 0xFF, 0xE8), QColor(0x1E, 0x5E, 0x20)}
                    : ColourPair{QColor(0x10, 0x10, 0x10), QColor(0x90, 0xEE, 0x90)};
    case StateColour::SimFactory:
        return dark ? ColourPair{QColor(0xFF, 0xF0, 0xE0), QColor(0x7A, 0x40, 0x00)}
                    : ColourPair{QColor(0x10, 0x10, 0x10), QColor(0xFF, 0xA5, 0x00)};
    case StateColour::SimNoAnswer:
        return dark ? ColourPair{QColor(0xFF, 0xFF, 0xFF), QColor(0x9A, 0x10, 0x10)}
                    : ColourPair{QColor(0xFF, 0xFF, 0xFF), QColor(0xC0, 0x00, 0x00)};
    case StateColour::VerdictSuccess:
        return dark ? ColourPair{QColor(0xD8, 0xF5, 0xD8), QColor(0x1B, 0x4D, 0x1E)}
                    : ColourPair{QColor(0x0B, 0x3D, 0x10), QColor(0xD9, 0xF2, 0xDA)};
    case StateColour::VerdictWarning:
        return dark ? ColourPair{QColor(0xFF, 0xEB, 0xC2), QColor(0x5C, 0x3F, 0x00)}
                    : ColourPair{QColor(0x4A, 0x33, 0x00), QColor(0xFF, 0xEE, 0xC2)};
    case StateColour::VerdictFailure:
        return dark ? ColourPair{QColor(0xFF, 0xDA, 0xD6), QColor(0x6E, 0x12, 0x12)}
                    : ColourPair{QColor(0x70, 0x00, 0x10), QColor(0xFD, 0xDE, 0xDE)};
    case StateColour::FieldRefused:
        return {dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB0, 0x00, 0x20), palette.color(QPalette::Base)};
    }
    // Reached only by a value outside the listed enumerators; it falls back to the palette's own
    // text on base.
    return {palette.color(QPalette::Text), palette.color(QPalette::Base)};
}

QPalette lightPalette()
{
    // Starts from a default palette and overrides the roles below; roles not set keep their
    // defaults. The Disabled entries come last because the plain setColor calls set every colour
    // group, and would overwrite them otherwise.
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    p.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Button, QColor(0xE6, 0xE6, 0xE6));
    p.setColor(QPalette::ButtonText, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
    p.setColor(QPalette::ToolTipText, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::PlaceholderText, QColor(0x60, 0x60, 0x60));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xB0));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, QColor(0x00, 0x44, 0xAA));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// Sets the same roles as lightPalette, so switching from one to the other leaves no role behind.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x5F, 0xA8));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, QColor(0x8A, 0xB4, 0xF8));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// Trims and lowercases first, so " Dark " selects the dark palette. An unknown value returns false
// before the style or palette is touched. "system" or an empty value returns true and leaves
// whatever is already set.
bool applyPaletteChoice(const QString &choice)
{
    const QString c = choice.trimmed().toLower();
    if (c.isEmpty() || c == QLatin1String("system"))
        return true;
    if (c != QLatin1String("light") && c != QLatin1String("dark"))
        return false;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(c == QLatin1String("dark") ? darkPalette() : lightPalette());
    return true;
}

} // namespace ct
