#include "text/SimpleSubstituter.h"

#include "text/NoCase.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

using namespace zuzu::text;

namespace {

struct Case {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string text;
    std::string expected;
};

TEST(SimpleSubstituter, AppliesPairsInOrder) {
    const Case cases[] = {
        {{{" DONT ", " DO NOT "}}, " i dont know ", " i DO NOT know "},
        {{{"A", "B"}, {"B", "C"}}, "A", "C"},
        {{{"a", "aa"}}, "aXa", "aaXaa"}, // replaced text is not scanned again
        {{{"", "x"}}, "abc", "abc"},     // an empty find replaces nothing
        {{{"ab", ""}}, "xAByab", "xy"},
        {{{"b", "!"}}, "\xB0\x62 b", "\xB0\x62 !"}, // never inside a double-byte character
        {{}, "same", "same"},
    };
    for (const Case& c : cases) {
        TSimpleSubstituter s;
        for (const auto& [find, replacement] : c.pairs) {
            s.AddSubstitution(find, replacement);
        }
        EXPECT_EQ(s.Substitute(c.text), c.expected) << c.text;
    }
}

} // namespace

namespace {

// The plain form of the substitution: a character-by-character search from
// the start of the text for every occurrence.
std::string ReferenceSubstitute(const std::vector<std::pair<std::string, std::string>>& pairs,
                                std::string text) {
    for (const auto& [find, replacement] : pairs) {
        if (find.empty()) {
            continue;
        }
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = FindNoCase(text, find); at != std::string::npos;
             at = FindNoCase(text, find, from)) {
            out.append(text, from, at - from);
            out += replacement;
            from = at + find.size();
        }
        out.append(text, from, std::string::npos);
        text = std::move(out);
    }
    return text;
}

TEST(SimpleSubstituter, AgreesWithPlainSearchOnRandomDoubleByteText) {
    // Few distinct bytes so that finds occur often; trail bytes that look like
    // letters or spaces, and lone lead bytes at the ends, included.
    const char alphabet[] = {'a', 'A', 'b', 'B', ' ', '\'', '\xB0', '\xC1', '\x80', '\xFF'};
    std::mt19937 rng(20240611);
    auto randomText = [&](std::size_t maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s) {
            c = alphabet[rng() % sizeof alphabet];
        }
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::pair<std::string, std::string>> pairs;
        TSimpleSubstituter s;
        const std::size_t n = rng() % 5;
        for (std::size_t k = 0; k < n; ++k) {
            pairs.emplace_back(randomText(4), randomText(4));
            s.AddSubstitution(pairs.back().first, pairs.back().second);
        }
        const std::string text = randomText(24);
        ASSERT_EQ(s.Substitute(text), ReferenceSubstitute(pairs, text)) << "round " << round;
    }
}

} // namespace
