// Reading what comes from outside (the terminal's log files, CRC companion
// files, recordings for --replay) has to stay fast on large files and small
// on any file.
//
//   build-dir/bench/bench_log                          every case
//   build-dir/bench/bench_log --benchmark_filter=Scan  the log scan and grep
//
// The files are generated into a temporary folder and removed afterwards:
// a 100 MB log of realistic lines with about 0.1 % picked ones, logs with
// 200,000 picked lines and with one 20 MB line, a 2 GB log without a single
// line end, a 2 GB companion file of leading zeros and a 256 MB recording.
// The log scan runs beside `LC_ALL=C grep -c -F` with the same three markers
// on the same file, and the ratio of the two is printed at the end. Each
// memory case runs in a child process of its own, which reports its peak
// resident size (its ru_maxrss) as `peak_MiB`.

#include "device/DeviceLink.h"
#include "device/ReplayLink.h"
#include "protocol/Hex.h"
#include "firmware/Crc.h"
#include "terminal/AppSettings.h"
#include "terminal/LogPage.h"
#include "terminal/LogParser.h"
#include "terminal/TerminalContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t MiB = 1024 * 1024;

// --- Generated files ---------------------------------------------------------

// Small, fast and the same on every run.
class Random {
public:
    std::uint32_t below(std::uint32_t n)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ % n);
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Lines as a terminal writes them: a time stamp, a tab, what happened. One
// line in `pickedEvery` (0: none) is one the Log page shows.
std::string logLine(Random &rnd, std::uint32_t pickedEvery)
{
    char t[32];
    std::snprintf(t, sizeof t, "2026-12-12 %02u:%02u:%02u", rnd.below(24), rnd.below(60), rnd.below(60));
    const unsigned a = rnd.below(100), b = rnd.below(100), c = rnd.below(1000);
    char line[256];
    if (pickedEvery > 0 && rnd.below(pickedEvery) == 0) {
        static const unsigned modes[] = {0, 2, 4, 8, 16};
        switch (rnd.below(3)) {
        case 0:
            std::snprintf(line, sizeof line, "%s\t+CNSMOD: %u\r\n", t, modes[rnd.below(5)]);
            break;
        case 1:
            std::snprintf(line, sizeof line,
                          "%s\t+CPSI: LTE,Online,226-10,0x2B5C,%u%u%u,%u,EUTRAN-BAND3,1300,5,5,-%u,-%u,-%u,%u\r\n", t, a,
                          b, c, a, a, b, c, a);
            break;
        default:
            std::snprintf(line, sizeof line, "%s\tBootloader v2.%02u started\r\n", t, a);
            break;
        }
        return line;
    }
    switch (rnd.below(9)) {
    case 0: std::snprintf(line, sizeof line, "%s\tGSM: AT+CSQ\r\n", t); break;
    case 1: std::snprintf(line, sizeof line, "%s\t+CSQ: %u,99\r\n", t, a); break;
    case 2: std::snprintf(line, sizeof line, "%s\tServer connect 10.0.%u.%u:4040, queue %u of 128, ok\r\n", t, a, b, c); break;
    case 3: std::snprintf(line, sizeof line, "%s\tD8: block %u of %u sent, %u bytes\r\n", t, a, b, c); break;
    case 4: std::snprintf(line, sizeof line, "%s\tCAN: frame 0x18FEF1%02X 8 bytes, speed %u km/h\r\n", t, a, b); break;
    case 5: std::snprintf(line, sizeof line, "%s\t+CREG: 0,%u\r\n", t, a % 6); break;
    case 6: std::snprintf(line, sizeof line, "%s\tTacho download started, card slot %u\r\n", t, a % 2 + 1); break;
    case 7: std::snprintf(line, sizeof line, "%s\tGPS fix: 44.%02u%03u N 26.%03u%02u E, %u satellites\r\n", t, a, c, c, b, a % 12); break;
    default: std::snprintf(line, sizeof line, "%s\tPower: supply %u.%u V, battery %u%%\r\n", t, a % 30, b % 10, a); break;
    }
    return line;
}

void writeAll(const fs::path &path, std::int64_t size, const std::function<void(std::string &)> &nextBlock)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string block;
    for (std::int64_t written = 0; written < size;) {
        block.clear();
        nextBlock(block);
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size - written, std::int64_t(block.size())));
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::perror(path.c_str());
            std::exit(1);
        }
        written += static_cast<std::int64_t>(n);
    }
    std::fclose(f);
}

// Ends on a whole line.
void writeLog(const fs::path &path, std::int64_t size, std::uint32_t pickedEvery)
{
    Random rnd;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::string block;
    for (std::int64_t written = 0; written < size;) {
        block.clear();
        while (block.size() < (1u << 20))
            block += logLine(rnd, pickedEvery);
        std::fwrite(block.data(), 1, block.size(), f);
        written += static_cast<std::int64_t>(block.size());
    }
    std::fclose(f);
}

