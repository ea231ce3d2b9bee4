// A terminal for the installed programs on their real Linux device path.
//
// Preloaded into configtool or configtool-cli (after umockdev's own preload,
// which umockdev-wrapper puts first), it builds a umockdev test bed in its
// constructor, before the program's main() runs, so that hidapi's hidraw
// backend, the libudev monitor and the drive scan all look into it. A test
// script then plugs and unplugs terminals by writing commands, one a line,
// to the FIFO named by CONFIGTOOL_TESTBED:
//
//   plug MODEL [version=N] [serial=TEXT] [drive=DIR] [leave=S]
//       a new terminal on a new USB device and hidraw node, answered by the
//       simulated terminal's handlers; its drive (for firmware images) is
//       DIR once mounted; a restart takes it off USB for S seconds
//   unplug      the terminal leaves USB: udev's remove event, node gone
//   replug      the same terminal comes back as a new node
//   mount IMAGE DIR
//       IMAGE on a loop device, announced in the test bed as a removable
//       disk on USB, then mounted on DIR: the terminal's drive arriving late
//
// A restart that takes the terminal off USB, and its return, reach the test
// bed by themselves. What happens is logged to CONFIGTOOL_TESTBED_LOG when
// set. Nothing is done when CONFIGTOOL_TESTBED is not set, and the variable
// is cleared so that programs started from this one build no second bed.

#include "UmockdevBed.h"

#include "protocol/Version.h"
#include "sim/SimTerminal.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

class Testbed {
public:
    Testbed(int control, FILE *log) : control_(control), log_(log) {}

    void run()
    {
        std::string pending;
        for (;;) {
            pollfd p = {control_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char chunk[512];
                const ssize_t got = ::read(control_, chunk, sizeof chunk);
                if (got > 0)
                    pending.append(chunk, static_cast<std::size_t>(got));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    if (!line.empty())
                        command(line);
                }
            }
            followTerminal();
        }
    }

