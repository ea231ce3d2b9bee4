#pragma once

#include "device/ReportLink.h"
#include "protocol/Commands.h"
#include "protocol/Report.h"

#include <chrono>
#include <functional>
#include <string>

namespace ct {

// How long a command may take to answer.
enum class Wait { Normal, Format, Bootloader };

struct Timeouts {
    std::chrono::milliseconds normal{3000};
    std::chrono::milliseconds format{60000};
    std::chrono::milliseconds bootloader{300000};
};

// The report buffers, cursor and channel of one terminal session. Every
// command fills OutputPacketBuffer, calls write() and read() (or
// transact()), then decodes InputPacketBuffer with the cursor.
class Exchange : public ReportBuffers {
public:
    void setLink(ReportLink *link) { link_ = link; }
    ReportLink *link() const { return link_; }
    void setTimeouts(const Timeouts &t) { timeouts_ = t; }
    const Timeouts &timeouts() const { return timeouts_; }
    // The format and the bootloader installation may take minutes to
    // answer: their reads are paced like this (see ReportLink::readPaced).
    // Without a `between` step they are single reads.
    void setLongReadPacing(ReadPacing pacing) { pacing_ = std::move(pacing); }

    // Called with the request and the reply of every exchange whose reply
    // transact() accepted.
    std::function<void(const Report &request, const Report &reply)> onAcceptedReply;

    // Writes the send report. Returns the bytes written, 0 when nothing was.
    int write();
    // Reads one report. A failed or timed-out read clears the receive
    // report, so that a previous reply can never pass as a fresh one.
    bool read(Wait wait = Wait::Normal);
    // write() then read() then the reply check; the command byte is the one
    // already in the send report. With ReplyCheck::None nothing is read.
    bool transact(ReplyCheck check, Wait wait = Wait::Normal);
    // As above with the catalogue's check for the command.
    bool transact(Wait wait = Wait::Normal);

    int BytesWritten = 0;
    int BytesRead = 0;
    // Why the last write or read failed ("" after a success).
    const std::string &lastFailure() const { return lastFailure_; }

private:
    bool exchange(std::uint8_t command, ReplyCheck check, Wait wait);

    ReportLink *link_ = nullptr;
    Timeouts timeouts_;
    ReadPacing pacing_;
    std::string lastFailure_;
};

} // namespace ct
