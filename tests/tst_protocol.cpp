/*
 * Tests the report protocol layer with Qt Test, covering big-endian cursor packing,
 * zero-terminated text inside a report, the command catalogue, reply acceptance rules, status
 * wording, and the version and time payloads. Exchange's request/reply cycle runs against
 * in-memory ReportLink implementations that script replies, time-outs and failed writes, so no
 * device is needed. Each slot stands alone. Each data-driven slot pairs a _data function that
 * builds rows with a slot that fetches them.
 */
#include "device/Exchange.h"
#include "protocol/Clock.h"
#include "protocol/Commands.h"
#include "protocol/Report.h"
#include "protocol/Version.h"

#include <QtTest>

#include <deque>

using namespace ct;

namespace {
// A link that answers with scripted replies, or fails.
struct ScriptedLink : ReportLink {
    // Each read pops one entry. Both a nullopt entry and an empty queue report Timeout, so a test
    // can script silence at any point.
    std::deque<std::optional<Report>> replies; // nullopt: time-out
    std::vector<Report> sent;
    // When set, write returns -1 and records nothing, which lets tests check that Exchange does
    // not go on to read after a failed write.
    bool failWrites = false;
    int write(const Report &r) override
    {
        if (failWrites)
            return -1;
        sent.push_back(r);
        return 65;
    }
    ReadResult read(Report &r, std::chrono::milliseconds) override
    {
        if (replies.empty())
            return ReadResult::Timeout;
        // The front is copied before it is popped, because the reference would dangle after
        // pop_front.
        auto next = replies.front();
        replies.pop_front();
        if (!next)
            return ReadResult::Timeout;
        r = *next;
        return ReadResult::Ok;
    }
};

// Builds a zeroed Report whose leading bytes come from the list. For example, reply({0, 20, 4})
// sets bytes 0..2 to 0, 20, 4 and leaves the rest zero. In these tests byte 1 carries the echoed
// command, byte 2 a length and byte 3 onward the payload.
Report reply(std::initializer_list<int> bytes)
{
    Report r{};
    std::size_t k = 0;
    for (int b : bytes)
        r[k++] = static_cast<std::uint8_t>(b);
    return r;
}
} // namespace

