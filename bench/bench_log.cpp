// Reading the terminal's log files runs on the window's thread while a
// terminal attaches, so it has to stay fast on large logs.
//
//   build-dir/bench/bench_log

#include "terminal/LogParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A log of about `megabytes` MB; every `matchEvery`-th line is picked
// (0: none).
class LogFile {
public:
    LogFile(int megabytes, int matchEvery)
    {
        path_ = fs::temp_directory_path()
                / ("configtool-bench-" + std::to_string(::getpid()) + "-" + std::to_string(megabytes) + "-"
                   + std::to_string(matchEvery) + ".log");
        std::ofstream out(path_, std::ios::binary);
        const std::string plain = "2026-12-12 09:14:07\tServer connect, signal 23 dBm, queue 0 of 128, ok\r\n";
        const std::string picked = "2026-12-12 09:14:11\t+CNSMOD: 8\r\n";
        std::string block;
        for (int k = 1; block.size() < (1u << 20); ++k)
            block += matchEvery > 0 && k % matchEvery == 0 ? picked : plain;
        for (int m = 0; m < megabytes; ++m)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        size_ = static_cast<std::int64_t>(block.size()) * megabytes;
    }
    ~LogFile()
    {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    std::string path() const { return path_.string(); }
    std::int64_t size() const { return size_; }

private:
    fs::path path_;
    std::int64_t size_ = 0;
};

void parse(benchmark::State &state, const LogFile &log)
{
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        const ct::LogParseResult r = ct::parseLogFile(log.path(), [&](std::string_view) { ++entries; });
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * log.size());
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_ParseLog_100MB_NoMatches(benchmark::State &state)
{
    static const LogFile log(100, 0);
    parse(state, log);
}
BENCHMARK(BM_ParseLog_100MB_NoMatches)->Unit(benchmark::kMillisecond);

void BM_ParseLog_10MB_EveryTenthLinePicked(benchmark::State &state)
{
    static const LogFile log(10, 10);
    parse(state, log);
}
BENCHMARK(BM_ParseLog_10MB_EveryTenthLinePicked)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
