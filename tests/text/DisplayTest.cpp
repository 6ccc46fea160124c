/*
 * Tests DisplayForm, which removes blanks lying between two double-byte GBK characters. Blanks at
 * the ends or next to ASCII are kept. Inputs are written in UTF-8 and converted to GBK around each
 * call.
 */
#include "text/Display.h"

#include "text/Gbk.h"
#include "text/Normalization.h"

#include <gtest/gtest.h>

using namespace zuzu::text;

namespace {

struct Case {
    const char* input; // UTF-8, converted to GBK
    const char* expected;
};

class DisplayFormTest : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayFormTest, DropsBlanksBetweenChineseOnly) {
    // The input is converted to GBK, formatted, then converted back for comparison.
    EXPECT_EQ(GbkToUtf8(DisplayForm(Utf8ToGbk(GetParam().input))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayFormTest,
    ::testing::Values(Case{"你是小 明 呀", "你是小明呀"}, Case{"吃 饺 子", "吃饺子"},
                      Case{"打开记 事 本了", "打开记事本了"},
                      Case{"蓝 \t  色", "蓝色"},          // a mixed run goes whole
                      Case{"我叫 Tom 呀", "我叫 Tom 呀"}, // blanks next to ASCII stay
                      Case{"Tom 和 Jerry", "Tom 和 Jerry"},
                      Case{"hello  world", "hello  world"}, // ASCII alone is untouched
                      Case{"您的电脑上没有找到 记 事 本，如果", "您的电脑上没有找到记事本，如果"},
                      Case{" 你 好 ", " 你好 "}, // blanks at the ends stay
                      Case{"１２ 月", "１２月"}, // full-width forms are double-byte
                      Case{"", ""}));

TEST(DisplayForm, UndoesTheSpacingOfATypedLine) {
    const std::string typed = Utf8ToGbk("我叫小雨，喜欢Tom和猫");
    // Spacing a typed line and then formatting it gives back the text except for the blanks beside
    // ASCII, which stay.
    EXPECT_EQ(DisplayForm(SpaceDoubleByteChars(typed)), Utf8ToGbk("我叫小雨，喜欢 Tom和猫 "));
}

TEST(DisplayForm, KeepsALoneLeadByteAtTheEnd) {
    // A lone lead byte at the end is not a whole character, so it is kept as it is.
    EXPECT_EQ(DisplayForm(std::string("a \x81", 3)), std::string("a \x81", 3));
    // The blank before a lone lead byte is dropped, but the lead byte itself is kept.
    EXPECT_EQ(DisplayForm(Utf8ToGbk("中 ") + "\x81"), Utf8ToGbk("中") + "\x81");
}

} // namespace