class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    // Writing 0x01020304 at cursor 3 must put the most significant byte first in bytes 3..6 and
    // advance the cursor by four, to 7.
    void setLongWritesBigEndianAtCursor()
    {
        ReportBuffers b;
        b.i = 3;
        b.SetLong(0x01020304);
        QCOMPARE(b.OutputPacketBuffer[3], 1);
        QCOMPARE(b.OutputPacketBuffer[4], 2);
        QCOMPARE(b.OutputPacketBuffer[5], 3);
        QCOMPARE(b.OutputPacketBuffer[6], 4);
        QCOMPARE(b.i, 7u);
    }

    // FF FF FF FE decodes to 4294967294, one below 2^32, which shows the value is unsigned.
    // GetLong also leaves the result in t.
    void getLongReadsBigEndianAtCursor()
    {
        ReportBuffers b;
        b.InputPacketBuffer[3] = 0xFF;
        b.InputPacketBuffer[4] = 0xFF;
        b.InputPacketBuffer[5] = 0xFF;
        b.InputPacketBuffer[6] = 0xFE;
        b.i = 3;
        QCOMPARE(b.GetLong(), 4294967294u);
        QCOMPARE(b.t, 4294967294u);
        QCOMPARE(b.i, 7u);
    }

    // The first pair checks a plain round trip. After the fill there is no terminator, so reading
    // from 60 must stop at the report's end and yield five bytes.
    void textStopsAtZeroOrReportEnd()
    {
        Report r{};
        writeText(r, 60, "abc");
        QCOMPARE(readText(r, 60), std::string("abc"));
        r.fill('x');
        QCOMPARE(readText(r, 60), std::string("xxxxx")); // bytes 60..64, no terminator
        std::size_t next = 0;
        Report g{};
        // end, and each next returned by readText, point just past a terminator, so strings
        // written back to back, including an empty one, read back in order.
        std::size_t end = writeText(g, 3, "12");
        writeText(g, end, "");
        writeText(g, end + 1, "z");
        QCOMPARE(readText(g, 3, &next), std::string("12"));
        QCOMPARE(readText(g, next, &next), std::string(""));
        QCOMPARE(readText(g, next), std::string("z"));
    }

    // The catalogue holds 42 entries, and the listed codes must have no entry.
    void catalogueNamesEveryCommandOnce()
    {
        const auto &c = commandCatalogue();
        QCOMPARE(c.size(), std::size_t(42));
        // The failure message carries the code, so a failing row shows which value was wrongly
        // found.
        for (std::uint8_t never : {0, 8, 35, 46, 51, 52, 58, 255})
            QVERIFY2(findCommand(never) == nullptr, qPrintable(QString::number(never)));
        QCOMPARE(commandName(CmdUpdateBootloader), std::string("CmdUpdateBootloader"));
        QCOMPARE(commandName(CmdReadMeasurementPhone), std::string("CmdReadMeasurementPhone"));
        // Named parameters: each read byte is followed by its write byte.
        for (std::uint8_t b : {12, 14, 16, 18, 23, 25, 27, 29, 31, 33, 47}) {
            QCOMPARE(findCommand(b)->kind, CommandKind::Read);
            QCOMPARE(findCommand(static_cast<std::uint8_t>(b + 1))->kind, CommandKind::Write);
        }
    }

    // Each row says whether a reply with the given echo in byte 1, length in byte 2 and byte 3 is
    // accepted for the command. The rows show the rule kinds: a wrong echo always fails; time
    // needs exactly 4; settings needs at least 20; errors takes 4 or 6 but not 5; version checks
    // only the echo; and a write is judged by byte 3 being 1.
    void replyChecks_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("echo");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("byte3");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("time len 4") << int(CmdGetTime) << 1 << 4 << 0 << true;
        QTest::newRow("time len 5") << int(CmdGetTime) << 1 << 5 << 0 << false;
        QTest::newRow("wrong echo, payload fine") << int(CmdGetTime) << 2 << 4 << 0 << false;
        QTest::newRow("settings len 20") << int(CmdGetSettings) << 3 << 20 << 0 << true;
        QTest::newRow("settings len 21") << int(CmdGetSettings) << 3 << 21 << 0 << true;
        QTest::newRow("settings len 19") << int(CmdGetSettings) << 3 << 19 << 0 << false;
        QTest::newRow("serial len 17") << int(CmdGetSerial) << 5 << 17 << 0 << true;
        QTest::newRow("serial len 16") << int(CmdGetSerial) << 5 << 16 << 0 << false;
        QTest::newRow("version echo only") << int(CmdReadVersion) << 7 << 0 << 0 << true;
        QTest::newRow("errors len 4") << int(CmdReadErrors) << 20 << 4 << 0 << true;
        QTest::newRow("errors len 5") << int(CmdReadErrors) << 20 << 5 << 0 << false;
        QTest::newRow("errors len 6") << int(CmdReadErrors) << 20 << 6 << 0 << true;
        QTest::newRow("P1 len 0") << int(CmdReadP1) << 29 << 0 << 0 << false;
        QTest::newRow("P1 len 4") << int(CmdReadP1) << 29 << 4 << 0 << true;
        QTest::newRow("write acked") << int(CmdWriteSettings) << 4 << 0 << 1 << true;
        QTest::newRow("write not acked") << int(CmdWriteSettings) << 4 << 0 << 2 << false;
        QTest::newRow("write ack, wrong echo") << int(CmdWriteSettings) << 3 << 0 << 1 << false;
        QTest::newRow("valid start len 18") << int(CmdReadValidStart) << 53 << 18 << 0 << true;
        QTest::newRow("valid start len 16") << int(CmdReadValidStart) << 53 << 16 << 0 << false;
        QTest::newRow("format len 1") << int(CmdFormatFS) << 22 << 1 << 0 << true;
    }

    void replyChecks()
    {
        QFETCH(int, command);
        QFETCH(int, echo);
        QFETCH(int, length);
        QFETCH(int, byte3);
        QFETCH(bool, accepted);
        // Byte 0 stays zero, and the command's catalogue entry supplies the check rule being
        // tested.
        Report r = reply({0, echo, length, byte3});
        const CommandInfo *info = findCommand(static_cast<std::uint8_t>(command));
        QVERIFY(info);
        QCOMPARE(replyAccepted(r, static_cast<std::uint8_t>(command), info->check), accepted);
    }

    // These are the exact status strings, including capitalisation and trailing punctuation, so
    // wording changes must be made here too.
    void statusWording()
    {
        QCOMPARE(status::read("Settings"), std::string("Settings Read."));
        QCOMPARE(status::readError("Version"), std::string("Version Read ERROR. Probably in bootloader mode."));
        QCOMPARE(status::cannotRead("settings"), std::string("CAN NOT read settings."));
        QCOMPARE(status::written("Error settings"), std::string("Error settings Written."));
        QCOMPARE(status::writeError("Time"), std::string("Time Write error."));
        QCOMPARE(status::empty("SIM PIN"), std::string("SIM PIN EMPTY!"));
    }

    // A failed or timed-out read must never leave an earlier reply to be
    // decoded as if it had just arrived.
    void failedReadNeverReusesPreviousReply()
    {
        // The first reply puts nonzero bytes at 5 and 6, so a long read at 3 would be nonzero if
        // that reply survived the later time-out.
        ScriptedLink link;
        Exchange x;
        x.setLink(&link);
        link.replies.push_back(reply({0, CmdGetSettings, 21, 0, 0, 0x25, 0x80}));
        x.begin(CmdGetSettings);
        QVERIFY(x.transact());
        link.replies.push_back(std::nullopt); // the terminal goes silent
        x.begin(CmdGetSettings);
        QVERIFY(!x.transact());
        // The failure reason is kept as text and is readable after transact returns false.
        QCOMPARE(x.lastFailure(), std::string("time-out"));
        // Both the echo byte and the payload must be zero after the time-out, so no trace of the
        // earlier reply remains in the input buffer.
        QCOMPARE(x.InputPacketBuffer[1], 0);
        QCOMPARE(readLong(x.InputPacketBuffer, 3), 0u);
    }

    // A terminal that answers after the read gave up must not leave every
    // later request reading the reply to the one before.
    void lateReplyIsNotTakenForTheNextOne()
    {
        // The first request's answer is held back and only enters the queue when a read finds the
        // queue empty, which happens after that read has already timed out. discardPending empties
        // whatever is queued.
        struct LateLink : ReportLink {
            std::deque<Report> queue; // what the device has sent and nobody read yet
            bool slowOnce = true;
            int write(const Report &r) override
            {
                Report reply{};
                // Each answer echoes the request's command byte and claims length 4.
                reply[1] = r[1];
                reply[2] = 4;
                if (slowOnce) { // this answer comes only after the read timed out
                    slowOnce = false;
                    late = reply;
                } else {
                    queue.push_back(reply);
                }
                return 65;
            }
            ReadResult read(Report &r, std::chrono::milliseconds) override
            {
                if (queue.empty()) {
                    if (late) {
                        queue.push_back(*late);
                        late.reset();
                    }
                    return ReadResult::Timeout;
                }
                r = queue.front();
                queue.pop_front();
                return ReadResult::Ok;
            }
            void discardPending() override { queue.clear(); }
            std::optional<Report> late;
        } link;
        Exchange x;
        x.setLink(&link);
        x.begin(CmdGetTime);
        QVERIFY(!x.transact()); // timed out; its answer arrives afterwards
        for (std::uint8_t cmd : {CmdGetSettings, CmdGetTime, CmdReadErrors}) {
            x.begin(cmd);
            // Only the echo is checked, so length 4 is acceptable for every command. The assertion
            // that follows requires each request to see its own answer, not the stale CmdGetTime
            // one.
            x.transact(ReplyCheck::echo());
            QCOMPARE(x.InputPacketBuffer[1], cmd);
        }
    }

    // A failed write makes transact fail with BytesWritten at 0. The scripted reply must stay
    // unread.
    void failedWriteReadsNothing()
    {
        ScriptedLink link;
        link.failWrites = true;
        link.replies.push_back(reply({0, CmdGetTime, 4}));
        Exchange x;
        x.setLink(&link);
        x.begin(CmdGetTime);
        QVERIFY(!x.transact());
        QCOMPARE(x.BytesWritten, 0);
        QCOMPARE(link.replies.size(), std::size_t(1));
        // An Exchange with no link set must fail the transaction as well.
        Exchange none;
        none.begin(CmdGetTime);
        QVERIFY(!none.transact());
    }

    // CmdRestart sends its request but reads nothing, so the queued reply is untouched while
    // transact still succeeds. The sent report carries 0 in byte 0 and the command in byte 1.
    void restartReadsNoReply()
    {
        ScriptedLink link;
        link.replies.push_back(reply({0, CmdReadVersion}));
        Exchange x;
        x.setLink(&link);
        x.begin(CmdRestart);
        QVERIFY(x.transact());
        QCOMPARE(link.replies.size(), std::size_t(1));
        QCOMPARE(link.sent.at(0)[1], CmdRestart);
        QCOMPARE(link.sent.at(0)[0], 0);
    }

    // Rows use echo 7 in byte 1, a big-endian version in bytes 3..6 and a type in byte 7, with
    // text following. In "letter T", bytes 3..6 are 0,0,1,2, which gives 258. Byte 7 holds 'T', so
    // the type is 255 and the text starts at byte 7 itself.
    void versionReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("version");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("LTE v31") << QByteArray("\x00\x07\x10\x00\x00\x00\x1F\x07LTE FW", 14) << true << 31u << 7
                                 << QStringLiteral("LTE FW");
        QTest::newRow("letter T") << QByteArray("\x00\x07\x10\x00\x00\x01\x02TX-100", 14) << true << 258u << 255
                                  << QStringLiteral("TX-100");
        QTest::newRow("empty text") << QByteArray("\x00\x07\x05\x00\x00\x00\x08\x00", 8) << true << 8u << 0
                                    << QString();
        QTest::newRow("wrong echo") << QByteArray("\x00\x03\x10\x00\x00\x00\x1F\x07", 8) << false << 0u << 0
                                    << QString();
    }

    void versionReply()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        Report r{};
        // Bytes beyond the row stay zero and act as the text terminator.
        std::copy(bytes.begin(), bytes.end(), r.begin());
        std::optional<VersionInfo> v = decodeVersionReply(r);
        QCOMPARE(v.has_value(), ok);
        if (!ok)
            return;
        QTEST(v->version, "version");
        QTEST(int(v->type), "type");
        QTEST(QString::fromStdString(v->description), "text");
        // The status line formats the version and type as plain decimal numbers.
        QCOMPARE(QString::fromStdString(versionStatusLine(*v)),
                 QStringLiteral("Version : %1 Type : %2").arg(v->version).arg(v->type));
    }

    void versionReplyRoundTrip()
    {
        // Encoding and then decoding must return the same version, type and description.
        Report r = encodeVersionReply(33, 4, "Norvane");
        std::optional<VersionInfo> v = decodeVersionReply(r);
        QVERIFY(v);
        QCOMPARE(v->version, 33u);
        QCOMPARE(v->type, 4);
        QCOMPARE(v->description, std::string("Norvane"));
    }

    // The expected text follows the asctime layout, with a space-padded day and a trailing
    // newline. The last row, 2^32-1 seconds, covers the top of the unsigned 32-bit range.
    void clockText_data()
    {
        QTest::addColumn<qlonglong>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << 0LL << QStringLiteral("Thu Jan  1 00:00:00 1970\n");
        QTest::newRow("leap day") << 951782400LL << QStringLiteral("Tue Feb 29 00:00:00 2000\n");
        QTest::newRow("last second") << 4294967295LL << QStringLiteral("Sun Feb  7 06:28:15 2106\n");
    }

    void clockText()
    {
        QFETCH(qlonglong, seconds);
        // utcCalendar and utcSeconds must be exact inverses across the whole range.
        const std::tm tm = utcCalendar(seconds);
        QTEST(QString::fromStdString(asctimeText(tm)), "text");
        QCOMPARE(utcSeconds(tm), seconds);
    }

    // The payload layout checked here is 10 in byte 2, then seconds, minutes, hours, day, the
    // 1-based month (12), the year 2024 as 0x07 0xE8 and the weekday 2. The word at 11 is 366, one
    // more than the zero-based tm_yday of 365.
    void writeTimePayload()
    {
        // 31 December 2024, 23:59:58 UTC, a Tuesday in a leap year.
        const std::tm tm = utcCalendar(1735689598);
        Report r{};
        encodeWriteTime(r, tm);
        QCOMPARE(r[2], 10);
        QCOMPARE(r[3], 58);
        QCOMPARE(r[4], 59);
        QCOMPARE(r[5], 23);
        QCOMPARE(r[6], 31);
        QCOMPARE(r[7], 12);
        QCOMPARE(r[8], 0x07);
        QCOMPARE(r[9], 0xE8);
        QCOMPARE(r[10], 2);
        QCOMPARE(readWord(r, 11), 366);
        // Decoding must rebuild the same instant and also restore the derived tm_yday and tm_wday
        // fields.
        const std::tm back = decodeWriteTime(r);
        QCOMPARE(utcSeconds(back), 1735689598LL);
        QCOMPARE(back.tm_yday, tm.tm_yday);
        QCOMPARE(back.tm_wday, 2);
    }
};

// No application object is created. The moc include is required because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
