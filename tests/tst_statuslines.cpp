// The status lines of the program and the status tables of the user guide
// kept in step: every line the program adds has a row, every row is a line
// the program can add.
//
// How a line is found in src/core and src/gui (comments left out):
// - the argument of a call that adds a status line: AddStatus, AddVerdict,
//   addStatus, addVerdict, the model's add, and the workflows' verdict and
//   finish;
// - what is put into a variable or member whose name ends in "line" or
//   "lines" (`r.line = ...`, `errorLine = ...`, `check.lines << ...`).
// The text is worked out from the expression: string literals (also in
// QStringLiteral, QLatin1String, tr and the like), joined with "+"; both
// sides of "?:"; the subject patterns of status::read and its kin; "%1"
// and anything computed at run time stand for a part that changes.
//
// A row of the guide is a row of a table whose first column is headed
// "Line", in docs/user-guide.md or docs/production.md; its lines are the
// double-quoted texts of that cell, where "<...>", "…" and a capital N or M
// standing alone are the parts that change. A row's line counts as the
// program's when some text in src/ can produce it.

#include "app/StatusGuide.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>
#include <map>
#include <set>

using namespace ct;

namespace {

// Root of the source tree, given by the build; every source file and guide page this test reads is
// found under it.
const QString Source = QStringLiteral(CONFIGTOOL_SOURCE_DIR);

// One token of C++ source. A Text token holds the decoded content of a string literal, a Word
// holds an identifier or number, and a Punct holds punctuation of one or two characters. The line
// is the 1-based source line where the token starts, and it ends up in the file:line locations of
// the reports.
struct Token {
    enum Kind { Text, Word, Punct } kind;
    QString value;
    int line;
};

// C++ source as tokens: string literals (decoded, adjacent ones apart),
// identifiers with their "::" parts joined, numbers, and punctuation; no
// comments, no character literals, no preprocessor lines.
std::vector<Token> tokenize(const QString &code)
{
    std::vector<Token> tokens;
    int line = 1;
    const qsizetype n = code.size();
    // Lookahead past the end gives a null QChar rather than reading out of range, so the checks
    // below may peek one or two characters ahead anywhere.
    auto at = [&](qsizetype k) { return k < n ? code[k] : QChar(); };
    // Stays true only until the first non-space character of a line, so "#" counts as a
    // preprocessor line even when indented, but not in the middle of a line.
    bool lineStart = true;
    for (qsizetype k = 0; k < n;) {
        const QChar c = code[k];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++k;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            ++k;
            continue;
        }
        // The loop stops on the newline without consuming it, so the top of the loop still counts
        // that line.
        if (lineStart && c == QLatin1Char('#')) {
            // A preprocessor line, with its continuations.
            while (k < n && !(code[k] == QLatin1Char('\n') && code[k - 1] != QLatin1Char('\\')))
                ++k;
            continue;
        }
        lineStart = false;
        // The newline is left for the top of the loop to count.
        if (c == QLatin1Char('/') && at(k + 1) == QLatin1Char('/')) {
            while (k < n && code[k] != QLatin1Char('\n'))
                ++k;
            continue;
        }
        if (c == QLatin1Char('/') && at(k + 1) == QLatin1Char('*')) {
            k += 2;
            while (k < n && !(code[k] == QLatin1Char('*') && at(k + 1) == QLatin1Char('/'))) {
                if (code[k] == QLatin1Char('\n'))
                    ++line;
                ++k;
            }
            k += 2;
            continue;
        }
        // Raw strings: R"delim(...)delim", with any encoding prefix.
        static const QRegularExpression rawStart(QStringLiteral("(?:u8|u|U|L)?R\"([^(\\s]*)\\("));
        // The match is anchored at k, so it only succeeds when a raw string starts exactly here.
        // It runs before the identifier branch, which would otherwise read the R or u8R prefix as
        // a word. Example: for R"x(a)b)x" the closing text is )x", so the token is a)b.
        const QRegularExpressionMatch raw = rawStart.match(code, k, QRegularExpression::NormalMatch,
                                                           QRegularExpression::AnchorAtOffsetMatchOption);
        if (raw.hasMatch()) {
            const QString close = QLatin1Char(')') + raw.captured(1) + QLatin1Char('"');
            const qsizetype begin = k + raw.capturedLength(0);
            const qsizetype end = code.indexOf(close, begin);
            const QString text = code.mid(begin, end - begin);
            tokens.push_back({Token::Text, text, line});
            line += static_cast<int>(text.count(QLatin1Char('\n')));
            k = end + close.size();
            continue;
        }
        if (c == QLatin1Char('"') || ((c == QLatin1Char('u') || c == QLatin1Char('L') || c == QLatin1Char('U'))
                                      && (at(k + 1) == QLatin1Char('"')
                                          || (at(k + 1) == QLatin1Char('8') && at(k + 2) == QLatin1Char('"'))))) {
            k = code.indexOf(QLatin1Char('"'), k) + 1;
            QString text;
            while (k < n && code[k] != QLatin1Char('"')) {
                if (code[k] == QLatin1Char('\\') && k + 1 < n) {
                    const QChar e = code[++k];
                    text += e == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                            : e == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                                    : e;
                } else {
                    text += code[k];
                }
                ++k;
            }
            ++k;
            tokens.push_back({Token::Text, text, line});
            continue;
        }
        // A character literal becomes the Word "'c'", so a quote inside it, as in '"', cannot open
        // a string.
        if (c == QLatin1Char('\'')) {
            ++k;
            while (k < n && code[k] != QLatin1Char('\'')) {
                if (code[k] == QLatin1Char('\\'))
                    ++k;
                ++k;
            }
            ++k;
            tokens.push_back({Token::Word, QStringLiteral("'c'"), line});
            continue;
        }
        // Identifiers and numbers. A "::" followed by a letter or underscore is joined in, so
        // status::read and QString::fromLatin1 each form one token, which the lookup tables below
        // expect.
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            qsizetype end = k;
            while (end < n
                   && (code[end].isLetterOrNumber() || code[end] == QLatin1Char('_')
                       || (code[end] == QLatin1Char(':') && at(end + 1) == QLatin1Char(':')
                           && (at(end + 2).isLetter() || at(end + 2) == QLatin1Char('_')))))
                end += code[end] == QLatin1Char(':') ? 2 : 1;
            tokens.push_back({Token::Word, code.mid(k, end - k), line});
            k = end;
            continue;
        }
        // "<<" is kept whole because addedLines splits the items streamed into a lines holder at
        // it.
        if (c == QLatin1Char('<') && at(k + 1) == QLatin1Char('<')) {
            tokens.push_back({Token::Punct, QStringLiteral("<<"), line});
            k += 2;
            continue;
        }
        // A "::" that was not joined into a name is dropped, so ::foo reads as foo.
        if (c == QLatin1Char(':') && at(k + 1) == QLatin1Char(':')) {
            k += 2; // a leading "::"
            continue;
        }
        // Two-character operators are kept whole so that "==" is never taken for the "=" that
        // addedLines and anyTexts look for.
        if ((c == QLatin1Char('=') || c == QLatin1Char('!') || c == QLatin1Char('<') || c == QLatin1Char('>')
             || c == QLatin1Char('+') || c == QLatin1Char('-'))
            && at(k + 1) == QLatin1Char('=')) {
            tokens.push_back({Token::Punct, code.mid(k, 2), line});
            k += 2;
            continue;
        }
        // Everything else is a single-character token, including "?", ":", "," and ";", which the
        // expression reader relies on.
        tokens.push_back({Token::Punct, QString(c), line});
        ++k;
    }
    return tokens;
}

