#include "device/DeviceLink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ct {

std::string hardwareId(const HidDeviceInfo &device)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "HID\\VID_%04X&PID_%04X", device.vendorId, device.productId);
    return buf;
}

bool isTerminalHardwareId(std::string_view id)
{
    std::string lower(id);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("vid_04d8&pid_0040") != std::string::npos;
}

DeviceLink::DeviceLink(HidEnumerator &hid, VolumeLister &volumes)
    : hid_(&hid), volumes_(&volumes)
{
}

void DeviceLink::setEnumerators(HidEnumerator &hid, VolumeLister &volumes)
{
    hid_ = &hid;
    volumes_ = &volumes;
}

bool DeviceLink::CheckConnectedDevice()
{
    HidEnumerator::Result list = hid_->enumerate();
    // Removals that the list has caught up with need no more remembering.
    for (auto it = removed_.begin(); it != removed_.end();) {
        const bool listed = std::any_of(list.devices.begin(), list.devices.end(),
                                        [&](const HidDeviceInfo &d) { return d.path == *it; });
        it = listed ? std::next(it) : removed_.erase(it);
    }
    const HidDeviceInfo *match = firstTerminal(list);

    if (!match) {
        if (list.errorCode != 0) {
            if (hooks_.addStatus)
                hooks_.addStatus("Error : " + std::to_string(list.errorCode));
            return false;
        }
        // A channel still open with the flag lowered is a terminal that a
        // firmware wait gave up on: its window must be taken down too.
        if (MyDeviceAttachedStatus == 1 || handle_) {
            if (hooks_.removed)
                hooks_.removed();
        } else {
            if (hooks_.clearStatus)
                hooks_.clearStatus();
            if (hooks_.addStatus)
                hooks_.addStatus("No device Found.");
            if (hooks_.addStatus && !list.unavailable.empty())
                hooks_.addStatus("USB HID devices cannot be listed: " + list.unavailable);
        }
        return false;
    }

    if (MyDeviceAttachedStatus == 1) {
        if (!openInterfaceLeft_)
            return true;
        // Unplugged and plugged in again since the last search: the open
        // channel leads nowhere, so detach and open the new interface.
        if (hooks_.removed)
            hooks_.removed();
        Close();
    }

    // A lowered flag with the channel still open (the firmware wait) means
    // the terminal may have restarted: open it afresh.
    exchange.setLink(nullptr);
    handle_.reset();
    openPath_.clear();
    openInterfaceLeft_ = false;

    std::string error;
    std::unique_ptr<ReportLink> opened = hid_->open(match->path, error);
    if (!opened) {
        // Silent on Windows, where this only happens while the device is
        // still settling; on Linux it almost always means missing access
        // rights, and a technician would otherwise see nothing at all.
        if (hooks_.addStatus)
            hooks_.addStatus("Terminal found but could not be opened (" + (error.empty() ? std::string("access denied") : error)
                             + "). On Linux install the udev rule 70-configtool.rules (see the user guide) and plug the terminal in again.");
        return true;
    }
    handle_ = std::move(opened);
    openPath_ = match->path;
    exchange.setLink(handle_.get());

    ScanDrive();
    if (hooks_.attached)
        hooks_.attached();
    return true;
}

const HidDeviceInfo *DeviceLink::firstTerminal(const HidEnumerator::Result &list) const
{
    for (const HidDeviceInfo &d : list.devices)
        if (isTerminalHardwareId(hardwareId(d)) && removed_.count(d.path) == 0)
            return &d;
    return nullptr;
}

bool DeviceLink::terminalListed() { return firstTerminal(hid_->enumerate()) != nullptr; }

DeviceLink::Reopen DeviceLink::reopen()
{
    const HidEnumerator::Result list = hid_->enumerate();
    const HidDeviceInfo *match = firstTerminal(list);
    if (!match)
        return Reopen::Absent;
    std::string error;
    std::unique_ptr<ReportLink> opened = hid_->open(match->path, error);
    if (!opened)
        return Reopen::NotOpened;
    exchange.setLink(opened.get());
    handle_ = std::move(opened);
    openPath_ = match->path;
    openInterfaceLeft_ = false;
    return Reopen::Opened;
}

void DeviceLink::interfaceRemoved(const std::string &path)
{
    removed_.insert(path);
    if (handle_ && path == openPath_)
        openInterfaceLeft_ = true;
}

void DeviceLink::interfaceAdded(const std::string &path) { removed_.erase(path); }

void DeviceLink::ScanDrive()
{
    std::vector<VolumeInfo> list = volumes_->volumes();
    for (const VolumeInfo &v : list) {
        if (!v.removable || v.rootPath.empty())
            continue;
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::path(v.rootPath + TerminalMarkerFile), ec))
            setTerminalDrive(v.rootPath);
    }
}

bool DeviceLink::driveHasMarker() const
{
    if (TerminalDrive.empty())
        return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(TerminalDrive + TerminalMarkerFile), ec);
}

void DeviceLink::setTerminalDrive(const std::string &path)
{
    TerminalDrive = path;
    if (hooks_.driveFound)
        hooks_.driveFound(path);
}

void DeviceLink::Close()
{
    exchange.setLink(nullptr);
    handle_.reset();
    openPath_.clear();
    openInterfaceLeft_ = false;
    MyDeviceAttachedStatus = 0;
}

} // namespace ct
