#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace ct {

// The user guide's status tables: every Markdown table whose first column
// is headed "Line". The window takes from them what it tells the operator
// to do after a verdict; a test holds them and the program's lines to each
// other.

struct GuideRow {
    QStringList lines; // the status lines the first cell quotes, as written there
    QString advice;    // the "What to do" cell as plain text; empty for none or "—"
    int lineNumber = 0; // of the row in the Markdown text, from 1
};

// The rows of every status table in a Markdown text. Within the first
// cell, only the double-quoted texts count, and not those in parentheses
// ("(also "Port")" names a variant, not a line).
std::vector<GuideRow> statusTableRows(const QString &markdown);

// Status lines as patterns, where Wildcard stands for the part that
// changes from case to case.
inline constexpr QChar Wildcard = QChar(0xE000);
// The guide writes it as "<path>", "…", or a capital N or M standing alone.
QString guidePattern(const QString &line);
// The program as "%1" to "%99" (and the parts built at run time, which the
// caller puts in as Wildcard).
QString programPattern(const QString &text);
// Whether some line fits both patterns (a line without wildcards is a
// pattern that fits only itself).
bool patternsMeet(const QString &a, const QString &b);
// The pattern with each wildcard written "<…>", for a person to read.
QString readablePattern(const QString &pattern);

// The first sentence of a text: up to the first ".", "!" or "?" that ends
// a sentence outside quotes and parentheses.
QString firstSentence(const QString &text);

// What the rows say to do after `line`: the first sentence of the advice
// of the most specific row that fits it and has any; empty when none.
QString adviceFrom(const std::vector<GuideRow> &rows, const QString &line);
// The same from the user guide built into the program.
QString guideAdvice(const QString &line);

} // namespace ct