using Span = std::pair<std::size_t, std::size_t>; // [first, last)

// These three helpers treat (, { and [ as one family, without checking that the kinds pair up.
bool isPunct(const Token &t, const char *p) { return t.kind == Token::Punct && t.value == QLatin1String(p); }
bool opens(const Token &t) { return isPunct(t, "(") || isPunct(t, "{") || isPunct(t, "["); }
bool closes(const Token &t) { return isPunct(t, ")") || isPunct(t, "}") || isPunct(t, "]"); }

// The index after the bracket that closes the one at `open`.
std::size_t matching(const std::vector<Token> &t, std::size_t open)
{
    // One depth counts all bracket kinds. Example: for the tokens ( a ( b ) ) with open at 0,
    // depth returns to zero at index 5, and the result is 6. Unbalanced input returns t.size().
    int depth = 0;
    for (std::size_t k = open; k < t.size(); ++k) {
        if (opens(t[k]))
            ++depth;
        else if (closes(t[k]) && --depth == 0)
            return k + 1;
    }
    return t.size();
}

// The parts of a span split at a top-level punctuation token.
std::vector<Span> splitAt(const std::vector<Token> &t, Span s, const char *separator)
{
    // Bracketed groups are skipped whole, so the commas of a nested call do not split. Example:
    // f(a,b), c split at "," gives f(a,b) and c. An empty span still yields one empty part.
    std::vector<Span> parts;
    std::size_t from = s.first;
    for (std::size_t k = s.first; k < s.second; ++k) {
        if (opens(t[k])) {
            k = matching(t, k) - 1;
            continue;
        }
        if (isPunct(t[k], separator)) {
            parts.emplace_back(from, k);
            from = k + 1;
        }
    }
    parts.emplace_back(from, s.second);
    return parts;
}

