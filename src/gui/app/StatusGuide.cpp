/*
 * Reads the status tables of the Markdown user guide and finds advice for a status line.
 * statusTableRows walks the text table by table, splits each row into cells with cells(), keeps
 * the first cell's quoted lines via quotedLines() and the plain text of the "What to do" column.
 * guidePattern and programPattern turn each side's placeholders into single Wildcard runs;
 * patternsMeet decides by dynamic programming whether two such patterns can fit one common text,
 * and adviceFrom keeps the fitting row with the most literal characters. guideAdvice parses the
 * built-in guide once and reuses its rows.
 */
#include "app/StatusGuide.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call is wrapped here at global scope.
static void initGuideResource() { Q_INIT_RESOURCE(guide); }

namespace ct {

namespace {

// The cells of a table row: split at the pipes Markdown does not take as
// escaped, with "\|" and "\"" made plain.
QStringList cells(const QString &row)
{
    QStringList out;
    QString cell;
    // Each later pipe closes a cell. Example: `| "A" | x \| y |` gives ["\"A\"", "x | y"].
    const QString inner = row.trimmed().mid(1); // the leading pipe
    for (qsizetype k = 0; k < inner.size(); ++k) {
        const QChar c = inner[k];
        if (c == QLatin1Char('\\') && k + 1 < inner.size()
            && (inner[k + 1] == QLatin1Char('|') || inner[k + 1] == QLatin1Char('"'))) {
            // The escaped pipe or quote is kept as a plain character, and ++k steps over it.
            cell += inner[++k];
        } else if (c == QLatin1Char('|')) {
            out << cell.trimmed();
            cell.clear();
        } else {
            cell += c;
        }
    }
    // Text after the last pipe counts as a cell only when it is not blank, so a row's closing pipe
    // adds no empty cell.
    if (!cell.trimmed().isEmpty())
        out << cell.trimmed();
    return out;
}

// Whether a double quote at `at` closes the quoted line: what follows it is
// the end of the cell or what the tables put between lines and after them.
bool closesQuote(const QString &cell, qsizetype at)
{
    // Example: in `"Port open" / "Port closed"` the quote before " /" closes the first line, while
    // a quote followed directly by a letter does not.
    static const QRegularExpression after(QStringLiteral(R"(^\s*($|/|,|\(|(and|or)\s+"|followed\b))"));
    return after.match(QStringView(cell).mid(at + 1)).hasMatch();
}

// A quote opens a line that ends at the first later quote closesQuote accepts; an opening quote
// with no such closing ends the scan, and later text is not read.
QStringList quotedLines(const QString &cell)
{
    QStringList lines;
    for (qsizetype k = 0; k < cell.size(); ++k) {
        if (cell[k] == QLatin1Char('(')) {
            // A remark in parentheses, quotes and all.
            int depth = 1;
            while (++k < cell.size() && depth > 0) {
                if (cell[k] == QLatin1Char('('))
                    ++depth;
                else if (cell[k] == QLatin1Char(')'))
                    --depth;
            }
            // The while loop leaves k one past the closing parenthesis; stepping back lets the for
            // loop's ++k examine that next character rather than skip it.
            --k;
            continue;
        }
        if (cell[k] != QLatin1Char('"'))
            continue;
        qsizetype end = k + 1;
        while (end < cell.size() && !(cell[end] == QLatin1Char('"') && closesQuote(cell, end)))
            ++end;
        if (end >= cell.size())
            break;
        lines << cell.mid(k + 1, end - k - 1);
        // The scan resumes just after the closing quote.
        k = end;
    }
    return lines;
}

// Example: "See [Ports](#ports) **now**" becomes "See Ports now".
QString plainText(QString markdown)
{
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    markdown.replace(link, QStringLiteral("\\1"));
    markdown.remove(QLatin1Char('`'));
    markdown.remove(QStringLiteral("**"));
    return markdown.trimmed();
}

// Repeated until no pair remains: three Wildcards in a row become two, then one.
QString collapseWildcards(QString pattern)
{
    const QString two(2, Wildcard);
    while (pattern.contains(two))
        pattern.replace(two, QString(Wildcard));
    return pattern;
}

// Only literal characters count towards how specific a pattern is.
qsizetype literalLength(const QString &pattern) { return pattern.size() - pattern.count(Wildcard); }

} // namespace

std::vector<GuideRow> statusTableRows(const QString &markdown)
{
    std::vector<GuideRow> rows;
    const QStringList text = markdown.split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!text[k].trimmed().startsWith(QLatin1Char('|')))
            continue;
        const QStringList header = cells(text[k]);
        // Only a table whose first header cell reads exactly "Line" is a status table; any other
        // table is skipped to its last row.
        if (header.value(0) != QLatin1String("Line")) {
            // Not a status table: past its rows.
            while (k + 1 < text.size() && text[k + 1].trimmed().startsWith(QLatin1Char('|')))
                ++k;
            continue;
        }
        const qsizetype adviceColumn = header.indexOf(QStringLiteral("What to do"));
        // k += 2 steps over the header and the Markdown separator row; rows run until the first
        // line that does not start with a pipe.
        for (k += 2; k < text.size() && text[k].trimmed().startsWith(QLatin1Char('|')); ++k) {
            const QStringList row = cells(text[k]);
            GuideRow r;
            r.lines = quotedLines(row.value(0));
            // k counts from 0, so adding 1 gives the line number a person sees in the file.
            r.lineNumber = static_cast<int>(k) + 1;
            if (adviceColumn >= 0) {
                const QString advice = plainText(row.value(adviceColumn));
                // A dash in the cell means no advice, leaving advice empty so adviceFrom passes
                // over the row.
                if (advice != QStringLiteral("—") && advice != QStringLiteral("-"))
                    r.advice = advice;
            }
            rows.push_back(r);
        }
        // Steps back so the outer loop's ++k lands on the line that ended the table instead of
        // skipping it.
        --k;
    }
    return rows;
}

