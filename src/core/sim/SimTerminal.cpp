/*
 * Simulates a terminal on USB for tests and the demo, behind the same HID, channel and volume
 * interfaces as a real device. Each request written to a channel goes to a handler chosen by its
 * command byte, then through the configured faults, and lands in a queue of replies, each with the
 * time it becomes readable. Reads take replies from the front of that queue, waiting for the
 * terminal's clock when a reply is not ready yet. Unplugging raises a connection count, which
 * every channel opened before then compares against, so old channels fail. The enumerator and
 * volume lister call poll() first, so a terminal due back on USB is plugged in before it is
 * listed.
 */
#include "sim/SimTerminal.h"

#include "protocol/Clock.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace ct {

// Built once on first use; findSimModel hands out pointers into this table, which stay valid for
// the life of the program.
const std::vector<SimModelInfo> &simModels()
{
    static const std::vector<SimModelInfo> models = {
        {"bootloader", TypeBootloader, 8, "Bootloader v8"},
        {"gprs", TypeGPRS, 31, "Norvane RDU GPRS 2 FW"},
        {"pelmo", TypePelmo, 26, "Tarvo Valid Start FW"},
        {"veyradisplay", TypeVeyraDisplay, 20, "Veyra Display FW"},
        {"lte", TypeLTE, 31, "Norvane RDU 4G FW"},
        {"ruvtemp", TypeRuvTemp, 30, "RuvTemp FW"},
        {"ruvtechgprs", TypeRuvtechGPRS, 10, "RuvtechGPRS FW"},
        {"sornv2", TypeSornv2, 30, "Sarn v2 FW"},
    };
    return models;
}

// Each byte is lowered through unsigned char, so bytes above 127 are passed to tolower safely; for
// example "GPRS" finds the "gprs" entry, and an unknown name gives nullptr.
const SimModelInfo *findSimModel(const std::string &name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const SimModelInfo &m : simModels())
        if (lower == m.name)
            return &m;
    return nullptr;
}

namespace {

class SimLink : public ReportLink {
public:
    // The connection count at opening is kept, so that alive() can tell whether the terminal has
    // left USB since then.
    explicit SimLink(SimTerminal &t) : t_(t), connection_(t.connection()) {}
    int write(const Report &r) override { return alive() ? t_.linkWrite(r) : -1; }
    ReadResult read(Report &r, std::chrono::milliseconds timeout) override
    {
        return alive() ? t_.linkRead(r, timeout) : ReadResult::Error;
    }
    void discardPending() override
    {
        if (alive())
            t_.linkDiscard();
    }
    std::string errorText() const override { return alive() ? std::string() : std::string("device not connected"); }

private:
    // A channel dies with the USB connection it was opened on.
    bool alive() const { return t_.plugged && t_.connection() == connection_; }

