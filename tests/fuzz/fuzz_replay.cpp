// The reader of the recordings that --replay plays, fed any text.
//
// Besides crashes and sanitizer reports it checks what a recording that is
// accepted promises: its exchanges read back the same every time, in line
// order, with at most 65 bytes each way; written out again as a recording
// they read back unchanged; and played to a terminal that sends exactly the
// recorded requests, every exchange gives its recorded outcome and none is
// left over, the only remark being the note on redacted secrets when the
// recording has one. A refused one names its line.

#include "FuzzCheck.h"

#include "device/ReplayLink.h"
#include "protocol/Hex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace ct;

namespace {

bool same(const ReplayExchange &a, const ReplayExchange &b)
{
    return a.hasSend == b.hasSend && a.send == b.send && a.outcome == b.outcome && a.reply == b.reply
           && a.error == b.error && a.redacted == b.redacted && a.redactedReply == b.redactedReply
           && a.redactedFirst == b.redactedFirst && a.redactedLast == b.redactedLast;
}

std::vector<ReplayExchange> exchangesOf(ReplayScript &script)
{
    std::vector<ReplayExchange> all;
    std::string error;
    FUZZ_CHECK(script.rewind(error));
    ReplayExchange x;
    while (script.next(x, error))
        all.push_back(x);
    FUZZ_CHECK(error.empty());
    return all;
}

// The exchanges as a recording: one JSON object per line.
std::string recordingOf(const std::vector<ReplayExchange> &exchanges)
{
    std::string text;
    for (const ReplayExchange &x : exchanges) {
        QJsonObject o;
        o.insert(QStringLiteral("note"), QStringLiteral("written again"));
        if (x.hasSend)
            o.insert(QStringLiteral("send"), QString::fromStdString(hexText(x.send.data(), x.send.size())));
        switch (x.outcome) {
        case ReplayExchange::Outcome::NoRead:
            break;
        case ReplayExchange::Outcome::Reply:
            o.insert(QStringLiteral("recv"), QString::fromStdString(hexText(x.reply.data(), x.reply.size())));
            break;
        case ReplayExchange::Outcome::Timeout:
            o.insert(QStringLiteral("fail"), QStringLiteral("time-out"));
            break;
        case ReplayExchange::Outcome::ReadError:
            o.insert(QStringLiteral("fail"), QStringLiteral("read"));
            break;
        case ReplayExchange::Outcome::WriteError:
            o.insert(QStringLiteral("fail"), QStringLiteral("write"));
            break;
        }
        if (!x.error.empty())
            o.insert(QStringLiteral("error"), QString::fromStdString(x.error));
        if (x.redacted)
            o.insert(QStringLiteral("redacted"),
                     QJsonArray{qint64(x.redactedFirst), qint64(x.redactedLast)});
        text += QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    return text;
}

// Plays the recording to a program that sends exactly what it recorded.
void playThrough(const std::string &text, const std::vector<ReplayExchange> &exchanges)
{
    ReplayScript script;
    std::string error;
    FUZZ_CHECK(ReplayScript::parse(text, "fuzz", script, error));
    ReplayTerminal terminal(std::move(script));
    std::string diagnostics;
    terminal.diagnostics = [&diagnostics](const std::string &t) { diagnostics += t; };
    for (const ReplayExchange &x : exchanges) {
        if (x.hasSend) {
            Report request{};
            std::copy(x.send.begin(), x.send.end(), request.begin());
            const int written = terminal.write(request);
            if (x.outcome == ReplayExchange::Outcome::WriteError) {
                FUZZ_CHECK(written < 0);
                continue;
            }
            FUZZ_CHECK(written == static_cast<int>(ReportSize));
            if (x.outcome == ReplayExchange::Outcome::NoRead)
                continue;
        }
        Report reply{};
        const ReportLink::ReadResult result = terminal.read(reply);
        switch (x.outcome) {
        case ReplayExchange::Outcome::Reply: {
            Report want = x.reply;
            want[0] = 0;
            FUZZ_CHECK(result == ReportLink::ReadResult::Ok && reply == want);
            break;
        }
        case ReplayExchange::Outcome::ReadError:
            FUZZ_CHECK(result == ReportLink::ReadResult::Error && !terminal.errorText().empty());
            break;
        default:
            FUZZ_CHECK(result == ReportLink::ReadResult::Timeout);
            break;
        }
    }
    bool redacted = false;
    for (const ReplayExchange &x : exchanges)
        redacted = redacted || x.redacted;
    FUZZ_CHECK(terminal.redactionNoted() == redacted);
    FUZZ_CHECK(diagnostics.empty() != redacted);
    FUZZ_CHECK(std::count(diagnostics.begin(), diagnostics.end(), '\n') == (redacted ? 1 : 0));
    FUZZ_CHECK(terminal.unused() == 0 && terminal.firstUnusedLine() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    ReplayScript script;
    std::string error;
    const bool ok = ReplayScript::parse(text, "fuzz", script, error);
    FUZZ_CHECK(ok == error.empty());
    if (!ok) {
        FUZZ_CHECK(error.rfind("fuzz:", 0) == 0);
        return 0;
    }

    const std::vector<ReplayExchange> exchanges = exchangesOf(script);
    FUZZ_CHECK(exchanges.size() == script.size());
    std::size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    int previous = 0;
    for (const ReplayExchange &x : exchanges) {
        FUZZ_CHECK(x.line > previous && static_cast<std::size_t>(x.line) <= lines);
        previous = x.line;
        FUZZ_CHECK(x.send.size() <= ReportSize);
        FUZZ_CHECK(x.hasSend || x.send.empty());
        FUZZ_CHECK(x.hasSend || x.outcome != ReplayExchange::Outcome::WriteError);
        FUZZ_CHECK(x.hasSend || x.outcome != ReplayExchange::Outcome::NoRead);
        // A redacted range lies past the command byte, and a redacted reply
        // plays it as zeros.
        if (x.redacted) {
            FUZZ_CHECK(x.redactedFirst >= 2 && x.redactedFirst <= x.redactedLast && x.redactedLast < ReportSize);
            FUZZ_CHECK(x.redactedReply ? x.outcome == ReplayExchange::Outcome::Reply : x.hasSend);
            for (std::size_t k = x.redactedFirst; x.redactedReply && k <= x.redactedLast; ++k)
                FUZZ_CHECK(x.reply[k] == 0);
        }
    }
    // Read again, the same.
    const std::vector<ReplayExchange> again = exchangesOf(script);
    FUZZ_CHECK(again.size() == exchanges.size());
    for (std::size_t k = 0; k < again.size(); ++k)
        FUZZ_CHECK(same(again[k], exchanges[k]) && again[k].line == exchanges[k].line);

    // Written out and read in, the same.
    const std::string rewritten = recordingOf(exchanges);
    ReplayScript copy;
    FUZZ_CHECK(ReplayScript::parse(rewritten, "fuzz", copy, error));
    const std::vector<ReplayExchange> copied = exchangesOf(copy);
    FUZZ_CHECK(copied.size() == exchanges.size());
    for (std::size_t k = 0; k < copied.size(); ++k)
        FUZZ_CHECK(same(copied[k], exchanges[k]));

    playThrough(text, exchanges);
    return 0;
}
