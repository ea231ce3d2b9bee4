/*
 * Checks the firmware CRC helpers: bit reversal, the file CRC-32, reading the expected value from
 * a companion file's first line, comparing the two, and deriving the companion path. Each case
 * writes its input into a temporary folder through `file` and hands that path to the code under
 * test, so reads go through the real file system. The companion reader is also run on the same
 * bytes in memory, and both results must agree field for field.
 */
#include "firmware/Crc.h"
#include "terminal/TextReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace ct;

namespace {

// The bitwise CRC-32 written the long way (reflected input through
// `reverse`), as a second opinion on the table-driven value.
std::uint32_t bitwiseCrc(const QByteArray &data)
{
    // Starts at all ones; with no input the loop is skipped and `reverse(~crc)` gives 0, the value
    // the empty-file row expects.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // `reverse` puts the byte's bit 0 at bit 31, so the byte enters at the top of the
        // register: 0xB1 becomes 0x8D000000, as the reverse test checks.
        std::uint32_t d = reverse(static_cast<unsigned char>(c));
        for (int bit = 0; bit < 8; ++bit) {
            // If the top bit of data XOR register is set, the shift is followed by an XOR with the
            // CRC-32 polynomial; otherwise the register is only shifted.
            crc = ((d ^ crc) & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            d <<= 1;
        }
    }
    return reverse(~crc);
}

} // namespace

class TestCrc : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Truncate lets data rows reuse one name with fresh content, and `f` is closed when the
    // function returns, so the bytes are on disk before the caller reads them. The path comes back
    // in the local 8-bit encoding, and a failed open stops the whole run.
    std::string file(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return QFile::encodeName(path).toStdString();
    }