// A single wildcard character as a string, used for any part of an expression that cannot be
// worked out.
const QString W(Wildcard);

// Declared ahead because operand and evaluate call each other.
QStringList evaluate(const std::vector<Token> &t, Span s);

// One operand of a "+" chain.
QStringList operand(const std::vector<Token> &t, Span s)
{
    // An empty operand, such as the side of a "+" with nothing in it, stands for a part that
    // changes.
    if (s.first >= s.second)
        return {W};
    const Token &first = t[s.first];
    // Consecutive literals join into one text, as in "a long " "line". Tokens after them in the
    // operand, such as .arg(...), are not read.
    if (first.kind == Token::Text) {
        QString text;
        for (std::size_t k = s.first; k < s.second && t[k].kind == Token::Text; ++k)
            text += t[k].value;
        return {programPattern(text)}; // what follows (".arg(...)") fills the placeholders
    }
    // A parenthesised operand is evaluated as a whole expression, so a ternary inside it yields
    // both branches.
    if (isPunct(first, "("))
        return evaluate(t, {s.first + 1, matching(t, s.first) - 1});
    // A call is read only when its name is in one of the two tables below. A wrapper passes its
    // argument through. A status subject wraps each possible subject text in its prefix and
    // suffix; for example, status::written("Time") gives "Time Written." and
    // status::cannotRead("Valid Start") gives "CAN NOT read Valid Start.".
    if (first.kind == Token::Word && s.first + 1 < s.second && isPunct(t[s.first + 1], "(")) {
        static const QSet<QString> wrappers{
            QStringLiteral("QStringLiteral"),   QStringLiteral("QLatin1String"), QStringLiteral("QLatin1StringView"),
            QStringLiteral("QString::fromLatin1"), QStringLiteral("QString::fromUtf8"), QStringLiteral("QString"),
            QStringLiteral("tr"),               QStringLiteral("std::string"),  QStringLiteral("QStringView"),
            QStringLiteral("fromWire"),         QStringLiteral("subject")};
        static const std::map<QString, std::pair<QString, QString>> subjects{
            {QStringLiteral("status::read"), {QString(), QStringLiteral(" Read.")}},
            {QStringLiteral("status::readError"), {QString(), QStringLiteral(" Read ERROR. Probably in bootloader mode.")}},
            {QStringLiteral("status::written"), {QString(), QStringLiteral(" Written.")}},
            {QStringLiteral("status::writeError"), {QString(), QStringLiteral(" Write error.")}},
            {QStringLiteral("status::empty"), {QString(), QStringLiteral(" EMPTY!")}},
            {QStringLiteral("status::cannotRead"), {QStringLiteral("CAN NOT read "), QStringLiteral(".")}},
        };
        const Span inner{s.first + 2, matching(t, s.first + 1) - 1};
        if (wrappers.contains(first.value))
            return evaluate(t, inner);
        if (const auto it = subjects.find(first.value); it != subjects.end()) {
            QStringList out;
            for (const QString &subject : evaluate(t, inner))
                out << it->second.first + subject + it->second.second;
            return out;
        }
    }
    // Variables, numbers and unknown calls are computed at run time, so they become a wildcard.
    return {W};
}

