/*
 * Plays a JSON-lines recording back in place of a terminal. Each line is checked and turned into a
 * ReplayExchange: the request bytes to expect and the reply or failure that followed. ReplayScript
 * reads lines through a Source, which holds either in-memory text or an open file. The whole
 * recording is checked and counted once at load, then rewound and read again one exchange at a
 * time during play. ReplayTerminal keeps the next expected exchange in `next_`: write() matches a
 * request against it and moves it to `awaiting_`, read() plays that outcome, and a recorded read
 * with no request is taken straight from `next_`.
 */
#include "device/ReplayLink.h"

#include "platform/Os.h"
#include "protocol/Commands.h"
#include "protocol/Hex.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace ct {

namespace {

// Used only to show expected and actual bytes in mismatch messages.
std::string hexOf(const std::vector<std::uint8_t> &bytes) { return hexText(bytes.data(), bytes.size()); }

// Hex digits, spaces allowed between them for hand-written files.
bool parseHex(const QString &text, std::vector<std::uint8_t> &bytes, std::string &problem)
{
    std::string digits;
    for (QChar qc : text) {
        if (qc.isSpace())
            continue;
        const char c = qc.toLatin1();
        // The code point is checked before the Latin-1 byte is trusted, so only ASCII hex digits
        // pass.
        if (qc.unicode() > 0x7F || hexDigitValue(c) < 0) {
            problem = "is not hex";
            return false;
        }
        digits.push_back(c);
    }
    // Whitespace is already dropped here, so "ab c1" gives four digits and the bytes 0xAB 0xC1,
    // while "abc" fails.
    if (digits.size() % 2 != 0) {
        problem = "has an odd number of hex digits";
        return false;
    }
    if (digits.size() / 2 > ReportSize) {
        problem = "holds more than 65 bytes";
        return false;
    }
    // `bytes` is replaced only after every check has passed, so a failed parse leaves it as it
    // was.
    bytes.clear();
    // Each pair gives high digit * 16 + low digit; for example "3F" gives 3 * 16 + 15 = 63.
    for (std::size_t k = 0; k < digits.size(); k += 2)
        bytes.push_back(static_cast<std::uint8_t>(hexDigitValue(digits[k]) * 16 + hexDigitValue(digits[k + 1])));
    return true;
}

// "redacted": [first, last], the bytes of the line's secret; which report
// holds it follows from the command, as the recorder chose it.
bool parseRedacted(const QJsonObject &o, ReplayExchange &x, std::string &problem)
{
    const QJsonValue value = o.value(QLatin1String("redacted"));
    const QJsonArray range = value.toArray();
    const auto byteAt = [&range](qsizetype k) {
        const double v = range.at(k).toDouble(-1);
        return range.at(k).isDouble() && v >= double(SecretFirstByte) && v <= double(LastReportByte) &&
                       v == static_cast<double>(static_cast<int>(v))
                   ? static_cast<int>(v)
                   : -1;
    };
    // A missing key, or an array that does not hold exactly two elements, leaves `first` at -1,
    // and the check below rejects it.
    const int first = value.isArray() && range.size() == 2 ? byteAt(0) : -1;
    const int last = first >= 0 ? byteAt(1) : -1;
    if (first < 0 || last < first) {
        problem = "\"redacted\" must be [first, last], byte numbers from " + std::to_string(SecretFirstByte) + " to " +
                  std::to_string(LastReportByte) + ", first <= last";
        return false;
    }
    // The command: the request's byte 1, or the reply's echo when there is
    // no request.
    if (x.hasSend && x.send.size() < 2) {
        // Byte 1 of the request is the command, so a request shorter than two bytes cannot say
        // where the secret lives.
        problem = "\"redacted\" needs the command byte in \"send\"";
        return false;
    }
    x.redacted = true;
    // dataInReply decides from the command whether the secret sits in the reply or in the request.
    x.redactedReply = dataInReply(x.hasSend ? x.send[1] : x.reply[1]);
    x.redactedFirst = static_cast<std::size_t>(first);
    x.redactedLast = static_cast<std::size_t>(last);
    // The secret is in the request: write() lets these bytes match anything, so there must be a
    // request to compare against.
    if (!x.redactedReply) {
        if (!x.hasSend) {
            problem = "\"redacted\" needs \"send\": the request of this command holds its data";
            return false;
        }
        // No reply bytes need rewriting for a secret that was sent.
        return true;
    }
    // The secret is read from the terminal, so only a recorded reply can be rewritten to hide it.
    if (x.outcome != ReplayExchange::Outcome::Reply) {
        problem = "\"redacted\" needs \"recv\": the reply of this read holds its data";
        return false;
    }
    // An empty text where the secret was, and a length byte that counts no
    // more than what comes before it, as a terminal with an empty secret
    // answers.
    std::fill(x.reply.begin() + first, x.reply.begin() + last + 1, std::uint8_t(0));
    // Byte 2 is the length byte. It is capped at first - 3, the number of bytes from 3 up to the
    // secret; for example first = 10 and a recorded length of 20 give 7, while a recorded 5 stays
    // 5. The guard keeps first - 3 from going negative.
    if (first > 2)
        x.reply[2] = std::min<std::uint8_t>(x.reply[2], static_cast<std::uint8_t>(first - 3));
    return true;
}

// One line of the file; false with `problem` set when it is not a valid
// exchange. `skip` is set for lines that hold no exchange (notes).
bool parseLine(const QByteArray &line, ReplayExchange &x, bool &skip, std::string &problem)
{
    // Reset first, so a caller never sees `skip` left over from an earlier line.
    skip = false;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        problem = "not JSON: " + parseError.errorString().toStdString();
        return false;
    }
    if (!doc.isObject()) {
        problem = "not a JSON object";
        return false;
    }
    const QJsonObject o = doc.object();
    // Every key must be one of the known ones, and every value except "redacted" must be a string;
    // an unexpected key fails the whole line.
    for (auto it = o.begin(); it != o.end(); ++it) {
        static const QStringList known = {"time", "send", "recv", "fail", "error", "note", "redacted"};
        if (!known.contains(it.key())) {
            problem = "unknown key \"" + it.key().toStdString() + "\"";
            return false;
        }
        if (!it.value().isString() && it.key() != QLatin1String("redacted")) {
            problem = "\"" + it.key().toStdString() + "\" is not a text";
            return false;
        }
    }

