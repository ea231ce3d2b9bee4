#pragma once

#include "device/Exchange.h"
#include "device/ReportLink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ct {

// One HID interface as the platform lists it.
struct HidDeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;
};

// Lists HID interfaces and opens one. The platform implementations are
// hidapi (Linux) and the simulated terminal; tests inject their own.
class HidEnumerator {
public:
    struct Result {
        std::vector<HidDeviceInfo> devices;
        int errorCode = 0; // 0: the list is complete
        std::string unavailable; // why the platform's HID service did not start (the list is empty)
    };
    virtual ~HidEnumerator() = default;
    virtual Result enumerate() = 0;
    // Opens the interface; on failure returns null and sets `error`.
    virtual std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) = 0;
};

// One mounted volume as the platform lists it.
struct VolumeInfo {
    std::string rootPath; // ends with the path separator
    bool removable = false;
};

class VolumeLister {
public:
    virtual ~VolumeLister() = default;
    virtual std::vector<VolumeInfo> volumes() = 0;
};

// Where a terminal's drive is as a block device, for a drive that is not
// mounted: the program names it, and the operator mounts it. The Linux
// implementation asks udev; other platforms add their own.
class DriveDevices {
public:
    virtual ~DriveDevices() = default;
    // The block device of the drive on the same USB device as the HID
    // interface at `hidPath` ("/dev/sdb1"); empty when there is none.
    virtual std::string driveOf(const std::string &hidPath) = 0;
};
// The platform's own.
std::unique_ptr<DriveDevices> platformDriveDevices();

// The hardware id text of an interface, as "HID\VID_04D8&PID_0040".
std::string hardwareId(const HidDeviceInfo &device);
// True when a hardware id names the terminal (case ignored).
bool isTerminalHardwareId(std::string_view hardwareId);

inline constexpr const char *TerminalMarkerFile = "Config.cfg";

// Finds the terminal, opens its report channel and its drive, and tells the
// window when it attaches or goes away.
class DeviceLink {
public:
    struct Hooks {
        std::function<void()> attached;                       // DeviceAttached
        std::function<void()> removed;                        // DeviceRemoved
        std::function<void(const std::string &)> addStatus;   // AddStatus
        std::function<void()> clearStatus;                    // status list cleared
        std::function<void(const std::string &)> driveFound;  // TerminalDrive set
    };

    DeviceLink(HidEnumerator &hid, VolumeLister &volumes);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void setEnumerators(HidEnumerator &hid, VolumeLister &volumes);

    // The terminal search. True when an interface with the terminal's
    // hardware id was found, whether or not it could be opened.
    bool CheckConnectedDevice();
    // Picks the last removable volume holding Config.cfg.
    void ScanDrive();
    // Closes the channel (detach step).
    void Close();

    // A terminal drops off USB when it restarts and comes back as a new
    // device; the channel opened before is dead then. These look for it the
    // way the search does (first interface with the terminal's hardware id)
    // but never run the attach or detach step, touch the status list or
    // change MyDeviceAttachedStatus.
    bool terminalListed();
    enum class Reopen {
        Absent,    // no terminal listed
        NotOpened, // listed, but it could not be opened (yet)
        Opened,    // the exchange now talks to the device just listed
    };
    // Opens the listed terminal afresh in place of the current channel,
    // which stays as it was when the open fails.
    Reopen reopen();

    // The platform's word that the interface at `path` left or arrived.
    // Hot-plug events and the interface list need not agree in time: udev
    // may announce a removal while the list still shows the interface, or
    // an unplug and re-plug may both be seen by one search. A removed
    // interface therefore counts as absent until it is announced again (or
    // drops out of the list), and an open channel whose interface left is
    // closed at the next search even when the list shows it again.
    void interfaceRemoved(const std::string &path);
    void interfaceAdded(const std::string &path);
    // True when the current TerminalDrive holds the marker file.
    bool driveHasMarker() const;
    // The interface the channel is open on ("" when none).
    const std::string &openPath() const { return openPath_; }

    Exchange exchange;
    int MyDeviceAttachedStatus = 0;
    std::string TerminalDrive;
    void setTerminalDrive(const std::string &path);

private:
    // The first listed interface with the terminal's hardware id that has
    // not been announced gone.
    const HidDeviceInfo *firstTerminal(const HidEnumerator::Result &list) const;

    HidEnumerator *hid_;
    VolumeLister *volumes_;
    Hooks hooks_;
    std::unique_ptr<ReportLink> handle_; // WriteHandle and ReadHandle in one
    std::string openPath_;               // the interface handle_ belongs to
    bool openInterfaceLeft_ = false;     // a removal named openPath_
    std::set<std::string> removed_;      // announced gone, not back yet
};

} // namespace ct