// The texts an expression can come to, as patterns.
QStringList evaluate(const std::vector<Token> &t, Span s)
{
    // cond ? a : b
    for (std::size_t k = s.first; k < s.second; ++k) {
        if (opens(t[k])) {
            k = matching(t, k) - 1;
            continue;
        }
        if (!isPunct(t[k], "?"))
            continue;
        // Counts the "?" of nested ternaries, so that each ":" pairs with its own "?". The
        // condition itself is not read; both branches are kept. Example: ok ? "Sent." : "NOT
        // sent." gives both texts. A "?" without a matching ":" is passed over.
        int nested = 0;
        for (std::size_t j = k + 1; j < s.second; ++j) {
            if (opens(t[j])) {
                j = matching(t, j) - 1;
                continue;
            }
            if (isPunct(t[j], "?"))
                ++nested;
            else if (isPunct(t[j], ":") && nested-- == 0)
                return evaluate(t, {k + 1, j}) + evaluate(t, {j + 1, s.second});
        }
    }
    // Starts from one empty text and forms every combination across the "+" parts. Example: "a" +
    // (x ? "b" : "c") gives "ab" and "ac".
    QStringList results{QString()};
    for (const Span &part : splitAt(t, s, "+")) {
        QStringList next;
        for (const QString &left : results)
            for (const QString &right : operand(t, part))
                next << left + right;
        results = next;
    }
    // Adjacent wildcards, for example a placeholder followed by a computed operand, collapse into
    // one, so each changing part appears as a single wildcard.
    for (QString &r : results) {
        const QString two(2, Wildcard);
        while (r.contains(two))
            r.replace(two, W);
    }
    return results;
}

// Counts the fixed, non-space characters of a pattern. Callers drop patterns with fewer than 3
// such characters. Example: " * : *" has 1 and is dropped.
int literalCharacters(const QString &pattern)
{
    int n = 0;
    for (const QChar c : pattern)
        n += c != Wildcard && !c.isSpace();
    return n;
}

struct Found {
    QString pattern;
    // Relative source path and the line of the call or holder token. This is not the literal's own
    // line.
    QString where; // file:line
};