    const bool hasRecv = o.contains(QLatin1String("recv"));
    const bool hasFail = o.contains(QLatin1String("fail"));
    x.hasSend = o.contains(QLatin1String("send"));
    // A line with none of send, recv or fail, such as a note alone, holds no exchange and is
    // skipped.
    if (!x.hasSend && !hasRecv && !hasFail) {
        skip = true;
        return true;
    }
    if (x.hasSend && !parseHex(o.value(QLatin1String("send")).toString(), x.send, problem)) {
        problem = "\"send\" " + problem;
        return false;
    }
    // A request has exactly one outcome, so these two keys exclude each other.
    if (hasRecv && hasFail) {
        problem = "has both \"recv\" and \"fail\"";
        return false;
    }
    if (hasRecv) {
        std::vector<std::uint8_t> bytes;
        if (!parseHex(o.value(QLatin1String("recv")).toString(), bytes, problem)) {
            problem = "\"recv\" " + problem;
            return false;
        }
        // Zero-filled first, so a shorter "recv" is padded; parseHex has already capped it at
        // ReportSize bytes, so the copy fits.
        x.reply.fill(0);
        std::copy(bytes.begin(), bytes.end(), x.reply.begin());
        x.outcome = ReplayExchange::Outcome::Reply;
    } else if (hasFail) {
        const QString fail = o.value(QLatin1String("fail")).toString();
        if (fail == QLatin1String("time-out")) {
            x.outcome = ReplayExchange::Outcome::Timeout;
        } else if (fail == QLatin1String("read")) {
            x.outcome = ReplayExchange::Outcome::ReadError;
        } else if (fail == QLatin1String("write")) {
            // A failed write needs a request that was written.
            if (!x.hasSend) {
                problem = "\"fail\": \"write\" needs \"send\"";
                return false;
            }
            x.outcome = ReplayExchange::Outcome::WriteError;
        } else {
            problem = "\"fail\" must be \"time-out\", \"read\" or \"write\"";
            return false;
        }
        // The error text is optional; write() and read() fall back to a generic message when it is
        // empty.
        x.error = o.value(QLatin1String("error")).toString().toStdString();
    } else {
        // Only a request was recorded: write() succeeds and no reply is awaited.
        x.outcome = ReplayExchange::Outcome::NoRead;
    }
    // Redaction is handled last because it needs the request, the outcome and the reply already
    // filled in.
    return !o.contains(QLatin1String("redacted")) || parseRedacted(o, x, problem);
}

} // namespace

