// Builds the pattern graph from the public A.L.I.C.E. set and measures
// insertion speed, graph size and MatchPath latency. The reader below only
// pulls pattern, that, topic and template out of the files; it is no loader.

#include "core/engine/PatternMatcher.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One category as the matcher takes it: the path joins pattern, that and topic as "pattern <that>
// that <topic> topic", and templ is the raw template text.
struct Category {
    std::string path;
    std::string templ;
};

std::string ReadFile(const std::filesystem::path& p) {
    // The file is read in binary so the bytes, line ends included, come through unchanged.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text between open and close inside s[from, to), or nothing.
std::string Between(const std::string& s, std::size_t from, std::size_t to, const std::string& open,
                    const std::string& close) {
    // Only the first open after from counts, and the close is sought after it. In
    // "<a><pattern>HI</pattern></a>" with open "<pattern>" the result is "HI"; a missing tag on
    // either side gives empty text.
    const std::string_view range = std::string_view(s).substr(from, to - from);
    const std::size_t a = range.find(open);
    if (a == std::string_view::npos) {
        return {};
    }
    const std::size_t b = range.find(close, a + open.size());
    if (b == std::string_view::npos) {
        return {};
    }
    return std::string(range.substr(a + open.size(), b - a - open.size()));
}

std::string OneLine(std::string s) {
    for (char& c : s) {
        // Line breaks and tabs become spaces so a pattern spread over lines reads as one path.
        // Runs of spaces are left as they are.
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return s;
}

std::vector<Category> ReadCorpus(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() == ".aiml") {
            files.push_back(e.path());
        }
    }
    // Directory order is unspecified, so the files are sorted to add categories in the same order
    // every run.
    std::sort(files.begin(), files.end());
    std::vector<Category> out;
    for (const auto& f : files) {
        const std::string s = ReadFile(f);
        std::string topic = "*";
        // This is the position of the next topic element not yet applied, or npos when none is
        // left.
        std::size_t nextTopic = s.find("<topic name=\"");
        std::size_t topicEnd = std::string::npos;
        std::size_t pos = 0;
        for (;;) {
            const std::size_t cat = s.find("<category>", pos);
            if (cat == std::string::npos) {
                break;
            }
            // A topic element wraps the categories that follow it.
            if (topicEnd != std::string::npos && cat > topicEnd) {
                topic = "*";
                topicEnd = std::string::npos;
            }
            // A topic opened before this category becomes current. 13 is the length of <topic
            // name=", so in <topic name="GAMES"> the name runs up to the next quote: GAMES.
            if (nextTopic < cat) {
                const std::size_t q = s.find('"', nextTopic + 13);
                topic = OneLine(s.substr(nextTopic + 13, q - nextTopic - 13));
                // This marks where that topic closes; a category after it falls back to * at the
                // check above.
                topicEnd = s.find("</topic>", nextTopic);
                nextTopic = s.find("<topic name=\"", nextTopic + 1);
            }
            // A category with no close ends the reading of this file.
            const std::size_t end = s.find("</category>", cat);
            if (end == std::string::npos) {
                break;
            }
            const std::string pattern = OneLine(Between(s, cat, end, "<pattern>", "</pattern>"));
            const std::size_t tmpl = s.find("<template>", cat);
            // The that element is sought only before the template, so a that inside the template
            // text is not taken as the category's.
            std::string that = OneLine(Between(s, cat, std::min(tmpl, end), "<that>", "</that>"));
            std::string templ;
            if (tmpl != std::string::npos && tmpl < end) {
                // This finds the last </template> before the category's close; 10 is the length of
                // <template>.
                const std::size_t close = s.rfind("</template>", end);
                if (close != std::string::npos && close > tmpl) {
                    templ = s.substr(tmpl + 10, close - tmpl - 10);
                }
            }
            // A category with no that gets *: pattern HELLO outside any topic gives HELLO <that> *
            // <topic> *.
            out.push_back(
                {pattern + " <that> " + (that.empty() ? "*" : that) + " <topic> " + topic, templ});
            pos = end + 11;
        }
    }
    return out;
}

