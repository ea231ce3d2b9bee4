#pragma once

// Devices for the program's real Linux code to find: a umockdev test bed
// with USB HID interfaces, their hidraw nodes and block devices, and a
// terminal answering on the far side of a node. The test program runs under
// umockdev-wrapper, whose preload sends the program's /sys, /dev and udev
// traffic into the test bed.

#include "protocol/Report.h"
#include "sim/SimTerminal.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

class UmockdevBed {
public:
    UmockdevBed() : bed_(umockdev_testbed_new())
    {
        // Report descriptor ioctls are answered from a thread of their own:
        // umockdev serves them from the main context that is the thread's
        // default when the handler is attached.
        ioctlThread_ = std::thread([this] {
            GMainContext *context = g_main_context_new();
            g_main_context_push_thread_default(context);
            loop_ = g_main_loop_new(context, FALSE);
            handler_ = umockdev_ioctl_base_new();
            g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UmockdevBed::onIoctl), nullptr);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ioctlReady_ = true;
            }
            ready_.notify_all();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context);
            g_main_loop_unref(loop_);
            g_main_context_unref(context);
        });
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return ioctlReady_; });
    }

    ~UmockdevBed()
    {
        g_main_context_invoke(g_main_loop_get_context(loop_), [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop *>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        ioctlThread_.join();
        g_object_unref(handler_);
        g_object_unref(bed_);
    }

    UmockdevBed(const UmockdevBed &) = delete;
    UmockdevBed &operator=(const UmockdevBed &) = delete;

    // Why the tests cannot run here, or empty: the preload must be there
    // and send /sys to the test bed.
    static QString unavailable()
    {
        UmockdevBed probe;
        gchar *sys = umockdev_testbed_get_sys_dir(probe.bed_);
        const std::string marker = std::string(sys) + "/configtool-probe";
        g_free(sys);
        if (!g_file_set_contents(marker.c_str(), "", 0, nullptr))
            return QStringLiteral("umockdev cannot make its test bed");
        if (::access("/sys/configtool-probe", F_OK) != 0)
            return QStringLiteral("not started under umockdev-wrapper, so no test bed can stand in for /sys and /dev");
        return {};
    }

    // A USB device with one HID interface `vid`:`pid`, whose hidraw node is
    // /dev/hidraw<number>; without `node` the interface is listed but has no
    // device file. Returns the hidraw device's sysfs path.
    std::string addHid(std::uint16_t vid, std::uint16_t pid, int number, bool node = true)
    {
        char usb[96], hid[160], raw[224], text[2048];
        std::snprintf(usb, sizeof usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-%d", number + 1);
        std::snprintf(hid, sizeof hid, "%s/1-%d:1.0/0003:%04X:%04X.%04X", usb, number + 1, vid, pid, number + 1);
        std::snprintf(raw, sizeof raw, "%s/hidraw/hidraw%d", hid, number);
        std::snprintf(text, sizeof text,
                      "P: %s\nN: bus/usb/001/%03d\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: PRODUCT=%x/%x/100\n"
                      "A: idVendor=%04x\nA: idProduct=%04x\nA: manufacturer=Test\nA: product=Device %d\n"
                      "A: serial=SN%d\nA: bcdDevice=0100\nA: busnum=1\nA: devnum=%d\n\n"
                      "P: %s/1-%d:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: INTERFACE=3/0/0\n"
                      "A: bInterfaceNumber=00\n\n"
                      "P: %s\nE: SUBSYSTEM=hid\nE: HID_ID=0003:%08X:%08X\nE: HID_NAME=Test Device %d\n"
                      "E: HID_UNIQ=SN%d\n\n"
                      "P: %s\n%sE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw%d\nE: MAJOR=240\nE: MINOR=%d\n",
                      usb, number + 2, vid, pid, vid, pid, number, number, number + 2, usb, number + 1, hid, vid,
                      pid, number, number, raw, node ? ("N: hidraw" + std::to_string(number) + "\n").c_str() : "",
                      number, number);
        // The descriptor ioctls are answered before the device appears: adding
        // it sends udev's "add" at once, and a program that opens the node on
        // that event must find it ready, as after a real udev's rules.
        if (node)
            answerIoctls("/dev/hidraw" + std::to_string(number));
        add(text);
        return std::string("/sys") + raw;
    }

    // A block device with the given device number, removable or not,
    // optionally sitting on a USB device.
    void addBlock(std::string name, unsigned major, unsigned minor, bool removable, bool onUsb = false)
    {
        const std::string parent = onUsb ? "/devices/pci0000:00/0000:00:14.0/usb2/2-1" : "";
        gchar *sys = umockdev_testbed_get_sys_dir(bed_);
        const std::string sysDir = sys;
        g_free(sys);
        // A device number seen again (a volume mounted anew) gets a new
        // device; the number's link moves to it.
        auto pathFor = [&] { return onUsb ? parent + "/2-1:1.0/block/" + name : "/devices/virtual/block/" + name; };
        while (g_file_test((sysDir + pathFor()).c_str(), G_FILE_TEST_EXISTS))
            name += "x";
        const std::string path = pathFor();
        std::string text;
        if (onUsb && !g_file_test((sysDir + parent).c_str(), G_FILE_TEST_EXISTS))
            text += "P: " + parent
                    + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=0781\nA: idProduct=5567\n\n";
        text += "P: " + path + "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/" + name
                + "\nE: MAJOR=" + std::to_string(major) + "\nE: MINOR=" + std::to_string(minor)
                + "\nA: removable=" + (removable ? "1" : "0") + "\n";
        add(text);
        // umockdev links the device number under /sys/dev/char only.
        const std::string dir = sysDir + "/dev/block";
        g_mkdir_with_parents(dir.c_str(), 0755);
        const std::string link = dir + "/" + std::to_string(major) + ":" + std::to_string(minor);
        ::unlink(link.c_str());
        if (::symlink(("../../" + path.substr(1)).c_str(), link.c_str()) != 0)
            qFatal("cannot link %s", link.c_str());
    }

    // A drive on the USB device of the HID interface made by addHid(number):
    // the disk /dev/<name>, and with `partitioned` its partition
    // /dev/<name>1 (device numbers 250:<16 * number>, one nobody mounts).
    void addDrive(int number, const std::string &name, bool partitioned)
    {
        char usb[96];
        std::snprintf(usb, sizeof usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-%d", number + 1);
        const std::string disk = std::string(usb) + "/1-" + std::to_string(number + 1)
                                 + ":1.1/host6/target6:0:0/6:0:0:0/block/" + name;
        const std::string minor = std::to_string(16 * number);
        std::string text = "P: " + disk + "\nN: " + name + "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/"
                           + name + "\nE: MAJOR=250\nE: MINOR=" + minor + "\nA: dev=250:" + minor
                           + "\nA: removable=1\n";
        if (partitioned)
            text += "\nP: " + disk + "/" + name + "1\nN: " + name + "1\nE: SUBSYSTEM=block\nE: DEVTYPE=partition"
                    + "\nE: DEVNAME=/dev/" + name + "1\nE: MAJOR=250\nE: MINOR=" + std::to_string(16 * number + 1)
                    + "\nA: dev=250:" + std::to_string(16 * number + 1) + "\nA: partition=1\n";
        add(text);
    }

    // Sends a uevent ("add", "remove") for a device as udev would.
    void uevent(const std::string &sysPath, const char *action)
    {
        umockdev_testbed_uevent(bed_, sysPath.c_str(), action);
    }

    // Takes a device out of the test bed with everything below it, as
    // the kernel does when the device leaves.
    void remove(const std::string &sysPath) { umockdev_testbed_remove_device(bed_, sysPath.c_str()); }

    // The USB device that addHid(..., number) put the interface on.
    static std::string usbDevice(int number)
    {
        return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(number + 1);
    }

    UMockdevTestbed *testbed() const { return bed_; }

private:
    void add(const std::string &text)
    {
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(bed_, text.c_str(), &error))
            qFatal("umockdev: %s", error ? error->message : "cannot add the device");
    }

    void answerIoctls(const std::string &node)
    {
        struct Job {
            UmockdevBed *bed;
            std::string node;
            bool done = false;
        } job{this, node};
        g_main_context_invoke(g_main_loop_get_context(loop_), [](gpointer data) -> gboolean {
            auto *j = static_cast<Job *>(data);
            GError *error = nullptr;
            if (!umockdev_testbed_attach_ioctl(j->bed->bed_, j->node.c_str(), j->bed->handler_, &error))
                qFatal("umockdev: %s", error ? error->message : "cannot attach the ioctl handler");
            {
                std::lock_guard<std::mutex> lock(j->bed->mutex_);
                j->done = true;
            }
            j->bed->ready_.notify_all();
            return G_SOURCE_REMOVE;
        }, &job);
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&job] { return job.done; });
    }

    // A vendor-defined interface with 64-byte input and output reports and
    // no report ids, like the terminal's.
    static gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer)
    {
        static const unsigned char descriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                                                   0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,
                                                   0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        if (request == HIDIOCGRDESCSIZE) {
            UMockdevIoctlData *size = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
            if (!size)
                return FALSE;
            const int n = sizeof descriptor;
            std::memcpy(size->data, &n, sizeof n);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        if (request == HIDIOCGRDESC) {
            UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
            if (!d)
                return FALSE;
            hidraw_report_descriptor r{};
            r.size = sizeof descriptor;
            std::memcpy(r.value, descriptor, sizeof descriptor);
            std::memcpy(d->data, &r, sizeof r);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        return FALSE;
    }

    UMockdevTestbed *bed_;
    UMockdevIoctlBase *handler_ = nullptr;
    GMainLoop *loop_ = nullptr;
    std::thread ioctlThread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool ioctlReady_ = false;
};

// The terminal on the far side of a hidraw node: takes each 65-byte report
// the program writes to the node, answers it with the simulated terminal's
// command handlers and writes the reply's 64 data bytes back, as the device
// does through the kernel.
class TerminalPeer {
public:
    // `terminalLock`, when given, guards the terminal's state for others
    // that touch it too.
    TerminalPeer(UmockdevBed &bed, const std::string &node, ct::SimTerminal &terminal,
                 std::mutex *terminalLock = nullptr)
        : terminal_(terminal), terminalLock_(terminalLock ? *terminalLock : ownLock_),
          fd_(umockdev_testbed_get_dev_fd(bed.testbed(), node.c_str())),
          stop_(::eventfd(0, EFD_CLOEXEC))
    {
        if (fd_ < 0 || stop_ < 0)
            qFatal("no device file for %s", node.c_str());
        thread_ = std::thread([this] { run(); });
    }

    ~TerminalPeer()
    {
        const std::uint64_t one = 1;
        if (::write(stop_, &one, sizeof one) != sizeof one)
            qFatal("cannot stop the terminal peer");
        thread_.join();
        ::close(stop_);
    }

    TerminalPeer(const TerminalPeer &) = delete;
    TerminalPeer &operator=(const TerminalPeer &) = delete;

    // Every report received so far.
    std::vector<ct::Report> requests() const
    {
        std::lock_guard<std::mutex> lock(terminalLock_);
        return requests_;
    }

private:
    void run()
    {
        std::vector<unsigned char> pending;
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN)) {
                // Nobody holds the node open: wait for the program to open
                // it again rather than spin on the hang-up.
                pollfd stop = {stop_, POLLIN, 0};
                if (::poll(&stop, 1, 20) > 0)
                    return;
                continue;
            }
            unsigned char chunk[512];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got <= 0)
                continue;
            pending.insert(pending.end(), chunk, chunk + got);
            while (pending.size() >= ct::ReportSize) {
                ct::Report request{};
                std::copy(pending.begin(), pending.begin() + ct::ReportSize, request.begin());
                pending.erase(pending.begin(), pending.begin() + ct::ReportSize);
                std::optional<ct::Report> reply;
                {
                    std::lock_guard<std::mutex> lock(terminalLock_);
                    requests_.push_back(request);
                    reply = terminal_.answer(request);
                }
                if (reply && ::write(fd_, reply->data() + 1, ct::ReportSize - 1) != ct::ReportSize - 1)
                    qWarning("terminal peer: reply not written");
            }
        }
    }

    ct::SimTerminal &terminal_;
    std::mutex ownLock_;
    std::mutex &terminalLock_;
    int fd_;
    int stop_;
    std::vector<ct::Report> requests_;
    std::thread thread_;
};
