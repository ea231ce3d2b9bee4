// Every decoder of a report the terminal sends (and of the requests the
// simulated terminal reads), fed one 65-byte report: the first input byte
// picks the decoder, the rest is the report, zero-filled.
//
// Besides crashes and sanitizer reports it checks what the decoders promise:
// a decoded text is the bytes of the report from its start up to its 0 byte
// (at the latest the end of the report), so it stays inside the report and
// holds no 0 byte; and where an encoder exists, encoding the decoded fields
// and decoding again gives the same fields (for the texts an encoder can
// carry).

#include "FuzzCheck.h"

#include "protocol/Clock.h"
#include "protocol/Commands.h"
#include "protocol/ErrorsRecord.h"
#include "protocol/MessageCodec.h"
#include "protocol/ParameterCodec.h"
#include "protocol/Report.h"
#include "protocol/SettingsRecord.h"
#include "protocol/ValidStartRecord.h"
#include "protocol/Version.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace ct;

namespace {

// `text` is the report's text from `from`: its bytes up to the first 0 or
// the end of the report.
void checkText(const Report &r, std::size_t from, const std::string &text)
{
    FUZZ_CHECK(from <= ReportSize);
    FUZZ_CHECK(text.size() <= ReportSize - from);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(text.data(), r.data() + from, text.size()) == 0);
    FUZZ_CHECK(from + text.size() == ReportSize || r[from + text.size()] == 0);
}

// Texts one after the other from byte 3, each up to its 0 byte; a text that
// reaches the end of the report leaves the following ones empty.
void checkTexts(const Report &r, const std::vector<std::string> &texts)
{
    std::size_t at = 3;
    for (const std::string &t : texts) {
        if (at >= ReportSize) {
            FUZZ_CHECK(t.empty());
            continue;
        }
        checkText(r, at, t);
        at += t.size() + 1;
    }
}

// A command byte the report answers, from the input, so that echoes match
// as often as not.
std::uint8_t commandFor(const Report &r, std::uint8_t fallback) { return r[0] & 1 ? r[1] : fallback; }

void versionReply(const Report &r)
{
    const std::optional<VersionInfo> v = decodeVersionReply(r);
    FUZZ_CHECK(v.has_value() == (r[1] == CmdReadVersion));
    if (!v)
        return;
    const bool textReply = r[7] == 'T';
    checkText(r, textReply ? 7 : 8, v->description);
    FUZZ_CHECK(v->version == readLong(r, 3));
    FUZZ_CHECK(v->type == (textReply ? TypeTextReply : r[7]));
    const std::string line = versionStatusLine(*v);
    FUZZ_CHECK(line == "Version : " + std::to_string(v->version) + " Type : " + std::to_string(v->type));
    if (v->description.size() > LastReportByte - 8)
        return; // longer than the encoder sends
    const std::optional<VersionInfo> again = decodeVersionReply(encodeVersionReply(v->version, v->type, v->description));
    FUZZ_CHECK(again && again->version == v->version && again->type == v->type && again->description == v->description);
}

void timeReply(const Report &r)
{
    // The terminal's clock: seconds since 1970 as calendar fields and text.
    const std::uint32_t seconds = readLong(r, 3);
    const std::tm tm = utcCalendar(seconds);
    FUZZ_CHECK(utcSeconds(tm) == seconds);
    const std::string text = asctimeText(tm);
    FUZZ_CHECK(text.size() == 25 && text.back() == '\n');
    // The clock request as the terminal reads it.
    const std::tm fields = decodeWriteTime(r);
    Report again = r;
    encodeWriteTime(again, fields);
    FUZZ_CHECK(again[2] == 10);
    FUZZ_CHECK(std::equal(again.begin() + 3, again.begin() + 13, r.begin() + 3));
}

