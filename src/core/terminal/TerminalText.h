#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace ct {

// The terminal keeps texts as one Latin-1 byte per character, so a text
// read from it goes back byte for byte. Before a text is sent (typed in a
// field, or taken from a file), it is checked here: a character the
// terminal cannot store must not turn into a '?' on the way.

// Texts travel as one byte per character (Latin-1 on this platform): what
// the terminal sent, shown as it is, and back.
QByteArray toWire(const QString &text);
QString fromWire(const std::string &bytes);

enum class TextKind {
    Line,      // one line of text
    MultiLine, // line breaks (CR, LF) allowed: message texts
    HostName,  // a server address: an international host name goes out in
               // its ASCII (IDNA) form
};

struct TerminalText {
    bool ok = false;
    QByteArray bytes;     // what goes to the terminal, when ok
    char32_t refused = 0; // when !ok: the first character that cannot go
};

// The bytes of `text` for the terminal, or the first character that cannot
// be sent: one outside Latin-1 (a host name outside ASCII that IDNA cannot
// convert), NUL or another control character.
TerminalText toTerminalText(const QString &text, TextKind kind);

// "<label> not written: '<character>' cannot be sent to the terminal."; a
// character that does not show (a control character) is written U+XXXX.
QString refusedTextLine(const QString &label, char32_t character);
// The reason alone: "'<character>' cannot be sent to the terminal".
QString refusedCharacter(char32_t character);

// One text of an operation: its field's caption (as shown, without the
// colon), the text and its kind.
struct FieldText {
    QString label;
    QString text;
    TextKind kind = TextKind::Line;
};

// The refusal line for the first of an operation's texts that cannot be
// sent; nullopt when all of them can. An operation with a refused text
// sends nothing.
std::optional<QString> refusalOf(const std::vector<FieldText> &texts);

} // namespace ct
