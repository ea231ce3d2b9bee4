#pragma once

#include "protocol/Report.h"

#include <chrono>
#include <string>

namespace ct {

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
    // Drops replies that arrived after their read had given up, so that the
    // next read gets the answer to the next request. Called before every
    // request; links that cannot hold a late reply do nothing.
    virtual void discardPending() {}
    // Description of the last failure, for diagnostics.
    virtual std::string errorText() const { return {}; }
};

} // namespace ct
