#pragma once

// Firmware images, their companions and the status lines of the firmware,
// bootloader and format tests.

#include "device/ReportLink.h"
#include "firmware/Crc.h"
#include "sim/SimTerminal.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace images {

inline const QString Mismatch = QStringLiteral("ERROR: Calculated crc doesn't match with the provided crc file.");
inline const QString Same = QStringLiteral("FW WRITE ERROR OR SAME FW WRITTEN!");
inline const QString VersionError = QStringLiteral("Version Read ERROR. Probably in bootloader mode.");
inline const QString Stopped = QStringLiteral("Stopped waiting: the terminal may still be updating.");

inline QString waiting(int n) { return QStringLiteral("Waiting for FW Update: %1").arg(n); }

inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char &c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

// The first line of a companion file for `data`.
inline QByteArray crcText(const QByteArray &data)
{
    QTemporaryDir d;
    QFile f(d.filePath("x"));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    f.close();
    const ct::CrcResult r = ct::crc32File(QFile::encodeName(f.fileName()).toStdString());
    return QByteArray::number(r.value, 16).toUpper().rightJustified(8, '0') + "\r\n";
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expected lines; one ending in "..." only has to start with the rest.
inline bool linesMatch(const QStringList &actual, const QStringList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int k = 0; k < actual.size(); ++k) {
        const QString &e = expected[k];
        if (e.endsWith(QStringLiteral("...")) ? !actual[k].startsWith(e.chopped(3)) : actual[k] != e)
            return false;
    }
    return true;
}

// An image in `folder` and, unless null, its companion; returns the
// image's path. A null image is left out.
inline QString writeImage(const QTemporaryDir &folder, const QString &name, const QByteArray &content,
                          const QByteArray &companion)
{
    const QString path = folder.filePath(name);
    if (!content.isNull() && !writeFile(path, content))
        qFatal("cannot write %s", qPrintable(path));
    if (!companion.isNull()
        && !writeFile(QString::fromStdString(ct::companionPath(QFile::encodeName(path).toStdString())), companion))
        qFatal("cannot write the companion of %s", qPrintable(path));
    return path;
}

// The status lines after the restart command.
inline QStringList afterRestart(const QStringList &lines)
{
    const int at = lines.indexOf(QStringLiteral("Restart command sent."));
    return at < 0 ? QStringList() : lines.mid(at + 1);
}

// How many requests of a command the terminal received.
inline int requestsFor(const ct::SimTerminal &terminal, std::uint8_t command)
{
    int n = 0;
    for (const ct::Report &r : terminal.requests)
        n += r[1] == command ? 1 : 0;
    return n;
}

// Which models and versions take a new bootloader: columns type, version
// and supported.
inline void addBootloaderSupportRows()
{
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("version");
        QTest::addColumn<bool>("supported");
        QTest::newRow("GPRS v32") << 4 << 32u << false;
        QTest::newRow("GPRS v33") << 4 << 33u << true;
        QTest::newRow("Pelmo v32") << 5 << 32u << false;
        QTest::newRow("Pelmo v40") << 5 << 40u << true;
        QTest::newRow("VeyraDisplay v99") << 6 << 99u << false;
        QTest::newRow("LTE v99") << 7 << 99u << false;
        QTest::newRow("RuvTemp v1") << 8 << 1u << true;
        QTest::newRow("RuvTemp v0") << 8 << 0u << false;
        QTest::newRow("Sornv2 v1") << 10 << 1u << true;
        QTest::newRow("letter T model v1") << 84 << 1u << true;
        QTest::newRow("bootloader") << 0 << 8u << false;
}

// A link that reports nothing written for its first `lose` writes.
class LosingLink : public ct::ReportLink {
public:
    LosingLink(std::unique_ptr<ct::ReportLink> inner, int lose) : inner_(std::move(inner)), lose_(lose) {}
    int write(const ct::Report &r) override
    {
        ++writes;
        if (lose_ > 0) {
            --lose_;
            return 0;
        }
        return inner_->write(r);
    }
    ReadResult read(ct::Report &r, std::chrono::milliseconds timeout) override { return inner_->read(r, timeout); }
    int writes = 0;

private:
    std::unique_ptr<ct::ReportLink> inner_;
    int lose_;
};

} // namespace images

#define COMPARE_LINES(actual, expected)                                                                            \
    QVERIFY2(images::linesMatch(actual, expected),                                                                 \
             qPrintable(QStringLiteral("\n got: ") + (actual).join(QStringLiteral(" | "))                          \
                        + QStringLiteral("\nwant: ") + (expected).join(QStringLiteral(" | "))))
