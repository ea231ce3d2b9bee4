/*
 * Checks message slots end to end: the codec that splits a slot's text into write reports and
 * checks a read's first reply, the conversion between shown date-times and 32-bit second counts,
 * and the Messages page driving a simulated display terminal. DisplayTerminal attaches and reads
 * the terminal, then clears the status list and the simulator's request log, so each test sees
 * only its own lines and traffic. Page tests click a slot's buttons, then compare status lines,
 * slot widgets, the read requests that readRequests pulls from the log, and the slot the simulator
 * stored. Failures come from faults and handlers set on the simulator before the click.
 */
#include "SimFixture.h"

#include "config/MessagesPage.h"
#include "protocol/Commands.h"
#include "protocol/MessageCodec.h"
#include "protocol/Version.h"
#include "terminal/TimeConversion.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QtTest>

using namespace ct;

namespace {
// Repeats A to Z, so each byte's letter depends on its position: 28 gives "ABC…ZAB", and a part
// placed at the wrong offset or dropped changes the joined text.
std::string textOfLength(int n)
{
    std::string s;
    for (int k = 0; k < n; ++k)
        s.push_back(static_cast<char>('A' + k % 26));
    return s;
}

// A UTC date-time with seconds defaulting to 0, the form the shown fields and second counts are
// compared in.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A display terminal attached and read, the status list cleared.
struct DisplayTerminal : SimFixture {
    DisplayTerminal() : SimFixture(TypeVeyraDisplay, 20)
    {
        // The window is built first, so the attach and read traffic and their status lines happen
        // before the clear and never reach a test's checks.
        window();
        ctx.ClearStatus();
        terminal.requests.clear();
    }
    MessagesPage &page() { return *ctx.pages.messages; }
    // Slot index and part number of every message read request.
    QList<QPair<int, int>> readRequests() const
    {
        QList<QPair<int, int>> r;
        // Byte 1 of each logged report is its command; for a read request, bytes 2 and 3 give the
        // slot index and part number.
        for (const Report &q : terminal.requests)
            if (q[1] == CmdReadMessage)
                r.append({q[2], q[3]});
        return r;
    }
};
} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- Payloads ---

    void writeReports_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("lengthBytes"); // byte 2 of each report
        // Byte 2 counts the 12 header bytes plus the text in the first report, and only text in
        // later ones; the first holds at most 49 text bytes and each later one 59, so 160 = 49 +
        // 59 + 52 and 255 = 49 + 3 × 59 + 29.
        QTest::newRow("empty") << 0 << QList<int>{12};
        QTest::newRow("49") << 49 << QList<int>{61};
        QTest::newRow("50") << 50 << QList<int>{61, 1};
        QTest::newRow("160") << 160 << QList<int>{61, 59, 52};
        QTest::newRow("255") << 255 << QList<int>{61, 59, 59, 59, 29};
        // 256 does not fit the length byte, so no report is made at all.
        QTest::newRow("256 refused") << 256 << QList<int>{};
    }

    void writeReports()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, lengthBytes);
        const std::string text = textOfLength(length);
        MessageHeader h;
        // Four distinct bytes in from make a wrong byte order or offset in readLong show up; 86430
        // is one day and 30 seconds.
        h.slot = 10;
        h.enabled = true;
        h.from = 0x01020304;
        h.to = 86430;
        const std::vector<Report> reports = encodeMessageWrite(h, text);
        QCOMPARE(int(reports.size()), lengthBytes.size());
        if (reports.empty())
            return;

        // First report as checked: command at 1, slot at 3, part 0 at 4, total length at 5, enable
        // flag at 6, from at 7 and to at 11.
        const Report &first = reports[0];
        QCOMPARE(int(first[1]), int(CmdWriteMessage));
        QCOMPARE(int(first[3]), 10);
        QCOMPARE(int(first[4]), 0);
        QCOMPARE(int(first[5]), length);
        QCOMPARE(int(first[6]), 1);
        QCOMPARE(readLong(first, 7), 0x01020304u);
        QCOMPARE(readLong(first, 11), 86430u);
        // Each part: its text at 15 (first) or 5 (later), then a 0 byte.
        std::string joined;
        for (std::size_t k = 0; k < reports.size(); ++k) {
            const Report &r = reports[k];
            QCOMPARE(int(r[2]), lengthBytes[static_cast<qsizetype>(k)]);
            const std::size_t at = k == 0 ? 15 : 5;
            // The first report's text count is byte 2 less the 12 header bytes; later ones count
            // text only. The 50-byte text: 61 − 12 = 49 bytes at 15, then 1 byte at 5.
            const std::size_t n = k == 0 ? r[2] - 12u : r[2];
            if (k > 0) {
                QCOMPARE(int(r[3]), 10);
                QCOMPARE(int(r[4]), int(k));
            }
            joined.append(reinterpret_cast<const char *>(r.data() + at), n);
            QCOMPARE(int(r[at + n]), 0);
        }
        QCOMPARE(joined, text);
        // The part count must also match messageParts, which the page tests use to predict request
        // counts.
        QCOMPARE(reports.size(), messageParts(text.size()));
    }

    void firstReply_data()
    {
        QTest::addColumn<Report>("reply");
        QTest::addColumn<bool>("accepted");
        MessageHeader h;
        h.slot = 3;
        h.totalLength = 5;
        h.enabled = true;
        h.from = 1;
        h.to = 2;
        // One good first reply for slot 3, then three copies each spoilt in one way: another
        // command byte, a zero length byte, another slot.
        const Report good = encodeMessageFirstReply(h, "Hello");
        QTest::newRow("slot 3") << good << true;
        Report wrongEcho = good;
        wrongEcho[1] = CmdWriteMessage;
        QTest::newRow("other command") << wrongEcho << false;
        Report noLength = good;
        noLength[2] = 0;
        QTest::newRow("length 0") << noLength << false;
        h.slot = 4;
        QTest::newRow("other slot") << encodeMessageFirstReply(h, "Hello") << false;
    }

    void firstReply()
    {
        QFETCH(Report, reply);
        QFETCH(bool, accepted);
        // The decoder is told to expect slot 3; only the untouched reply passes, and its header
        // and text come back as encoded.
        const auto r = decodeMessageFirstReply(reply, 3);
        QCOMPARE(r.has_value(), accepted);
        if (!r)
            return;
        QCOMPARE(int(r->header.totalLength), 5);
        QVERIFY(r->header.enabled);
        QCOMPARE(r->header.from, 1u);
        QCOMPARE(r->header.to, 2u);
        QCOMPARE(r->text, std::string("Hello"));
    }

    void timeConversion_data()
    {
        QTest::addColumn<QDateTime>("shown");
        QTest::addColumn<uint>("seconds");
        QTest::newRow("epoch") << utc(1970, 1, 1, 0, 0) << 0u;
        QTest::newRow("one day 30 s") << utc(1970, 1, 2, 0, 0, 30) << 86430u;
        // Local time jumps from 03:00 to 04:00 that night; the count must not.
        QTest::newRow("spring-forward hour") << utc(2024, 3, 31, 3, 30) << 1711855800u;
        // 4294967295, the largest unsigned 32-bit count, is 2106-02-07 06:28:15 UTC.
        QTest::newRow("last") << utc(2106, 2, 7, 6, 28, 15) << 4294967295u;
    }

    void timeConversion()
    {
        QFETCH(QDateTime, shown);
        QFETCH(uint, seconds);
        // Both directions must agree, so each row is a round trip.
        QCOMPARE(ConvertToUnixTimestamp(shown), seconds);
        QCOMPARE(ConvertFromUnixTimestamp(seconds), shown);
        // The fields count, not the Qt::TimeSpec: a local date-time with the
        // same fields gives the same number.
        const QDateTime local(shown.date(), shown.time(), Qt::LocalTime);
        if (local.time() == shown.time()) // not in the hour a spring-forward skips
            QCOMPARE(ConvertToUnixTimestamp(local), seconds);
    }

    void timeConversionEdges()
    {
        QCOMPARE(ConvertToUnixTimestamp(utc(1970, 1, 2, 0, 0, 30).addMSecs(999)), 86430u); // fractions dropped
        // A time before 1970 gives 0 and one past the last row gives 4294967295, so out-of-range
        // times end at the nearest bound.
        QCOMPARE(ConvertToUnixTimestamp(utc(1969, 12, 31, 23, 59)), 0u);
        QCOMPARE(ConvertToUnixTimestamp(utc(2200, 1, 1, 0, 0)), 4294967295u);
    }

    // --- Page ---

    void readSlot_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("length");
        // Lengths 0, 49 and 50 sit on either side of the first report's 49-byte room, and 160
        // needs three parts, read here on the priority slot.
        QTest::newRow("message 3, empty") << 3 << 0;
        QTest::newRow("message 1, one report") << 1 << 49;
        QTest::newRow("message 10, continuation") << 10 << 50;
        QTest::newRow("priority, 160") << int(PriorityMessageSlot) << 160;
    }

    void readSlot()
    {
        QFETCH(int, number);
        QFETCH(int, length);
        DisplayTerminal f;
        // Slot numbers start at 1 and the simulator's array at 0, so message n is stored at n − 1,
        // the same index its read requests carry.
        SimParameterState::MessageSlot &stored = f.terminal.parameterState.messages[static_cast<std::size_t>(number - 1)];
        stored.enabled = true;
        stored.from = 0;
        stored.to = 86430;
        stored.text = textOfLength(length);
        MessageSlot &slot = f.page().slot(number);
        // "old" in the box shows the read replaces it, even with an empty text.
        slot.text->setPlainText(QStringLiteral("old"));
        slot.read->click();

        QCOMPARE(f.status(), QStringList{number == PriorityMessageSlot ? QStringLiteral("Priority Message Read.")
                                                                       : QStringLiteral("Message %1 Read.").arg(number)});
        QCOMPARE(slot.text->toPlainText(), QString::fromStdString(stored.text));
        QVERIFY(slot.enable->isChecked());
        QVERIFY(slot.text->isEnabled()); // the enable rule followed the box
        // from 0 and to 86430 show as the epoch and one day and 30 seconds later; from's text also
        // pins the display format.
        QCOMPARE(slot.from->dateTime(), utc(1970, 1, 1, 0, 0));
        QCOMPARE(slot.from->text(), QStringLiteral("1970. January 01. 00:00"));
        QCOMPARE(slot.to->dateTime(), utc(1970, 1, 2, 0, 0, 30));
        // Parts 0, 1, ... of the slot's wire index, no more than needed.
        QList<QPair<int, int>> expected;
        // One request per part from 0 upward; any request after the text is complete would fail
        // the comparison.
        for (int part = 0; part < int(messageParts(stored.text.size())); ++part)
            expected.append({number - 1, part});
        QCOMPARE(f.readRequests(), expected);
    }

    void readFailure_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("requests");
        // "slot" answers for the next slot, "echo" sets the simulator's echo fault to
        // CmdReadVersion, "silent" gives no answer, and "stall" sends a good first part of a
        // 255-byte text, then continuations with no text.
        QTest::newRow("other slot") << 4 << "slot" << 1;
        QTest::newRow("priority, other command") << int(PriorityMessageSlot) << "echo" << 1;
        QTest::newRow("no answer") << 2 << "silent" << 1;
        // The stall fails on its second request, when the first continuation adds nothing; the
        // others fail on the first.
        QTest::newRow("continuation stalls") << 5 << "stall" << 2;
    }

    void readFailure()
    {
        QFETCH(int, number);
        QFETCH(QString, fault);
        DisplayTerminal f;
        const std::uint8_t index = messageSlotIndex(number);
        if (fault == QLatin1String("echo"))
            f.terminal.faults.echo = CmdReadVersion;
        else if (fault == QLatin1String("silent"))
            f.terminal.faults.noAnswer = true;
        // Part 0 gets a header claiming 255 bytes, for index + 1 in the "slot" case; every later
        // part gets no text.
        f.terminal.setHandler(CmdReadMessage, [fault, index](const Report &req) -> std::optional<Report> {
            MessageHeader h;
            h.slot = fault == QLatin1String("slot") ? index + 1 : index;
            h.totalLength = 255;
            h.enabled = true;
            if (req[3] == 0)
                return encodeMessageFirstReply(h, "first part");
            return encodeMessageContinuationReply(""); // a stalled terminal sends no more text
        });
        MessageSlot &slot = f.page().slot(number);
        // Unchecking enable, typing "kept" and saving from give known values that the failed read
        // must leave in place.
        slot.enable->setChecked(false);
        slot.text->setPlainText(QStringLiteral("kept"));
        const QDateTime from = slot.from->dateTime();
        slot.read->click();

        QCOMPARE(f.status(), QStringList{number == PriorityMessageSlot ? QStringLiteral("ERROR Reading Priority Message.")
                                                                       : QStringLiteral("ERROR Reading Message %1").arg(number)});
        QFETCH(int, requests);
        QCOMPARE(f.readRequests().size(), requests);
        // A failed read changes nothing on screen.
        QVERIFY(!slot.enable->isChecked());
        QCOMPARE(slot.text->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(slot.from->dateTime(), from);
    }

    // A terminal may send a slot's text in parts of any size: the read goes
    // on for as long as each part adds text, and ends in an error on a part
    // that adds nothing.
    void readInParts_data()
    {
        QTest::addColumn<QList<int>>("parts"); // text bytes per part, the last repeating
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("read");
        // With no sizes the simulator sends full parts, so 160 bytes take 3 requests; with 1-byte
        // parts each byte takes its own request; with 20 then 30, 20 + 4 × 30 = 140 leaves 20 for
        // a sixth part.
        QTest::newRow("full parts") << QList<int>{} << 160 << 3 << true;
        QTest::newRow("parts of 1") << QList<int>{1} << 160 << 160 << true;
        QTest::newRow("parts of 1, 255") << QList<int>{1} << 255 << 255 << true;
        QTest::newRow("20, then 30") << QList<int>{20, 30} << 160 << 6 << true;
        // An empty first part still carries the header and passes; the nothing-added rule holds
        // for continuations, so 255 one-byte parts follow, 256 requests in all.
        QTest::newRow("empty first part, then 1") << QList<int>{0, 1} << 255 << 256 << true;
        // A continuation with no text ends the read in an error after its request: 2 and 4
        // requests here.
        QTest::newRow("nothing after the first part") << QList<int>{20, 0} << 160 << 2 << false;
        QTest::newRow("nothing after some parts") << QList<int>{20, 30, 30, 0} << 160 << 4 << false;
    }

    void readInParts()
    {
        QFETCH(QList<int>, parts);
        QFETCH(int, length);
        QFETCH(bool, read);
        DisplayTerminal f;
        for (const int size : parts)
            f.terminal.parameterState.messageReadParts.push_back(std::size_t(size));
        // Message 7 lives at simulator index 6, and every request must carry 6.
        SimParameterState::MessageSlot &stored = f.terminal.parameterState.messages[6];
        stored.enabled = true;
        stored.text = textOfLength(length);
        MessageSlot &slot = f.page().slot(7);
        slot.text->setPlainText(QStringLiteral("kept"));
        slot.read->click();

        QCOMPARE(f.status(), QStringList{read ? QStringLiteral("Message 7 Read.") : QStringLiteral("ERROR Reading Message 7")});
        QCOMPARE(slot.text->toPlainText(), read ? QString::fromStdString(stored.text) : QStringLiteral("kept"));
        QFETCH(int, requests);
        QList<QPair<int, int>> expected;
        for (int part = 0; part < requests; ++part)
            expected.append({6, part % 256});
        QCOMPARE(f.readRequests(), expected);
    }

    // An empty slot whose reply still carries old bytes shows no text.
    void readEmptySlotIgnoresLeftoverBytes()
    {
        DisplayTerminal f;
        // The handler echoes the requested index as the slot and claims length 0 while still
        // sending "JUNK"; the page must follow the length, show an empty box and ask no more.
        f.terminal.setHandler(CmdReadMessage, [](const Report &req) -> std::optional<Report> {
            MessageHeader h;
            h.slot = req[2];
            h.totalLength = 0;
            return encodeMessageFirstReply(h, "JUNK");
        });
        MessageSlot &slot = f.page().slot(1);
        slot.text->setPlainText(QStringLiteral("old"));
        slot.read->click();
        QCOMPARE(f.status(), QStringList{QStringLiteral("Message 1 Read.")});
        QCOMPARE(slot.text->toPlainText(), QString());
        QCOMPARE(f.readRequests().size(), 1);
    }

    // Line breaks: a text read and written back unchanged keeps its bytes;
    // a line break typed in the box goes out as CR LF.
    void lineBreaks_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("typed"); // empty: written back as read
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("CR LF kept") << QByteArray("A\r\nB") << QString() << QByteArray("A\r\nB");
        QTest::newRow("lone CR kept") << QByteArray("A\rB") << QString() << QByteArray("A\rB");
        QTest::newRow("lone LF kept") << QByteArray("A\nB") << QString() << QByteArray("A\nB");
        QTest::newRow("typed break") << QByteArray("x") << QStringLiteral("one\ntwo") << QByteArray("one\r\ntwo");
    }

    void lineBreaks()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, typed);
        DisplayTerminal f;
        // Slot 3's stored bytes, at index 2, are read into the box; the box is then written back,
        // and the bytes the simulator stored are compared.
        SimParameterState::MessageSlot &slot3 = f.terminal.parameterState.messages[2];
        slot3.text = stored.toStdString();
        MessageSlot &slot = f.page().slot(3);
        slot.read->click();
        // An empty typed column means the box goes back exactly as read.
        if (!typed.isEmpty())
            slot.text->setPlainText(typed);
        slot.write->click();
        QTEST(QByteArray::fromStdString(slot3.text), "written");
    }

    void writeSlotThroughTerminal_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("length");
        // Lengths 0, 50 and 160 give one, two and three write reports.
        QTest::newRow("message 1, empty") << 1 << 0;
        QTest::newRow("message 7, 50") << 7 << 50;
        QTest::newRow("priority, 160") << int(PriorityMessageSlot) << 160;
    }

    void writeSlotThroughTerminal()
    {
        QFETCH(int, number);
        QFETCH(int, length);
        DisplayTerminal f;
        MessageSlot &slot = f.page().slot(number);
        // Enable, times and text are set to values whose stored form is known: from becomes 86430.
        slot.enable->setChecked(true);
        slot.from->setDateTime(utc(1970, 1, 2, 0, 0, 30));
        slot.to->setDateTime(utc(2030, 6, 30, 23, 59));
        slot.text->setPlainText(QString::fromStdString(textOfLength(length)));
        slot.write->click();

        QCOMPARE(f.status(), QStringList{number == PriorityMessageSlot ? QStringLiteral("Priority Message Written.")
                                                                       : QStringLiteral("Message %1 Written.").arg(number)});
        // The request log was cleared at attach, so it holds only this write's reports, one per
        // part, the first aimed at index number − 1.
        QCOMPARE(f.terminal.requests.size(), messageParts(std::size_t(length)));
        QCOMPARE(int(f.terminal.requests.front()[3]), number - 1);
        const SimParameterState::MessageSlot &stored =
            f.terminal.parameterState.messages[static_cast<std::size_t>(number - 1)];
        QVERIFY(stored.enabled);
        QCOMPARE(stored.from, 86430u);
        QCOMPARE(stored.to, ConvertToUnixTimestamp(utc(2030, 6, 30, 23, 59)));
        QCOMPARE(stored.text, textOfLength(length));
    }

    void writeNotDone_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("requests");
        // As a read could leave the box: the length byte cannot hold it.
        QTest::newRow("256 characters") << 256 << true
                                        << "Message 2 not written: the text is longer than 255 characters." << 0;
        // With no answer only the first report goes out and the write ends with an error line.
        QTest::newRow("no answer") << 160 << false << "Message 2 Write error." << 1;
    }

    void writeNotDone()
    {
        QFETCH(int, length);
        QFETCH(bool, answers);
        QFETCH(QString, line);
        QFETCH(int, requests);
        DisplayTerminal f;
        f.terminal.faults.noAnswer = !answers;
        MessageSlot &slot = f.page().slot(2);
        slot.text->setPlainText(QString(length, QLatin1Char('m')));
        slot.write->click();
        QCOMPARE(f.status(), QStringList{line});
        // A refused text sends no request at all.
        QCOMPARE(int(f.terminal.requests.size()), requests);
    }

    void readAllGoesOnAfterFailures()
    {
        DisplayTerminal f;
        f.terminal.setHandler(CmdReadMessage, [](const Report &req) -> std::optional<Report> {
            MessageHeader h;
            h.slot = req[2] == 3 ? 9 : req[2]; // message 4 answers for another slot
            return encodeMessageFirstReply(h, "");
        });
        // Read all goes through messages 1 to 10 and then the priority slot at index 10; message
        // 4's failure is reported and the rest still read, each with one request since every text
        // is empty.
        f.page().ReadAllMessagesbutton->click();
        QStringList expected;
        for (int n = 1; n <= 10; ++n)
            expected << (n == 4 ? QStringLiteral("ERROR Reading Message 4") : QStringLiteral("Message %1 Read.").arg(n));
        expected << QStringLiteral("Priority Message Read.");
        QCOMPARE(f.status(), expected);
        QList<QPair<int, int>> order;
        for (int index = 0; index <= 10; ++index)
            order.append({index, 0});
        QCOMPARE(f.readRequests(), order);
    }

    void enableBoxesAlignFieldsOnAttach()
    {
        DisplayTerminal f;
        // Every box is clear after the read, so every slot's fields are off.
        for (const MessageSlot &slot : f.page().messageSlots) {
            QVERIFY(!slot.enable->isChecked());
            QVERIFY(!slot.from->isEnabled());
            QVERIFY(!slot.text->isEnabled());
        }
        // Ticking only the priority box turns on its from, to and text fields and leaves slot 1's
        // off.
        MessageSlot &slot = f.page().slot(PriorityMessageSlot);
        slot.enable->setChecked(true);
        QVERIFY(slot.from->isEnabled());
        QVERIFY(slot.to->isEnabled());
        QVERIFY(slot.text->isEnabled());
        QVERIFY(!f.page().slot(1).text->isEnabled());
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
