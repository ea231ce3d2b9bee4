#pragma once

#include <cstdint>

namespace ct {

// What the simulated terminal keeps about firmware, bootloader and format.
struct SimMaintenanceState {
    // After a restart that installs something the terminal answers this many
    // version reads from its bootloader before its application is back.
    int bootloaderReadsPerRestart = 1;
    int bootloaderReadsLeft = 0;
    std::uint32_t versionAfterRestart = 0; // the application's version once back
    bool newBootloaderPending = false;     // installed by command 57, runs at the next restart

    // Reply byte 3 of command 22 (0: formatted).
    std::uint8_t formatResult = 0;
    // How long the format and the bootloader installation take before the
    // terminal answers.
    int formatMs = 0;
    int bootloaderInstallMs = 0;

    int firmwareInstalls = 0;
    int bootloaderInstalls = 0;
    int formats = 0;
};

} // namespace ct
