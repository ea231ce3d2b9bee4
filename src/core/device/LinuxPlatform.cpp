/*
 * Supplies the Linux side of the device layer. It parses /proc/self/mountinfo and lists mounted
 * volumes, using udev to tell whether their block device is on USB or removable. It finds the
 * unmounted drive of the USB device that carries a hidraw interface, and it watches for HID and
 * mount changes. The free functions create and release their own udev context, while
 * UdevHotplugMonitor keeps one, with a netlink monitor, for its lifetime. Its QSocketNotifiers
 * turn udev events into interfaceAdded/interfaceRemoved followed by devicesChanged, and
 * mount-table exceptions into volumesChanged, on the Qt event loop.
 */
#include "device/LinuxPlatform.h"

#include "device/HidapiDevice.h"
#include "device/Platform.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace ct {

namespace {
std::string unescapeMountField(const std::string &s)
{
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // Only a backslash followed by exactly three octal digits is decoded, so "a\040b" becomes
        // "a b"; a backslash near the end or before other characters is copied as it is.
        if (s[k] == '\\' && k + 3 < s.size() && octal(s[k + 1]) && octal(s[k + 2])
            && octal(s[k + 3])) {
            // For \040 this is 0*64 + 4*8 + 0 = 32; k += 3 skips the digits and the loop's ++k
            // moves past the last one.
            out.push_back(static_cast<char>((s[k + 1] - '0') * 64 + (s[k + 2] - '0') * 8 + (s[k + 3] - '0')));
            k += 3;
            continue;
        }
        out.push_back(s[k]);
    }
    return out;
}

std::string fileText(const std::string &path)
{
    // A file that cannot be read gives empty text, which parses to no entries.
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

bool isRemovableOrUsb(struct udev *udev, unsigned major, unsigned minor)
{
    struct udev_device *dev = udev_device_new_from_devnum(udev, 'b', makedev(major, minor));
    if (!dev)
        return false;
    bool result = false;
    // Climbs from the block device through its parents and stops at the first that is on the usb
    // subsystem, has removable set to 1 or an ID_BUS of usb; parents are not referenced
    // separately, so only dev is released.
    for (struct udev_device *d = dev; d && !result; d = udev_device_get_parent(d)) {
        const char *subsystem = udev_device_get_subsystem(d);
        if (subsystem && std::strcmp(subsystem, "usb") == 0)
            result = true;
        const char *removable = udev_device_get_sysattr_value(d, "removable");
        if (removable && std::strcmp(removable, "1") == 0)
            result = true;
        const char *bus = udev_device_get_property_value(d, "ID_BUS");
        if (bus && std::strcmp(bus, "usb") == 0)
            result = true;
    }
    udev_device_unref(dev);
    return result;
}
} // namespace

// hidraw nodes and udev name an interface the same way.
std::string canonicalInterfacePath(const char *path) { return path; }

std::vector<MountEntry> parseMountInfo(const std::string &text)
{
    std::vector<MountEntry> entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superopts
        std::istringstream fields(line);
        std::string id, parent, devnum, root, mountPoint;
        // Lines with fewer than five leading fields are skipped, as are device numbers without a
        // colon or with a part stoul cannot parse.
        if (!(fields >> id >> parent >> devnum >> root >> mountPoint))
            continue;
        std::string field, source;
        // The optional fields vary in number, so skipping to the "-" separator puts fstype and
        // source next; "25 1 8:1 / /media/usb rw shared:1 - vfat /dev/sdb1 rw" gives 8, 1,
        // "/media/usb" and "/dev/sdb1".
        while (fields >> field && field != "-") {
        }
        std::string fstype;
        fields >> fstype >> source;
        MountEntry e;
        auto colon = devnum.find(':');
        if (colon == std::string::npos)
            continue;
        try {
            e.major = static_cast<unsigned>(std::stoul(devnum.substr(0, colon)));
            e.minor = static_cast<unsigned>(std::stoul(devnum.substr(colon + 1)));
        } catch (...) {
            continue;
        }
        e.mountPoint = unescapeMountField(mountPoint);
        e.source = unescapeMountField(source);
        entries.push_back(std::move(e));
    }
    return entries;
}

LinuxVolumeLister::LinuxVolumeLister(std::string mountInfoPath) : mountInfoPath_(std::move(mountInfoPath)) {}

std::vector<VolumeInfo> LinuxVolumeLister::volumes()
{
    // Returns no volumes when udev cannot start; every mount with a nonzero major becomes a
    // volume, removable or not.
    std::vector<VolumeInfo> result;
    struct udev *udev = udev_new();
    if (!udev)
        return result;
    for (const MountEntry &e : parseMountInfo(fileText(mountInfoPath_))) {
        if (e.major == 0) // virtual filesystems
            continue;
        VolumeInfo v;
        v.rootPath = e.mountPoint;
        // The root path ends in a slash, so "/media/usb" becomes "/media/usb/" and "/" stays "/".
        if (v.rootPath.empty() || v.rootPath.back() != '/')
            v.rootPath.push_back('/');
        v.removable = isRemovableOrUsb(udev, e.major, e.minor);
        result.push_back(std::move(v));
    }
    udev_unref(udev);
    return result;
}

std::unique_ptr<VolumeLister> makePlatformVolumeLister() { return std::make_unique<LinuxVolumeLister>(); }

std::unique_ptr<HotplugMonitor> makePlatformHotplugMonitor() { return std::make_unique<UdevHotplugMonitor>(); }

