/*
 * Keeps a CSV report that only ever grows. open() accepts an empty or new file, or one whose first
 * line equals the header, and writes the header into an empty file. append() reopens the file for
 * each row and flushes it, returning the error text on failure and an empty string on success.
 * BatchRun gives each run a random UUID for its leading cells.
 */
#include "model/BatchReport.h"

#include <QFile>
#include <QUuid>

namespace ct {

QByteArray CsvReport::csvLine(const QStringList &cells)
{
    QByteArray line;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        if (k)
            line += ',';
        QByteArray cell = cells[k].toUtf8();
        // Only cells holding a comma, quote or line break are quoted, with inner quotes doubled;
        // for example, a"b becomes "a""b".
        if (cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r')) {
            cell.replace("\"", "\"\"");
            cell = '"' + cell + '"';
        }
        line += cell;
    }
    return line + "\r\n";
}

QString CsvReport::open(const QString &path)
{
    QFile f(path);
    if (f.exists() && f.size() > 0) {
        if (!f.open(QIODevice::ReadOnly))
            return f.errorString();
        // The first line is read with its line ending, up to 64 KiB, so the comparison with the
        // header is exact.
        const QByteArray first = f.readLine(64 * 1024);
        f.close();
        if (first != header())
            return QStringLiteral("its columns are not this version's (%1); choose another report file")
                .arg(QString::fromUtf8(first.trimmed()));
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    // The header is written only into an empty file, so appending to an existing report never
    // repeats it.
    if (f.size() == 0 && (f.write(header()) != header().size() || !f.flush()))
        return f.errorString();
    path_ = path;
    return QString();
}

QString CsvReport::append(const QStringList &cells) const
{
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    const QByteArray row = csvLine(cells);
    if (f.write(row) != row.size() || !f.flush())
        return f.errorString();
    return QString();
}

BatchRun::BatchRun() : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QStringList BatchRun::leadingColumns()
{
    return {QStringLiteral("run"), QStringLiteral("unit"), QStringLiteral("time")};
}

QStringList BatchRun::leadingCells(int unit, const QDateTime &time) const
{
    // The time is written in UTC in ISO form, so rows from different time zones sort together.
    return {id_, QString::number(unit), time.toUTC().toString(Qt::ISODate)};
}

} // namespace ct
