/*
 * Carries out the steps the maintenance workflows share over a WorkflowParts. An image is checked
 * against its companion CRC file, and both go to the terminal's drive through FileDelivery once
 * the drive holds the marker file and room has been made. Further steps send the restart command
 * and reopen a terminal that went away, retrying for a moment. Each step adds its status lines to
 * the model's sink as it ends, and a failing step returns at once, so no later step runs.
 */
#include "firmware/Workflow.h"

#include "firmware/Crc.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace ct {

namespace {

const QString CrcMismatch = QStringLiteral("ERROR: Calculated crc doesn't match with the provided crc file.");
constexpr int ReopenPauseMs = 250;

// Converts raw bytes such as error texts and file names to display text as UTF-8, passing the
// length explicitly.
QString text(const std::string &bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

} // namespace

StatusSink &WorkflowParts::status() const { return model.status(); }

void WorkflowParts::progress(const QString &step, std::optional<std::int64_t> deadline, bool stoppable) const
{
    if (onProgress)
        onProgress(WorkflowProgress{step, deadline, stoppable});
}

void WorkflowParts::waitUntil(std::int64_t deadline) const
{
    // A deadline that has already passed gives a left of zero or less, so there is no wait; for
    // example, a deadline of 5000 at now 4200 waits 800 ms.
    const std::int64_t left = deadline - clock.now();
    if (left > 0)
        clock.wait(static_cast<int>(left));
}

bool restartTerminal(Exchange &x, StatusSink &status)
{
    x.begin(CmdRestart);
    // Nothing is read back, but a report that could not be written was
    // never sent.
    const bool sent = x.transact(ReplyCheck::none());
    status.addStatus(sent ? QStringLiteral("Restart command sent.") : QStringLiteral("Restart command NOT sent."));
    return sent;
}

ImageCheck checkImage(const QString &image)
{
    ImageCheck c;
    c.image = QFile::encodeName(image).toStdString();
    c.companion = companionPath(c.image);
    std::error_code ec;
    // A companion that is missing or is a directory stops the check before the image is read; with
    // the error_code form, a file system error counts as missing instead of throwing.
    if (!std::filesystem::exists(c.companion, ec) || std::filesystem::is_directory(c.companion, ec)) {
        c.lines << QStringLiteral("ERROR: CRC file doesn't exist.");
        return c;
    }
    const CrcResult crc = crc32File(c.image);
    if (!crc.ok) {
        c.lines << (crc.notFound ? QStringLiteral("ERROR CRC Calculation: File '") + image + QStringLiteral("' not found")
                                 : QStringLiteral("ERROR CRC Calculation: ") + text(crc.error));
        // Whatever the companion states, an image that could not be read is
        // never delivered.
        c.lines << CrcMismatch;
        return c;
    }
    const CrcComparison comparison = compareCRC(c.companion, crc.value);
    // A compare error gets its own line, but only a non-match stops the image, so a match reported
    // with an error still passes.
    if (!comparison.error.empty())
        c.lines << QStringLiteral("ERROR CRC Compare: ") + text(comparison.error);
    if (!comparison.match) {
        c.lines << CrcMismatch;
        return c;
    }
    // The CRC is kept only for an image that matched, and deliverImage hands it to deliver() to
    // check the copy against.
    c.crc = crc.value;
    c.ok = true;
    return c;
}

bool deliverImage(WorkflowParts &parts, const QString &image, const ImageTarget &target)
{
    StatusSink &status = parts.status();
    const ImageCheck check = checkImage(image);
    for (const QString &line : check.lines)
        status.addStatus(line);
    if (!check.ok)
        return false;

    // A drive path outlives the drive: its folder may be an empty mount point.
    const std::string &folder = parts.link.TerminalDrive;
    std::error_code ec;
    // If the marker file is absent, the folder is not taken as the terminal's drive, so nothing is
    // removed or written there.
    if (!std::filesystem::exists(joinPath(folder, TerminalMarkerFile), ec)) {
        status.addStatus(QStringLiteral("The terminal drive %1 does not hold Config.cfg: nothing copied.")
                             .arg(QFile::decodeName(QByteArray::fromStdString(folder))));
        if (const QString unmounted = unmountedDriveLine(parts); !unmounted.isEmpty())
            status.addStatus(unmounted);
        return false;
    }
    const FileDelivery &delivery = parts.delivery;
    // Both files are planned together, so the room is counted for the pair; any old files removed
    // are reported before copying starts.
    const FileDelivery::Room room =
        delivery.makeRoom(folder, {{check.image, target.imageName}, {check.companion, target.companionName}});
    if (!room.ok) {
        status.addStatus(target.copyError + QStringLiteral("failed: ") + text(room.error));
        return false;
    }
    for (const std::string &removed : room.removed)
        status.addStatus(QStringLiteral("Old %1 removed to make room.").arg(text(removed)));
    // The image is delivered first and checked against its verified CRC, and the companion follows
    // only after that succeeds; the companion is copied without an expected CRC.
    DeliveryResult done = delivery.deliver(check.image, folder, target.imageName, check.crc);
    if (!done.ok) {
        status.addStatus(target.copyError + QStringLiteral("failed: ") + text(done.error));
        return false;
    }
    status.addStatus(target.copied);
    done = delivery.deliver(check.companion, folder, target.companionName);
    if (!done.ok) {
        status.addStatus(QStringLiteral("ERROR: CRC file creation failed: ") + text(done.error));
        return false;
    }
    status.addStatus(QStringLiteral("CRC file copied."));
    return true;
}

QString unmountedDriveLine(const WorkflowParts &parts)
{
    // No hint is given without a DriveDevices or without an open device path.
    if (!parts.drives || parts.link.openPath().empty())
        return QString();
    const QString device = QFile::decodeName(QByteArray::fromStdString(parts.drives->driveOf(parts.link.openPath())));
    if (device.isEmpty())
        return QString();
    return QStringLiteral("The terminal's drive %1 is not mounted. Mount it with: udisksctl mount -b %1").arg(device);
}

DeviceLink::Reopen reopenTerminal(WorkflowParts &parts)
{
    const std::int64_t start = parts.clock.now();
    // Stops on any result other than NotOpened, or once the elapsed time or the paced attempts
    // reach ReopenRetryMs; with 3000 and 250 that is at most 12 reopens with 11 pauses, even when
    // the clock does not move.
    for (int attempt = 1;; ++attempt) {
        const DeviceLink::Reopen result = parts.link.reopen();
        if (result != DeviceLink::Reopen::NotOpened || parts.clock.now() - start >= ReopenRetryMs
            || attempt * ReopenPauseMs >= ReopenRetryMs)
            return result;
        parts.clock.wait(ReopenPauseMs);
    }
}

} // namespace ct
