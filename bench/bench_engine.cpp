// The engine end to end on the public A.L.I.C.E. set: start-up (building the
// engine, reading a startup.xml that learns every file of the set, and the
// first reply) and the replies themselves, Respond then FillPlaceholders,
// over the set's 1,000 inputs.

#include "EnglishSubstitutions.h"
#include "core/conversation/CnChat.h"
#include "core/fileindex/FileIndex.h"
#include "core/pet/Placeholders.h"
#include "core/pet/ProfileFile.h"
#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"
#include "platform/Opener.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Open reports success for every request without opening anything, so a reply that asks to open
// something has no effect outside the run.
class NullOpener final : public zuzu::platform::Opener {
public:
    int Open(zuzu::platform::OpenOrigin, std::string_view) override {
        return zuzu::platform::kOpenOk;
    }
};

// A home folder in /tmp with a startup.xml that learns the whole set.
class Home {
public:
    Home() {
        char tmpl[] = "/tmp/zuzu-bench-XXXXXX";
        // mkdtemp replaces the XXXXXX in tmpl itself and returns it, naming a newly made folder.
        path_ = ::mkdtemp(tmpl);
        // ZUZU_CORPORA_DIR must expand to a string literal, because it is joined to the
        // neighbouring literals at compile time to form the learn path.
        std::string xml = "<bots><bot id=\"alice\"><property name=\"name\" value=\"ALICE\"/>"
                          "<property name=\"master\" value=\"Dr. Wallace\"/>"
                          "<learn>" ZUZU_CORPORA_DIR "/alice/*.aiml</learn></bot>"
                          "<sentence-splitters><splitter value=\".\"/><splitter value=\"?\"/>"
                          "<splitter value=\"!\"/><splitter value=\";\"/></sentence-splitters>"
                          "<input>";
        for (const auto& s : zuzu::bench::kEnglishSubstitutions) {
            // The row {" U ", " YOU "} becomes <substitute find=" U " replace=" YOU "/>.
            xml += std::string("<substitute find=\"") + s[0] + "\" replace=\"" + s[1] + "\"/>";
        }
        xml += "</input></bots>";
        std::ofstream(path_ / "startup.xml") << xml;
        // The profile that FillPlaceholders is given in each benchmark is read from this file.
        std::ofstream(path_ / "config.ini") << "[parameter]\nusername=Bench\nhalname=Lele\n";
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::string> Inputs() {
    std::vector<std::string> lines;
    std::ifstream in(ZUZU_CORPORA_DIR "/alice-inputs-1000.txt");
    // Unlike the matcher benchmarks, no case or punctuation is changed before the text reaches
    // Respond.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// These are declared before the chat in each benchmark, so they outlive it.
struct Services {
    NullOpener opener;
    zuzu::platform::SystemClock clock;
    zuzu::platform::FixedDateTimeFormatter formatter;
};

void BM_StartUpToFirstReply(benchmark::State& state) {
    if (!fs::exists(ZUZU_CORPORA_DIR "/alice")) {
        state.SkipWithError("no A.L.I.C.E. corpus");
        return;
    }
    Home home;
    Services s;
    // The profile is read once, outside the loop.
    const zuzu::pet::TProfileFile config((home.Path() / "config.ini").string());
    int categories = 0;
    for (auto _ : state) {
        // The chat is built inside the timed loop, so construction, Start, and the first Respond
        // with its fill all count.
        zuzu::conversation::TCnChat chat(home.Path(), home.Path(), s.opener, nullptr, nullptr,
                                         s.clock, s.formatter);
        chat.Start();
        benchmark::DoNotOptimize(
            zuzu::pet::FillPlaceholders(chat.Respond("Hello"), config, s.clock, s.formatter));
        state.PauseTiming(); // freeing is the end of a run, not its start
        // The count is read while timing is paused, before FreeEngine drops the graph.
        categories = chat.Engine().PatternMatcher->CategoryCount();
        chat.FreeEngine();
        // Removing the bot's saved variables and log makes the next iteration start as a first
        // start would.
        fs::remove(home.Path() / "alice.variables");
        fs::remove(home.Path() / "alice.chatlog");
        state.ResumeTiming();
    }
    state.counters["categories"] = categories;
}
BENCHMARK(BM_StartUpToFirstReply)->Unit(benchmark::kMillisecond)->Iterations(5);

// The pet's own knowledge (data/ of the source tree, copied to a temporary
// home): start-up to the first Chinese reply. Its budget is 50 ms.
void BM_ShippedKnowledgeToFirstReply(benchmark::State& state) {
    const fs::path data = ZUZU_SHIPPED_DATA_DIR;
    if (!fs::exists(data / "startup.xml")) {
        state.SkipWithError("no shipped knowledge");
        return;
    }
    Home home;
    for (const char* name : {"startup.xml", "aiml", "example"}) {
        // Overwrite is needed because Home has already written its own startup.xml. The shipped
        // one replaces it, while Home's config.ini stays.
        fs::copy(data / name, home.Path() / name,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    Services s;
    const zuzu::pet::TProfileFile config((home.Path() / "config.ini").string());
    const std::string hello = "\xC4\xE3\xBA\xC3"; // 你好 in GBK
    int categories = 0;
    for (auto _ : state) {
        zuzu::conversation::TCnChat chat(home.Path(), home.Path(), s.opener, nullptr, nullptr,
                                         s.clock, s.formatter);
        chat.Start();
        benchmark::DoNotOptimize(
            zuzu::pet::FillPlaceholders(chat.Respond(hello), config, s.clock, s.formatter));
        state.PauseTiming();
        categories = chat.Engine().PatternMatcher->CategoryCount();
        chat.FreeEngine();
        // This is the same clean-up as above, for this bot's files.
        fs::remove(home.Path() / "lele.variables");
        fs::remove(home.Path() / "lele.chatlog");
        state.ResumeTiming();
    }
    state.counters["categories"] = categories;
}
BENCHMARK(BM_ShippedKnowledgeToFirstReply)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RespondAndFill(benchmark::State& state) {
    if (!fs::exists(ZUZU_CORPORA_DIR "/alice")) {
        state.SkipWithError("no A.L.I.C.E. corpus");
        return;
    }
    Home home;
    Services s;
    const zuzu::pet::TProfileFile config((home.Path() / "config.ini").string());
    zuzu::conversation::TCnChat chat(home.Path(), home.Path(), s.opener, nullptr, nullptr, s.clock,
                                     s.formatter);
    chat.Start();
    // This waits for the loader before the loop, so only replies are timed.
    chat.WaitForLoader();
    const std::vector<std::string> inputs = Inputs();
    std::size_t i = 0;
    std::size_t empty = 0;
    for (auto _ : state) {
        const std::string reply =
            zuzu::pet::FillPlaceholders(chat.Respond(inputs[i]), config, s.clock, s.formatter);
        empty += reply.empty() ? 1u : 0u;
        benchmark::DoNotOptimize(reply);
        // The index wraps to the first input after the last.
        i = i + 1 == inputs.size() ? 0 : i + 1;
    }
    // Counting one item per reply makes the report show replies per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // This is the share of replies that came back empty after filling, in percent.
    state.counters["empty%"] =
        100.0 * static_cast<double>(empty) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RespondAndFill)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
