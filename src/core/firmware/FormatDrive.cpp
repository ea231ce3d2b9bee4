#include "firmware/FormatDrive.h"

#include "firmware/Workflow.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "protocol/Commands.h"

namespace ct {

FormatResult FormatDrive::run(bool pauseFirst)
{
    StatusSink &status = parts_.status();
    Exchange &x = parts_.exchange();
    // Both writes are quick; the read is the one that takes its time.
    parts_.progress(QStringLiteral("Formatting the terminal's file system"),
                    parts_.clock.now() + (pauseFirst ? UnattendedPauseMs : 0) + x.timeouts().format.count() + 1000);
    if (pauseFirst) {
        status.addStatus(QStringLiteral("Waiting 7 seconds."));
        parts_.clock.wait(UnattendedPauseMs);
    }

    x.begin(CmdFormatFS);
    // A report that did not go out is sent once more. The read is paced:
    // a format may take a minute.
    if (x.write() > 0 || x.write() > 0)
        x.read(Wait::Format);
    else
        x.InputPacketBuffer.fill(0); // nothing went out, so no reply can be for it
    FormatResult r;
    if (!replyAccepted(x.InputPacketBuffer, CmdFormatFS, findCommand(CmdFormatFS)->check)) {
        r.line = QStringLiteral("Format NOT supported.");
        status.addVerdict(r.line);
        return r;
    }
    r.code = x.InputPacketBuffer[3];
    if (r.code == 0) {
        r.verdict = FormatVerdict::Formatted;
        r.line = QStringLiteral("Format successfull.");
        status.addVerdict(r.line);
        status.addStatus(QStringLiteral("Unplug and reconnect the USB cable."));
    } else {
        r.verdict = FormatVerdict::Failed;
        r.line = QStringLiteral("Format Error : %1").arg(r.code);
        status.addVerdict(r.line);
    }
    return r;
}

} // namespace ct
