/*
 * Builds, checks and reads the serial numbers written to terminals. nextSerialAfter turns the
 * content of a base file into the next serial: a two-character prefix from its first line plus a
 * 15-digit count one higher. readLastSerialFile fetches that content from the working directory
 * and keeps "no file" apart from "file there but unreadable".
 */
#include "terminal/SerialNumbers.h"

#include <QFile>

namespace ct {

bool serialIsSet(const QString &serial)
{
    // A serial shorter than 15 characters cannot end in fifteen "0" or "F", so any non-empty one
    // such as "T1" counts as set; an empty serial does not.
    const QString tail = serial.right(15);
    return !(serial.endsWith(QStringLiteral("000000000000000")) || serial.endsWith(QStringLiteral("FFFFFFFFFFFFFFF")))
           && !tail.isEmpty();
}

bool serialIsWritable(const QString &serial)
{
    return serial.size() == SerialLength && serial.startsWith(QLatin1Char('T'));
}

std::optional<QString> nextSerialAfter(const std::optional<QByteArray> &baseFile)
{
    QString baseText = QStringLiteral("TM000000000000000");
    qulonglong baseNumber = 0;
    // With no file, an empty file, or a first byte below 17, the default base is used and gives
    // "TM000000000000001".
    if (baseFile && !baseFile->isEmpty() && static_cast<unsigned char>(baseFile->at(0)) >= 17) {
        QByteArray line = *baseFile;
        qsizetype end = line.indexOf('\n');
        if (end >= 0)
            line.truncate(end);
        if (line.endsWith('\r'))
            line.chop(1);
        baseText = QString::fromLatin1(line);
        // A first line of 2 to 16 characters keeps its first two as prefix with count 0, e.g. "TX"
        // gives "TX000000000000001".
        if (baseText.size() < 2)
            return std::nullopt;
        if (baseText.size() >= SerialLength) {
            bool ok = false;
            const QString digits = baseText.mid(2);
            baseNumber = digits.toULongLong(&ok, 10);
            // Only plain digits: a sign or blanks would shift the count.
            for (QChar c : digits)
                ok = ok && c.isDigit();
            // The all-ones value is refused because adding 1 would wrap to 0; "TM000000000000041"
            // yields 41 and then "TM000000000000042".
            if (!ok || baseNumber == ~0ull)
                return std::nullopt;
        }
    }
    return baseText.left(2) + QStringLiteral("%1").arg(baseNumber + 1, 15, 10, QLatin1Char('0'));
}

bool readLastSerialFile(std::optional<QByteArray> &content)
{
    // Cleared first, so every failing path leaves nullopt behind.
    content.reset();
    QFile f(QString::fromLatin1(LastSerialFileName));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    content = std::move(bytes);
    return true;
}

} // namespace ct