// The lines a piece of source adds, found in the contexts above.
std::vector<Found> addedLines(const std::vector<Token> &t, const QString &name)
{
    // Names are compared after the last "::", and member calls such as ctx.AddStatus tokenize as
    // ctx, ".", AddStatus, so the method name alone decides.
    static const QSet<QString> calls{QStringLiteral("AddStatus"), QStringLiteral("AddVerdict"),
                                     QStringLiteral("addStatus"), QStringLiteral("addVerdict"),
                                     QStringLiteral("add"),       QStringLiteral("verdict"),
                                     QStringLiteral("finish")};
    // Matches a name ending in line, lines, Line or Lines that starts the name or follows a
    // lowercase letter, underscore or dot, as in line, errorLine and lines. Such a name counts
    // only when "=", "<<" or "{" follows it, so a call like line(...) does not count.
    static const QRegularExpression holder(QStringLiteral("(^|[a-z_.])([Ll]ines?)$"));
    std::vector<Found> found;
    // Each possible text of a span with at least 3 fixed characters is recorded. A purely computed
    // argument, like AddStatus(line), yields only a wildcard and is dropped.
    auto keep = [&](Span s, int line) {
        for (const QString &p : evaluate(t, s))
            if (literalCharacters(p) >= 3)
                found.push_back({p, name + QLatin1Char(':') + QString::number(line)});
    };
    // The bound k + 1 keeps t[k + 1] in range for the lookahead below.
    for (std::size_t k = 0; k + 1 < t.size(); ++k) {
        const Token &tok = t[k];
        if (tok.kind != Token::Word)
            continue;
        if (calls.contains(tok.value.section(QStringLiteral("::"), -1)) && isPunct(t[k + 1], "(")) {
            // Each argument of the call is read on its own, since any of them may be the added
            // text.
            for (const Span &argument : splitAt(t, {k + 2, matching(t, k + 1) - 1}, ","))
                keep(argument, tok.line);
        } else if (holder.match(tok.value).hasMatch()
                   && (isPunct(t[k + 1], "=") || isPunct(t[k + 1], "<<") || isPunct(t[k + 1], "{"))) {
            // With a brace, the initializer ends at its matching "}". Otherwise the scan runs to
            // the first top-level ";", or to a closing bracket that was opened before the holder.
            // An example of that case is an assignment inside a call's parentheses.
            std::size_t end = k + 2;
            if (isPunct(t[k + 1], "{")) {
                end = matching(t, k + 1) - 1;
            } else {
                for (int depth = 0; end < t.size(); ++end) {
                    if (opens(t[end]))
                        ++depth;
                    else if (closes(t[end]) && depth-- == 0)
                        break;
                    else if (depth == 0 && isPunct(t[end], ";"))
                        break;
                }
            }
            // Splits at "<<" and then at ",". Example: c.lines << "first." << "second." yields two
            // separate lines.
            for (const Span &part : splitAt(t, {k + 2, end}, "<<"))
                for (const Span &item : splitAt(t, part, ","))
                    keep(item, tok.line);
        }
    }
    return found;
}

// Every text a piece of source can come to: each string literal, and the
// whole expression around it.
QSet<QString> anyTexts(const std::vector<Token> &t)
{
    // Token kinds that end an expression around a literal. "?" and ":" are among them, so a
    // literal in a ternary branch widens only across its own branch.
    auto boundary = [](const Token &b) {
        return isPunct(b, ";") || isPunct(b, ",") || isPunct(b, "{") || isPunct(b, "}") || isPunct(b, "=")
               || isPunct(b, "<<") || isPunct(b, "?") || isPunct(b, ":")
               || (b.kind == Token::Word && b.value == QLatin1String("return"));
    };
    QSet<QString> texts;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind != Token::Text)
            continue;
        // Walks back to a boundary or to the opening bracket that encloses the literal. The span
        // therefore never leaves the innermost brackets holding it. For a literal wrapped as
        // QStringLiteral("x"), that means only the literal itself.
        std::size_t from = k;
        for (int depth = 0; from > 0; --from) {
            const Token &b = t[from - 1];
            if (closes(b))
                ++depth;
            else if (opens(b) && depth-- == 0)
                break;
            else if (depth == 0 && boundary(b))
                break;
        }
        // Walks forward in the same way. Example: msg = "Saved " + name; spans from after "=" to
        // before ";" and gives "Saved *".
        std::size_t to = k + 1;
        for (int depth = 0; to < t.size(); ++to) {
            const Token &b = t[to];
            if (opens(b))
                ++depth;
            else if (closes(b) && depth-- == 0)
                break;
            else if (depth == 0 && boundary(b))
                break;
        }
        // The bare literal's pattern is added as well, so a text used in a larger expression still
        // matches a row that quotes only the literal part.
        const QStringList found = evaluate(t, {from, to}) << programPattern(t[k].value);
        for (const QString &p : found)
            if (literalCharacters(p) >= 3) // a text such as "%1.", which any row would fit, says nothing
                texts << p;
    }
    return texts;
}

