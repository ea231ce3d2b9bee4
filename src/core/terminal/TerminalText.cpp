#include "terminal/TerminalText.h"

#include <QUrl>

namespace ct {

QByteArray toWire(const QString &text) { return text.toLatin1(); }

QString fromWire(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

namespace {
// C0 controls (NUL among them), DEL and the C1 controls.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
} // namespace

TerminalText toTerminalText(const QString &text, TextKind kind)
{
    TerminalText t;
    // By code point, so that a character outside the 16-bit range is named
    // whole (a lone surrogate comes out as U+FFFD).
    const QList<uint> characters = text.toUcs4();
    char32_t firstNonAscii = 0;
    for (const uint u : characters) {
        const char32_t c = u;
        const bool lineBreak = kind == TextKind::MultiLine && (c == '\n' || c == '\r');
        if ((isControl(c) && !lineBreak) || (c > 0xFF && kind != TextKind::HostName)) {
            t.refused = c;
            return t;
        }
        if (c > 0x7F && firstNonAscii == 0)
            firstNonAscii = c;
    }
    if (kind == TextKind::HostName && firstNonAscii != 0) {
        // An ASCII address goes as typed (IDNA would also fold its case).
        const QByteArray ace = QUrl::toAce(text);
        if (ace.isEmpty()) {
            t.refused = firstNonAscii;
            return t;
        }
        t.bytes = ace;
    } else {
        t.bytes = text.toLatin1();
    }
    t.ok = true;
    return t;
}

QString refusedCharacter(char32_t character)
{
    const QString shown = QChar::isPrint(character)
                              ? QString::fromUcs4(&character, 1)
                              : QStringLiteral("U+%1").arg(QString::number(uint(character), 16).toUpper(), 4,
                                                           QLatin1Char('0'));
    return QStringLiteral("'%1' cannot be sent to the terminal").arg(shown);
}

QString refusedTextLine(const QString &label, char32_t character)
{
    return QStringLiteral("%1 not written: %2.").arg(label, refusedCharacter(character));
}

std::optional<QString> refusalOf(const std::vector<FieldText> &texts)
{
    for (const FieldText &t : texts) {
        const TerminalText converted = toTerminalText(t.text, t.kind);
        if (!converted.ok)
            return refusedTextLine(t.label, converted.refused);
    }
    return std::nullopt;
}

} // namespace ct