// `lines` lines, every one of them picked.
void writePickedLog(const fs::path &path, int lines)
{
    Random rnd;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    for (int k = 0; k < lines; ++k) {
        const std::string line = logLine(rnd, 1);
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
}

// A log whose line ends were lost: the lines run on, blank-separated.
void writeLineLessLog(const fs::path &path, std::int64_t size)
{
    Random rnd;
    std::string block;
    while (block.size() < 4 * MiB) {
        std::string line = logLine(rnd, 1000);
        line.resize(line.size() - 2);
        block += line;
        block += ' ';
    }
    writeAll(path, size, [&block](std::string &out) { out = block; });
}

// One line of `size` bytes with a picked marker near its start.
void writeLongLineLog(const fs::path &path, std::int64_t size)
{
    Random rnd;
    std::string block = "2026-12-12 09:14:07\t+CPSI: LTE,Online,226-10 ";
    bool first = true;
    writeAll(path, size, [&](std::string &out) {
        if (first)
            out = block;
        first = false;
        while (out.size() < MiB)
            out += "filler text without a line end ";
    });
    std::FILE *f = std::fopen(path.c_str(), "ab");
    std::fputs("\r\n", f);
    std::fclose(f);
}

// Leading zeros are allowed in front of the value, any number of them.
void writeZeroCompanion(const fs::path &path, std::int64_t size)
{
    const std::string zeros(MiB, '0');
    writeAll(path, size - 8, [&zeros](std::string &out) { out = zeros; });
    std::FILE *f = std::fopen(path.c_str(), "ab");
    std::fputs("CBF43926", f);
    std::fclose(f);
}

// Version reads and their replies, as --record writes them.
const unsigned char VersionRequest[65] = {0, 7};
void writeRecording(const fs::path &path, std::int64_t size)
{
    unsigned char reply[65] = {0, 7, 43, 0, 0, 0, 31, 4};
    std::memcpy(reply + 8, "Norvane RDU GPRS 2 FW v31 (simulated)", 37);
    const std::string line = "{\"time\":\"2026-12-13T02:37:24.350Z\",\"send\":\"" + ct::hexText(VersionRequest, 65) +
                             "\",\"recv\":\"" + ct::hexText(reply, 65) + "\"}\n";
    std::string block;
    while (block.size() < MiB)
        block += line;
    block.resize(block.size() / line.size() * line.size());
    writeAll(path, size / std::int64_t(block.size()) * std::int64_t(block.size()),
             [&block](std::string &out) { out = block; });
}

// The folder every generated file goes into, removed at exit.
const fs::path &scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/configtool-bench-XXXXXX"));
    static const fs::path path = dir.path().toStdString();
    return path;
}

// A generated file, made the first time it is asked for and removed with
// `drop` (the 2 GB ones do not stay longer than their case).
const fs::path &file(const std::string &name)
{
    static std::map<std::string, fs::path> made;
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    const fs::path path = scratch() / name;
    if (name == "log-100MB.log")
        writeLog(path, 100 * MiB, 1000);
    else if (name == "log-200k-picked.log")
        writePickedLog(path, 200000);
    else if (name == "log-20MB-line.log")
        writeLongLineLog(path, 20 * MiB);
    else if (name == "log-2GB-no-line-end.log")
        writeLineLessLog(path, 2048 * MiB);
    else if (name == "companion-2GB-zeros.crc")
        writeZeroCompanion(path, 2048 * MiB);
    else if (name == "recording-256MB.jsonl")
        writeRecording(path, 256 * MiB);
    else
        std::abort();
    return made.emplace(name, path).first->second;
}

void drop(const std::string &name)
{
    std::error_code ec;
    fs::remove(scratch() / name, ec);
}

// --- What the cases run (in this process or in a child) -----------------------

std::size_t parseLog(const std::string &path)
{
    std::size_t entries = 0;
    ct::parseLogFile(path, [&entries](std::string_view) { ++entries; });
    return entries;
}

// Fills the Log page as an attach does and shows it as selecting its tab does.
std::size_t showLogPage(const std::string &path)
{
    struct NoDevices : ct::HidEnumerator {
        Result enumerate() override { return {}; }
        std::unique_ptr<ct::ReportLink> open(const std::string &, std::string &) override { return nullptr; }
    } hid;
    struct NoVolumes : ct::VolumeLister {
        std::vector<ct::VolumeInfo> volumes() override { return {}; }
    } volumes;
    QTemporaryDir config;
    ct::AppSettings settings(config.path() + QStringLiteral("/configtool.ini"));
    ct::DeviceLink link(hid, volumes);
    ct::TerminalContext ctx(link, settings);
    ct::LogPage page(ctx);
    page.resize(900, 600);
    page.ParseLog(QString::fromStdString(path));
    page.show();
    QCoreApplication::processEvents();
    page.LoglistBox->viewport()->repaint();
    return static_cast<std::size_t>(page.count());
}

