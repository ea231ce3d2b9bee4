#pragma once

#include "protocol/Report.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ct {

// How a long read is cut into short ones, so that the window thread gets a
// turn every `slice` while a terminal takes its time to answer.
struct ReadPacing {
    std::chrono::milliseconds slice{100};
    // Monotonic milliseconds; empty: the steady clock.
    std::function<std::int64_t()> nowMs;
    // Runs after every short read that got nothing.
    std::function<void()> between;
};

// One open report channel to a terminal: send one report, receive one
// report. Implementations: the HID device, the simulated terminal, the
// recorder and the replayer.
class ReportLink {
public:
    enum class ReadResult { Ok, Timeout, Error };

    virtual ~ReportLink() = default;
    // Sends all 65 bytes (byte 0 is the report id). Returns the number of
    // bytes written, or -1 when the write failed.
    virtual int write(const Report &report) = 0;
    // Waits up to `timeout` for one report and stores it whole (byte 0 = 0).
    virtual ReadResult read(Report &report, std::chrono::milliseconds timeout) = 0;
    // The same wait made of short reads with `pacing.between` after each one
    // that got nothing; the overall limit stays `timeout`.
    virtual ReadResult readPaced(Report &report, std::chrono::milliseconds timeout, const ReadPacing &pacing);
    // Drops replies that arrived after their read had given up, so that the
    // next read gets the answer to the next request. Called before every
    // request; links that cannot hold a late reply do nothing.
    virtual void discardPending() {}
    // Description of the last failure, for diagnostics.
    virtual std::string errorText() const { return {}; }
};

} // namespace ct
