/*
 * Tests TStringTokenizer. It splits GBK text at any of its single-byte delimiters and drops the
 * empty tokens between adjacent delimiters. A byte that follows a lead byte is never taken as a
 * delimiter.
 */
#include "text/StringTokenizer.h"

#include <gtest/gtest.h>

using namespace zuzu::text;
using Tokens = std::vector<std::string>;

namespace {

struct Case {
    std::string delimiters;
    std::string text;
    Tokens expected;
};

TEST(StringTokenizer, SplitsAtSingleByteDelimiters) {
    const Case cases[] = {
        {".!?", "a. b!!c", {"a", " b", "c"}},
        {".!?", "...!?", {}},
        {" ", "  two  words ", {"two", "words"}},
        {"|", "\x81\x7C|x", {"\x81\x7C", "x"}},   // the trail byte 0x7C is no delimiter
        {" ", "\xB0\x20x y", {"\xB0\x20x", "y"}}, // nor a space after a lead byte
        {" ", "\x80 x", {"\x80", "x"}},           // 0x80 stands alone
        {".", "", {}},
    };
    for (const Case& c : cases) {
        TStringTokenizer t(c.delimiters);
        t.Tokenize(c.text);
        EXPECT_EQ(t.Tokens(), c.expected) << c.text;
        EXPECT_EQ(t.Count(), static_cast<int>(c.expected.size()));
    }
}

// An empty delimiter set falls back to a single space, which Delimiters() then reports, so "b.c"
// stays one token.
TEST(StringTokenizer, EmptyDelimitersBecomeASpace) {
    TStringTokenizer t("");
    t.Tokenize("a b.c");
    EXPECT_EQ(t.Tokens(), (Tokens{"a", "b.c"}));
    EXPECT_EQ(t.Delimiters(), " ");
    EXPECT_EQ(t.Text(), "a b.c");
}

// A second Tokenize replaces the first call's tokens instead of appending to them.
TEST(StringTokenizer, RetokenizingReplacesTokens) {
    TStringTokenizer t(",");
    t.Tokenize("a,b");
    t.Tokenize("c");
    EXPECT_EQ(t.Tokens(), (Tokens{"c"}));
}

} // namespace