int replayAll(const std::string &path)
{
    ct::ReplayScript script;
    std::string error;
    if (!ct::ReplayScript::load(path, script, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ct::ReplayTerminal terminal(std::move(script));
    terminal.diagnostics = [](const std::string &) {};
    ct::Report request{};
    std::memcpy(request.data(), VersionRequest, sizeof VersionRequest);
    ct::Report reply{};
    while (terminal.unused() > 0) {
        if (terminal.write(request) < 0 || terminal.read(reply) != ct::ReportLink::ReadResult::Ok)
            return 1;
    }
    return 0;
}

int runCase(int argc, char **argv)
{
    const std::string what = argv[2], path = argv[3];
    if (what == "log") {
        parseLog(path);
        return 0;
    }
    if (what == "companion") {
        ct::readCompanionCrc(path);
        return 0;
    }
    if (what == "replay")
        return replayAll(path);
    if (what == "logpage") {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        showLogPage(path);
        return 0;
    }
    return 2;
}

// One memory case in this (child) process; prints its peak resident size.
int runChild(int argc, char **argv)
{
    const int rc = runCase(argc, argv);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak_kib %ld\n", usage.ru_maxrss);
    return rc;
}

// Runs `args` and returns its wall time in seconds; what it prints goes to
// `output`, its processor time to `cpuSeconds`. (Standard output is never
// /dev/null: grep stops at its first match when it is.)
double spawn(const std::vector<std::string> &args, std::string *output = nullptr, double *cpuSeconds = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        printed.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // grep -c ends with 1 when it counts nothing.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !(WEXITSTATUS(status) == 1 && args[0] == "env"))) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        std::exit(1);
    }
    if (output)
        *output = printed;
    if (cpuSeconds)
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return seconds;
}

std::string self()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// --- Speed ---------------------------------------------------------------------

void BM_ScanLog_100MB(benchmark::State &state)
{
    const std::string path = file("log-100MB.log");
    std::size_t entries = 0;
    for (auto _ : state)
        entries = parseLog(path);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ScanLog_100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

double grepCpuMs = 0;

void BM_ScanLog_100MB_Grep(benchmark::State &state)
{
    const std::string path = file("log-100MB.log");
    const std::vector<std::string> grep = {"env",  "LC_ALL=C",       "grep", "-c",       "-F", "-e",
                                           "Bootloader v", "-e", "\t+CNSMOD: ", "-e", "+CPSI: ", path};
    std::string counted;
    double cpu = 0;
    for (auto _ : state) {
        double seconds = 0;
        state.SetIterationTime(spawn(grep, &counted, &seconds));
        cpu += seconds;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    state.counters["entries"] = std::atof(counted.c_str()); // lines with a marker
    // grep's own processor time (user and system), beside the wall time.
    grepCpuMs = cpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["grep_cpu_ms"] = grepCpuMs;
}
BENCHMARK(BM_ScanLog_100MB_Grep)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void BM_LogPage(benchmark::State &state, const std::string &name)
{
    const std::string path = file(name);
    std::size_t entries = 0;
    for (auto _ : state)
        entries = showLogPage(path);
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK_CAPTURE(BM_LogPage, 200k_entries, std::string("log-200k-picked.log"))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_LogPage, one_20MB_line, std::string("log-20MB-line.log"))
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// --- Memory ----------------------------------------------------------------------

void BM_PeakMemory(benchmark::State &state, const std::string &what, const std::string &name)
{
    const std::string path = file(name);
    long peak = 0;
    for (auto _ : state) {
        // Through a shell that forks the case's process rather than running
        // it in its own place: a process started straight from this one
        // would inherit this one's peak size into its ru_maxrss, as exec
        // carries it over.
        std::string printed;
        state.SetIterationTime(
            spawn({"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", self(), "--child", what, path}, &printed));
        const std::size_t at = printed.rfind("peak_kib ");
        peak = at == std::string::npos ? 0 : std::atol(printed.c_str() + at + 9);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / double(MiB);
    if (name.find("2GB") != std::string::npos)
        drop(name);
}
BENCHMARK_CAPTURE(BM_PeakMemory, log_2GB_without_line_ends, std::string("log"), std::string("log-2GB-no-line-end.log"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, companion_2GB_leading_zeros, std::string("companion"),
                  std::string("companion-2GB-zeros.crc"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, replay_256MB_recording, std::string("replay"), std::string("recording-256MB.jsonl"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, log_page_20MB_line, std::string("logpage"), std::string("log-20MB-line.log"))
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Prints the runs as usual and keeps the two log scan times for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
    }
    std::map<std::string, double> times, cpuTimes;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto scan = reporter.times.find("BM_ScanLog_100MB");
    const auto grep = reporter.times.find("BM_ScanLog_100MB_Grep");
    if (scan != reporter.times.end() && grep != reporter.times.end()) {
        // Wall time counts waiting for a processor when other work shares
        // the machine; processor time does not, so both are shown.
        const double scanCpu = reporter.cpuTimes["BM_ScanLog_100MB"];
        std::printf("\nlog scan / grep -c -F on the same 100 MB log:\n"
                    "  wall time:      %.2f (%.1f ms / %.1f ms)\n"
                    "  processor time: %.2f (%.1f ms / %.1f ms)\n",
                    scan->second / grep->second, scan->second, grep->second, scanCpu / grepCpuMs, scanCpu,
                    grepCpuMs);
    }
    benchmark::Shutdown();
    return 0;
}
