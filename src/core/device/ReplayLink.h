#pragma once

#include "device/DeviceLink.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ct {

// One recorded exchange: a request (or a prefix of one) and what followed it.
struct ReplayExchange {
    enum class Outcome { NoRead, Reply, Timeout, ReadError, WriteError };

    int line = 0;                   // line number in the file, from 1
    bool hasSend = false;           // false: a read with no request before it
    std::vector<std::uint8_t> send; // the bytes of the request to compare
    Outcome outcome = Outcome::NoRead;
    Report reply{};                 // Outcome::Reply, zero-padded to 65 bytes
    std::string error;              // ReadError, WriteError
    // "redacted": bytes redactedFirst..redactedLast held a secret when it
    // was recorded. In the request they match any bytes; in the reply (of a
    // read command) they are played as an empty text, already so in `reply`.
    bool redacted = false;
    bool redactedReply = false;
    std::size_t redactedFirst = 0;
    std::size_t redactedLast = 0;
};

// A recording read from JSON lines (format in docs/recording.md). It is
// checked whole when it is loaded, in one pass, and read again exchange by
// exchange as it is played, so that its size does not matter; a line may
// not be longer than MaxLine bytes.
class ReplayScript {
public:
    static constexpr std::size_t MaxLine = std::size_t(64) * 1024;

    ReplayScript();
    ~ReplayScript();
    ReplayScript(ReplayScript &&) noexcept;
    ReplayScript &operator=(ReplayScript &&) noexcept;

    std::string name; // file name, for messages

    // Checks the text of a recording. On failure returns false and sets
    // `error` to a message naming the line.
    static bool parse(const std::string &text, const std::string &name, ReplayScript &script, std::string &error);
    // Checks a recording file, which stays open for playing. A file that
    // cannot be read is refused like a bad one.
    static bool load(const std::string &path, ReplayScript &script, std::string &error);

    // How many exchanges the recording holds.
    std::size_t size() const { return count_; }
    // Reads the exchanges from the first on: rewind(), then next() until it
    // returns false, at the end or (with `error` set) when the recording can
    // no longer be read.
    bool rewind(std::string &error);
    bool next(ReplayExchange &exchange, std::string &error);

    class Source; // the text in memory or the file, cut into lines

private:
    bool checkAll(std::string &error);

    std::unique_ptr<Source> source_;
    std::size_t count_ = 0;
};

// Plays a recording back as the terminal. Each request must match the next
// recorded one over the bytes the recording gives; the recorded reply or
// failure follows. A request that does not match fails, the recorded
// exchange stays the next one expected, and the expected and actual bytes go
// to `diagnostics`.
class ReplayTerminal {
public:
    explicit ReplayTerminal(ReplayScript script);
    ReplayTerminal(const ReplayTerminal &) = delete;
    ReplayTerminal &operator=(const ReplayTerminal &) = delete;

    // Where mismatches are reported; standard error unless replaced.
    std::function<void(const std::string &)> diagnostics;

    int write(const Report &request);
    ReportLink::ReadResult read(Report &reply);
    const std::string &errorText() const { return error_; }

    // Whether the one-time note on a recording made without its secrets
    // has been given.
    bool redactionNoted() const { return redactionNoted_; }

    // Recorded exchanges no request has reached yet.
    std::size_t unused() const { return script_.size() - used_; }
    // Line number of the first of them (0 when none).
    int firstUnusedLine() const { return next_ ? next_->line : 0; }
    const ReplayScript &script() const { return script_; }

    // The drive the replayed terminal brings; empty for none.
    std::string driveRoot;

private:
    void report(const std::string &text);
    // The exchange after the current one becomes the one expected next.
    void advance();
    // `x` is being played: the first redacted one says so.
    void playing(const ReplayExchange &x);

    ReplayScript script_;
    std::optional<ReplayExchange> next_; // the exchange expected next
    std::size_t used_ = 0;
    std::optional<ReplayExchange> awaiting_; // matched request whose outcome is due
    std::string error_;
    int requests_ = 0;
    bool redactionNoted_ = false;
};

class ReplayLink : public ReportLink {
public:
    explicit ReplayLink(ReplayTerminal &terminal) : terminal_(terminal) {}
    int write(const Report &report) override { return terminal_.write(report); }
    ReadResult read(Report &report, std::chrono::milliseconds) override { return terminal_.read(report); }
    std::string errorText() const override { return terminal_.errorText(); }

private:
    ReplayTerminal &terminal_;
};

// The replayed terminal is always plugged in.
class ReplayHidEnumerator : public HidEnumerator {
public:
    explicit ReplayHidEnumerator(ReplayTerminal &terminal) : terminal_(terminal) {}
    Result enumerate() override;
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override;
    static constexpr const char *Path = "replay:terminal";

private:
    ReplayTerminal &terminal_;
};

// Lists the replayed terminal's drive folder, when one was given.
class ReplayVolumeLister : public VolumeLister {
public:
    explicit ReplayVolumeLister(ReplayTerminal &terminal) : terminal_(terminal) {}
    std::vector<VolumeInfo> volumes() override;

private:
    ReplayTerminal &terminal_;
};

} // namespace ct