void settingsReply(const Report &r)
{
    const SettingsPayload p = decodeSettingsPayload(r);
    FUZZ_CHECK(p.canAddress.has_value() == (r[2] >= 21));
    Report again{};
    encodeSettingsPayload(again, p);
    FUZZ_CHECK(again[2] == (p.canAddress ? 21 : 20));
    FUZZ_CHECK(std::equal(again.begin() + 3, again.begin() + (p.canAddress ? 24 : 23), r.begin() + 3));
    FUZZ_CHECK(decodeSettingsPayload(again) == p);

    const SettingsFields fields = decodeSettingsWord(p.settings);
    FUZZ_CHECK(applySettingsFields(p.settings, fields) == (p.settings & ~settingsbits::Reserved));
    FUZZ_CHECK(applySettingsFields(0, fields) == (p.settings & ~settingsbits::Reserved));
    FUZZ_CHECK(decodeSettingsWord(applySettingsFields(~p.settings, fields)) == fields);

    const UartFrame frame = decodeUartFrame(p.uartFrame);
    FUZZ_CHECK(frame.dataBits >= 5 && frame.dataBits <= 8);
    const std::uint32_t word = encodeUartFrame(frame);
    FUZZ_CHECK(word == (p.uartFrame & 0x8 ? p.uartFrame & 0x3F : p.uartFrame & 0x7));
    FUZZ_CHECK(decodeUartFrame(word) == frame);
    FUZZ_CHECK(uartParityFromName(uartParityName(frame.parity)) == frame.parity);
}

void errorsReply(const Report &r)
{
    const ErrorsReply e = decodeErrorsReply(r);
    FUZZ_CHECK(e.word == readLong(r, 3));
    FUZZ_CHECK(e.lastModemError.has_value() == (r[2] == 6));
    Report again{};
    encodeErrorsReply(again, e);
    FUZZ_CHECK(decodeErrorsReply(again) == e);
    FUZZ_CHECK(applyErrorBoxes(e.word, e.word) == e.word);
    // The request as the terminal reads it.
    Report request{};
    encodeWriteErrors(request, decodeWriteErrors(r));
    FUZZ_CHECK(decodeWriteErrors(request) == decodeWriteErrors(r));
}

void validStartReply(const Report &r)
{
    const ValidStartReply v = decodeValidStartReply(r);
    Report again{};
    encodeValidStartReply(again, v);
    FUZZ_CHECK(again[2] == 18);
    FUZZ_CHECK(std::equal(again.begin() + 3, again.begin() + 21, r.begin() + 3));
    FUZZ_CHECK(decodeValidStartReply(again) == v);
    FUZZ_CHECK(applyValidStartSwitches(v.flags, decodeValidStartSwitches(v.flags)) == v.flags);

    const ValidStartRequest q = decodeWriteValidStart(r);
    Report request{};
    encodeWriteValidStart(request, q);
    FUZZ_CHECK(decodeWriteValidStart(request) == q);
}

void debugReply(const Report &r)
{
    const std::uint16_t word = decodeDebugWord(r);
    Report again{};
    encodeDebugWord(again, word);
    FUZZ_CHECK(again[2] == 2 && decodeDebugWord(again) == word);
}

void textParameterReply(const Report &r)
{
    const std::uint8_t command = commandFor(r, CmdReadApnName);
    const TextParameterReply t = decodeTextParameterReply(r, command);
    if (r[1] != command) {
        FUZZ_CHECK(t.outcome == TextParameterReply::Rejected && t.text.empty());
        return;
    }
    if (r[2] == 0) {
        FUZZ_CHECK(t.outcome == TextParameterReply::Empty && t.text.empty());
        return;
    }
    FUZZ_CHECK(t.outcome == TextParameterReply::Value);
    checkText(r, 3, t.text);
    if (!t.text.empty() && t.text.size() <= MaxParameterText) {
        const TextParameterReply again = decodeTextParameterReply(encodeTextParameterReply(command, t.text), command);
        FUZZ_CHECK(again.outcome == TextParameterReply::Value && again.text == t.text);
    }
    // The request as the terminal reads it, and as the program writes it.
    const std::string written = decodeTextParameterWrite(r);
    checkText(r, 3, written);
    Report request{};
    FUZZ_CHECK(encodeTextParameterWrite(request, command, written) == (written.size() <= MaxParameterText));
    if (written.size() <= MaxParameterText)
        FUZZ_CHECK(decodeTextParameterWrite(request) == written);
}

