#include "text/NoCase.h"

#include <gtest/gtest.h>

using namespace zuzu::text;

// 0xB0 0x41 and 0xB0 0x61 are two different GBK characters whose trail bytes
// happen to be the codes of "A" and "a": they must never compare equal.
const std::string kCharTrailA = "\xB0\x41";
const std::string kCharTrailLowerA = "\xB0\x61";

TEST(NoCase, FoldsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("Hello", "hELLO"));
    EXPECT_FALSE(EqualsNoCase(kCharTrailA, kCharTrailLowerA));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    EXPECT_EQ(CompareNoCase("", ""), 0);
    EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
}

TEST(NoCase, CaseMappingLeavesDoubleByteCharactersAlone) {
    EXPECT_EQ(UpperCase("hi " + kCharTrailLowerA + "x"), "HI " + kCharTrailLowerA + "X");
    EXPECT_EQ(LowerCase("HI " + kCharTrailA + "X"), "hi " + kCharTrailA + "x");
}

TEST(NoCase, FindsOnlyAtCharacterStarts) {
    EXPECT_EQ(FindNoCase(" i dont know ", " DONT "), 2u);
    // "A" is the trail byte of the first character, not a character of its own.
    EXPECT_EQ(FindNoCase(kCharTrailA + "A", "a"), 2u);
    EXPECT_EQ(FindNoCase(kCharTrailA, "A"), std::string_view::npos);
    EXPECT_EQ(FindNoCase("abcabc", "ABC", 1), 3u);
}

TEST(NoCase, TrimsBlanksAtBothEnds) {
    EXPECT_EQ(Trim("  a b\t\r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
}
