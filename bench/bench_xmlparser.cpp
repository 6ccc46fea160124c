// Pull-parsing speed over the A.L.I.C.E. knowledge set (about 11 MB, mostly
// UTF-8 declared), part by part as the knowledge loader walks it.

#include "core/aiml/XmlParser.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zuzu::aiml::TPartKind;
using zuzu::aiml::TXmlParser;

namespace {

// Lists the .aiml files of the corpus folder; the error_code overload makes a missing folder give
// an empty list instead of throwing, and each benchmark turns that empty list into a skip.
std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(ZUZU_CORPORA_DIR) / "alice";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".aiml") {
            files.push_back(entry.path());
        }
    }
    return files;
}

const std::vector<std::string>& CorpusTexts() {
    // Read once, on the first call, and kept for the whole run, so the in-memory benchmark times
    // parsing alone; binary mode keeps the bytes exactly as stored.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const auto& path : CorpusFiles()) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream buf;
            buf << in.rdbuf();
            out.push_back(buf.str());
        }
        return out;
    }();
    return texts;
}

// What the loader looks at: every part, the attributes of tags, and the
// template source between its tags.
std::size_t Walk(TXmlParser& p) {
    std::size_t seen = 0;
    // Set one past PartEnd of the template start tag, then used with the end tag's PartBegin to
    // take the source between the two tags.
    std::size_t templateBegin = 0;
    while (p.NextPart()) {
        switch (p.PartKind()) {
        case TPartKind::StartTag:
            // Lengths are summed so the returned count depends on every part read, and the walk
            // cannot be optimised away.
            seen += p.PartAttributes().Value("name").size();
            if (p.PartName() == "template") {
                templateBegin = p.PartEnd() + 1;
            }
            break;
        case TPartKind::EndTag:
            if (p.PartName() == "template") {
                seen += p.SourceText(templateBegin, p.PartBegin()).size();
            }
            break;
        case TPartKind::Text:
            seen += p.PartText().size();
            break;
        default:
            break;
        }
    }
    return seen;
}

void BM_ParseCorpusInMemory(benchmark::State& state) {
    const auto& texts = CorpusTexts();
    if (texts.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    // Total corpus size, so the reported rate is bytes per second over all files.
    std::size_t bytes = 0;
    for (const auto& t : texts) {
        bytes += t.size();
    }
    // One parser serves every text and iteration; each OpenText replaces the document before it is
    // walked.
    TXmlParser p;
    for (auto _ : state) {
        for (const auto& t : texts) {
            p.OpenText(t);
            benchmark::DoNotOptimize(Walk(p));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseCorpusInMemory)->Unit(benchmark::kMillisecond);

void BM_OpenFileAndParseCorpus(benchmark::State& state) {
    const auto files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& f : files) {
        bytes += fs::file_size(f);
    }
    TXmlParser p;
    for (auto _ : state) {
        for (const auto& f : files) {
            // Unlike the in-memory benchmark, the timing here includes opening and reading each
            // file.
            p.OpenFile(f);
            benchmark::DoNotOptimize(Walk(p));
            // Each document is dropped before the next file is opened.
            p.ClearDocument();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_OpenFileAndParseCorpus)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