QString guidePattern(const QString &line)
{
    // Angle-bracketed names, an ellipsis, and N or M standing alone each become Wildcard; "Read
    // <count> of N" becomes Read, Wildcard, " of ", Wildcard.
    static const QRegularExpression placeholder(QStringLiteral(R"(<[^<>]*>|…|\b[NM]\b)"));
    QString p = line;
    p.replace(placeholder, QString(Wildcard));
    return collapseWildcards(p);
}

QString programPattern(const QString &text)
{
    // Matches %1 to %99 with or without L, so "Saved %1 of %L2" gets two Wildcards.
    static const QRegularExpression placeholder(QStringLiteral(R"(%L?[0-9]{1,2})"));
    QString p = text;
    p.replace(placeholder, QString(Wildcard));
    return collapseWildcards(p);
}

// The table holds (n+1)*(m+1) cells, so time and memory grow with the product of the two lengths.
// Example: a = "A" then Wildcard, b = "AB": at(1,2) is true, at(2,1) is false, so at(1,1) comes
// from at(1,2) and at(0,0) from 'A' meeting 'A', giving true.
bool patternsMeet(const QString &a, const QString &b)
{
    // meet[i][j]: some text fits both a[i..] and b[j..]; filled from the end.
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<char> meet(static_cast<std::size_t>((n + 1) * (m + 1)), 0);
    auto at = [&](qsizetype i, qsizetype j) -> char & { return meet[static_cast<std::size_t>(i * (m + 1) + j)]; };
    at(n, m) = 1;
    // Rows and columns run backwards, so each cell read (i+1 or j+1) is already filled.
    for (qsizetype i = n; i >= 0; --i) {
        for (qsizetype j = m; j >= 0; --j) {
            if (i == n && j == m)
                continue;
            const bool wa = i < n && a[i] == Wildcard;
            const bool wb = j < m && b[j] == Wildcard;
            char v = 0;
            // A wildcard stands for nothing, or takes one more character of
            // the other side (a character, or a part of its wildcard).
            if (wa)
                v = at(i + 1, j) || (j < m && at(i, j + 1));
            if (!v && wb)
                v = at(i, j + 1) || (i < n && at(i + 1, j));
            // Two literal characters meet only when equal; a wildcard never meets a literal
            // through this branch.
            if (!v && i < n && j < m && !wa && !wb && a[i] == b[j])
                v = at(i + 1, j + 1);
            at(i, j) = v;
        }
    }
    return at(0, 0);
}

QString readablePattern(const QString &pattern)
{
    QString p = pattern;
    return p.replace(Wildcard, QStringLiteral("<…>"));
}

// Example: `Press "Stop." then retry. More` gives `Press "Stop." then retry.`, the dot inside
// quotes being skipped; with no sentence end the whole text comes back trimmed.
QString firstSentence(const QString &text)
{
    bool quoted = false;
    int depth = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = std::max(0, depth - 1);
        else if (!quoted && depth == 0 && (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?'))
                 && (k + 1 == text.size() || text[k + 1].isSpace()))
            return text.left(k + 1);
    }
    return text.trimmed();
}

QString adviceFrom(const std::vector<GuideRow> &rows, const QString &line)
{
    QString best;
    qsizetype bestLength = -1;
    for (const GuideRow &row : rows) {
        if (row.advice.isEmpty())
            continue;
        for (const QString &quoted : row.lines) {
            const QString pattern = guidePattern(quoted);
            // The strict > means that among equally specific fits the first row in guide order
            // wins; rows without advice were skipped above.
            if (literalLength(pattern) > bestLength && patternsMeet(pattern, line)) {
                best = firstSentence(row.advice);
                bestLength = literalLength(pattern);
            }
        }
    }
    return best;
}

QString guideAdvice(const QString &line)
{
    // The static is built once on first call; if the resource cannot be opened the rows stay empty
    // and every call returns empty advice.
    static const std::vector<GuideRow> rows = [] {
        initGuideResource();
        QFile guide(QStringLiteral(":/configtool/user-guide.md"));
        if (!guide.open(QIODevice::ReadOnly))
            return std::vector<GuideRow>();
        return statusTableRows(QString::fromUtf8(guide.readAll()));
    }();
    return adviceFrom(rows, line);
}

} // namespace ct