// Where a recording's bytes come from (its text in memory, or its file),
// cut into lines.
class ReplayScript::Source {
public:
    explicit Source(std::string name) : name_(std::move(name)) {}
    virtual ~Source() = default;

    // Buffer positions and line count are cleared before seeking, so the next nextLine() refills
    // from the start.
    bool rewind(std::string &error)
    {
        start_ = end_ = 0;
        atEnd_ = false;
        lineNo_ = 0;
        return seekStart(error);
    }

    // The next line without its line end; false at the end of the text or
    // (with `error` set) when it cannot be read.
    bool nextLine(std::string &line, int &lineNo, std::string &error)
    {
        line.clear();
        // Refills the buffer whenever it is used up; a read of zero bytes marks the end of the
        // text.
        for (;;) {
            if (start_ == end_) {
                if (atEnd_) {
                    // A last line without a line end is still returned once through `partial_`:
                    // "a\nb" gives "a", then "b", then false. "a\n" gives only "a".
                    if (line.empty() && !partial_)
                        return false;
                    break;
                }
                std::size_t got = 0;
                if (!read(buffer_.data(), buffer_.size(), got, error))
                    return false;
                start_ = 0;
                end_ = got;
                atEnd_ = got == 0;
                continue;
            }
            const char *from = buffer_.data() + start_;
            const void *lf = std::memchr(from, '\n', end_ - start_);
            const std::size_t take =
                lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - from) : end_ - start_;
            // The limit counts what has gathered across refills, so a long line split over several
            // buffers still fails, and the message names the line being read.
            if (line.size() + take > MaxLine) {
                error = name_ + ":" + std::to_string(lineNo_ + 1) + ": longer than " + std::to_string(MaxLine) +
                        " bytes";
                return false;
            }
            line.append(from, take);
            partial_ = true;
            start_ += take;
            if (lf) {
                // Steps over the '\n'. A '\r' before it stays in the line, and next() trims it.
                ++start_;
                break;
            }
        }
        partial_ = false;
        // Every physical line is counted, blank ones too, so messages match the line numbers in
        // the file.
        lineNo = ++lineNo_;
        return true;
    }

protected:
    virtual bool seekStart(std::string &error) = 0;
    virtual bool read(char *to, std::size_t room, std::size_t &got, std::string &error) = 0;

    std::string name_;

private:
    std::vector<char> buffer_ = std::vector<char>(std::size_t(64) * 1024);
    std::size_t start_ = 0, end_ = 0;
    bool atEnd_ = false;
    bool partial_ = false; // a line without its line end is under way
    int lineNo_ = 0;
};

