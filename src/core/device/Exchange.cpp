#include "device/Exchange.h"

#include <algorithm>

namespace ct {

int Exchange::write()
{
    BytesWritten = 0;
    if (!link_) {
        lastFailure_ = "no terminal open";
        return 0;
    }
    // A reply that came after its read timed out must not be taken for the
    // answer to this request.
    link_->discardPending();
    int n = link_->write(OutputPacketBuffer);
    if (n < 0) {
        lastFailure_ = link_->errorText().empty() ? "write failed" : link_->errorText();
        return 0;
    }
    lastFailure_.clear();
    BytesWritten = n;
    return n;
}

bool Exchange::read(Wait wait)
{
    BytesRead = 0;
    ReportLink::ReadResult result = ReportLink::ReadResult::Error;
    if (link_) {
        auto timeout = wait == Wait::Format       ? timeouts_.format
                       : wait == Wait::Bootloader ? timeouts_.bootloader
                                                  : timeouts_.normal;
        result = wait != Wait::Normal && pacing_.between ? link_->readPaced(InputPacketBuffer, timeout, pacing_)
                                                         : link_->read(InputPacketBuffer, timeout);
    }
    if (result == ReportLink::ReadResult::Ok) {
        lastFailure_.clear();
        BytesRead = static_cast<int>(ReportSize);
        return true;
    }
    InputPacketBuffer.fill(0);
    if (!link_)
        lastFailure_ = "no terminal open";
    else if (result == ReportLink::ReadResult::Timeout)
        lastFailure_ = "time-out";
    else
        lastFailure_ = link_->errorText().empty() ? "read failed" : link_->errorText();
    return false;
}

bool Exchange::transact(ReplyCheck check, Wait wait)
{
    const std::uint8_t command = OutputPacketBuffer[1];
    const bool ok = exchange(command, check, wait);
    // Commands fill only their own bytes and send the rest of the report as
    // it stands, so a PIN or password left here would go out again, and into
    // recordings, with the commands after it.
    if (carriesSecret(command))
        std::fill(OutputPacketBuffer.begin() + SecretFirstByte, OutputPacketBuffer.end(), std::uint8_t(0));
    return ok;
}

bool Exchange::exchange(std::uint8_t command, ReplyCheck check, Wait wait)
{
    if (write() == 0) {
        // Nothing went out, so nothing can come back for this command.
        InputPacketBuffer.fill(0);
        return false;
    }
    if (check.kind == ReplyCheck::None)
        return true;
    if (!read(wait))
        return false;
    if (!replyAccepted(InputPacketBuffer, command, check))
        return false;
    if (onAcceptedReply)
        onAcceptedReply(OutputPacketBuffer, InputPacketBuffer);
    return true;
}

bool Exchange::transact(Wait wait)
{
    const CommandInfo *info = findCommand(OutputPacketBuffer[1]);
    return transact(info ? info->check : ReplyCheck::echo(), wait);
}

} // namespace ct
