#pragma once

#include "device/DeviceLink.h"
#include "device/Hotplug.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ct {

// What the volume list asks of the system about one drive root ("E:\").
struct DriveQueries {
    std::function<unsigned(const std::wstring &root)> type; // GetDriveType
    std::function<bool(const std::wstring &root)> ready;    // a medium is in
};

// The drives of a GetLogicalDriveStrings answer ("C:\", NUL, "E:\", NUL,
// NUL) as volumes, each root as "E:\". A removable drive without a medium
// (an empty card reader slot) is left out: looking for files on it would
// only raise the system's "insert a disk" box.
std::vector<VolumeInfo> volumesFromDriveStrings(const std::wstring &driveStrings, const DriveQueries &queries);

// Removable drives through GetLogicalDriveStrings and GetDriveType.
class WindowsVolumeLister : public VolumeLister {
public:
    std::vector<VolumeInfo> volumes() override;
};

// Windows gives a terminal's drive a letter by itself when it arrives, so
// there is no unmounted drive to name for the operator to mount.
class WindowsDriveDevices : public DriveDevices {
public:
    std::string driveOf(const std::string &) override { return {}; }
};

// What one WM_DEVICECHANGE message means to the terminal search.
struct DeviceChange {
    enum class Kind { None, InterfaceAdded, InterfaceRemoved, Volumes };
    Kind kind = Kind::None;
    std::string path; // the HID interface, for the interface kinds
};
// `broadcast` is the message's DEV_BROADCAST_HDR (its lParam), or null.
DeviceChange decodeDeviceChange(std::uintptr_t wParam, const void *broadcast);

// Device arrival and removal (the HID interface class and volumes) through
// RegisterDeviceNotification on a hidden window of its own, whose messages
// the application's event loop delivers; the command-line tool has no
// window of its own to lend.
class WindowsHotplugMonitor : public HotplugMonitor {
    Q_OBJECT
public:
    explicit WindowsHotplugMonitor(QObject *parent = nullptr);
    ~WindowsHotplugMonitor() override;
    bool isActive() const { return window_ != nullptr; }
    // Raises the signals one message calls for.
    void deliver(const DeviceChange &change);

private:
    void *window_ = nullptr;
    void *hidNotice_ = nullptr;
    void *volumeNotice_ = nullptr;
};

} // namespace ct