namespace {

class TextSource : public ReplayScript::Source {
public:
    TextSource(std::string text, std::string name) : Source(std::move(name)), text_(std::move(text)) {}

protected:
    bool seekStart(std::string &) override
    {
        at_ = 0;
        return true;
    }
    bool read(char *to, std::size_t room, std::size_t &got, std::string &) override
    {
        // `at_` never passes the end, so the read gives zero once the text is used up, which
        // Source takes as the end.
        got = std::min(room, text_.size() - at_);
        std::memcpy(to, text_.data() + at_, got);
        at_ += got;
        return true;
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

class FileSource : public ReplayScript::Source {
public:
    FileSource(int fd, std::string path) : Source(std::move(path)), fd_(fd) {}
    // The source owns the descriptor and closes it when destroyed.
    ~FileSource() override { ::close(fd_); }

protected:
    bool seekStart(std::string &error) override
    {
        // lseek returns the new offset, so 0 means the rewind to the start succeeded.
        if (::lseek(fd_, 0, SEEK_SET) == 0)
            return true;
        error = name_ + ": " + std::strerror(errno);
        return false;
    }
    bool read(char *to, std::size_t room, std::size_t &got, std::string &error) override
    {
        // Reads interrupted by a signal are retried; any other failure is reported with the file
        // name.
        for (;;) {
            const ssize_t n = ::read(fd_, to, room);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return true;
            }
            if (errno != EINTR) {
                error = name_ + ": " + std::strerror(errno);
                return false;
            }
        }
    }

private:
    int fd_;
};

} // namespace

// Defined here, where Source is a complete type, as std::unique_ptr needs for its destructor and
// move assignment.
ReplayScript::ReplayScript() = default;
ReplayScript::~ReplayScript() = default;
ReplayScript::ReplayScript(ReplayScript &&) noexcept = default;
ReplayScript &ReplayScript::operator=(ReplayScript &&) noexcept = default;

// With no source, this returns false with `error` empty.
bool ReplayScript::rewind(std::string &error)
{
    error.clear();
    return source_ && source_->rewind(error);
}

bool ReplayScript::next(ReplayExchange &exchange, std::string &error)
{
    error.clear();
    if (!source_)
        return false;
    std::string raw;
    int lineNo = 0;
    while (source_->nextLine(raw, lineNo, error)) {
        // Trimming drops surrounding whitespace, including the '\r' of CRLF line ends.
        const QByteArray line = QByteArray::fromStdString(raw).trimmed();
        if (line.isEmpty())
            continue;
        ReplayExchange x;
        x.line = lineNo;
        bool skip = false;
        std::string problem;
        // Stops at the first bad line, with the message prefixed by "name:line".
        if (!parseLine(line, x, skip, problem)) {
            error = name + ":" + std::to_string(lineNo) + ": " + problem;
            return false;
        }
        if (!skip) {
            exchange = std::move(x);
            return true;
        }
    }
    return false;
}

// Counts the exchanges in one pass. It leaves the source at the end, so play must rewind again, as
// the ReplayTerminal constructor does.
bool ReplayScript::checkAll(std::string &error)
{
    count_ = 0;
    if (!rewind(error))
        return false;
    ReplayExchange x;
    while (next(x, error))
        ++count_;
    // An empty `error` tells a clean end apart from a failure to read or parse.
    return error.empty();
}

bool ReplayScript::parse(const std::string &text, const std::string &name, ReplayScript &script, std::string &error)
{
    // The script is reset first, so a failed parse leaves no earlier source behind.
    script = ReplayScript{};
    script.name = name;
    script.source_ = std::make_unique<TextSource>(text, name);
    return script.checkAll(error);
}

bool ReplayScript::load(const std::string &path, ReplayScript &script, std::string &error)
{
    script = ReplayScript{};
    script.name = path;
    std::error_code ec;
    // The error_code overloads report problems through `ec` instead of throwing.
    if (!std::filesystem::exists(path, ec)) {
        error = path + ": no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": not a file";
        return false;
    }
    // Non-blocking: whatever stands at the path by now must not hang the
    // start.
    const int fd = os::openForReading(path);
    // Once opened, the descriptor belongs to FileSource, which closes it.
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    script.source_ = std::make_unique<FileSource>(fd, path);
    return script.checkAll(error);
}

ReplayTerminal::ReplayTerminal(ReplayScript script) : script_(std::move(script))
{
    // Messages go to standard error by default and are flushed at once.
    diagnostics = [](const std::string &text) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    };
    std::string error;
    // Rewinds after the load-time check and loads the first exchange. A script with no source
    // fails without an error text, so nothing is reported.
    if (script_.rewind(error))
        advance();
    else if (!error.empty())
        report(error + "\n");
}

void ReplayTerminal::advance()
{
    ReplayExchange x;
    std::string error;
    if (script_.next(x, error)) {
        next_ = std::move(x);
        return;
    }
    // With no more exchanges, `next_` is left empty, and write() then fails with "no more
    // exchanges".
    next_.reset();
    // Checked whole when loaded, so only a file changed or failing since
    // can end it early; what is left is treated as never reached.
    if (!error.empty())
        report(script_.name + ": the recording can no longer be read: " + error + "\n");
}

void ReplayTerminal::playing(const ReplayExchange &x)
{
    // The note is given at most once per terminal, on the first redacted exchange played.
    if (!x.redacted || redactionNoted_)
        return;
    redactionNoted_ = true;
    report(script_.name + ": secrets were redacted when this was recorded (line " + std::to_string(x.line) +
           " is the first played): the SIM PIN and passwords read as empty, and any value written for them matches\n");
}

void ReplayTerminal::report(const std::string &text)
{
    if (diagnostics)
        diagnostics(text);
}

