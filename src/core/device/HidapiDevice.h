#pragma once

#include "device/DeviceLink.h"

#include <QString>

struct hid_device_;

namespace ct {

// The terminal's report channel through hidapi (the hidraw backend on
// Linux, the Windows backend on Windows).
class HidapiLink : public ReportLink {
public:
    explicit HidapiLink(hid_device_ *device);
    ~HidapiLink() override;
    int write(const Report &report) override;
    ReadResult read(Report &report, std::chrono::milliseconds timeout) override;
    void discardPending() override;
    std::string errorText() const override { return error_; }

private:
    hid_device_ *device_;
    std::string error_;
};

class HidapiEnumerator : public HidEnumerator {
public:
    HidapiEnumerator();
    ~HidapiEnumerator() override;
    Result enumerate() override;
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override;

private:
    std::string unavailable_; // why hidapi could not start
};

// An interface path in the one spelling that both the HID list and the
// platform's hot-plug notices use for it (the platform file defines it).
std::string canonicalInterfacePath(const char *path);

// The version of the hidapi library the program runs with, "0.13.1".
QString hidapiVersion();

} // namespace ct
