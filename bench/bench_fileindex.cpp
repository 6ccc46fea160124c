// The file index and the folder scanner on a tree of 100,000 files in 2,000
// folders: a scan that records what it finds, one transaction per batch as
// the scan window does, against a plain walk of the same tree, and look-ups
// by name in the filled index.

#include "GeneratedTree.h"
#include "core/fileindex/DiskScan.h"
#include "core/fileindex/FileIndex.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

using namespace zuzu::fileindex;
namespace fs = std::filesystem;

namespace {

// One clock is shared by every index opened in this file.
const zuzu::platform::SystemClock kClock;

using zuzu::bench::kFiles;
using zuzu::bench::TheTree;

// This view takes the scan's results and drops them, so only the scan and the index work are
// timed.
class NullView : public IDiskScanView {
public:
    void FilesFound(const std::vector<std::string>&) override {}
    void ScanEnded() override {}
};

// Counts only: the walker and the hand-over without the index.
class CountingListener : public IScanListener {
public:
    void FileFound(std::string) override { ++found; }
    void ScanEnded() override {}
    long found = 0;
};

// The machine's load swings wall times; the CPU time of the walk (find's
// own, as a child) is the steadier figure to compare with.
double ChildCpuSeconds() {
    rusage ru{};
    // Only children that have ended and been waited for are counted. std::system waits for find,
    // so each run is in the total by the time the loop ends.
    getrusage(RUSAGE_CHILDREN, &ru);
    // User and system time are summed: 1 s and 250,000 µs of user time plus 500,000 µs of system
    // time give 1.75 s.
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_PlainWalkFind(benchmark::State& state) {
    // The folder is quoted so a root with spaces stays one argument to find; its output is
    // discarded.
    const std::string cmd = "find '" + TheTree().TreeFolder().string() + "' > /dev/null";
    const double before = ChildCpuSeconds();
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("find failed");
        }
    }
    // This is child CPU time over the loop, divided by the iterations: 5 runs using 600 ms in all
    // show 120.
    state.counters["find_cpu_ms"] =
        (ChildCpuSeconds() - before) * 1000.0 / static_cast<double>(state.iterations());
}

void BM_ScanWithoutIndex(benchmark::State& state) {
    for (auto _ : state) {
        CountingListener listener;
        TFolderScanner scanner(listener);
        scanner.SetFolders({TheTree().TreeFolder().string()});
        scanner.SetMasks(DefaultMasks(kSongs));
        scanner.Start();
        // WaitAndDeliver returns false once the scan is over, and the empty loop keeps delivering
        // until then.
        while (scanner.WaitAndDeliver()) {
        }
        // The count is overwritten each iteration, so it shows the last scan's figure.
        state.counters["found"] = static_cast<double>(listener.found);
    }
}

void ScanInto(const fs::path& indexFile, benchmark::State& state) {
    // The index is opened afresh in each call, so opening it counts in the timing.
    TFileIndex index(indexFile, kClock);
    NullView view;
    TDiskScan scan(index, view);
    scan.SetScanFolder(TheTree().TreeFolder().string());
    scan.StartScan(kSongs);
    while (scan.WaitAndDeliver()) {
    }
    state.counters["found"] = scan.FoundCount();
}

void BM_ScanRecordingNewIndex(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new empty index is made for each iteration while timing is paused.
        const fs::path file = TheTree().FreshIndex("scan.mdb");
        state.ResumeTiming();
        ScanInto(file, state);
    }
}

// The index alone: the same 100,000 records without a walk or a hand-over.
void BM_RecordOnlyNewIndex(benchmark::State& state) {
    // The paths are built before the loop, so only the index opening and the RecordFoundFile calls
    // are timed.
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(TheTree().TreeFolder().string() + "/artist " + std::to_string(i % 40) +
                        "/album " + std::to_string(i % 49) + "/track " + std::to_string(i) +
                        ".mp3");
    }
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = TheTree().FreshIndex("record.mdb");
        state.ResumeTiming();
        TFileIndex index(file, kClock);
        for (const std::string& p : paths) {
            index.RecordFoundFile(p, kSongs);
        }
    }
}

void BM_RescanRecordingFilledIndex(benchmark::State& state) {
    const fs::path file = TheTree().FreshIndex("rescan.mdb");
    // The first scan, before the loop and so untimed, fills the index; each timed scan then runs
    // against the filled index.
    ScanInto(file, state);
    for (auto _ : state) {
        ScanInto(file, state);
    }
}

void FindBench(benchmark::State& state, const char* text) {
    // The index is built once per process, by whichever of the four look-up benchmarks runs first;
    // the others reuse the filled file.
    static const fs::path file = [] {
        const fs::path f = TheTree().FreshIndex("find.mdb");
        TFileIndex index(f, kClock);
        NullView view;
        TDiskScan scan(index, view);
        scan.SetScanFolder(TheTree().TreeFolder().string());
        scan.StartScan(kSongs);
        while (scan.WaitAndDeliver()) {
        }
        return f;
    }();
    // The index is opened outside the loop, so only the look-ups are timed.
    TFileIndex index(file, kClock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.FindFileByName(text));
    }
}

void BM_FindFileByNameHit(benchmark::State& state) {
    // This text is part of one generated name, track number 54321 with its extension.
    FindBench(state, "track 054321");
}
void BM_FindFileByNameCommonWord(benchmark::State& state) {
    // This word appears in every generated name, but in lower case there.
    FindBench(state, "TRACK");
}
void BM_FindFileByNameMiss(benchmark::State& state) {
    FindBench(state, "nothing like this");
}
void BM_FindFileByNameEmpty(benchmark::State& state) {
    // Empty text is an edge case for the look-up.
    FindBench(state, "");
}

BENCHMARK(BM_PlainWalkFind)->Unit(benchmark::kMillisecond)->Iterations(5);
// Process CPU time counts every thread the scan uses, and UseRealTime makes wall time the reported
// figure.
BENCHMARK(BM_ScanWithoutIndex)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ScanRecordingNewIndex)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_RecordOnlyNewIndex)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_RescanRecordingFilledIndex)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FindFileByNameHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFileByNameCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFileByNameMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFileByNameEmpty)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