int ReplayTerminal::write(const Report &request)
{
    ++requests_;
    // A reply that was due but never read is dropped by the next write.
    awaiting_.reset();
    error_.clear();
    const std::vector<std::uint8_t> actual(request.begin(), request.end());
    const std::string where = script_.name + ": request " + std::to_string(requests_);

    if (!next_) {
        error_ = "replay: the recording has no more exchanges";
        report(where + ": the recording has no more exchanges\n  actual:   " + hexOf(actual) + "\n");
        return -1;
    }
    // Taken out for matching; a mismatch puts it back below, so it stays the exchange expected
    // next.
    ReplayExchange x = std::move(*next_);
    // A redacted secret matches whatever is sent in its place.
    const auto matches = [&x, &request](std::size_t k) {
        return x.send[k] == request[k] ||
               (x.redacted && !x.redactedReply && k >= x.redactedFirst && k <= x.redactedLast);
    };
    std::size_t differs = 0;
    // `differs` ends at the first recorded byte that does not match. Only `send.size()` bytes are
    // compared, so a recorded "0001" matches any request that starts with 00 01.
    while (differs < x.send.size() && matches(differs))
        ++differs;
    // A line with no request expects a read first, so any write fails against it.
    if (!x.hasSend || differs < x.send.size()) {
        error_ = "replay: request does not match line " + std::to_string(x.line);
        std::string text = where + " does not match line " + std::to_string(x.line);
        if (x.hasSend)
            text += " (byte " + std::to_string(differs) + " differs)\n  expected: " + hexOf(x.send);
        else
            text += "\n  expected: a read with no request before it";
        report(text + "\n  actual:   " + hexOf(actual) + "\n");
        next_ = std::move(x);
        return -1;
    }
    ++used_;
    // The exchange is consumed before its outcome is played, so even a recorded write failure
    // moves the replay on.
    advance();
    playing(x);
    if (x.outcome == ReplayExchange::Outcome::WriteError) {
        error_ = x.error.empty() ? std::string("write failed") : x.error;
        return -1;
    }
    // A request-only exchange has nothing for read() to play.
    if (x.outcome != ReplayExchange::Outcome::NoRead)
        awaiting_ = std::move(x);
    // Reports the full report size, as a successful write of every byte would.
    return static_cast<int>(ReportSize);
}

ReportLink::ReadResult ReplayTerminal::read(Report &reply)
{
    std::optional<ReplayExchange> x = std::move(awaiting_);
    // Reset explicitly, because a moved-from optional stays engaged.
    awaiting_.reset();
    // With nothing awaited, a next exchange without a request is a reply the terminal sent on its
    // own, and it is played here.
    if (!x && next_ && !next_->hasSend) {
        x = std::move(next_);
        ++used_;
        advance();
        playing(*x);
    }
    if (!x) {
        // The terminal of the recording sent nothing here: a dead terminal.
        error_ = "replay: no reply recorded here";
        return ReportLink::ReadResult::Timeout;
    }
    switch (x->outcome) {
    case ReplayExchange::Outcome::Reply:
        reply = x->reply;
        // Byte 0 is the report id, and ReportLink's contract has it read as 0.
        reply[0] = 0;
        return ReportLink::ReadResult::Ok;
    case ReplayExchange::Outcome::ReadError:
        error_ = x->error.empty() ? std::string("read failed") : x->error;
        return ReportLink::ReadResult::Error;
    case ReplayExchange::Outcome::Timeout:
    // Write never stores NoRead or WriteError in `awaiting_`, and lines without a request cannot
    // have them, so these cases end as a time-out.
    case ReplayExchange::Outcome::NoRead:
    case ReplayExchange::Outcome::WriteError:
        break;
    }
    return ReportLink::ReadResult::Timeout;
}

HidEnumerator::Result ReplayHidEnumerator::enumerate()
{
    Result r;
    // The replayed terminal is always listed, under the one fixed path that open() accepts.
    r.devices.push_back({0x04D8, 0x0040, Path});
    return r;
}

std::unique_ptr<ReportLink> ReplayHidEnumerator::open(const std::string &path, std::string &error)
{
    if (path != Path) {
        error = "no such device";
        return nullptr;
    }
    // Every open shares the same terminal, so the replay position carries over when the device is
    // reopened.
    return std::make_unique<ReplayLink>(terminal_);
}

std::vector<VolumeInfo> ReplayVolumeLister::volumes()
{
    std::vector<VolumeInfo> v;
    if (!terminal_.driveRoot.empty()) {
        std::string root = terminal_.driveRoot;
        // The root is made to end in '/' without doubling one that is already there.
        if (root.back() != '/')
            root.push_back('/');
        v.push_back({root, true});
    }
    return v;
}

} // namespace ct
