#pragma once

#include "device/DeviceLink.h"
#include "sim/SimMaintenanceState.h"
#include "sim/SimParameterState.h"
#include "sim/SimSettingsState.h"
#include "protocol/Report.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ct {

struct SimModelInfo {
    const char *name;        // command-line name, lower case
    std::uint8_t type;       // model type byte
    std::uint32_t defaultVersion;
    const char *description; // version text
};

const std::vector<SimModelInfo> &simModels();
// Case-insensitive lookup by command-line name.
const SimModelInfo *findSimModel(const std::string &name);

// A terminal that answers every command as a real one of its model would.
// Handlers are per command byte; a handler returns the reply, or nothing
// when the terminal sends no reply.
class SimTerminal {
public:
    using Handler = std::function<std::optional<Report>(const Report &request)>;

    SimTerminal(std::uint8_t type, std::uint32_t version, std::string driveRoot);

    // Identity.
    std::uint8_t type;
    std::uint32_t version;
    std::string description;
    std::uint32_t bootloaderVersion = 8;

    // Stored state the handlers read and write.
    std::string serial = "TM000000000000000";
    std::int64_t clockOffset = 0; // terminal clock minus the PC clock, seconds
    SimSettingsState settingsState;
    SimParameterState parameterState;
    SimMaintenanceState maintenanceState;

    // Faults, for tests and the demo.
    struct Faults {
        bool noAnswer = false;               // reads time out
        std::optional<std::uint8_t> echo;    // reply byte 1 forced to this
        std::optional<std::uint8_t> length;  // reply byte 2 forced to this
        int unplugAtExchange = 0;            // unplug when this exchange starts (1-based, 0 never)
        // The reply of one exchange alone (1-based, 0 never) spoilt: its
        // byte 1 or byte 2 replaced by spoilValue, or the whole report noise
        // seeded by it (never the echo of the request, so that no noise can
        // pass for an answer).
        enum class Spoil { Echo, Length, Noise };
        int spoilAtExchange = 0;
        Spoil spoil = Spoil::Echo;
        std::uint8_t spoilValue = 0;
        bool fromBootloader = false;         // answer as the bootloader does
        int bootloaderResult = 0;            // result code of command 57
        int refuseOpens = 0;                 // opens that fail before one works
    } faults;

    // Plugged in: listed by the simulated HID and volume lists.
    bool plugged = true;
    std::function<void()> onPlugChanged; // called after plug() or unplug()
    void plug();
    // Off USB: the channels opened so far are dead, as a real device's are.
    void unplug();

    // Like real hardware the terminal can drop off USB when it restarts and
    // come back as a new device this many seconds later (0: it stays).
    int leaveUsbAtRestartS = 0;
    // Plugs the terminal back in when its time off USB is over.
    void poll();
    bool awayUntilRestartEnds() const { return returnAtMs_.has_value(); }

    // Time as the terminal sees it: monotonic milliseconds, and a pause
    // (a read waiting for its reply). Tests put both on their own clock;
    // by default the steady clock, and pauses are real only with
    // realTimeouts.
    std::function<std::int64_t()> clock;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::int64_t nowMs() const;

    // Called whenever what the terminal is (model, version, bootloader,
    // on USB) may have changed.
    std::function<void()> onStateChanged;

    // Exchanges so far, and every request the terminal received.
    int exchanges = 0;
    std::vector<Report> requests;
    int restarts = 0;

    void setHandler(std::uint8_t command, Handler handler) { handlers_[command] = std::move(handler); }
    // The handler in place, so that a test can wrap it.
    Handler handler(std::uint8_t command) const
    {
        const auto it = handlers_.find(command);
        return it == handlers_.end() ? Handler() : it->second;
    }
    // The reply to one request, before faults.
    std::optional<Report> answer(const Report &request);

    // The channel the program opens.
    std::unique_ptr<ReportLink> openLink();

    const std::string &driveRoot() const { return driveRoot_; }
    // Puts Config.cfg and sample log files on the virtual drive.
    void prepareDrive() const;

    // When set, a read with no reply waits out its time-out for real, as a
    // dead terminal does (the demo); tests leave it off to stay fast.
    bool realTimeouts = false;

    // Link side, used by the channel object. `connection` tells the USB
    // connection the channel was opened on.
    int connection() const { return connection_; }
    int linkWrite(const Report &request);
    ReportLink::ReadResult linkRead(Report &reply, std::chrono::milliseconds timeout);
    // Replies nobody waits for any more (a read gave up on them) are dropped.
    void linkDiscard() { pending_.clear(); }

private:
    void installDefaultHandlers();
    void installSettingsHandlers();    // SimSettingsHandlers.cpp
    void installParameterHandlers();   // SimParameterHandlers.cpp
    void installMaintenanceHandlers(); // SimMaintenanceHandlers.cpp
    void bootloaderVersionRead();      // SimMaintenanceHandlers.cpp: leaving the bootloader after a restart
    std::optional<Report> bootloaderAnswer(const Report &request);
    void spoilReply(Report &reply, std::uint8_t command) const;

    // Off USB, back by itself at `returnAtMs` when given.
    void leaveUsb(std::optional<std::int64_t> returnAtMs);
    void pause(std::chrono::milliseconds duration);
    void stateChanged();

    struct PendingReply {
        Report report;
        std::int64_t readyAtMs; // the terminal takes its time for some commands
    };

    std::string driveRoot_;
    std::map<std::uint8_t, Handler> handlers_;
    std::deque<PendingReply> pending_;
    int connection_ = 0;
    std::optional<std::int64_t> returnAtMs_;
};

// The simulated terminal seen through the platform interfaces.
class SimHidEnumerator : public HidEnumerator {
public:
    explicit SimHidEnumerator(SimTerminal &terminal) : terminal_(terminal) {}
    Result enumerate() override;
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override;
    static constexpr const char *Path = "sim:terminal";

private:
    SimTerminal &terminal_;
};

class SimVolumeLister : public VolumeLister {
public:
    explicit SimVolumeLister(SimTerminal &terminal) : terminal_(terminal) {}
    std::vector<VolumeInfo> volumes() override;

private:
    SimTerminal &terminal_;
};

} // namespace ct