std::vector<std::string> ReadInputs(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::string clean;
        for (char c : line) {
            if (std::ispunct(static_cast<unsigned char>(c)) == 0) {
                clean += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        // Each input takes the same shape as a category path, with that and topic as *, so "Hi,
        // there!" becomes "HI THERE <that> * <topic> *".
        out.push_back(clean + " <that> * <topic> *");
    }
    return out;
}

const std::filesystem::path kCorpora = ZUZU_CORPORA_DIR;

const std::vector<Category>& Corpus() {
    // The corpus is read once per process. An absent corpus gives an empty list, which every
    // benchmark and the report check first.
    static const std::vector<Category> c = std::filesystem::exists(kCorpora / "alice")
                                               ? ReadCorpus(kCorpora / "alice")
                                               : std::vector<Category>{};
    return c;
}

const std::vector<std::string>& Inputs() {
    static const std::vector<std::string> i =
        std::filesystem::exists(kCorpora / "alice-inputs-1000.txt")
            ? ReadInputs(kCorpora / "alice-inputs-1000.txt")
            : std::vector<std::string>{};
    return i;
}

void Build(zuzu::engine::TPatternMatcher& m) {
    for (const Category& c : Corpus()) {
        m.AddCategory(c.path, c.templ);
    }
}

void BM_AddAllCategories(benchmark::State& state) {
    if (Corpus().empty()) {
        state.SkipWithError("corpus absent");
        return;
    }
    for (auto _ : state) {
        // A new matcher is made each iteration, so every build starts from an empty graph.
        auto m = std::make_unique<zuzu::engine::TPatternMatcher>();
        Build(*m);
        benchmark::DoNotOptimize(m->CategoryCount());
        state.PauseTiming(); // freeing the graph is not part of the figure
        m.reset();
        state.ResumeTiming();
    }
    // An iteration-invariant rate multiplies the category count by the iterations and divides by
    // the time, giving categories added per second.
    state.counters["categories/s"] = benchmark::Counter(
        static_cast<double>(Corpus().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AddAllCategories)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MatchPath(benchmark::State& state) {
    if (Corpus().empty() || Inputs().empty()) {
        state.SkipWithError("corpus absent");
        return;
    }
    static zuzu::engine::TPatternMatcher m;
    // The graph is built once, on this benchmark's first run; later runs match against the same
    // graph.
    static const bool built = (Build(m), true);
    benchmark::DoNotOptimize(built);
    std::size_t i = 0;
    std::size_t matched = 0;
    for (auto _ : state) {
        auto r = m.MatchPath(Inputs()[i]);
        // A result with an empty template counts as no match.
        matched += r->Template().empty() ? 0u : 1u;
        benchmark::DoNotOptimize(r);
        i = (i + 1) % Inputs().size();
    }
    // This is the share of iterations that matched, from 0 to 1.
    state.counters["matched"] =
        benchmark::Counter(static_cast<double>(matched) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MatchPath)->Unit(benchmark::kNanosecond);

// One build measured for memory, and every input timed alone for the median.
void Report() {
    if (Corpus().empty()) {
        std::printf("Corpus not found under %s: nothing to measure.\n", kCorpora.c_str());
        return;
    }
    // The inputs are read now so their memory is not counted in the graph's heap below.
    Inputs();
    // NodeCount is read from the class, so the difference counts only the nodes made by this
    // build.
    const auto nodesBefore = zuzu::engine::TPatternMatcher::NodeCount();
    malloc_trim(0);
    // Large blocks are mapped apart from the heap, so both counts are needed.
    const std::size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    auto m = std::make_unique<zuzu::engine::TPatternMatcher>();
    const auto t0 = std::chrono::steady_clock::now();
    Build(*m);
    const auto t1 = std::chrono::steady_clock::now();
    const std::size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
    const auto nodes = zuzu::engine::TPatternMatcher::NodeCount() - nodesBefore;
    const double heapMiB = static_cast<double>(heapAfter - heapBefore) / (1024.0 * 1024.0);
    std::size_t templateBytes = 0;
    for (const Category& c : Corpus()) {
        templateBytes += c.templ.size();
    }
    std::printf("categories read        %zu (graph holds %d)\n", Corpus().size(),
                m->CategoryCount());
    std::printf("first build            %.1f ms\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count());
    std::printf("nodes created          %llu\n", static_cast<unsigned long long>(nodes));
    std::printf("heap of graph          %.1f MiB (matcher's own count %.1f MiB; template text "
                "%.1f MiB)\n",
                heapMiB, static_cast<double>(m->MemoryBytes()) / (1024.0 * 1024.0),
                static_cast<double>(templateBytes) / (1024.0 * 1024.0));
    // This is the heap growth per new node, and again with the template text subtracted.
    std::printf("bytes per node         %.1f with templates, %.1f without\n",
                static_cast<double>(heapAfter - heapBefore) / static_cast<double>(nodes),
                static_cast<double>(heapAfter - heapBefore - templateBytes) /
                    static_cast<double>(nodes));

    if (Inputs().empty()) {
        return;
    }
    std::vector<double> ns;
    std::size_t matched = 0;
    // Every timing of the 20 rounds is kept, 20,000 for 1,000 inputs, so the median is ns[10000]
    // and p99 is ns[19800].
    for (int round = 0; round < 20; ++round) {
        for (const std::string& in : Inputs()) {
            const auto a = std::chrono::steady_clock::now();
            auto r = m->MatchPath(in);
            const auto b = std::chrono::steady_clock::now();
            ns.push_back(std::chrono::duration<double, std::nano>(b - a).count());
            // Matches are counted in the first round only, so the figure is out of the input
            // count.
            matched += (round == 0 && !r->Template().empty()) ? 1u : 0u;
        }
    }
    std::sort(ns.begin(), ns.end());
    std::printf("MatchPath              median %.0f ns, p90 %.0f ns, p99 %.0f ns, max %.0f ns; "
                "%zu of %zu inputs matched\n",
                ns[ns.size() / 2], ns[ns.size() * 9 / 10], ns[ns.size() * 99 / 100], ns.back(),
                matched, Inputs().size());
}

} // namespace

int main(int argc, char** argv) {
    // Report runs before the library parses its flags, so it prints whatever filter is passed.
    Report();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
