#include "sim/SimTerminal.h"

#include "firmware/Crc.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

#include <filesystem>
#include <system_error>

namespace ct {

namespace {

// True when both files are on the drive and the image matches the value its
// companion states, as the terminal's own loader checks it.
bool imagePairIntact(const std::string &image, const std::string &companion)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec) || !std::filesystem::is_regular_file(companion, ec))
        return false;
    const CrcResult crc = crc32File(image);
    return crc.ok && compareCRC(companion, crc.value).match;
}

void removeFiles(std::initializer_list<std::string> paths)
{
    std::error_code ec;
    for (const std::string &p : paths)
        std::filesystem::remove(p, ec);
}

} // namespace

// Handlers for the restart, bootloader and format commands. A restart may
// take the terminal off USB for leaveUsbAtRestartS seconds. A restart with
// "NewFW.bin" and "NewFW.crc" on the drive, or after a new bootloader was
// installed, passes through the bootloader: it answers the next version
// read(s) with type 0, then the application is back, with a higher version
// when the image pair was intact (the pair is then removed).
void SimTerminal::installMaintenanceHandlers()
{
    setHandler(CmdRestart, [this](const Report &) -> std::optional<Report> {
        ++restarts;
        SimMaintenanceState &m = maintenanceState;
        bool throughBootloader = m.newBootloaderPending;
        m.newBootloaderPending = false;
        std::uint32_t next = version;
        const std::string image = driveRoot() + "NewFW.bin";
        const std::string companion = driveRoot() + "NewFW.crc";
        std::error_code ec;
        // A terminal made as a bare bootloader has no application to update.
        if (type != TypeBootloader && std::filesystem::exists(image, ec) && std::filesystem::exists(companion, ec)) {
            throughBootloader = true;
            if (imagePairIntact(image, companion)) {
                next = version + 1;
                ++m.firmwareInstalls;
                removeFiles({image, companion});
            }
        }
        if (throughBootloader && type != TypeBootloader) {
            faults.fromBootloader = true;
            m.bootloaderReadsLeft = m.bootloaderReadsPerRestart > 0 ? m.bootloaderReadsPerRestart : 1;
            m.versionAfterRestart = next;
        }
        if (leaveUsbAtRestartS > 0)
            leaveUsb(nowMs() + std::int64_t(leaveUsbAtRestartS) * 1000);
        return std::nullopt;
    });

    setHandler(CmdUpdateBootloader, [this](const Report &req) -> std::optional<Report> {
        Report r{};
        r[1] = req[1];
        r[2] = 1;
        int code = faults.bootloaderResult;
        if (code == 0) {
            const std::string image = driveRoot() + "NewBTLD.bin";
            const std::string companion = driveRoot() + "NewBTLD.crc";
            std::error_code ec;
            if (!std::filesystem::exists(image, ec)) {
                code = 1; // file not found
            } else if (!imagePairIntact(image, companion)) {
                code = 4; // refused before writing: the old bootloader is intact
            } else {
                ++bootloaderVersion;
                ++maintenanceState.bootloaderInstalls;
                maintenanceState.newBootloaderPending = true;
                removeFiles({image, companion});
            }
        }
        r[3] = static_cast<std::uint8_t>(code);
        return r;
    });

    setHandler(CmdFormatFS, [this](const Report &req) -> std::optional<Report> {
        Report r{};
        r[1] = req[1];
        r[2] = 1;
        r[3] = maintenanceState.formatResult;
        ++maintenanceState.formats;
        if (maintenanceState.formatResult == 0)
            removeFiles({driveRoot() + "Logfile.log", driveRoot() + "Logfile.bak"});
        return r;
    });
}

void SimTerminal::bootloaderVersionRead()
{
    SimMaintenanceState &m = maintenanceState;
    if (m.bootloaderReadsLeft == 0 || --m.bootloaderReadsLeft > 0)
        return;
    faults.fromBootloader = false;
    if (m.versionAfterRestart != version) {
        const std::string oldTag = " v" + std::to_string(version);
        const std::size_t at = description.rfind(oldTag);
        if (at != std::string::npos)
            description.replace(at, oldTag.size(), " v" + std::to_string(m.versionAfterRestart));
        version = m.versionAfterRestart;
    }
}

} // namespace ct
