/*
 * Connects the report channel and device list to hidapi. HidapiEnumerator starts the library,
 * lists every HID interface with its vendor, product and canonical path, and opens a path into a
 * HidapiLink. The HidapiLink owns the hid_device handle until it is destroyed. It writes whole
 * reports, report-ID byte included, and stores each received report after that byte. Failures
 * become ASCII texts kept for errorText().
 */
#include "device/HidapiDevice.h"

#include <hidapi.h>

#include <cwchar>

namespace ct {

namespace {
// Any character outside ASCII becomes '?', so L"Gerät" gives "Ger?t"; a null text gives an empty
// string.
std::string narrow(const wchar_t *text)
{
    if (!text)
        return {};
    std::string s;
    for (; *text; ++text)
        s.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return s;
}
} // namespace

HidapiLink::HidapiLink(hid_device *device) : device_(device) {}

HidapiLink::~HidapiLink()
{
    if (device_)
        hid_close(device_);
}

void HidapiLink::discardPending()
{
    unsigned char stale[ReportSize - 1];
    // With a zero timeout each read returns at once, so the loop drops the reports already queued
    // and stops when none is left.
    while (hid_read_timeout(device_, stale, sizeof stale, 0) > 0) {
    }
}

int HidapiLink::write(const Report &report)
{
    int n = hid_write(device_, report.data(), report.size());
    if (n < 0)
        error_ = narrow(hid_error(device_));
    return n;
}

ReportLink::ReadResult HidapiLink::read(Report &report, std::chrono::milliseconds timeout)
{
    unsigned char data[ReportSize - 1] = {};
    // hidapi takes the timeout as an int of milliseconds, so longer waits are clamped to INT_MAX.
    int ms = timeout.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(timeout.count());
    int n = hid_read_timeout(device_, data, sizeof data, ms);
    if (n < 0) {
        error_ = narrow(hid_error(device_));
        return ReadResult::Error;
    }
    if (n == 0)
        return ReadResult::Timeout;
    // The reply goes in from byte 1, after the report-ID byte, which stays 0; a short read leaves
    // the bytes after it zeroed.
    report.fill(0);
    for (int k = 0; k < n && k < static_cast<int>(sizeof data); ++k)
        report[static_cast<std::size_t>(k) + 1] = data[k];
    return ReadResult::Ok;
}

HidapiEnumerator::HidapiEnumerator()
{
    // A system without the HID services hidapi needs has no terminal to
    // offer; the search says why once it finds none.
    if (hid_init() != 0) {
        unavailable_ = narrow(hid_error(nullptr));
        // An empty or "Success" text explains nothing, so a generic reason is kept; a non-empty
        // unavailable_ makes enumerate() return that reason with no devices.
        if (unavailable_.empty() || unavailable_ == "Success")
            unavailable_ = "hidapi could not start";
    }
}

QString hidapiVersion() { return QString::fromLatin1(hid_version_str()); }

HidapiEnumerator::~HidapiEnumerator() { hid_exit(); }

HidEnumerator::Result HidapiEnumerator::enumerate()
{
    Result result;
    result.unavailable = unavailable_;
    if (!unavailable_.empty())
        return result;
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *d = list; d; d = d->next) {
        HidDeviceInfo info;
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        // The canonical spelling lets a listed path be matched against the paths in hot-plug
        // signals; an entry without a path gets an empty one.
        info.path = d->path ? canonicalInterfacePath(d->path) : "";
        result.devices.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return result;
}

std::unique_ptr<ReportLink> HidapiEnumerator::open(const std::string &path, std::string &error)
{
    hid_device *device = hid_open_path(path.c_str());
    if (!device) {
        error = narrow(hid_error(nullptr));
        if (error.empty() || error == "Success")
            error = "cannot open " + path;
        return nullptr;
    }
    return std::make_unique<HidapiLink>(device);
}

} // namespace ct
