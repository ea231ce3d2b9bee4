/*
 * Writes and checks the production run's plain-text files. Each line is converted to the
 * terminal's 8-bit text with a CR LF ending and handed to the durable append or replace helpers.
 * The SIM numbers file is searched for an exact, byte-for-byte line.
 */
#include "production/ProductionFiles.h"

#include "production/DurableFile.h"
#include "protocol/Version.h"
#include "terminal/TerminalText.h"

#include <QFile>

namespace ct {

QByteArray lineBytes(const QString &line)
{
    QByteArray bytes = toWire(line);
    // For example, "A\r\nB" becomes "A  B\r\n", with two blanks where the line break was.
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes + "\r\n";
}

QString listFileFor(std::uint8_t type)
{
    switch (type) {
    case TypeGPRS:
        return QString::fromLatin1(GprsListFileName);
    case TypePelmo:
        return QString::fromLatin1(TarvoListFileName);
    // Any type other than GPRS and Pelmo goes to the "NO type" list.
    default:
        return QString::fromLatin1(OtherListFileName);
    }
}

bool isProductionSIM(const QString &iccidPart)
{
    QFile f(QString::fromLatin1(SimNumbersFileName));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = f.readAll();
    // Editors on the factory PCs may start the file with a UTF-8 mark.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    // The wanted text goes through the same conversion as written lines, and each file line is
    // compared whole, with no trimming, after its CR is dropped.
    const QByteArray wanted = toWire(iccidPart);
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
    return appendLineDurably(fileName, lineBytes(line));
}

QString replaceWithLine(const QString &fileName, const QString &line, const std::function<bool()> &beforeRename)
{
    return replaceFileDurably(fileName, lineBytes(line), beforeRename);
}

} // namespace ct