    SimTerminal &t_;
    const int connection_;
};

// Echoes the request's command byte in byte 1; every other byte is zero, so the length byte starts
// at 0.
Report replyTo(const Report &request)
{
    Report r{};
    r[1] = request[1];
    return r;
}

// Wall-clock seconds since the epoch; the get-time and write-time handlers measure the terminal's
// clock against this.
std::int64_t pcNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

// A slash is appended to driveRoot_ so that prepareDrive can add file names straight to it; a type
// missing from the model table gets a generic description.
SimTerminal::SimTerminal(std::uint8_t type_, std::uint32_t version_, std::string driveRoot)
    : type(type_), version(version_), driveRoot_(std::move(driveRoot))
{
    if (!driveRoot_.empty() && driveRoot_.back() != '/')
        driveRoot_.push_back('/');
    for (const SimModelInfo &m : simModels())
        if (m.type == type)
            description = std::string(m.description) + " v" + std::to_string(version_) + " (simulated)";
    if (description.empty())
        description = "Simulated terminal v" + std::to_string(version_);
    // A terminal built as the bootloader model answers as the bootloader from the start.
    if (type == TypeBootloader)
        faults.fromBootloader = true, bootloaderVersion = version_;
    installDefaultHandlers();
}

// Clears any pending return time, so a later poll() does not plug the terminal in a second time.
void SimTerminal::plug()
{
    returnAtMs_.reset();
    plugged = true;
    if (onPlugChanged)
        onPlugChanged();
    stateChanged();
}

void SimTerminal::unplug() { leaveUsb(std::nullopt); }

// Raising connection_ makes every channel opened so far fail alive(); queued replies are dropped
// so that a new channel cannot read answers meant for an old one.
void SimTerminal::leaveUsb(std::optional<std::int64_t> returnAtMs)
{
    returnAtMs_ = returnAtMs;
    plugged = false;
    ++connection_;
    pending_.clear();
    if (onPlugChanged)
        onPlugChanged();
    stateChanged();
}

// For example, with returnAtMs_ set to 5000, the terminal comes back at the first poll() that sees
// nowMs() at 5000 or later.
void SimTerminal::poll()
{
    if (returnAtMs_ && nowMs() >= *returnAtMs_)
        plug();
}

std::int64_t SimTerminal::nowMs() const
{
    if (clock)
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Zero or negative durations return at once; with no sleep hook and realTimeouts off, a pause
// costs no time at all.
void SimTerminal::pause(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        return;
    if (sleep)
        sleep(duration);
    else if (realTimeouts)
        std::this_thread::sleep_for(duration);
}

void SimTerminal::stateChanged()
{
    if (onStateChanged)
        onStateChanged();
}

void SimTerminal::installDefaultHandlers()
{
    // Every command of the catalogue gets an answer of the right shape;
    // the feature handlers below replace these.
    for (const CommandInfo &info : commandCatalogue()) {
        // The check is copied into the lambda, so the handler keeps it after the loop moves on.
        const ReplyCheck check = info.check;
        setHandler(info.byte, [check](const Report &req) -> std::optional<Report> {
            Report r = replyTo(req);
            switch (check.kind) {
            case ReplyCheck::None:
                return std::nullopt;
            // Acknowledged shape: length 1 with payload byte 1.
            case ReplyCheck::Ack:
            case ReplyCheck::Unchecked:
                r[2] = 1;
                r[3] = 1;
                break;
            // The length byte is set to check.a and the payload stays zero.
            case ReplyCheck::LenEquals:
            case ReplyCheck::LenAtLeast:
            case ReplyCheck::LenOneOf:
                r[2] = check.a;
                break;
            case ReplyCheck::LenNonZero:
                r[2] = 1;
                break;
            case ReplyCheck::Echo:
                r[2] = 0;
                break;
            }
            return r;
        });
    }

    // setHandler assigns into the map, so these handlers replace the catalogue defaults for their
    // command bytes.
    setHandler(CmdReadVersion, [this](const Report &) -> std::optional<Report> {
        return encodeVersionReply(version, type, description);
    });
    setHandler(CmdGetTime, [this](const Report &req) -> std::optional<Report> {
        Report r = replyTo(req);
        r[2] = 4;
        // For example, a PC time of 1000 s with clockOffset 60 gives 1060, cut to 32 bits.
        writeLong(r, 3, static_cast<std::uint32_t>(pcNow() + clockOffset));
        return r;
    });
    setHandler(CmdWriteTime, [this](const Report &req) -> std::optional<Report> {
        Report r = replyTo(req);
        const std::tm tm = decodeWriteTime(req);
        // The fields are UTC, or local time for the display; either way the
        // terminal's second count is those fields read as UTC.
        clockOffset = utcSeconds(tm) - pcNow();
        r[2] = 1;
        // The payload is 1 only when the request's length byte is 10.
        r[3] = req[2] == 10 ? 1 : 0;
        return r;
    });
    setHandler(CmdGetSerial, [this](const Report &req) -> std::optional<Report> {
        Report r = replyTo(req);
        r[2] = 17;
        writeText(r, 3, serial.substr(0, 17));
        return r;
    });
    setHandler(CmdWriteSerial, [this](const Report &req) -> std::optional<Report> {
        Report r = replyTo(req);
        // The serial is stored only when the request length is exactly 17; otherwise it is left as
        // it was and the reply payload is 0.
        bool ok = req[2] == 17;
        if (ok)
            serial = readText(req, 3).substr(0, 17);
        r[2] = 1;
        r[3] = ok ? 1 : 0;
        return r;
    });
    // The restart, with what the terminal does with new images on its drive,
    // is one of the maintenance handlers.
    installSettingsHandlers();
    installParameterHandlers();
    installMaintenanceHandlers();
}

// Reports bootloaderVersion with the bootloader type, then lets bootloaderVersionRead act on that
// read. Four commands go to their installed handlers.
std::optional<Report> SimTerminal::bootloaderAnswer(const Report &request)
{
    const std::uint8_t cmd = request[1];
    if (cmd == CmdReadVersion) {
        Report r = encodeVersionReply(bootloaderVersion, TypeBootloader, "Bootloader v" + std::to_string(bootloaderVersion));
        bootloaderVersionRead();
        return r;
    }
    if (cmd == CmdRestart || cmd == CmdFormatFS || cmd == CmdUpdateBootloader || cmd == CmdGetTime) {
        auto it = handlers_.find(cmd);
        return it->second(request);
    }
    // The bootloader knows no other command: it echoes with no payload.
    Report r = replyTo(request);
    r[2] = 0;
    r[3] = 0;
    return r;
}

// Every request goes to bootloaderAnswer while faults.fromBootloader is set; a command byte with
// no handler gets its echo with length 0.
std::optional<Report> SimTerminal::answer(const Report &request)
{
    if (faults.fromBootloader)
        return bootloaderAnswer(request);
    auto it = handlers_.find(request[1]);
    if (it == handlers_.end()) {
        Report r = replyTo(request);
        return r; // unknown command: echo, length 0
    }
    return it->second(request);
}

// The exchange is counted before anything else, so unplugAtExchange = 1 unplugs at the first
// write, and that request is not recorded. The reply then gets its forced echo, forced length and
// spoiling, in that order. Byte 0 is zeroed last, so not even noise changes it.
int SimTerminal::linkWrite(const Report &request)
{
    if (!plugged)
        return -1;
    ++exchanges;
    if (faults.unplugAtExchange > 0 && exchanges == faults.unplugAtExchange) {
        unplug();
        return -1;
    }
    requests.push_back(request);
    std::optional<Report> reply = answer(request);
    // With noAnswer, the request is still recorded but nothing is queued, so the reads that follow
    // time out.
    if (reply && !faults.noAnswer) {
        if (faults.echo)
            (*reply)[1] = *faults.echo;
        if (faults.length)
            (*reply)[2] = *faults.length;
        if (exchanges == faults.spoilAtExchange)
            spoilReply(*reply, request[1]);
        (*reply)[0] = 0;
        // For example, formatMs of 2000 written at nowMs 100 makes the reply readable from 2100.
        const int takes = request[1] == CmdFormatFS           ? maintenanceState.formatMs
                          : request[1] == CmdUpdateBootloader ? maintenanceState.bootloaderInstallMs
                                                              : 0;
        pending_.push_back({*reply, nowMs() + takes});
    }
    stateChanged();
    // The whole report counts as written even when no reply is queued.
    return static_cast<int>(ReportSize);
}

void SimTerminal::spoilReply(Report &reply, std::uint8_t command) const
{
    switch (faults.spoil) {
    case Faults::Spoil::Echo:
        reply[1] = faults.spoilValue;
        break;
    case Faults::Spoil::Length:
        reply[2] = faults.spoilValue;
        break;
    case Faults::Spoil::Noise: {
        // Seeded with spoilValue, so the same value always gives the same noise.
        std::mt19937 noise(faults.spoilValue);
        for (std::uint8_t &b : reply)
            b = static_cast<std::uint8_t>(noise());
        // If the noise happens to put the request's command in byte 1, it is complemented, so it
        // cannot be taken for an answer.
        if (reply[1] == command)
            reply[1] = static_cast<std::uint8_t>(~command);
        break;
    }
    }
}

// Only the front reply is considered. If it is not ready, the read pauses for the shorter of the
// time-out and the wait, then checks again. For example, a reply ready in 500 ms with a 3000 ms
// time-out is returned if the clock moved during the pause; otherwise the read times out and the
// reply stays queued.
ReportLink::ReadResult SimTerminal::linkRead(Report &reply, std::chrono::milliseconds timeout)
{
    if (!plugged)
        return ReportLink::ReadResult::Error;
    if (pending_.empty()) {
        pause(timeout);
        return ReportLink::ReadResult::Timeout;
    }
    const std::int64_t early = pending_.front().readyAtMs - nowMs();
    if (early > 0) {
        pause(std::min(timeout, std::chrono::milliseconds(early)));
        if (pending_.front().readyAtMs > nowMs())
            return ReportLink::ReadResult::Timeout;
    }
    reply = pending_.front().report;
    pending_.pop_front();
    return ReportLink::ReadResult::Ok;
}

// Replies queued before this channel existed are dropped.
std::unique_ptr<ReportLink> SimTerminal::openLink()
{
    pending_.clear();
    return std::make_unique<SimLink>(*this);
}

// A failure to create the folder is ignored through ec. Config.cfg is written for every model,
// while the bootloader model gets no log files.
void SimTerminal::prepareDrive() const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(driveRoot_, ec);
    std::ofstream(driveRoot_ + "Config.cfg") << "; terminal configuration\r\n";
    if (type == TypeBootloader)
        return;
    // Opened in binary mode, so the CRLF line ends reach the file exactly as written.
    std::ofstream bak(driveRoot_ + "Logfile.bak", std::ios::binary);
    bak << "2026-12-01 08:00:00\tBootloader v8\r\n"
        << "2026-12-01 08:00:05\tModem start\r\n"
        << "2026-12-01 08:00:09\t+CNSMOD: 4\r\n"
        << "2026-12-01 08:00:10\t+CPSI: WCDMA,Online,226-01,0x0000,1234,5678\r\n";
    std::ofstream log(driveRoot_ + "Logfile.log", std::ios::binary);
    log << "2026-12-12 09:14:02\tBootloader v8\r\n"
        << "2026-12-12 09:14:07\tServer connect\r\n"
        << "2026-12-12 09:14:11\t+CNSMOD: 8\r\n"
        << "2026-12-12 09:14:12\t+CPSI: LTE,Online,226-10,0x1A2B,12345678,300\r\n"
        << "2026-12-12 09:20:40\t+CNSMOD: 2\r\n";
}

// The extra entry is listed whether or not the terminal is plugged; the terminal appears only
// while it is.
HidEnumerator::Result SimHidEnumerator::enumerate()
{
    terminal_.poll();
    Result r;
    r.devices.push_back({0x046D, 0xC077, "sim:mouse"});
    if (terminal_.plugged)
        r.devices.push_back({0x04D8, 0x0040, Path});
    return r;
}

// Each refused open uses up one of refuseOpens, so with 2 the third open succeeds.
std::unique_ptr<ReportLink> SimHidEnumerator::open(const std::string &path, std::string &error)
{
    terminal_.poll();
    if (path != Path || !terminal_.plugged) {
        error = "no such device";
        return nullptr;
    }
    if (terminal_.faults.refuseOpens > 0) {
        --terminal_.faults.refuseOpens;
        error = "Permission denied";
        return nullptr;
    }
    return terminal_.openLink();
}

// The "/" entry is always listed; the terminal's drive root is added only while it is plugged.
std::vector<VolumeInfo> SimVolumeLister::volumes()
{
    terminal_.poll();
    std::vector<VolumeInfo> v;
    v.push_back({"/", false});
    if (terminal_.plugged)
        v.push_back({terminal_.driveRoot(), true});
    return v;
}

} // namespace ct
