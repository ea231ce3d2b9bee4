/*
 * Turns Windows device broadcasts and drive strings into the program's volume list and hot-plug
 * signals. A hidden top-level window, registered for HID-interface and volume notices, receives
 * WM_DEVICECHANGE; noticeWindowProc decodes each message with decodeDeviceChange and queues the
 * result onto the monitor stored in the window, whose deliver() raises the Qt signals from the
 * event loop. The volume lister reads the logical drive strings and filters them through
 * volumesFromDriveStrings, which takes its system queries as functions and so works on any string
 * and answers it is given. Interface paths are lower-cased so notices and the HID list compare
 * equal.
 */
#include "device/WindowsPlatform.h"

#include "device/HidapiDevice.h"
#include "device/Platform.h"

#include <windows.h>

#include <dbt.h>

#include <cstring>

namespace ct {

namespace {

// GUID_DEVINTERFACE_HID and GUID_DEVINTERFACE_VOLUME.
constexpr GUID HidInterfaceClass{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID VolumeInterfaceClass{0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

constexpr const wchar_t *WindowClassName = L"configtool device notices";

// Converts in two calls: the first, with no output buffer, returns the UTF-8 byte count n; the
// second fills a string of exactly n bytes. The length is passed explicitly, so no terminating NUL
// is counted or written.
std::string utf8(const std::wstring &text)
{
    // An empty text returns at once, without asking the system to size a zero-length conversion.
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

LRESULT CALLBACK noticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DEVICECHANGE)
        return DefWindowProcW(window, message, wParam, lParam);
    // The constructor stores the monitor here only after the window exists, and the destructor
    // clears it before destroying the window, so a message outside that span finds null and
    // delivers nothing.
    auto *monitor = reinterpret_cast<WindowsHotplugMonitor *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const DeviceChange change = decodeDeviceChange(wParam, reinterpret_cast<const void *>(lParam));
    // The broadcast waits for this answer: the search runs afterwards, from
    // the event loop.
    if (monitor && change.kind != DeviceChange::Kind::None)
        QMetaObject::invokeMethod(monitor, [monitor, change] { monitor->deliver(change); }, Qt::QueuedConnection);
    // TRUE is answered for every device-change message, including the ones decoded to None; for a
    // query broadcast such as a removal request it grants the request.
    return TRUE;
}

} // namespace

// Notices and the HID list spell one path in different cases
// ("\\?\HID#VID_04D8..." against "\\?\hid#vid_04d8..."); Windows paths
// ignore case, so lower case is the one spelling.
std::string canonicalInterfacePath(const char *path)
{
    // Only ASCII 'A' to 'Z' are changed; every other byte, including those of multibyte UTF-8
    // characters, is kept as it is.
    std::string out(path);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<VolumeInfo> volumesFromDriveStrings(const std::wstring &driveStrings, const DriveQueries &queries)
{
    std::vector<VolumeInfo> result;
    // Each pass takes one NUL-ended root. For "C:\" NUL "E:\" NUL (8 characters): at 0 the NUL is
    // at 3, root "C:\", at becomes 4; then root "E:\", at becomes 8 and the loop ends. An empty
    // root (a doubled NUL) also ends it.
    for (std::size_t at = 0; at < driveStrings.size();) {
        const std::size_t end = driveStrings.find(L'\0', at);
        const std::wstring root = driveStrings.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        if (root.empty())
            break;
        at = end == std::wstring::npos ? driveStrings.size() : end + 1;
        VolumeInfo v;
        v.rootPath = utf8(root);
        // Guarantees every rootPath ends in a backslash; back() is safe because an empty root
        // already ended the loop.
        if (v.rootPath.back() != '\\')
            v.rootPath.push_back('\\');
        // Only removable drives are asked about a medium; fixed, network and other drives are kept
        // whatever their state.
        v.removable = queries.type(root) == DRIVE_REMOVABLE;
        if (v.removable && !queries.ready(root))
            continue;
        result.push_back(std::move(v));
    }
    return result;
}

std::vector<VolumeInfo> WindowsVolumeLister::volumes()
{
    // 26 letters of "X:\" and a NUL, and the final NUL.
    wchar_t buffer[26 * 4 + 1] = {};
    // The size passed leaves one slot spare. The call returns 0 on failure and the needed size
    // when the buffer is too small, so either case gives an empty list.
    const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
    if (n == 0 || n >= std::size(buffer))
        return {};
    // No "insert a disk" box for a drive that has no medium.
    DWORD oldMode = 0;
    // The old mode comes back before returning, so the change lasts only while the drives are
    // queried.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    DriveQueries queries;
    queries.type = [](const std::wstring &root) { return GetDriveTypeW(root.c_str()); };
    queries.ready = [](const std::wstring &root) {
        return GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    };
    std::vector<VolumeInfo> result = volumesFromDriveStrings(std::wstring(buffer, n), queries);
    SetThreadErrorMode(oldMode, nullptr);
    return result;
}

DeviceChange decodeDeviceChange(std::uintptr_t wParam, const void *broadcast)
{
    DeviceChange change;
    // Only arrival and completed removal count; any other event, or a missing broadcast, gives
    // Kind::None with an empty path.
    if ((wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) || !broadcast)
        return change;
    const auto *header = static_cast<const DEV_BROADCAST_HDR *>(broadcast);
    const bool arrived = wParam == DBT_DEVICEARRIVAL;
    // A volume broadcast, or a volume-class interface, gives Volumes for arrival and removal
    // alike; only the HID class carries a path, and any other class stays None.
    if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
        change.kind = DeviceChange::Kind::Volumes;
    } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        // This wider cast is valid only after the header's device type said device interface.
        const auto *device = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(broadcast);
        if (IsEqualGUID(device->dbcc_classguid, VolumeInterfaceClass)) {
            change.kind = DeviceChange::Kind::Volumes;
        } else if (IsEqualGUID(device->dbcc_classguid, HidInterfaceClass)) {
            change.kind = arrived ? DeviceChange::Kind::InterfaceAdded : DeviceChange::Kind::InterfaceRemoved;
            change.path = canonicalInterfacePath(utf8(device->dbcc_name).c_str());
        }
    }
    return change;
}

std::unique_ptr<VolumeLister> makePlatformVolumeLister() { return std::make_unique<WindowsVolumeLister>(); }

std::unique_ptr<HotplugMonitor> makePlatformHotplugMonitor() { return std::make_unique<WindowsHotplugMonitor>(); }

std::unique_ptr<DriveDevices> platformDriveDevices() { return std::make_unique<WindowsDriveDevices>(); }

// If the window cannot be created, the monitor stays inactive (isActive() false) and registers
// nothing. The one filter serves both registrations, changing only its class; a failed
// registration leaves its handle null, which the destructor skips.
WindowsHotplugMonitor::WindowsHotplugMonitor(QObject *parent) : HotplugMonitor(parent)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = noticeWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WindowClassName;
    RegisterClassExW(&windowClass); // fails harmlessly when a second monitor registers it again
    // A top-level window, never shown: volume broadcasts reach top-level
    // windows only, not message-only ones.
    HWND window = CreateWindowExW(0, WindowClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window)
        return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HidInterfaceClass;
    hidNotice_ = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    filter.dbcc_classguid = VolumeInterfaceClass;
    volumeNotice_ = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// Notices are unregistered first, then the window's monitor pointer is cleared before
// DestroyWindow, so no message handled during destruction reaches this object.
WindowsHotplugMonitor::~WindowsHotplugMonitor()
{
    if (hidNotice_)
        UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(hidNotice_));
    if (volumeNotice_)
        UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(volumeNotice_));
    if (window_) {
        SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(window_));
    }
}

// Interface changes raise both the path-specific signal and devicesChanged; a volume change raises
// only volumesChanged; None raises nothing.
void WindowsHotplugMonitor::deliver(const DeviceChange &change)
{
    switch (change.kind) {
    case DeviceChange::Kind::InterfaceAdded:
        emit interfaceAdded(QByteArray::fromStdString(change.path));
        emit devicesChanged();
        break;
    case DeviceChange::Kind::InterfaceRemoved:
        emit interfaceRemoved(QByteArray::fromStdString(change.path));
        emit devicesChanged();
        break;
    case DeviceChange::Kind::Volumes:
        emit volumesChanged();
        break;
    case DeviceChange::Kind::None:
        break;
    }
}

} // namespace ct
