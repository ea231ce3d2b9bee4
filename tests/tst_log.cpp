/*
 * Checks the log reader against hand-built logs: getCNSMOD turning the value after a "+CNSMOD:"
 * marker into mode text, and parseLogFile and parseLogBuffer picking Bootloader, +CPSI and +CNSMOD
 * lines, decoding UTF-8 and UTF-16, cutting long lines and stopping on a bad mode value. Each
 * parser case runs the same bytes through both readers and expects the same entries and the same
 * ok flag. The file reader gets those bytes from one Logfile.log in a temporary folder, rewritten
 * for each case. The last tests build the window through SimFixture and check what the Log page
 * lists and where its tab sits.
 */
#include "SimFixture.h"

#include "protocol/Version.h"
#include "terminal/LogPage.h"
#include "terminal/LogParser.h"
#include "terminal/TextReader.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace ct;

namespace {

// Collects, in order, every entry parseLogFile hands to the callback, copying each view into a
// QString as UTF-8 inside the callback; when result is given the parse result is copied there so
// callers can check ok and error.
QStringList entriesOf(const std::string &path, LogParseResult *result = nullptr)
{
    QStringList entries;
    LogParseResult r = parseLogFile(path, [&](std::string_view e) {
        entries << QString::fromUtf8(e.data(), static_cast<qsizetype>(e.size()));
    });
    if (result)
        *result = r;
    return entries;
}

// Buffer counterpart of entriesOf: the QByteArray's bytes go in as a view, its signed size cast to
// std::size_t, and entries and result come back the same way, so one row can hold both readers to
// one expectation.
QStringList entriesOfBuffer(const QByteArray &content, LogParseResult *result = nullptr)
{
    QStringList entries;
    LogParseResult r = parseLogBuffer(std::string_view(content.constData(), static_cast<std::size_t>(content.size())),
                                      [&](std::string_view e) {
                                          entries << QString::fromUtf8(e.data(), static_cast<qsizetype>(e.size()));
                                      });
    if (result)
        *result = r;
    return entries;
}

// U+2026, which the expected lists put at the end of every cut entry, before any " - " mode
// suffix.
const QString Ellipsis = QStringLiteral("\u2026");

// Writes a byte order mark, FE FF for big-endian or FF FE for little, then each UTF-16 code unit
// of text as two bytes in that order; 'B' (0x0042) becomes 00 42 big-endian and 42 00
// little-endian.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// True only when the file opens and every byte is written; Truncate makes a shorter content fully
// replace a longer earlier one.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the path as encoded file-name bytes in a std::string, the form parseLogFile takes; a
    // failed write ends the run with qFatal rather than letting a case read stale bytes.
    std::string logFile(const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral("Logfile.log"));
        if (!writeFile(path, content))
            qFatal("cannot write %s", qPrintable(path));
        return QFile::encodeName(path).toStdString();
    }

