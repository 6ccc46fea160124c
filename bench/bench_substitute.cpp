// The input substitutions as the matcher runs them before every match: the
// whole input with a space at each end, through 43 English contractions and
// chat spellings, over the A.L.I.C.E. set's 1,000 inputs; and the same
// substitutions over Chinese (GBK) input, where no find can occur.

#include "EnglishSubstitutions.h"
#include "text/SimpleSubstituter.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

zuzu::text::TSimpleSubstituter MakeSubstituter() {
    zuzu::text::TSimpleSubstituter s;
    for (const auto& pair : zuzu::bench::kEnglishSubstitutions) {
        s.AddSubstitution(pair[0], pair[1]);
    }
    return s;
}

std::vector<std::string> AliceInputs() {
    std::vector<std::string> lines;
    std::ifstream in(ZUZU_CORPORA_DIR "/alice-inputs-1000.txt");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(" " + line + " ");
    }
    return lines;
}

void Run(benchmark::State& state, const std::vector<std::string>& inputs) {
    if (inputs.empty()) {
        state.SkipWithError("no inputs");
        return;
    }
    const auto substituter = MakeSubstituter();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(substituter.Substitute(inputs[i]));
        i = i + 1 == inputs.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_SubstituteAliceInputs(benchmark::State& state) {
    Run(state, AliceInputs());
}
BENCHMARK(BM_SubstituteAliceInputs)->Unit(benchmark::kNanosecond);

void BM_SubstituteChineseInputs(benchmark::State& state) {
    // "你好 我是小猪" and the like, spaced as the normalisation leaves them.
    const std::vector<std::string> inputs = {
        " \xC4\xE3 \xBA\xC3 \xA3\xAC \xCE\xD2 \xCA\xC7 \xD0\xA1 \xD6\xED ",
        " \xC4\xE3 \xBD\xD0 \xCA\xB2 \xC3\xB4 \xC3\xFB \xD7\xD6 \xA3\xBF ",
        " \xB4\xF2 \xBF\xAA mp3 \xCE\xC4 \xBC\xFE ",
    };
    Run(state, inputs);
}
BENCHMARK(BM_SubstituteChineseInputs)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
