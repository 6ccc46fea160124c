// The scan window as a user meets it, on the generated tree of 100,000 files
// in 2,000 folders, side by side with `find` over the same tree in each
// iteration (so both see the same load on the machine):
//   - the scan, recording and listing of every file, in wall and CPU time,
//     against find's; the ratios are the figures to watch;
//   - the longest the UI thread went without running a 5 ms timer during
//     the scan (worst_gap_ms), and the most CPU time the UI thread itself
//     spent between two runs of the timer (worst_busy_ms): on a loaded
//     machine the first also counts the time other processes held the CPU;
//   - how much the process grew for the 100,000 listed files (rss_growth_MiB
//     after the scan, peak_growth_MiB at the worst moment), over the size of
//     the shown, empty window.
// The window is shown on Qt's offscreen platform, so its lists lay out and
// paint as on a screen.

#include "GeneratedTree.h"
#include "gui/FoundFilesModel.h"
#include "gui/FrmScan.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using namespace zuzu;
using zuzu::bench::TheTree;

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Resident and peak resident size from /proc, in MiB.
double StatusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtod(line.c_str() + std::string(key).size(), nullptr) / 1024.0;
        }
    }
    return 0;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void ProcessEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_ScanWindowBesideFind(benchmark::State& state) {
    const platform::SystemClock clock;
    const std::string tree = TheTree().TreeFolder().string();
    const std::string findCommand = "find '" + tree + "' > /dev/null";
    double findWall = 0, findCpu = 0, scanWall = 0, scanCpu = 0;
    double worstGapMs = 0, worstBusyMs = 0, rssGrowth = 0, peakGrowth = 0;
    int rows = 0;
    for (auto _ : state) {
        // find first, then the window, in every iteration.
        double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
        double t0 = NowSeconds();
        if (std::system(findCommand.c_str()) != 0) {
            state.SkipWithError("find failed");
            return;
        }
        findWall += NowSeconds() - t0;
        findCpu += CpuSeconds(RUSAGE_CHILDREN) - cpu0;

        const auto indexFile = TheTree().FreshIndex("window.mdb");
        {
            gui::TFrmScan window(fileindex::TFileIndex::OpenForRun(indexFile, clock).Index);
            window.show();
            ProcessEventsFor(50);
            window.ChooseFolder(QString::fromStdString(tree));
            const double rss0 = StatusMiB("VmRSS:");
            ResetPeak();

            double lastTick = NowSeconds();
            double lastCpu = ThreadCpuSeconds();
            double worst = 0;
            double worstBusy = 0;
            QEventLoop loop;
            QTimer probe;
            probe.setTimerType(Qt::PreciseTimer);
            probe.setInterval(5);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                const double now = NowSeconds();
                const double cpu = ThreadCpuSeconds();
                worst = std::max(worst, now - lastTick);
                worstBusy = std::max(worstBusy, cpu - lastCpu);
                lastTick = now;
                lastCpu = cpu;
                if (!window.Scan().Scanning()) {
                    loop.quit();
                }
            });
            cpu0 = CpuSeconds(RUSAGE_SELF);
            t0 = NowSeconds();
            lastTick = t0;
            lastCpu = ThreadCpuSeconds();
            probe.start();
            window.StartScanClick(fileindex::kSongs);
            loop.exec();
            probe.stop();
            scanWall += NowSeconds() - t0;
            scanCpu += CpuSeconds(RUSAGE_SELF) - cpu0;
            state.SetIterationTime(NowSeconds() - t0);

            worstGapMs = std::max(worstGapMs, worst * 1000.0);
            worstBusyMs = std::max(worstBusyMs, worstBusy * 1000.0);
            rssGrowth = std::max(rssGrowth, StatusMiB("VmRSS:") - rss0);
            peakGrowth = std::max(peakGrowth, StatusMiB("VmHWM:") - rss0);
            rows = window.Files(fileindex::kSongs).rowCount();
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["files_listed"] = rows;
    state.counters["find_ms"] = findWall * 1000 / n;
    state.counters["find_cpu_ms"] = findCpu * 1000 / n;
    state.counters["scan_ms"] = scanWall * 1000 / n;
    state.counters["scan_cpu_ms"] = scanCpu * 1000 / n;
    state.counters["x_find_wall"] = scanWall / findWall;
    state.counters["x_find_cpu"] = scanCpu / findCpu;
    state.counters["worst_gap_ms"] = worstGapMs;
    state.counters["worst_busy_ms"] = worstBusyMs;
    state.counters["rss_growth_MiB"] = rssGrowth;
    state.counters["peak_growth_MiB"] = peakGrowth;
}

BENCHMARK(BM_ScanWindowBesideFind)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TheTree(); // made before any figure is taken
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