private slots:
    // Test mode points QStandardPaths at test locations, so whatever the window saves there stays
    // apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows: the line, whether getCNSMOD yields a value at all, and the mode text when it does; an
    // empty text means a number that parsed but has no listed mode.
    void networkMode_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << QByteArray("t\t+CNSMOD: 0") << true << "no service";
        QTest::newRow("8") << QByteArray("t\t+CNSMOD: 8") << true << "LTE";
        QTest::newRow("11") << QByteArray("t\t+CNSMOD: 11") << true << "TDS- HSUPA only";
        QTest::newRow("16") << QByteArray("t\t+CNSMOD: 16") << true << "1XLTE(CDMA and LTE)";
        // 20 and 25 sit beside listed values yet map to nothing: they parse, so the result is
        // present but empty.
        QTest::newRow("20 unlisted") << QByteArray("t\t+CNSMOD: 20") << true << "";
        QTest::newRow("23") << QByteArray("t\t+CNSMOD: 23") << true << "eHRPD";
        QTest::newRow("24") << QByteArray("t\t+CNSMOD: 24") << true << "HYBRID(CDMA and eHRPD)";
        QTest::newRow("25 unlisted") << QByteArray("t\t+CNSMOD: 25") << true << "";
        QTest::newRow("negative") << QByteArray("t\t+CNSMOD: -1") << true << "";
        // Blanks and tabs around the number and a leading plus sign are accepted: " +8 \t" reads
        // as 8, LTE.
        QTest::newRow("plus sign, blanks") << QByteArray("t\t+CNSMOD:  +8 \t") << true << "LTE";
        // -2147483648, the int32 minimum, still parses with empty text, while 2147483648, one past
        // the int32 maximum, fails in the 2^31 row.
        QTest::newRow("int32 minimum") << QByteArray("t\t+CNSMOD: -2147483648") << true << "";
        // A marker at the very start of the line gives an empty text rather than a failure, like a
        // line with no marker at all.
        QTest::newRow("marker at start") << QByteArray("+CNSMOD: 8") << true << "";
        QTest::newRow("no marker") << QByteArray("t\tCNSMOD 8") << true << "";
        // Only the first marker's value is read: "2 \t+CNSMOD: 8" is not a number, so the line
        // fails although the second marker holds a good 8.
        QTest::newRow("first marker counts") << QByteArray("a+CNSMOD: 2 \t+CNSMOD: 8") << false << "";
        QTest::newRow("comma") << QByteArray("t\t+CNSMOD: 0,8") << false << "";
        QTest::newRow("2^31") << QByteArray("t\t+CNSMOD: 2147483648") << false << "";
        QTest::newRow("nothing after") << QByteArray("t\t+CNSMOD: ") << false << "";
        QTest::newRow("sign only") << QByteArray("t\t+CNSMOD: -") << false << "";
    }
    // The text column is compared only when a value came back.
    void networkMode()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        const std::optional<std::string_view> text = getCNSMOD(std::string_view(line.constData(), line.size()));
        QCOMPARE(text.has_value(), ok);
        if (ok)
            QTEST(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())), "text");
    }

    void pickedLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("ok");
        // CR LF, LF and a lone CR each end a line, and the last line needs no ending. t2 and the
        // lowercase "bootloader" line are dropped, and so is t6, whose marker follows a blank
        // rather than a tab; t5 and t7, which also hold +CPSI, are kept unchanged with no mode
        // suffix; t3 and t8 gain " - " and their mode text.
        QTest::newRow("rules in order, any line end")
            << QByteArray("t1\tBootloader v8\r\n"
                          "t2\tModem start\n"
                          "t3\t+CNSMOD: 8\r"
                          "t4\t+CPSI: LTE,Online\r\n"
                          "t5\tBootloader v9 +CPSI: x\n"
                          "t6 +CNSMOD: 4\n"
                          "t7+CNSMOD: 4 +CPSI: y\n"
                          "bootloader v1\n"
                          "t8\t+CNSMOD: 2")
            << QStringList{"t1\tBootloader v8", "t3\t+CNSMOD: 8 - LTE", "t4\t+CPSI: LTE,Online",
                           "t5\tBootloader v9 +CPSI: x", "t7+CNSMOD: 4 +CPSI: y", "t8\t+CNSMOD: 2 - GPRS"}
            << true;
        // The three BOM bytes are skipped, not shown at the front of the entry.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF" "Bootloader v8\n")
                                   << QStringList{"Bootloader v8"} << true;
        QTest::newRow("UTF-8 text") << QByteArray("t\t+CPSI: r\xC3\xA9seau\n")
                                    << QStringList{QStringLiteral("t\t+CPSI: r\u00e9seau")} << true;
        // UTF-16 input comes back as UTF-8 entries; the "x" line has no marker and is dropped.
        QTest::newRow("UTF-16 LE") << utf16(QStringLiteral("x\r\nt\t+CNSMOD: 23\r\nt\t+CPSI: \u00e9\r\n"), false)
                                   << QStringList{"t\t+CNSMOD: 23 - eHRPD", QStringLiteral("t\t+CPSI: \u00e9")}
                                   << true;
        QTest::newRow("UTF-16 BE") << utf16(QStringLiteral("Bootloader v8\n"), true) << QStringList{"Bootloader v8"}
                                   << true;
        // A bad value ends the parse at its line: earlier entries stay, later lines are never read
        // and ok is false.
        QTest::newRow("0,8 stops the file")
            << QByteArray("t1\t+CPSI: a\nt2\t+CNSMOD: 0,8\nt3\t+CPSI: b\n") << QStringList{"t1\t+CPSI: a"} << false;
        QTest::newRow("2^31 stops the file")
            << QByteArray("Bootloader v8\nt\t+CNSMOD: 2147483648\nBootloader v9\n") << QStringList{"Bootloader v8"}
            << false;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << true;
        // The explicit length 20 keeps the NUL bytes. CR, CR LF and LF split the bytes into lines,
        // and only the "\x00+CPSI: \xC3" line is picked, its bytes passed on as they stand, so
        // both sides decode the same stray byte the same way.
        QTest::newRow("binary garbage")
            << QByteArray("\x00\xFF\xFE\x80\r\r\n\x00+CPSI: \xC3\n\xFF\x00\x01", 20)
            << QStringList{QString::fromUtf8(QByteArray("\x00+CPSI: \xC3", 9))} << true;
    }
    // Both readers are held to one row; the error text is checked only after the file read, where
    // an empty error must go with ok.
    void pickedLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        LogParseResult r;
        QTEST(entriesOf(logFile(content), &r), "entries");
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.error.empty(), ok);
        QTEST(entriesOfBuffer(content, &r), "entries");
        QCOMPARE(r.ok, ok);
    }

    // Markers, tabs, values and CR LF pairs cut by the boundaries of the
    // pieces the file is read in, at every shift around them.
    void piecesBoundaries_data()
    {
        QTest::addColumn<int>("shift");
        for (int shift = 0; shift <= 40; ++shift)
            QTest::addRow("shift %d", shift) << shift;
    }
    void piecesBoundaries()
    {
        QFETCH(int, shift);
        const int piece = int(TextReader::PieceSize);
        // Offset PieceSize falls shift + 4 bytes into the text appended next: just before the tab
        // of "ab\t+CNSMOD: 4" at shift 0, and one byte past the final CR LF, which ends 43 bytes
        // in, at shift 40. Offset 2 × PieceSize falls shift − 9 bytes into the closing "\t+CNSMOD:
        // -16  \rend": inside the q run below shift 9, before its tab at 9, and from shift 30 the
        // file ends at or before it.
        QByteArray content(piece - shift - 4, 'p');
        content.append("\r\nab\t+CNSMOD: 4\r\nc+CPSI: d\r\nBootloader v5\r\n");
        content.append(QByteArray(piece - 30, 'q'));
        content.append("\t+CNSMOD:   -16  \rend");
        // The p line has no marker and is dropped; the q line runs past MaxLogEntryLine, so its
        // kept start gets the ellipsis, and -16 parses but is unlisted, leaving a bare " - ". The
        // "end" line after the lone CR has no marker.
        const QStringList expected{"ab\t+CNSMOD: 4 - WCDMA", "c+CPSI: d", "Bootloader v5",
                                   QString(int(MaxLogEntryLine), QLatin1Char('q')) + Ellipsis + " - "};
        LogParseResult r;
        QCOMPARE(entriesOf(logFile(content), &r), expected);
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(entriesOfBuffer(content, &r), expected);
        QVERIFY2(r.ok, r.error.c_str());
    }

    // Only the start of a long line is kept for display; its markers and its
    // network-mode value count wherever they stand.
    void longLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("ok");
        const int max = int(MaxLogEntryLine);
        const int piece = int(TextReader::PieceSize);
        // "t\t+CPSI: " is 9 bytes, so max − 9 x's make a line of exactly MaxLogEntryLine bytes,
        // kept whole, and max − 8 make one byte too many, cut back to max bytes plus the ellipsis.
        const QByteArray cpsi("t\t+CPSI: ");
        QTest::newRow("exactly the limit") << cpsi + QByteArray(max - 9, 'x') + "\n"
                                           << QStringList{QString::fromLatin1(cpsi + QByteArray(max - 9, 'x'))} << true;
        QTest::newRow("one byte more") << cpsi + QByteArray(max - 8, 'x') + "\n"
                                       << QStringList{QString::fromLatin1(cpsi + QByteArray(max - 9, 'x')) + Ellipsis}
                                       << true;
        // A marker past the kept part still picks the line; the "next" line after it is dropped.
        QTest::newRow("marker beyond the kept part") << QByteArray(max + 900, 'y') + "\t+CPSI: z\nnext\n"
                                                     << QStringList{QString(max, QLatin1Char('y')) + Ellipsis} << true;
        QTest::newRow("marker pieces away") << QByteArray(3 * piece + 7, 'y') + "Bootloader v9\r\n"
                                            << QStringList{QString(max, QLatin1Char('y')) + Ellipsis} << true;
        // The value stands after 300000 z's, far past the kept part, yet " - LTE" still follows
        // the ellipsis.
        QTest::newRow("network mode at the end") << QByteArray(300000, 'z') + "\t+CNSMOD: 8"
                                                 << QStringList{QString(max, QLatin1Char('z')) + Ellipsis + " - LTE"}
                                                 << true;
        // "t\t+CNSMOD: 16" is 13 bytes, so max − 13 blanks fill the kept part; blanks running
        // longer than a piece still count as trailing blanks of 16.
        QTest::newRow("value with a long blank tail")
            << QByteArray("t\t+CNSMOD: 16") + QByteArray(piece + 5, ' ') + "\n"
            << QStringList{"t\t+CNSMOD: 16" + QString(max - 13, QLatin1Char(' ')) + Ellipsis + " - 1XLTE(CDMA and LTE)"}
            << true;
        // The 9 after 200000 blanks turns the value into a bad one, so the file stops at that line
        // and "Bootloader v2" is never read.
        QTest::newRow("value spoilt far out")
            << QByteArray("Bootloader v1\nt\t+CNSMOD: 8") + QByteArray(200000, ' ') + "9\nBootloader v2\n"
            << QStringList{"Bootloader v1"} << false;
        // A Bootloader anywhere in the line picks it ahead of the +CNSMOD rule, so the bad "0,8"
        // neither stops the file nor adds a suffix; "t\t+CNSMOD: 0,8 " is 15 bytes, leaving max −
        // 15 q's.
        QTest::newRow("bootloader later in the line wins")
            << QByteArray("t\t+CNSMOD: 0,8 ") + QByteArray(200000, 'q') + "Bootloader v2\n"
            << QStringList{"t\t+CNSMOD: 0,8 " + QString(max - 15, QLatin1Char('q')) + Ellipsis} << true;
        // 'a' and then two-byte characters: the limit falls inside one.
        QTest::newRow("cut between characters")
            << QByteArray("a") + QString(3000, QChar(0xE9)).toUtf8() + "\t+CPSI: x\n"
            << QStringList{"a" + QString((max - 1) / 2, QChar(0xE9)) + Ellipsis} << true;
    }
    void longLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        LogParseResult r;
        QTEST(entriesOf(logFile(content), &r), "entries");
        QCOMPARE(r.ok, ok);
        QTEST(entriesOfBuffer(content, &r), "entries");
        QCOMPARE(r.ok, ok);
    }

    // A missing file and a folder count as no log, with no entries and ok still true; only a file
    // that exists but cannot be read sets ok false with an error text.
    void missingOrUnreadable()
    {
        LogParseResult r;
        QVERIFY(entriesOf(QFile::encodeName(dir.filePath("absent.log")).toStdString(), &r).isEmpty());
        QVERIFY(r.ok);
        QVERIFY(entriesOf(QFile::encodeName(dir.path()).toStdString(), &r).isEmpty()); // a folder
        QVERIFY(r.ok);

        // Root can read the file whatever its permissions, so the unreadable case cannot be built.
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind root");
        const std::string locked = logFile("Bootloader v8\n");
        // Leaving only WriteOwner takes away every read permission.
        QVERIFY(QFile::setPermissions(QFile::decodeName(QByteArray::fromStdString(locked)), QFileDevice::WriteOwner));
        QVERIFY(entriesOf(locked, &r).isEmpty());
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
    }

    // A bad value ends only its own file: the other one is still read.
    void badValueEndsOnlyThatFile()
    {
        SimFixture f(TypeGPRS, 31);
        const QString root = QString::fromStdString(f.terminal.driveRoot());
        // Both files go into the simulated terminal's drive root before window() builds the page.
        // The .bak entries are listed first; its bad "0,8" ends only that file after "a", so "c"
        // is missing while the .log line still shows with its mode text.
        QVERIFY(writeFile(root + "Logfile.bak", "a\t+CPSI: 1\nb\t+CNSMOD: 0,8\nc\t+CPSI: 2\n"));
        QVERIFY(writeFile(root + "Logfile.log", "d\t+CNSMOD: 0\n"));
        Form1 &w = f.window();
        QListWidget *list = f.ctx.pages.log->LoglistBox;
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("a\t+CPSI: 1"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("d\t+CNSMOD: 0 - no service"));
        // The Log page's tab is the last one in the settings tab widget.
        QCOMPARE(w.SettingstabControl->indexOf(f.ctx.pages.log), w.SettingstabControl->count() - 1);
    }

    // A long line shows cut on the Log page, and the list still scrolls far
    // enough to the side to show the whole cut entry whatever its place.
    void logPageShowsCutEntries()
    {
        SimFixture f(TypeGPRS, 31);
        const QString root = QString::fromStdString(f.terminal.driveRoot());
        // "Bootloader v8 " is 14 bytes, so the cut entry keeps max − 14 of the million w's.
        QVERIFY(writeFile(root + "Logfile.bak", "Bootloader v8 " + QByteArray(1000000, 'w') + "\n"));
        QVERIFY(writeFile(root + "Logfile.log", "t\t+CPSI: short\n"));
        Form1 &w = f.window();
        QListWidget *list = f.ctx.pages.log->LoglistBox;
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(),
                 "Bootloader v8 " + QString(int(MaxLogEntryLine) - 14, QLatin1Char('w')) + Ellipsis);
        // The last entry, not the first, is the selected one.
        QCOMPARE(list->currentRow(), 1);

        // Showing the window, switching to the Log tab and running pending events lets the list
        // lay out and set its scroll range before it is measured; that range plus the visible
        // width must reach the pixel width of the long entry.
        w.show();
        w.SettingstabControl->setCurrentWidget(f.ctx.pages.log);
        QCoreApplication::processEvents();
        const int longest = list->fontMetrics().horizontalAdvance(list->item(0)->text());
        QVERIFY2(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= longest,
                 qPrintable(QStringLiteral("scrolls to %1 of %2")
                                .arg(list->horizontalScrollBar()->maximum() + list->viewport()->width())
                                .arg(longest)));
    }

    void noDriveUsesWorkingDirectory_data()
    {
        QTest::addColumn<bool>("filesThere");
        QTest::newRow("files in the working directory") << true;
        QTest::newRow("no files") << false;
    }
    void noDriveUsesWorkingDirectory()
    {
        QFETCH(bool, filesThere);
        SimFixture f(TypeGPRS, 31, false, false, false);
        QFile::remove(QString::fromStdString(f.terminal.driveRoot()) + "Config.cfg"); // drive not recognised
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        // The working directory moves to an empty temporary folder, so only files written there in
        // this row can be found.
        QVERIFY(QDir::setCurrent(cwd.path()));
        if (filesThere) {
            QVERIFY(writeFile(cwd.filePath("Logfile.bak"), "Bootloader v7\n"));
            QVERIFY(writeFile(cwd.filePath("Logfile.log"), "t\t+CNSMOD: 4\n"));
        }
        // The terminal is plugged and the window built while the working directory is still the
        // temporary folder.
        f.terminal.plug();
        Form1 &w = f.window();
        // The old working directory comes back before the checks, since a failing check returns at
        // once and cwd's folder is removed when the function ends.
        QDir::setCurrent(before);
        QVERIFY(f.link.TerminalDrive.empty());
        QListWidget *list = f.ctx.pages.log->LoglistBox;
        // With no recognised drive, the Log tab exists only if the working directory held the
        // files, and TerminalDrive stays empty either way.
        QCOMPARE(w.SettingstabControl->indexOf(f.ctx.pages.log) >= 0, filesThere);
        QCOMPARE(list->count(), filesThere ? 2 : 0);
        if (filesThere) {
            QCOMPARE(list->item(0)->text(), QStringLiteral("Bootloader v7"));
            QCOMPARE(list->item(1)->text(), QStringLiteral("t\t+CNSMOD: 4 - WCDMA"));
        }
    }
};

QTEST_MAIN(TestLog)
#include "tst_log.moc"
