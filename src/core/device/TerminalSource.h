#pragma once

#include "device/DeviceLink.h"
#include "device/Hotplug.h"
#include "device/RecordingLink.h"
#include "device/ReplayLink.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace ct {

class AppSettings;
class SimTerminal;

// Where the program's terminal comes from, as its command line chose: the
// real USB device, the simulated terminal or a recording; and whether the
// exchanges are recorded. The window and the command-line tool share it.
struct TerminalSourceOptions {
    std::optional<std::uint8_t> simulateType;
    std::optional<std::uint32_t> simVersion;
    QString replayFile;
    QString replayDrive;
    QString recordFile;
    bool recordSecrets = false; // the SIM PIN and passwords in clear, in an owner-only file
};

class TerminalSource {
public:
    TerminalSource();
    ~TerminalSource();
    TerminalSource(const TerminalSource &) = delete;
    TerminalSource &operator=(const TerminalSource &) = delete;

    // Checks and opens the files named; false with `error` (for standard
    // error, exit code 2) when one cannot be used. Creates nothing that
    // needs an event loop, so it may run before the application object: a
    // bad file is reported without a display.
    bool checkFiles(const TerminalSourceOptions &options, QString &error);

    // Creates the terminal's side: the simulated terminal, the USB search,
    // the hot-plug monitor and the mount-table watch. Their socket
    // notifiers and timers work only on a thread the application object
    // runs, so it must exist by now (checked: the program stops otherwise).
    void start(const AppSettings &settings);

    HidEnumerator &hid();
    VolumeLister &volumes();
    // Null for a recording, which stays plugged in.
    HotplugMonitor *hotplug() { return hotplug_.get(); }
    SimTerminal *sim() { return sim_.get(); }
    ReplayTerminal *replay() { return replay_.get(); }

    // After the run: the recorded exchanges a replay did not use, for
    // standard error; empty when all were used.
    QString unusedReplay() const;

private:
    TerminalSourceOptions options_;
    std::unique_ptr<ReplayTerminal> replay_;
    RecordFile record_;
    // The simulated terminal outlives everything that refers to it.
    std::unique_ptr<QTemporaryDir> simDrive_;
    std::unique_ptr<SimTerminal> sim_;
    std::unique_ptr<HidEnumerator> hid_;
    std::unique_ptr<VolumeLister> volumes_;
    std::unique_ptr<HotplugMonitor> hotplug_;
    std::unique_ptr<RecordingEnumerator> recorder_;
};

} // namespace ct