void textGroupReply(const Report &r)
{
    const std::uint8_t command = commandFor(r, CmdReadUserPhones);
    const std::size_t count = 1 + r[0] % 4;
    const std::optional<std::vector<std::string>> texts = decodeTextGroupReply(r, command, count);
    FUZZ_CHECK(texts.has_value() == (r[1] == command && r[2] != 0));
    if (texts) {
        FUZZ_CHECK(texts->size() == count);
        checkTexts(r, *texts);
        if (textGroupBytes(*texts) <= MaxParameterGroupBytes)
            FUZZ_CHECK(decodeTextGroupReply(encodeTextGroupReply(command, *texts), command, count) == texts);
    }
    const std::vector<std::string> written = decodeTextGroupWrite(r, count);
    checkTexts(r, written);
    Report request{};
    const bool fits = textGroupBytes(written) <= MaxParameterGroupBytes;
    FUZZ_CHECK(encodeTextGroupWrite(request, command, written) == fits);
    if (fits)
        FUZZ_CHECK(decodeTextGroupWrite(request, count) == written);
}

void numberParameterReply(const Report &r)
{
    const std::uint8_t command = commandFor(r, CmdReadP1);
    const std::optional<std::uint32_t> value = decodeNumberParameterReply(r, command);
    FUZZ_CHECK(value.has_value() == (r[1] == command && r[2] != 0));
    if (value) {
        FUZZ_CHECK(*value == readLong(r, 3));
        FUZZ_CHECK(decodeNumberParameterReply(encodeNumberParameterReply(command, *value), command) == value);
    }
    const std::optional<std::uint32_t> written = decodeNumberParameterWrite(r);
    FUZZ_CHECK(written.has_value() == (r[2] == 4));
    if (written) {
        Report request{};
        encodeNumberParameterWrite(request, command, *written);
        FUZZ_CHECK(decodeNumberParameterWrite(request) == written);
    }
}

void serverSettingsReply(const Report &r)
{
    const std::optional<ServerSettings> s = decodeServerSettingsReply(r);
    FUZZ_CHECK(s.has_value() == (r[1] == CmdReadServerSettings));
    if (s) {
        checkTexts(r, {s->address, s->port});
        if (s->address.size() + s->port.size() <= MaxServerSettingsText) {
            const std::optional<ServerSettings> again = decodeServerSettingsReply(encodeServerSettingsReply(*s));
            FUZZ_CHECK(again && again->address == s->address && again->port == s->port);
        }
    }
    const ServerSettings written = decodeServerSettingsWrite(r);
    checkTexts(r, {written.address, written.port});
    Report request{};
    const bool fits = written.address.size() + written.port.size() <= MaxServerSettingsText;
    FUZZ_CHECK(encodeServerSettingsWrite(request, written) == fits);
    if (fits) {
        const ServerSettings again = decodeServerSettingsWrite(request);
        FUZZ_CHECK(again.address == written.address && again.port == written.port);
    }
}

void writeReply(const Report &r)
{
    const std::uint8_t command = commandFor(r, CmdWriteSettings);
    const bool done = writeAcknowledged(r, command);
    FUZZ_CHECK(done == (r[1] == command && r[3] == 1));
    FUZZ_CHECK(writeAcknowledged(encodeWriteAck(command, done), command) == done);
    FUZZ_CHECK(replyAccepted(r, command, ReplyCheck::ack()) == done);
}

