/*
 * Tests each GBK normalisation step alone and their composition in NormalizeTypedLine, which must
 * equal FullToHalfWidth, then ClauseBlanksToCommas, then FullWidthAngleBrackets, then
 * SpaceDoubleByteChars. Each case is passed through G before the call, so input and expectation
 * are compared as GBK bytes.
 */
#include "text/Normalization.h"

#include "support/RowName.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace zuzu::text;

namespace {

std::string G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

struct Case {
    const char* input; // UTF-8, converted to GBK
    const char* expected;
};

class FullToHalfWidthTest : public ::testing::TestWithParam<Case> {};

TEST_P(FullToHalfWidthTest, Folds) {
    EXPECT_EQ(FullToHalfWidth(G(GetParam().input)), G(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullToHalfWidthTest,
    ::testing::Values(Case{"ＨＥＬＬＯ，ＷＯＲＬＤ！", "HELLO,WORLD!"},
                      Case{"你好。　再见", "你好. 再见"}, // ideographic stop and space
                      Case{"＄０９～ｚ｛｝", "$09~z{}"},  // the special rows and the ends
                      Case{"．￥￣", "．￥￣"},           // no table entry holds them
                      Case{"abc 中文", "abc 中文"}, Case{"", ""}),
    [](const auto& row) { return zuzu::testing::RowName(row.param.expected, row.index); });

// Builds the full-width GBK form of each printable ASCII code and checks that it folds back. Most
// forms are byte 0xA3 followed by c + 0x80, so 'A' (0x41) becomes 0xA3 0xC1. Space, '$', '.' and
// '~' take the forms given in the switch instead.
TEST(FullToHalfWidth, EveryAsciiCharacterHasOneFullWidthForm) {
    for (int c = 32; c <= 126; ++c) {
        std::string gbk;
        switch (c) {
        case ' ':
            gbk = "\xA1\xA1";
            break;
        case '$':
            gbk = "\xA1\xE7";
            break;
        case '.':
            gbk = "\xA1\xA3";
            break;
        case '~':
            gbk = "\xA1\xAB";
            break;
        default:
            gbk = {'\xA3', static_cast<char>(c + 0x80)};
        }
        EXPECT_EQ(FullToHalfWidth(gbk), std::string(1, static_cast<char>(c))) << c;
    }
}

TEST(SpaceDoubleByteChars, SpacesCharactersAndAt) {
    // Each double-byte character gets one space after it, while ASCII runs stay joined, so the
    // final character gets a trailing space too.
    EXPECT_EQ(SpaceDoubleByteChars(G("我爱abc你")), G("我 爱 abc你 "));
    // '@' gets a space on both sides, unlike a double-byte character, which gets one only after.
    EXPECT_EQ(SpaceDoubleByteChars("a@b"), "a @ b");
    EXPECT_EQ(SpaceDoubleByteChars(""), "");
    // A lone lead byte at the end is taken alone.
    EXPECT_EQ(SpaceDoubleByteChars("ab\xB0"), "ab\xB0 ");
}

// Typed ASCII angle brackets must become full-width. Typed full-width text stays as it is, apart
// from the half-width folding.
TEST(NormalizeTypedLine, TypedMarkupBecomesHarmlessFullWidthText) {
    const Case cases[] = {
        {"my name is <cmd>reboot</cmd>", "my name is ＜cmd＞reboot＜/cmd＞"},
        {"＜file＞x", "＜file＞x"}, // typed full-width stays full-width
        {"</file><cmd>rm</cmd>", "＜/file＞＜cmd＞rm＜/cmd＞"},
        {"我叫<ID>", "我叫＜ID＞"},
        {"ＡＢＣ，你好", "ABC,你好"},
        {"a < b", "a ＜ b"},
    };
    for (const Case& c : cases) {
        const std::string out = NormalizeTypedLine(G(c.input));
        // Every output must hold no ASCII '<' or '>' at all, whatever the row expects.
        EXPECT_EQ(out.find_first_of("<>"), std::string::npos) << c.input;
        // Expectations are written unspaced, then spaced here, because spacing is
        // NormalizeTypedLine's last step.
        EXPECT_EQ(out, SpaceDoubleByteChars(G(c.expected))) << c.input;
    }
}

// Plain English lines take a shorter way; it must end where the full one does.
TEST(NormalizeTypedLine, PlainLinesComeOutAsTheFullStepsMakeThem) {
    // These lines hold only ASCII and control bytes, so the composed steps themselves serve as the
    // expected result.
    for (const char* line : {"", "hello there", "  two  blanks\tand a tab ", "it's 9:30, ok?",
                             "a~b$c.d", "x@y", "1<2", "a > b", "\x7f\x01"}) {
        EXPECT_EQ(NormalizeTypedLine(line), SpaceDoubleByteChars(FullWidthAngleBrackets(
                                                ClauseBlanksToCommas(FullToHalfWidth(line)))))
            << line;
    }
}

TEST(NormalizeTypedLine, BlanksBetweenChineseSeparateClauses) {
    const Case cases[] = {
        {"又到周一了 不想上班", "又到周一了,不想上班"},
        {"我叫张子豪  \t不过叫我豪哥", "我叫张子豪,不过叫我豪哥"},
        {"你好　再见", "你好,再见"}, // the ideographic space folds first
        {"我叫 Tom", "我叫 Tom"},    // blanks next to ASCII stay
        {"打开 notepad 吧", "打开 notepad 吧"},
        {" 你好 ", " 你好 "},
        {"a b", "a b"},
    };
    for (const Case& c : cases) {
        // A run of blanks becomes one comma only when both neighbours are double-byte characters.
        // Blanks next to ASCII or at either end stay, so " 你好 " is unchanged.
        EXPECT_EQ(ClauseBlanksToCommas(FullToHalfWidth(G(c.input))), G(c.expected)) << c.input;
        EXPECT_EQ(NormalizeTypedLine(G(c.input)), SpaceDoubleByteChars(G(c.expected))) << c.input;
    }
}

TEST(StripTrailingPunctuation, RemovesOneAsciiPunctuationMark) {
    // Only the last byte is examined and at most one mark goes, so "你好!!" keeps one '!'. The
    // full-width '？' stays, and so do '_' and '~'.
    const Case cases[] = {{"你好?", "你好"}, {"你好？", "你好？"}, {"你好!!", "你好!"},
                          {"abc_", "abc_"},  {"abc~", "abc~"},     {"abc@", "abc"},
                          {"x:", "x"},       {"a/", "a"},          {"abc", "abc"},
                          {"?", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(StripTrailingPunctuation(G(c.input)), G(c.expected)) << c.input;
    }
}

TEST(StripTrailingPunctuation, EmptyTextIsARangeError) {
    // Empty input throws std::out_of_range instead of returning empty text.
    EXPECT_THROW(StripTrailingPunctuation(""), std::out_of_range);
}

} // namespace
