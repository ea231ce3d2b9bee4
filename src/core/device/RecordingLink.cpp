/*
 * Records a session's reports as JSON lines. RecordingLink wraps another report channel and keeps
 * each written request pending until the next read. The request then reaches RecordFile::append
 * with the read's outcome, or alone with NoRead when another write or the destructor comes first.
 * RecordFile writes the time, the hex request and either the reply or the failure, replaces the
 * PIN and password bytes unless opened to keep them, and flushes every line. RecordingEnumerator
 * wraps every channel its inner enumerator opens, and they all share one RecordFile.
 */
#include "device/RecordingLink.h"

#include "platform/Os.h"
#include "protocol/Commands.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace ct {

namespace {

// JSON string literal. Error texts come from the platform in UTF-8; bytes
// that are not valid UTF-8 become U+FFFD so the line stays valid JSON.
std::string jsonString(const std::string &text)
{
    QString escaped;
    for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        if (c.unicode() < 0x20)
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return "\"" + escaped.toUtf8().toStdString() + "\"";
}

} // namespace

std::string recordTimeText(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    // Before the epoch the division rounds toward zero: -1 ms gives 0 s and -1 ms, corrected here
    // to second -1 and 999 ms, printed as 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

RecordFile::~RecordFile()
{
    if (file_)
        std::fclose(file_);
}

bool RecordFile::open(const std::string &path, std::string &error, Secrets secrets)
{
    // Reopening closes the earlier file first, so a failed open leaves the object closed.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    const int fd = os::openForAppend(path, secrets == Secrets::Keep);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Binary: the lines end in LF on every system, so a recording replays
    // wherever it was made.
    file_ = ::fdopen(fd, "ab");
    if (!file_) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    secrets_ = secrets;
    return true;
}

void RecordFile::append(std::chrono::system_clock::time_point time, const Report *sent, Outcome outcome,
                        const Report *reply, const std::string &error)
{
    if (!file_)
        return;
    // The report of a PIN or password command that carries the secret (the
    // reply of a read, the request of a write) goes out redacted, in a copy.
    // A line without a request is taken by its reply's echo.
    const std::uint8_t command = sent ? (*sent)[1] : reply ? (*reply)[1] : 0;
    const bool inReply = dataInReply(command);
    // secret refers to whichever pointer carries the secret, so pointing it at the copy below also
    // changes sent or reply for the rest of the line; a reply is redacted only for Outcome::Reply,
    // the only case that writes it.
    const Report *&secret = inReply ? reply : sent;
    const bool redact = secrets_ == Secrets::Redact && carriesSecret(command) && secret &&
                        (!inReply || outcome == Outcome::Reply);
    Report copy{};
    if (redact) {
        copy = *secret;
        // Bytes SecretFirstByte through SecretLastByte, both included, are overwritten; the
        // "redacted" field names the same range.
        std::fill(copy.begin() + SecretFirstByte, copy.begin() + SecretLastByte + 1, RedactedFiller);
        secret = &copy;
    }
    std::string line = "{\"time\":" + jsonString(recordTimeText(time));
    if (sent)
        line += ",\"send\":\"" + toHex(*sent) + "\"";
    switch (outcome) {
    case Outcome::NoRead:
        break;
    case Outcome::Reply:
        if (reply)
            line += ",\"recv\":\"" + toHex(*reply) + "\"";
        break;
    case Outcome::Timeout:
        line += ",\"fail\":\"time-out\"";
        break;
    case Outcome::ReadError:
        line += ",\"fail\":\"read\",\"error\":" + jsonString(error);
        break;
    case Outcome::WriteError:
        line += ",\"fail\":\"write\",\"error\":" + jsonString(error);
        break;
    }
    if (redact)
        line += ",\"redacted\":[" + std::to_string(SecretFirstByte) + "," + std::to_string(SecretLastByte) + "]";
    line += "}\n";
    // failed_ is never reset, not even by open(), so the warning appears once per RecordFile;
    // later lines are still attempted.
    if ((std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) && !failed_) {
        // Once is enough: the session goes on, but the operator must know
        // that the recording is incomplete.
        failed_ = true;
        std::fprintf(stderr, "configtool: writing the record file failed: %s\n", std::strerror(errno));
    }
}

RecordingLink::RecordingLink(std::unique_ptr<ReportLink> inner, RecordFile &file)
    : inner_(std::move(inner)), file_(file)
{
}

RecordingLink::~RecordingLink() { flushPending(); }

void RecordingLink::flushPending()
{
    if (pending_) {
        // A request that no read followed is written with NoRead and its send time.
        file_.append(pendingTime_, &*pending_, RecordFile::Outcome::NoRead);
        pending_.reset();
    }
}

int RecordingLink::write(const Report &report)
{
    // The previous request is written first, so lines keep the order of the exchanges.
    flushPending();
    const auto now = std::chrono::system_clock::now();
    const int n = inner_->write(report);
    if (n < 0) {
        // A failed write is recorded at once with its error and never becomes pending.
        file_.append(now, &report, RecordFile::Outcome::WriteError, nullptr, inner_->errorText());
        return n;
    }
    pending_ = report;
    pendingTime_ = now;
    return n;
}

ReportLink::ReadResult RecordingLink::read(Report &report, std::chrono::milliseconds timeout)
{
    return recordRead(inner_->read(report, timeout), report);
}

ReportLink::ReadResult RecordingLink::readPaced(Report &report, std::chrono::milliseconds timeout,
                                                const ReadPacing &pacing)
{
    return recordRead(inner_->readPaced(report, timeout, pacing), report);
}

ReportLink::ReadResult RecordingLink::recordRead(ReadResult result, const Report &report)
{
    // A line takes its request's send time; a read with no request before it uses the current time
    // and records no send.
    const auto time = pending_ ? pendingTime_ : std::chrono::system_clock::now();
    const Report *sent = pending_ ? &*pending_ : nullptr;
    switch (result) {
    case ReadResult::Ok:
        file_.append(time, sent, RecordFile::Outcome::Reply, &report);
        break;
    case ReadResult::Timeout:
        file_.append(time, sent, RecordFile::Outcome::Timeout);
        break;
    case ReadResult::Error:
        file_.append(time, sent, RecordFile::Outcome::ReadError, nullptr, inner_->errorText());
        break;
    }
    // Clearing the request keeps the next write or the destructor from recording it a second time.
    pending_.reset();
    return result;
}

RecordingEnumerator::RecordingEnumerator(HidEnumerator &inner, RecordFile &file) : inner_(inner), file_(file) {}

std::unique_ptr<ReportLink> RecordingEnumerator::open(const std::string &path, std::string &error)
{
    std::unique_ptr<ReportLink> link = inner_.open(path, error);
    // When the device cannot be opened, `error` holds whatever the inner enumerator set.
    if (!link)
        return nullptr;
    return std::make_unique<RecordingLink>(std::move(link), file_);
}

} // namespace ct
