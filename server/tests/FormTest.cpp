// What clients send, read strictly: fields, encodings, numbers, cookies,
// and the write limit on its injected clock.

#include "Form.h"

#include "Knowledge.h"
#include "Pages.h"
#include "RateLimiter.h"
#include "ServerTestSupport.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>

namespace zuzu::server {
namespace {

// Each case either names the expected value of "qu" or expects the whole query to be refused.
// Percent-escaped and raw GBK both come out as UTF-8. "+" becomes a blank only when plusIsBlank is
// true. Control characters such as %0A and %00 each become a blank. A key with no "=" has an empty
// value. A "%" not followed by two hex digits refuses the entire query.
TEST(Form, DecodesUtf8AndGbkAndRefusesBrokenEscapes) {
    const std::string nihao = "\xE4\xBD\xA0\xE5\xA5\xBD"; // 你好 in UTF-8
    struct Case {
        std::string query;
        bool plusIsBlank;
        std::optional<std::string> value; // of "qu"; nullopt: the whole query is refused
    };
    const Case cases[] = {
        {"qu=%E4%BD%A0%E5%A5%BD", false, nihao},
        {"qu=%C4%E3%BA%C3", false, nihao},          // the same in GBK
        {"qu=\xC4\xE3\xBA\xC3", false, nihao},      // raw GBK bytes
        {"qu=" + nihao, false, nihao},              // raw UTF-8 bytes
        {"qu=1+1", false, "1+1"},                   // the pet writes "+" unescaped
        {"qu=a+b", true, "a b"},                    // a form body's blank
        {"qu=a%0Ab%00", false, "a b "},             // no control character survives
        {"x=1&qu=first&qu=second", false, "first"}, // the first of two wins
        {"qu", false, ""},
        {"qu=%ZZ", false, std::nullopt},
        {"qu=%4", false, std::nullopt},
        {"qu=abc%", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto form = Form::Parse(c.query, c.plusIsBlank);
        // A parse result that differs from the expectation stops the case here, before *c.value or
        // form-> could be used.
        ASSERT_EQ(form.has_value(), c.value.has_value());
        if (form) {
            // A field that is missing compares as "<absent>" and so fails visibly instead of
            // matching an empty string.
            EXPECT_EQ(form->Get("qu").value_or("<absent>"), *c.value);
        }
    }
}

TEST(Form, RefusesTooManyFields) {
    std::string query;
    // Runs kMaxFormFields + 1 times, one field past the limit. The trailing "&" only adds an empty
    // segment.
    for (std::size_t i = 0; i <= kMaxFormFields; ++i) {
        query += "k" + std::to_string(i) + "=v&";
    }
    EXPECT_FALSE(Form::Parse(query, false));
}

TEST(Form, WholeNumbersFromZeroTo2Pow31Minus1) {
    // Only plain digits are accepted; leading zeros are allowed. The largest value is 2147483647,
    // and one more fails. Signs, decimals, exponents, blanks and the empty string all give
    // nullopt.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"57", 57},
        {"0042", 42},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseWhole(text), expected) << text;
    }
}

TEST(Form, FindsTheOwnerCookieAmongOthers) {
    // The cookie name must match whole. "xzuzu_owner" and "zuzu_owne" are not taken for
    // "zuzu_owner".
    EXPECT_EQ(CookieValue("a=1; zuzu_owner=abc; b=2", "zuzu_owner"), "abc");
    EXPECT_EQ(CookieValue("zuzu_owner=abc", "zuzu_owner"), "abc");
    EXPECT_FALSE(CookieValue("xzuzu_owner=abc; zuzu_owne=1", "zuzu_owner"));
    EXPECT_FALSE(CookieValue("", "zuzu_owner"));
}

TEST(Pages, EscapeLeavesNoMarkup) {
    EXPECT_EQ(pages::Escape("<script>alert('x')</script> & \"q\""),
              "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;");
}

TEST(Pages, QuestionsShowWithoutThePatternBlanksAndLongNamesAreCut) {
    // As these cases show, a blank between two Chinese characters and the trailing blank are
    // dropped. Blanks next to Latin words stay, and so does the doubled blank before "Jerry".
    EXPECT_EQ(pages::DisplayForm("你 好 "), "你好");
    EXPECT_EQ(pages::DisplayForm("你 好 Tom 和  Jerry"), "你好 Tom 和  Jerry");
    EXPECT_EQ(pages::DisplayForm("what is  it "), "what is  it");
    // Shorten counts characters, not bytes. Ten characters cut at 8 give eight characters followed
    // by "…". Two characters are below the limit and come back unchanged.
    EXPECT_EQ(pages::Shorten("一二三四五六七八九十", 8), "一二三四五六七八…");
    EXPECT_EQ(pages::Shorten("乐乐", 8), "乐乐");
}

TEST(Knowledge, OnlyWebAddressesTravelAsCommands) {
    // A command passes only with an http or https scheme, in any case, a host after "//", and no
    // blank anywhere. A bare program name, a file URL or a javascript URL fails.
    const std::pair<const char*, bool> cases[] = {
        {"http://example.org", true},
        {"HTTPS://example.org/a?b=c", true},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"notepad", false},
        {"file:///etc/passwd", false},
        {"http://a b", false},
        {"rm -rf ~ http://x", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [command, ok] : cases) {
        EXPECT_EQ(knowledge::IsWebAddress(command), ok) << command;
    }
}

TEST(Knowledge, CategoryInTheTeachDialoguesLayoutInGbk) {
    // The question is stored in UTF-8 with a trailing blank and is written out in GBK. Answers are
    // XML-escaped, the command goes in <cmd>, and every line ends in CRLF with fixed indentation.
    TaughtPair pair{"\xE4\xBD\xA0 \xE5\xA5\xBD ", {"a<b", "c&d"}, "http://x.org"};
    EXPECT_EQ(knowledge::Category(pair), "  <category>\r\n"
                                         "    <pattern>\xC4\xE3 \xBA\xC3 </pattern>\r\n"
                                         "    <template>\r\n"
                                         "      <random>\r\n"
                                         "        <li>a&lt;b</li>\r\n"
                                         "        <li>c&amp;d</li>\r\n"
                                         "      </random>\r\n"
                                         "      <cmd>http://x.org</cmd>\r\n"
                                         "    </template>\r\n"
                                         "  </category>\r\n");
}

TEST(RateLimiter, RefusesPastTheLimitUntilTheBlockEnds) {
    testing::FakeClock clock;
    // The limit is three writes per minute, with a 600-second block after that. Right after the
    // fourth call the wait is the full 600 seconds. At 599 seconds the address is still refused,
    // and at 600 it is allowed again.
    RateLimiter limiter(clock, 3, std::chrono::seconds(600));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.Allow("10.0.0.1"));
    }
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
    EXPECT_TRUE(limiter.Allow("10.0.0.2")) << "another address is not blocked";
    EXPECT_EQ(limiter.RetryAfterSeconds("10.0.0.1"), 600);
    clock.Advance(std::chrono::seconds(599));
    EXPECT_FALSE(limiter.Allow("10.0.0.1"));
    clock.Advance(std::chrono::seconds(1));
    EXPECT_TRUE(limiter.Allow("10.0.0.1"));
}

TEST(RateLimiter, AFreshMinuteStartsAFreshCount) {
    testing::FakeClock clock;
    RateLimiter limiter(clock, 2, std::chrono::seconds(600));
    EXPECT_TRUE(limiter.Allow("a"));
    EXPECT_TRUE(limiter.Allow("a"));
    // Exactly 60 seconds later the count starts over, so two more writes pass and the third is
    // refused.
    clock.Advance(std::chrono::seconds(60));
    EXPECT_TRUE(limiter.Allow("a"));
    EXPECT_TRUE(limiter.Allow("a"));
    EXPECT_FALSE(limiter.Allow("a"));
}

} // namespace
} // namespace zuzu::server