namespace {

// The hidraw device whose node is `node`.
struct udev_device *hidrawDevice(struct udev *udev, const std::string &node)
{
    // The matching device is returned still referenced and the caller must unref it; every other
    // device looked at is released here.
    struct udev_enumerate *list = udev_enumerate_new(udev);
    if (!list)
        return nullptr;
    struct udev_device *found = nullptr;
    udev_enumerate_add_match_subsystem(list, "hidraw");
    udev_enumerate_scan_devices(list);
    struct udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list))
    {
        struct udev_device *dev = udev_device_new_from_syspath(udev, udev_list_entry_get_name(entry));
        const char *devnode = dev ? udev_device_get_devnode(dev) : nullptr;
        if (devnode && node == devnode) {
            found = dev;
            break;
        }
        if (dev)
            udev_device_unref(dev);
    }
    udev_enumerate_unref(list);
    return found;
}

bool mounted(const std::vector<MountEntry> &mounts, dev_t device)
{
    // Compares the major and minor numbers of the device number with each mount entry.
    for (const MountEntry &e : mounts)
        if (e.major == major(device) && e.minor == minor(device))
            return true;
    return false;
}

} // namespace

// A drive mounted at all is not the one to tell the operator about.
std::string UdevDriveDevices::driveOf(const std::string &hidPath)
{
    struct udev *udev = udev_new();
    if (!udev)
        return {};
    // Finding no hidraw device, no USB parent or no block device leaves both names empty, and the
    // result is an empty string.
    const std::vector<MountEntry> mounts = parseMountInfo(fileText("/proc/self/mountinfo"));
    std::string disk, partition;
    bool anyMounted = false;
    if (struct udev_device *hidraw = hidrawDevice(udev, hidPath)) {
        // Owned by the hidraw device.
        struct udev_device *usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
        struct udev_enumerate *list = usb ? udev_enumerate_new(udev) : nullptr;
        if (list) {
            // Matches the block devices below the USB device, that is, the disk and its
            // partitions.
            udev_enumerate_add_match_parent(list, usb);
            udev_enumerate_add_match_subsystem(list, "block");
            udev_enumerate_scan_devices(list);
            struct udev_list_entry *entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list))
            {
                struct udev_device *dev = udev_device_new_from_syspath(udev, udev_list_entry_get_name(entry));
                if (!dev)
                    continue;
                const char *devnode = udev_device_get_devnode(dev);
                const char *devtype = udev_device_get_devtype(dev);
                // One mounted disk or partition anywhere on the device is enough for an empty
                // answer.
                anyMounted = anyMounted || mounted(mounts, udev_device_get_devnum(dev));
                if (devnode && devtype) {
                    // Only the first partition and the first whole disk in the listing are kept;
                    // sdb, sdb1, sdb2 keeps sdb and sdb1 and returns sdb1.
                    std::string &slot = std::strcmp(devtype, "partition") == 0 ? partition : disk;
                    if (slot.empty())
                        slot = devnode;
                }
                udev_device_unref(dev);
            }
            udev_enumerate_unref(list);
        }
        udev_device_unref(hidraw);
    }
    udev_unref(udev);
    if (anyMounted)
        return {};
    // The file system of a partitioned drive is on its partition.
    return partition.empty() ? disk : partition;
}

std::unique_ptr<DriveDevices> platformDriveDevices() { return std::make_unique<UdevDriveDevices>(); }

UdevHotplugMonitor::UdevHotplugMonitor(QObject *parent) : HotplugMonitor(parent)
{
    udev_ = udev_new();
    if (udev_) {
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_) {
            // Only hidraw events pass the filter; if receiving cannot be enabled the monitor is
            // dropped, isActive() is false, and only mount changes are reported.
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
            if (udev_monitor_enable_receiving(monitor_) < 0) {
                udev_monitor_unref(monitor_);
                monitor_ = nullptr;
            } else {
                udevNotifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
                connect(udevNotifier_, &QSocketNotifier::activated, this, &UdevHotplugMonitor::onUdevReadable);
            }
        }
    }
    // The desktop mounts the terminal's drive a moment after the HID
    // interface appears; the mount table signals changes as an exception.
    mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountsFd_ >= 0) {
        mountsNotifier_ = new QSocketNotifier(mountsFd_, QSocketNotifier::Exception, this);
        connect(mountsNotifier_, &QSocketNotifier::activated, this, &UdevHotplugMonitor::onMountsChanged);
    }
}

UdevHotplugMonitor::~UdevHotplugMonitor()
{
    // The notifiers go first so that none still watches a descriptor when it is closed or its
    // monitor is released.
    delete udevNotifier_;
    delete mountsNotifier_;
    if (mountsFd_ >= 0)
        ::close(mountsFd_);
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void UdevHotplugMonitor::onUdevReadable()
{
    bool relevant = false;
    // Drains every queued event in one wake-up, stopping when the monitor returns no device.
    while (struct udev_device *dev = udev_monitor_receive_device(monitor_)) {
        const char *action = udev_device_get_action(dev);
        const bool added = action && std::strcmp(action, "add") == 0;
        const bool removed = action && std::strcmp(action, "remove") == 0;
        const char *node = udev_device_get_devnode(dev);
        if (node && removed)
            emit interfaceRemoved(QByteArray(node));
        else if (node && added)
            emit interfaceAdded(QByteArray(node));
        // Events other than add and remove, such as change, are consumed without a signal;
        // devicesChanged goes out once per batch, after the per-node signals.
        relevant = relevant || added || removed;
        udev_device_unref(dev);
    }
    if (relevant)
        emit devicesChanged();
}

void UdevHotplugMonitor::onMountsChanged()
{
    // Re-read so the kernel considers this change seen.
    char buf[4096];
    ::lseek(mountsFd_, 0, SEEK_SET);
    while (::read(mountsFd_, buf, sizeof buf) > 0) {
    }
    // The text read above is discarded; listeners parse the table again themselves.
    emit volumesChanged();
}

} // namespace ct
