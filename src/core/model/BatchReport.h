#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ct {

// The CSV report (RFC 4180) of a batch of units, one row per unit, that any
// batch appends to: configuration files applied to a box of terminals, or
// firmware put on them. One header per file; a file whose header is not
// this version's is left alone rather than mixed with other columns.
class CsvReport {
public:
    explicit CsvReport(QStringList columns) : columns_(std::move(columns)) {}

    const QStringList &columns() const { return columns_; }
    QByteArray header() const { return csvLine(columns_); }
    // Readies `path` for rows before the first unit: a new or empty file
    // gets the header, an existing one must start with it. Empty on
    // success, else why not (then nothing is written).
    QString open(const QString &path);
    // One row at the end of the file opened. Empty on success, else why not.
    QString append(const QStringList &cells) const;
    const QString &path() const { return path_; }

    // Cells quoted where RFC 4180 wants it, CR LF at the end.
    static QByteArray csvLine(const QStringList &cells);

private:
    QStringList columns_;
    QString path_;
};

// One run of a batch: an id of its own and the units in order. Every batch
// report starts with the columns "run", "unit" and "time".
class BatchRun {
public:
    BatchRun();
    const QString &id() const { return id_; }
    // The next unit's number: 1, 2, ...
    int nextUnit() { return ++units_; }
    int units() const { return units_; }

    static QStringList leadingColumns();
    // The run, the unit's number and its time (UTC, ISO 8601).
    QStringList leadingCells(int unit, const QDateTime &time) const;

private:
    QString id_;
    int units_ = 0;
};

} // namespace ct
