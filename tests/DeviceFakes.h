/*
 * A test fills result, list and refuse, runs the terminal search against these fakes, and then
 * checks opened and the Recorder's counts and lines.
 */
#pragma once

// A HID list, a volume list and a window's hooks made up by a test, for the
// terminal search without a device.

#include "device/DeviceLink.h"

#include <QStringList>

#include <algorithm>

namespace ct {

struct NullLink : ReportLink {
    // Every write reports 65 bytes written; every read times out, so no reply ever arrives.
    int write(const Report &) override { return 65; }
    ReadResult read(Report &, std::chrono::milliseconds) override { return ReadResult::Timeout; }
};

struct FakeHid : HidEnumerator {
    Result result;
    std::vector<std::string> opened;
    std::vector<std::string> refuse; // paths that fail to open
    Result enumerate() override { return result; }
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override
    {
        // Refused paths are checked before recording, so they never appear in opened.
        if (std::find(refuse.begin(), refuse.end(), path) != refuse.end()) {
            error = "Permission denied";
            return nullptr;
        }
        opened.push_back(path);
        return std::make_unique<NullLink>();
    }
};

struct FakeVolumes : VolumeLister {
    std::vector<VolumeInfo> list;
    std::vector<VolumeInfo> volumes() override { return list; }
};

struct Recorder {
    QStringList lines;
    int attached = 0;
    int removed = 0;
    // The hooks capture this Recorder and link by reference, so both must outlive them. attached
    // sets MyDeviceAttachedStatus to 1, removed logs a line and closes the link, and clearStatus
    // empties lines.
    DeviceLink::Hooks hooks(DeviceLink &link)
    {
        DeviceLink::Hooks h;
        h.attached = [this, &link] {
            ++attached;
            link.MyDeviceAttachedStatus = 1;
        };
        h.removed = [this, &link] {
            ++removed;
            lines << QStringLiteral("Device disconnected.");
            link.Close();
        };
        h.addStatus = [this](const std::string &s) { lines << QString::fromStdString(s); };
        h.clearStatus = [this] { lines.clear(); };
        return h;
    }
};

} // namespace ct