void messageFirstReply(const Report &r)
{
    const std::uint8_t slot = r[0] & 1 ? r[3] : static_cast<std::uint8_t>(r[0] % 11);
    const std::optional<MessageFirstReply> m = decodeMessageFirstReply(r, slot);
    FUZZ_CHECK(m.has_value() == (r[1] == CmdReadMessage && r[2] != 0 && r[3] == slot));
    if (!m)
        return;
    checkText(r, 14, m->text);
    FUZZ_CHECK(m->header.slot == slot && m->header.totalLength == r[4] && m->header.enabled == (r[5] != 0));
    if (m->text.size() <= ReportSize - 1 - 14) {
        const std::optional<MessageFirstReply> again = decodeMessageFirstReply(encodeMessageFirstReply(m->header, m->text), slot);
        FUZZ_CHECK(again && again->text == m->text && again->header.totalLength == m->header.totalLength
                   && again->header.enabled == m->header.enabled && again->header.from == m->header.from
                   && again->header.to == m->header.to);
    }
}

void messageContinuationReply(const Report &r)
{
    const std::string text = decodeMessageContinuationReply(r);
    checkText(r, 3, text);
    if (text.size() <= ReportSize - 1 - 3)
        FUZZ_CHECK(decodeMessageContinuationReply(encodeMessageContinuationReply(text)) == text);
}

void messageRequests(const Report &r)
{
    // A read request as the terminal reads it.
    const MessageReadRequest read = decodeMessageReadRequest(r);
    const Report readAgain = encodeMessageReadRequest(read.slot, read.part);
    FUZZ_CHECK(decodeMessageReadRequest(readAgain).slot == read.slot && decodeMessageReadRequest(readAgain).part == read.part);

    // A write report as the terminal reads it: the text goes by the length
    // byte, and never past the report.
    const MessageWritePart w = decodeMessageWrite(r);
    const std::size_t from = w.part == 0 ? 15 : 5;
    FUZZ_CHECK(w.text.size() <= ReportSize - from);
    FUZZ_CHECK(std::memcmp(w.text.data(), r.data() + from, w.text.size()) == 0);
    FUZZ_CHECK(w.header.has_value() == (w.part == 0));
    if (w.part != 0 || w.text.find('\0') != std::string::npos || w.text.size() > MessageFirstChunk)
        return;
    // A first report that a write of its text alone would send.
    const std::vector<Report> reports = encodeMessageWrite(*w.header, w.text);
    FUZZ_CHECK(reports.size() == 1);
    const MessageWritePart again = decodeMessageWrite(reports[0]);
    FUZZ_CHECK(again.text == w.text && again.header && again.header->slot == w.header->slot
               && again.header->totalLength == w.text.size() && again.header->enabled == w.header->enabled
               && again.header->from == w.header->from && again.header->to == w.header->to);
}

void catalogueChecks(const Report &r)
{
    for (const CommandInfo &info : commandCatalogue()) {
        const bool accepted = replyAccepted(r, info.byte, info.check);
        if (info.check.kind != ReplyCheck::None && info.check.kind != ReplyCheck::Unchecked && accepted)
            FUZZ_CHECK(r[1] == info.byte);
    }
    // The cursor never reads past the report, wherever it stands.
    ReportBuffers b;
    b.InputPacketBuffer = r;
    b.i = r[2];
    const std::uint32_t v = b.GetLong();
    FUZZ_CHECK(v == readLong(r, r[2]) && b.t == v);
    checkText(r, r[3] % (ReportSize + 1), b.textAt(r[3] % (ReportSize + 1)));
}

using Decoder = void (*)(const Report &);
constexpr Decoder Decoders[] = {
    versionReply,         timeReply,           settingsReply,     errorsReply,       validStartReply,
    debugReply,           textParameterReply,  textGroupReply,    numberParameterReply, serverSettingsReply,
    writeReply,           messageFirstReply,   messageContinuationReply, messageRequests, catalogueChecks,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Report r{};
    std::copy_n(data + 1, std::min(size - 1, ReportSize), r.begin());
    Decoders[data[0] % std::size(Decoders)](r);
    return 0;
}