// The two lists that the two directions of the check compare the guide rows against.
struct ProgramLines {
    std::vector<Found> added; // in the contexts that add a status line
    // A broader set than added: besides the added lines, it holds every text anywhere in the
    // sources, so a row counts as current even when its line is built outside the recognised call
    // contexts.
    QSet<QString> any;        // every text the sources can come to
};

ProgramLines programLines()
{
    ProgramLines found;
    for (const QString &folder : {QStringLiteral("src/core"), QStringLiteral("src/gui")}) {
        // Searches src/core and src/gui recursively for .cpp and .h files. A file that cannot be
        // opened is skipped without a report; the size checks in everyLineHasARow catch the case
        // where nothing is read.
        QDirIterator it(Source + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const std::vector<Token> t = tokenize(QString::fromUtf8(file.readAll()));
            for (const Found &line : addedLines(t, QDir(Source).relativeFilePath(path))) {
                found.added.push_back(line);
                found.any << line.pattern;
            }
            found.any.unite(anyTexts(t));
        }
    }
    return found;
}

struct Row {
    // The line as written in the guide, reported back unchanged when no source text matches it.
    QString line;
    QString pattern;
    QString where;
};

std::vector<Row> guideRows()
{
    std::vector<Row> rows;
    for (const QString &doc : {QStringLiteral("docs/user-guide.md"), QStringLiteral("docs/production.md")}) {
        QFile file(Source + QLatin1Char('/') + doc);
        // A missing page is skipped; the count check in everyLineHasARow catches the case where no
        // rows are read.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A cell with several quoted lines gives one Row per line, all with the same page:line
        // location.
        for (const GuideRow &r : statusTableRows(QString::fromUtf8(file.readAll())))
            for (const QString &line : r.lines)
                rows.push_back({line, guidePattern(line), doc + QLatin1Char(':') + QString::number(r.lineNumber)});
    }
    return rows;
}

} // namespace

