/*
 * Checks TSimpleSubstituter against a table of cases. Each case runs through its own fresh
 * substituter, and the pairs apply in the order they were added.
 */
#include "core/text/SimpleSubstituter.h"

#include <gtest/gtest.h>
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
        // A new substituter per case keeps pairs from carrying over. In the second case "A"
        // becomes "B", and the second pair then turns that "B" into "C", because each pair runs
        // over the previous pair's output.
        TSimpleSubstituter s;
        for (const auto& [find, replacement] : c.pairs) {
            s.AddSubstitution(find, replacement);
        }
        EXPECT_EQ(s.Substitute(c.text), c.expected) << c.text;
    }
}

} // namespace