private:
    void say(const char *format, ...)
    {
        if (!log_)
            return;
        va_list args;
        va_start(args, format);
        std::fprintf(log_, "testbed: ");
        std::vfprintf(log_, format, args);
        std::fputc('\n', log_);
        std::fflush(log_);
        va_end(args);
    }

    void command(const std::string &line)
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        say("%s", line.c_str());
        if (verb == "plug" && !words.empty())
            plug(words);
        else if (verb == "unplug" && terminal_) {
            {
                std::lock_guard<std::mutex> lock(terminalLock_);
                terminal_->unplug();
            }
            followTerminal();
        } else if (verb == "replug" && terminal_) {
            {
                std::lock_guard<std::mutex> lock(terminalLock_);
                terminal_->plug();
            }
            followTerminal();
        } else if (verb == "mount" && words.size() == 2)
            mount(words[0], words[1]);
        else
            say("not understood: %s", line.c_str());
    }

    void plug(const std::vector<std::string> &words)
    {
        const ct::SimModelInfo *model = ct::findSimModel(words[0]);
        if (!model) {
            say("no model %s", words[0].c_str());
            return;
        }
        std::uint32_t version = model->defaultVersion;
        std::string serial, drive;
        int leave = 0;
        for (std::size_t k = 1; k < words.size(); ++k) {
            const std::string &w = words[k];
            const std::size_t eq = w.find('=');
            const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
            if (key == "version")
                version = static_cast<std::uint32_t>(std::stoul(value));
            else if (key == "serial")
                serial = value;
            else if (key == "drive")
                drive = value.empty() || value.back() == '/' ? value : value + "/";
            else if (key == "leave")
                leave = std::stoi(value);
        }
        if (terminal_) {
            std::lock_guard<std::mutex> lock(terminalLock_);
            terminal_->unplug();
        }
        followTerminal();
        auto terminal = std::make_unique<ct::SimTerminal>(model->type, version, drive);
        if (!serial.empty())
            terminal->serial = serial;
        terminal->leaveUsbAtRestartS = leave;
        {
            std::lock_guard<std::mutex> lock(terminalLock_);
            terminal_ = std::move(terminal);
        }
        followTerminal();
    }

    // Makes the test bed show what the terminal is: on USB or not.
    void followTerminal()
    {
        bool plugged = false;
        {
            std::lock_guard<std::mutex> lock(terminalLock_);
            if (terminal_) {
                terminal_->poll();
                plugged = terminal_->plugged;
            }
        }
        if (plugged && number_ < 0) {
            number_ = nextNumber_++;
            sysPath_ = bed_.addHid(0x04D8, 0x0040, number_);
            peer_ = std::make_unique<TerminalPeer>(bed_, "/dev/hidraw" + std::to_string(number_),
                                                             *terminal_, &terminalLock_);
            bed_.uevent(sysPath_, "add");
            say("terminal on /dev/hidraw%d", number_);
        } else if (!plugged && number_ >= 0) {
            bed_.uevent(sysPath_, "remove");
            peer_.reset();
            bed_.remove(UmockdevBed::usbDevice(number_));
            say("terminal off /dev/hidraw%d", number_);
            number_ = -1;
        }
    }

    void mount(const std::string &image, const std::string &dir)
    {
        std::string device;
        if (!runTool({"losetup", "--show", "-f", image}, device) || device.empty()) {
            say("losetup failed: %s", device.c_str());
            return;
        }
        std::string number;
        if (!runTool({"stat", "-c", "%t %T", device}, number)) {
            say("stat %s failed", device.c_str());
            return;
        }
        unsigned major = 0, minor = 0;
        std::istringstream(number) >> std::hex >> major >> minor;
        bed_.addBlock(device.substr(device.rfind('/') + 1), major, minor, true, true);
        std::string out;
        if (!runTool({"mount", device, dir}, out))
            say("mount failed: %s", out.c_str());
        else
            say("%s (%u:%u) mounted on %s", device.c_str(), major, minor, dir.c_str());
    }

    // Runs a system tool outside the preloads, which would send its /dev and
    // /sys lookups into the test bed; its first output line in `out`.
    static bool runTool(const std::vector<std::string> &argv, std::string &out)
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("UMOCKDEV_", 0) != 0)
                env.push_back(v);
        }
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (std::string &v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out.clear();
        char chunk[256];
        for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
            out.append(chunk, static_cast<std::size_t>(got));
        ::close(pipeFds[0]);
        if (spawned != 0)
            return false;
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (const std::size_t nl = out.find('\n'); nl != std::string::npos)
            out.resize(nl);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    UmockdevBed bed_;
    int control_;
    FILE *log_;
    std::mutex terminalLock_;
    std::unique_ptr<ct::SimTerminal> terminal_;
    std::unique_ptr<TerminalPeer> peer_;
    std::string sysPath_;
    int number_ = -1; // the node the terminal is on, -1 when off USB
    int nextNumber_ = 0;
};

__attribute__((constructor)) void startTestbed()
{
    const char *control = std::getenv("CONFIGTOOL_TESTBED");
    if (!control || !*control)
        return;
    // O_RDWR: the FIFO never reads as ended between two writers.
    const int fd = ::open(control, O_RDWR | O_CLOEXEC);
    ::unsetenv("CONFIGTOOL_TESTBED");
    if (fd < 0) {
        std::fprintf(stderr, "testbed: cannot open %s\n", control);
        std::_Exit(99);
    }
    FILE *log = nullptr;
    if (const char *path = std::getenv("CONFIGTOOL_TESTBED_LOG"); path && *path)
        log = std::fopen(path, "a");
    // Lives as long as the process: the program may exit with the thread
    // in a poll, which is harmless.
    auto *bed = new Testbed(fd, log);
    std::thread([bed] { bed->run(); }).detach();
}

} // namespace