class TestStatusLines : public QObject {
    Q_OBJECT
private slots:
    // The reading itself, on small pieces whose answer is known.
    void sourceReading_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("lines");
        // Each row gives a piece of source and the lines it should be found to add, with every
        // changing part written as *.
        QTest::newRow("literal") << R"(ctx.AddStatus("Connected to device.");)" << QStringList{"Connected to device."};
        QTest::newRow("placeholders") << R"(ctx.AddStatus(QStringLiteral("Error : %1 of %L2").arg(a, b));)"
                                      << QStringList{"Error : * of *"};
        QTest::newRow("joined") << "add(QStringLiteral(\"Device time : \") + QString::fromLatin1(t.c_str()));"
                                << QStringList{"Device time : *"};
        QTest::newRow("both sides") << R"(add(ok ? QStringLiteral("Sent.") : QStringLiteral("NOT sent."));)"
                                    << QStringList{"Sent.", "NOT sent."};
        QTest::newRow("subject") << R"(add(ok ? status::written("Time") : status::writeError(subject(label)));)"
                                 << QStringList{"Time Written.", "* Write error."};
        QTest::newRow("over lines") << "add(QStringLiteral(\"a long \"\n  \"line\"));" << QStringList{"a long line"};
        QTest::newRow("kept in a line") << R"(r.line = QStringLiteral("Format NOT supported.");)"
                                        << QStringList{"Format NOT supported."};
        QTest::newRow("into lines") << R"(c.lines << QStringLiteral("first.") << QStringLiteral("second.");)"
                                    << QStringList{"first.", "second."};
        // Checks that a commented-out call is not read, because the tokenizer skips the comment.
        QTest::newRow("comment") << "// AddStatus(\"not a line\");\nAddStatus(\"a line\");" << QStringList{"a line"};
        QTest::newRow("computed only") << "AddStatus(line); AddStatus(QString::number(n));" << QStringList{};
        QTest::newRow("not a line") << R"(label(QStringLiteral("Status Window")); line(QStringLiteral("banner"));)"
                                    << QStringList{};
        // The raw string holds quotes and backslashes; this row checks that the tokenizer leaves
        // them inside the literal, so the following call is still found.
        QTest::newRow("raw string") << "re(R\"(\\b(\"x\")\\b)\"); AddStatus(\"after it\");" << QStringList{"after it"};
    }
    void sourceReading()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const Found &line : addedLines(tokenize(code), QStringLiteral("piece")))
            got << readablePattern(line.pattern).replace(QStringLiteral("<…>"), QStringLiteral("*"));
        QCOMPARE(got, lines);
    }

    void guideReading_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one") << R"("Format successfull.")" << QStringList{"Format successfull."};
        QTest::newRow("two") << R"("Serial Written." / "Serial Write error.")"
                             << QStringList{"Serial Written.", "Serial Write error."};
        QTest::newRow("list") << R"("SIM PIN Read.", "APN Name Read.")" << QStringList{"SIM PIN Read.", "APN Name Read."};
        QTest::newRow("quotes inside") << R"("Loaded; nothing before "Write all settings".")"
                                       << QStringList{R"(Loaded; nothing before "Write all settings".)"};
        QTest::newRow("quote first") << R"(""Last RDU number.txt" kept.")" << QStringList{R"("Last RDU number.txt" kept.)"};
        // (Not a raw string: moc reads a backslash in one as an escape.)
        QTest::newRow("escaped") << "\"\\\"Last RDU number.txt\\\" not changed: <serial>.\""
                                 << QStringList{R"("Last RDU number.txt" not changed: <serial>.)"};
        // This row and the next two show that text outside the quotes, such as a remark, a
        // trailing note or a joining word, gives no line.
        QTest::newRow("remark") << R"("Address not written: x." (also "Port"))" << QStringList{"Address not written: x."};
        QTest::newRow("followed by") << R"("Version : N Type : T", followed by the text)"
                                     << QStringList{"Version : N Type : T"};
        QTest::newRow("and") << R"("Format successfull." and "Unplug and reconnect the USB cable.")"
                             << QStringList{"Format successfull.", "Unplug and reconnect the USB cable."};
        // A cell with no quoted text gives a row with no lines.
        QTest::newRow("none") << "the verdicts" << QStringList{};
    }
    void guideReading()
    {
        QFETCH(QString, cell);
        QFETCH(QStringList, lines);
        // Builds a minimal three-column table around the cell. Any "|" in the cell is escaped so
        // it cannot split the cell. The third column checks that link markup is removed from the
        // advice and that firstSentence stops at the first period.
        const QString table = QStringLiteral("| Line | Meaning | What to do |\n|---|---|---|\n| %1 | m | [Do](#x) it. Then more. |\n")
                                  .arg(QString(cell).replace(QLatin1Char('|'), QStringLiteral("\\|")));
        const std::vector<GuideRow> rows = statusTableRows(table);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].lines, lines);
        QCOMPARE(rows[0].advice, QStringLiteral("Do it. Then more."));
        QCOMPARE(firstSentence(rows[0].advice), QStringLiteral("Do it."));
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("meet");
        // Each row pairs a guide text with a program text. The meet flag says whether the two
        // patterns should match each other.
        QTest::newRow("same") << "FW Changed." << "FW Changed." << true;
        QTest::newRow("other") << "FW Changed." << "FW changed." << false;
        QTest::newRow("placeholder") << "Format Error : N" << "Format Error : %1" << true;
        QTest::newRow("named") << "Configuration saved to <path> (N fields)." << "Configuration saved to %1 (%2 fields)."
                               << true;
        QTest::newRow("either side") << "ERROR: FW copy failed: <reason>" << "\uE000failed: \uE000" << true;
        QTest::newRow("longer") << "Serial Written." << "Serial Written. Again" << false;
        QTest::newRow("N in a word") << "Format NOT supported." << "Format \uE000OT supported." << true;
        QTest::newRow("N not a wildcard") << "Format NOT supported." << "Format is supported." << false;
    }
    void patterns()
    {
        QFETCH(QString, guide);
        QFETCH(QString, program);
        QFETCH(bool, meet);
        QCOMPARE(patternsMeet(guidePattern(guide), programPattern(program)), meet);
    }

    // Every line the program adds has a row in the guide.
    void everyLineHasARow()
    {
        const ProgramLines program = programLines();
        const std::vector<Row> rows = guideRows();
        // With no sources or no rows, the loops below would pass without checking anything, so a
        // small count fails the test instead.
        QVERIFY2(program.added.size() > 100, "the sources were not found or not read");
        QVERIFY2(rows.size() > 100, "the guide's status tables were not found or not read");
        QStringList missing;
        // A pattern added from many places is reported once, at the first location found.
        QSet<QString> reported;
        for (const Found &line : program.added) {
            const bool has = std::any_of(rows.begin(), rows.end(),
                                         [&](const Row &r) { return patternsMeet(r.pattern, line.pattern); });
            if (!has && !reported.contains(line.pattern)) {
                reported << line.pattern;
                missing << QStringLiteral("  %1: \"%2\"").arg(line.where, readablePattern(line.pattern));
            }
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 status line(s) of the program have no row in the status tables of "
                                           "docs/user-guide.md (or docs/production.md). Add a row | \"line\" | "
                                           "meaning | what to do | to the table of the page or operation that adds "
                                           "it, writing the parts that change as <name> or N:\n%2")
                                .arg(missing.size())
                                .arg(missing.join(QLatin1Char('\n')))));
    }

    // Every row of the guide is a line the program can add.
    void everyRowIsALine()
    {
        const ProgramLines program = programLines();
        QStringList stale;
        for (const Row &row : guideRows()) {
            // Compared against every text the sources can come to, not only the recognised added
            // lines, so that a row is called stale only when no text anywhere can produce it.
            const bool has = std::any_of(program.any.begin(), program.any.end(),
                                         [&](const QString &p) { return patternsMeet(row.pattern, p); });
            if (!has)
                stale << QStringLiteral("  %1: \"%2\"").arg(row.where, row.line);
        }
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("%1 row(s) of the guide's status tables name a line that "
                                                            "nothing in src/ can add. Correct the text of the row to "
                                                            "the program's line, or remove the row:\n%2")
                                                 .arg(stale.size())
                                                 .arg(stale.join(QLatin1Char('\n')))));
    }

    // The guide as the Help menu opens it: every in-page link leads to a
    // heading.
    void renderedGuideLinks()
    {
        // Reads the guide page as built for the Help menu. The "<table>" check shows that its
        // tables were rendered.
        QFile html(QStringLiteral(CONFIGTOOL_GUIDE_HTML));
        QVERIFY2(html.open(QIODevice::ReadOnly), qPrintable(html.fileName()));
        const QString page = QString::fromUtf8(html.readAll());
        QVERIFY(page.contains(QLatin1String("<table>")));
        // Each in-page link href="#x" must have a matching id="x" somewhere on the page. Any that
        // do not are listed.
        static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
        QStringList broken;
        for (const QRegularExpressionMatch &m : link.globalMatch(page))
            if (!page.contains(QStringLiteral("id=\"%1\"").arg(m.captured(1))))
                broken << m.captured(1);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char(' '))));
    }
};

// Runs without a QApplication, since this test uses no widgets.
QTEST_GUILESS_MAIN(TestStatusLines)
#include "tst_statuslines.moc"
