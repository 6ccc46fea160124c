// The AIML loader on the public A.L.I.C.E. set (wall time, categories, peak
// memory of the process) and the template processor on the templates that
// the 1,000 deterministic inputs match: each input matched and its template
// evaluated, timed alone, median over the inputs.

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/Elements.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/Engine.h"
#include "core/engine/Match.h"
#include "platform/FakeClock.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zuzu;

// This folder comes from the build and holds the alice folder of AIML files and the file of test
// inputs. Every path read below is relative to it.
const fs::path kCorpora = ZUZU_CORPORA_DIR;

// The machine is shared, so the process's own CPU time is shown beside the
// wall time.
double CpuMs() {
    timespec t{};
    // This counts the CPU time of every thread of the process, joined into milliseconds: 2 s and
    // 500,000,000 ns give 2500.0.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The peak only ever rises, so a value read before a load is the high-water mark so far, not
    // the current use. A reading of 204,800 KB shows as 200.0 MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Inputs as the pipeline would hand them to the matcher: upper case, the
// punctuation gone.
std::vector<std::string> ReadInputs() {
    std::vector<std::string> out;
    std::ifstream in(kCorpora / "alice-inputs-1000.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::string clean;
        for (char c : line) {
            if (std::ispunct(static_cast<unsigned char>(c)) == 0) {
                clean += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        out.push_back(clean);
    }
    return out;
}

struct Bot {
    // The process id in the folder name keeps two runs at once apart.
    Bot() : folder(fs::temp_directory_path() / ("zuzu-bench-aiml-" + std::to_string(::getpid()))) {
        fs::create_directories(folder);
        engine = std::make_unique<conversation::TEngine>(clock, formatter,
                                                         conversation::TEngineOptions{folder});
        engine->Memory->SetBotProperty("name", "ALICE");
        engine->Memory->SetBotProperty("master", "Dr. Wallace");
    }
    ~Bot() {
        // The engine is reset by hand so it is gone while its folder still exists. Left to member
        // destruction, it would outlive the removal below.
        engine.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Load() { engine->AIMLLoader->LoadFiles((kCorpora / "alice" / "*.aiml").string()); }

    // Members are built in this order, so the clock and formatter exist before the engine is made
    // from them and are destroyed after it.
    fs::path folder;
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    std::unique_ptr<conversation::TEngine> engine;
};

bool CorpusPresent() {
    return fs::exists(kCorpora / "alice");
}

void Report() {
    if (!CorpusPresent()) {
        std::printf("Corpus not found under %s: nothing to measure.\n", kCorpora.c_str());
        return;
    }
    // This is read before the engine is built, to show how much of the peak the load adds.
    const double rssBefore = PeakRssMiB();
    Bot bot;
    const double cpu0 = CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    bot.Load();
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = CpuMs();
    std::printf("LoadFiles alice/*.aiml  %.1f ms wall, %.1f ms CPU, %d categories, peak RSS "
                "%.1f MiB (%.1f MiB before)\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0,
                bot.engine->PatternMatcher->CategoryCount(), PeakRssMiB(), rssBefore);
    std::printf("graph: %zu nodes, %.1f MiB\n", bot.engine->PatternMatcher->GraphNodes(),
                static_cast<double>(bot.engine->PatternMatcher->MemoryBytes()) / (1024.0 * 1024.0));

    const std::vector<std::string> inputs = ReadInputs();
    if (inputs.empty()) {
        return;
    }
    conversation::TEngine& e = *bot.engine;
    std::vector<double> each(inputs.size());
    std::size_t answered = 0;
    std::size_t errors = 0;
    // Each input is timed 15 times and only its fastest run is kept, so the percentiles are over
    // per-input minimums. With 1,000 inputs the median is sorted[500] and p99 is sorted[990].
    for (int round = 0; round < 15; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Variables set by one template are cleared so they cannot steer the next input's
            // match or reply.
            e.Memory->ClearVars();
            const auto a = std::chrono::steady_clock::now();
            std::string reply;
            try {
                auto match = e.PatternMatcher->MatchInContext(inputs[i], *e.Memory);
                reply = e.TemplateProcessor->ProcessTemplate(*match);
            } catch (const aiml::TTemplateError&) {
                // Errors are counted in the first round only, so the figure is inputs that fail,
                // not failures times 15. A failing input keeps an empty reply and still has its
                // time recorded.
                errors += round == 0 ? 1 : 0;
            }
            const auto b = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano>(b - a).count();
            each[i] = round == 0 ? ns : std::min(each[i], ns);
            answered += round == 0 && !reply.empty() ? 1u : 0u;
        }
    }
    std::vector<double> sorted = each;
    std::sort(sorted.begin(), sorted.end());
    std::printf("match + ProcessTemplate median %.2f us, p90 %.2f us, p99 %.2f us, max %.2f us; "
                "%zu of %zu answered, %zu template errors\n",
                sorted[sorted.size() / 2] / 1000, sorted[sorted.size() * 9 / 10] / 1000,
                sorted[sorted.size() * 99 / 100] / 1000, sorted.back() / 1000, answered,
                inputs.size(), errors);
}

void BM_LoadAlice(benchmark::State& state) {
    if (!CorpusPresent()) {
        state.SkipWithError("corpus absent");
        return;
    }
    int categories = 0;
    for (auto _ : state) {
        // Only LoadFiles is timed; building the engine and its folder is paused out.
        state.PauseTiming();
        auto bot = std::make_unique<Bot>();
        state.ResumeTiming();
        bot->Load();
        categories = bot->engine->PatternMatcher->CategoryCount();
        state.PauseTiming(); // freeing the engine is not part of the figure
        bot.reset();
        state.ResumeTiming();
    }
    state.counters["categories"] = categories;
}
BENCHMARK(BM_LoadAlice)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_RespondAlice(benchmark::State& state) {
    if (!CorpusPresent()) {
        state.SkipWithError("corpus absent");
        return;
    }
    static Bot bot;
    // The comma expression loads the bot once, on this benchmark's first run, and later runs reuse
    // it and the inputs. DoNotOptimize keeps the flag from being dropped as unused.
    static const bool loaded = (bot.Load(), true);
    static const std::vector<std::string> inputs = ReadInputs();
    benchmark::DoNotOptimize(loaded);
    conversation::TEngine& e = *bot.engine;
    std::size_t i = 0;
    for (auto _ : state) {
        try {
            // Memory is not cleared here, unlike in Report, so a reply may see variables left by
            // earlier inputs.
            auto match = e.PatternMatcher->MatchInContext(inputs[i], *e.Memory);
            benchmark::DoNotOptimize(e.TemplateProcessor->ProcessTemplate(*match));
        } catch (const aiml::TTemplateError&) {
        }
        i = (i + 1) % inputs.size();
    }
}
BENCHMARK(BM_RespondAlice)->Unit(benchmark::kMicrosecond);

// A template that doubles its text at every redirection, in the two ways a
// knowledge file can write it: through the star and through a variable.
// Each reply ends at the reply's budget of template text, as a template
// error; the figure is how long that takes.
void BM_DoublingStops(benchmark::State& state) {
    Bot bot;
    conversation::TEngine& e = *bot.engine;
    // This category matches any input and asks for the star twice: GROW becomes GROW GROW, then
    // four GROWs, then eight, one doubling per redirection.
    e.PatternMatcher->AddCategory("* <that> * <topic> *", "<srai><star/><star/></srai>");
    // This sets x to itself twice plus one x, so from empty it holds 1, 3, then 7 characters (2^n
    // − 1 after n passes). It then sends SET A back to this same category.
    e.PatternMatcher->AddCategory(
        "SET * <that> * <topic> *",
        "<think><set name=\"x\"><get name=\"x\"/><get name=\"x\"/>x</set></think>"
        "<srai>SET <star/></srai>");
    // Argument 0 grows through the star, argument 1 through the variable.
    const std::string input = state.range(0) == 0 ? "GROW" : "SET A";
    std::size_t stopped = 0;
    for (auto _ : state) {
        // Without the clear, x would start each iteration from the text the last one grew.
        e.Memory->ClearVars();
        try {
            auto match = e.PatternMatcher->MatchInContext(input, *e.Memory);
            benchmark::DoNotOptimize(e.TemplateProcessor->ProcessTemplate(*match));
        } catch (const aiml::TTemplateError&) {
            ++stopped;
        }
    }
    // This is the share of iterations that ended in a template error: 3 of 3 gives 100.
    state.counters["stopped%"] =
        100.0 * static_cast<double>(stopped) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DoublingStops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Report runs before the library reads its flags, so it prints whatever benchmark filter is
    // given.
    Report();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
