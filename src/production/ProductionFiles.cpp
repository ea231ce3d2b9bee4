/*
 * Reads and writes the plain-text production records. Every written line passes through lineBytes,
 * which encodes it for the wire, turns CR and LF into blanks and ends it with CR LF, so one call
 * adds exactly one record. appendLine adds to a file, and replaceWithLine swaps a whole file for
 * one line through QSaveFile. Each returns an empty string on success or the error text.
 */
#include "production/ProductionFiles.h"

#include "protocol/Version.h"
#include "terminal/TerminalContext.h"

#include <QFile>
#include <QSaveFile>

namespace ct {

namespace {
// One unit, one line: a line break inside the text (an odd service answer)
// would otherwise split the record.
QByteArray lineBytes(const QString &line)
{
    QByteArray bytes = TerminalContext::toWire(line);
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes + "\r\n";
}
} // namespace

// Every type other than GPRS and Pelmo shares one list file.
QString listFileFor(std::uint8_t type)
{
    switch (type) {
    case TypeGPRS:
        return QString::fromLatin1(GprsListFileName);
    case TypePelmo:
        return QString::fromLatin1(TarvoListFileName);
    default:
        return QString::fromLatin1(OtherListFileName);
    }
}

bool isProductionSIM(const QString &iccidPart)
{
    // A missing or unreadable numbers file means no SIM counts as a production one.
    QFile f(QString::fromLatin1(SimNumbersFileName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = f.readAll();
    // Editors on the factory PCs may start the file with a UTF-8 mark.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    const QByteArray wanted = TerminalContext::toWire(iccidPart);
    // A line must match byte for byte after a trailing CR is dropped, so blanks around a number
    // make it miss.
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == wanted)
            return true;
    }
    return false;
}

QString appendLine(const QString &fileName, const QString &line)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    const QByteArray bytes = lineBytes(line);
    if (f.write(bytes) != bytes.size() || !f.flush())
        return f.errorString();
    // close() can still fail, so its error is checked as well.
    f.close();
    if (f.error() != QFileDevice::NoError)
        return f.errorString();
    return QString();
}

QString replaceWithLine(const QString &fileName, const QString &line, const std::function<bool()> &beforeRename)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    const QByteArray bytes = lineBytes(line);
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return why;
    }
    // This is the caller's last chance to abort: returning false discards the temporary file, and
    // the old file stays as it was.
    if (beforeRename && !beforeRename()) {
        f.cancelWriting();
        return QStringLiteral("interrupted");
    }
    if (!f.commit())
        return f.errorString();
    return QString();
}

} // namespace ct
