/*
 * Tests the GBK conversions. Text must survive the trip through UTF-8 and through UTF-16. Text GBK
 * cannot hold, and malformed UTF-8, must become '?'. Undecodable GBK must become U+FFFD. The UTF-8
 * validator must reject overlong, surrogate and truncated forms.
 */
#include "text/Gbk.h"

#include <gtest/gtest.h>

using namespace zuzu::text;

TEST(Gbk, RoundTripsChineseAndAscii) {
    const std::string utf8 = "你好, Zuzu! 我爱abc";
    const std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk, "\xC4\xE3\xBA\xC3, Zuzu! \xCE\xD2\xB0\xAE"
                   "abc");
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    // The UTF-16 path must give back the same GBK bytes as the direct one.
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);
}

TEST(Gbk, ReplacesWhatCannotBeConverted) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"emoji has no GBK form",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"malformed UTF-8 byte",
         "a\xFF"
         "b",
         "a?b"},
        {"truncated sequence at end", "a\xE4\xBD", "a?"},
        {"euro sign is 0x80 in CP936", "\xE2\x82\xAC", "\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.in), c.out) << c.name;
    }
    // A lone lead byte cannot start a GBK character: it becomes U+FFFD.
    EXPECT_EQ(GbkToUtf8("a\xC4"), "a\xEF\xBF\xBD");
    // Whatever bytes go in, GbkToUtf8 must produce well-formed UTF-8.
    EXPECT_TRUE(IsValidUtf8(GbkToUtf8("\xFF\xFE\x81")));
}

TEST(Gbk, ValidatesUtf8) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("你好"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));       // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE4\xBD"));       // truncated
    EXPECT_EQ(CharToGbk(U'\x4F60'), "\xC4\xE3"); // 你
    EXPECT_EQ(CharToGbk(U'\x1F600'), "?");
}
