#pragma once

#include "device/DeviceLink.h"
#include "device/Hotplug.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace ct {

// One line of /proc/self/mountinfo that matters here.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string source;
};

// Parses mountinfo text (octal escapes such as \040 undone).
std::vector<MountEntry> parseMountInfo(const std::string &text);

// Mounted filesystems whose block device is removable or sits on USB.
class LinuxVolumeLister : public VolumeLister {
public:
    explicit LinuxVolumeLister(std::string mountInfoPath = "/proc/self/mountinfo");
    std::vector<VolumeInfo> volumes() override;

private:
    std::string mountInfoPath_;
};

// The terminal's drive as udev sees it: the block devices under the USB
// device that also carries the HID interface; a partition before the disk.
class UdevDriveDevices : public DriveDevices {
public:
    std::string driveOf(const std::string &hidPath) override;
};

// Watches HID arrivals and removals (libudev) and mount-table changes.
class UdevHotplugMonitor : public HotplugMonitor {
    Q_OBJECT
public:
    explicit UdevHotplugMonitor(QObject *parent = nullptr);
    ~UdevHotplugMonitor() override;
    bool isActive() const { return monitor_ != nullptr; }

private:
    void onUdevReadable();
    void onMountsChanged();

    struct udev *udev_ = nullptr;
    struct udev_monitor *monitor_ = nullptr;
    QSocketNotifier *udevNotifier_ = nullptr;
    int mountsFd_ = -1;
    QSocketNotifier *mountsNotifier_ = nullptr;
};

} // namespace ct