private slots:
    void reverseSwapsBitOrder_data()
    {
        QTest::addColumn<quint32>("x");
        QTest::addColumn<quint32>("reversed");
        QTest::newRow("bit 0") << 0x00000001u << 0x80000000u;
        QTest::newRow("bit 31") << 0x80000000u << 0x00000001u;
        QTest::newRow("low half") << 0x0000FFFFu << 0xFFFF0000u;
        QTest::newRow("mixed") << 0x12345678u << 0x1E6A2C48u;
        QTest::newRow("byte value") << 0x000000B1u << 0x8D000000u;
    }
    void reverseSwapsBitOrder()
    {
        QFETCH(quint32, x);
        QFETCH(quint32, reversed);
        QCOMPARE(reverse(x), reversed);
        // Reversing twice must give back the input.
        QCOMPARE(reverse(reversed), x);
    }

    void fileCrc_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("empty file") << QByteArray() << 0u;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0xD202EF8Du;
    }
    void fileCrc()
    {
        QFETCH(QByteArray, content);
        QFETCH(quint32, crc);
        const CrcResult r = crc32File(file(QStringLiteral("image.bin"), content));
        QVERIFY(r.ok);
        QCOMPARE(r.value, crc);
    }

    // Several read blocks and an odd tail: the value must not depend on
    // how the file is cut into blocks.
    void fileCrcMatchesBitwiseOverManyBlocks()
    {
        // 3 * 65536 + 1001 bytes leaves a 1001-byte tail after three 65536-byte runs; the fixed
        // seed makes the data the same on every run.
        QByteArray content(3 * 65536 + 1001, Qt::Uninitialized);
        QRandomGenerator rng(42);
        for (char &c : content)
            c = static_cast<char>(rng.bounded(256));
        const CrcResult r = crc32File(file(QStringLiteral("big.bin"), content));
        QVERIFY(r.ok);
        QCOMPARE(r.value, bitwiseCrc(content));
    }

    void fileCrcFailures()
    {
        // A missing file must report notFound; a folder must fail without notFound but with an
        // error text, so callers can tell the two cases apart.
        const CrcResult missing = crc32File(QFile::encodeName(dir.filePath("absent.bin")).toStdString());
        QVERIFY(!missing.ok);
        QVERIFY(missing.notFound);

        const CrcResult folder = crc32File(QFile::encodeName(dir.path()).toStdString());
        QVERIFY(!folder.ok);
        QVERIFY(!folder.notFound);
        QVERIFY(!folder.error.empty());
    }

    void companionFirstLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("value");
        // The rows fix the first-line format: hex digits in either case, an optional 0x or 0X, any
        // number of leading zeros but at most eight significant digits, no blanks, and CR, LF or
        // CR LF ending the line; a UTF-8 or UTF-16 byte-order mark is skipped. An empty file or a
        // mark alone reads as 0, but an empty first line is rejected.
        const QByteArray bom("\xEF\xBB\xBF");
        QTest::newRow("upper case") << QByteArray("CBF43926") << true << 0xCBF43926u;
        QTest::newRow("lower case") << QByteArray("cbf43926") << true << 0xCBF43926u;
        QTest::newRow("0x prefix") << QByteArray("0xCBF43926") << true << 0xCBF43926u;
        QTest::newRow("0X prefix") << QByteArray("0XCBF43926") << true << 0xCBF43926u;
        QTest::newRow("leading zeros") << QByteArray("000CBF43926") << true << 0xCBF43926u;
        QTest::newRow("short value") << QByteArray("1f") << true << 0x1Fu;
        QTest::newRow("CR LF, more lines") << QByteArray("CBF43926\r\nzzz\r\n") << true << 0xCBF43926u;
        QTest::newRow("LF") << QByteArray("CBF43926\nzzz") << true << 0xCBF43926u;
        QTest::newRow("CR only") << QByteArray("CBF43926\rzzz\r") << true << 0xCBF43926u;
        QTest::newRow("UTF-8 BOM") << bom + "CBF43926\r\n" << true << 0xCBF43926u;
        // The explicit length keeps the embedded zero bytes that a C-string length would stop at.
        QTest::newRow("UTF-16 BOM") << QByteArray("\xFF\xFE" "C\0B\0F\0" "4\0" "3\0" "9\0" "2\0" "6\0\r\0\n\0", 22)
                                    << true << 0xCBF43926u;
        QTest::newRow("no line at all") << QByteArray() << true << 0u;
        QTest::newRow("BOM only") << bom << true << 0u;
        QTest::newRow("blank first line") << QByteArray("\r\nCBF43926") << false << 0u;
        QTest::newRow("blank before") << QByteArray(" CBF43926") << false << 0u;
        QTest::newRow("blank after") << QByteArray("CBF43926 ") << false << 0u;
        QTest::newRow("0x alone") << QByteArray("0x") << false << 0u;
        QTest::newRow("nine digits") << QByteArray("1CBF43926") << false << 0u;
        QTest::newRow("non-hex") << QByteArray("CBF4392G") << false << 0u;
        QTest::newRow("sign") << QByteArray("-1") << false << 0u;
        QTest::newRow("binary") << QByteArray("\x7F" "ELF\x02\x01", 6) << false << 0u;
        // These rows place the value or its fault beyond one or more TextReader pieces, so the
        // prefix, leading zeros and a trailing blank must be handled across piece borders.
        const int piece = int(TextReader::PieceSize);
        QTest::newRow("leading zeros over pieces") << QByteArray(3 * piece + 5, '0') + "CBF43926\r\n" << true
                                                   << 0xCBF43926u;
        QTest::newRow("0x and leading zeros") << "0x" + QByteArray(piece, '0') + "1" << true << 1u;
        QTest::newRow("a long line spoilt at its end") << QByteArray(2 * piece, '0') + "CBF43926 \n" << false << 0u;
        QTest::newRow("nine digits after zeros") << QByteArray(piece, '0') + "1CBF43926" << false << 0u;
    }
    void companionFirstLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(quint32, value);
        const CompanionValue v = readCompanionCrc(file(QStringLiteral("image.crc"), content));
        QCOMPARE(v.ok, ok);
        if (ok)
            QCOMPARE(v.value, value);
        else
            QVERIFY(!v.error.empty());
        // The in-memory reader must give the same verdict, value and error text as the file
        // reader.
        const CompanionValue inMemory =
            readCompanionCrcBuffer(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
        QCOMPARE(inMemory.ok, v.ok);
        QCOMPARE(inMemory.value, v.value);
        QCOMPARE(inMemory.error, v.error);
    }

    void compare()
    {
        const std::string companion = file(QStringLiteral("fw.crc"), "CBF43926\r\n");
        // Equal values match; a value off by one must mismatch with an empty error, while a
        // missing companion file must give an error text.
        QVERIFY(compareCRC(companion, 0xCBF43926u).match);
        const CrcComparison other = compareCRC(companion, 0xCBF43927u);
        QVERIFY(!other.match);
        QVERIFY(other.error.empty()); // a plain mismatch, not a read error

        const CrcComparison missing = compareCRC(QFile::encodeName(dir.filePath("none.crc")).toStdString(), 0);
        QVERIFY(!missing.match);
        QVERIFY(!missing.error.empty());
    }

    void companionPathReplacesEveryBin_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("companion");
        // Every lower-case `.bin` becomes `.crc` wherever it appears, in folder names and inside a
        // longer extension such as `.binary`; upper-case `.BIN` is left alone.
        QTest::newRow("plain") << "/media/T/fw.bin" << "/media/T/fw.crc";
        QTest::newRow("folder too") << "D:\\fw.bin\\x.bin" << "D:\\fw.crc\\x.crc";
        QTest::newRow("twice in a name") << "/a/x.bin.bin" << "/a/x.crc.crc";
        QTest::newRow("upper case kept") << "/a/FW.BIN" << "/a/FW.BIN";
        QTest::newRow("in the middle") << "/a/x.binary" << "/a/x.crcary";
    }
    void companionPathReplacesEveryBin()
    {
        QFETCH(QString, image);
        QFETCH(QString, companion);
        QCOMPARE(QString::fromStdString(companionPath(image.toStdString())), companion);
    }
};

QTEST_MAIN(TestCrc)
#include "tst_crc.moc"
