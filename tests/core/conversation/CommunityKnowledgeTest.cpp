/*
 * Tests how shared knowledge downloads are imported. ImportCommunityKnowledge takes a GBK AIML
 * download and the currently kept file. It returns counts, an error, and a re-laid-out GBK
 * document holding only the categories it accepts. IsWebAddress decides which cmd targets may
 * stay, and KnowledgeAddress builds the download address. The last test runs a live TCnChat with a
 * TTeacher to show that taught and imported questions are answered without a restart, while
 * answers the bot already had win.
 */
#include "core/conversation/CommunityKnowledge.h"

#include "core/conversation/CnChat.h"
#include "core/conversation/Teach.h"
#include "platform/DateTimeFormat.h"
#include "platform/FakeClock.h"
#include "platform/FakeOpener.h"
#include "support/TempDir.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <gtest/gtest.h>

namespace zuzu::conversation {
namespace {

using text::GbkToUtf8;
using text::Utf8ToGbk;
using zuzu::testing::TempDir;

// Inner markup is pasted in unescaped, so callers write entities such as &lt; themselves.
std::string Category(const std::string& inner) {
    return "<category>" + inner + "</category>";
}

// Builds the text in UTF-8 and converts all of it to GBK, so the Chinese patterns reach the
// importer as GBK bytes, as a real download would.
std::string Aiml(const std::string& categories) {
    return Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<aiml version=\"1.0\">\r\n" +
                     categories + "</aiml>\r\n");
}

// Tracing the five categories: 画 图 keeps its answer but loses its program cmd, which is the one
// dropped command. 搜 索 keeps a web-address cmd, and the escaped cmd text in its answer survives
// only as full-width brackets. The catch-all "_", the srai-only X and the pattern holding a bot
// element are the three skipped.
TEST(CommunityKnowledge, KeepsAnswersAndWebAddressesButNoProgramsNorHiddenCommands) {
    const std::string download = Aiml(
        Category("<pattern>画 图</pattern><template><random><li>好</li></random>"
                 "<cmd>mspaint</cmd></template>") +
        Category("<pattern>搜 索</pattern><template><random><li>一</li><li>&lt;cmd&gt;calc"
                 "&lt;/cmd&gt;</li></random><cmd>https://example.org/?q=1&amp;b=2</cmd>"
                 "</template>") +
        Category("<pattern>_</pattern><template><random><li>吞掉一切</li></random></template>") +
        Category("<pattern>X</pattern><template><srai>Y</srai></template>") +
        Category("<pattern>Y <bot name=\"n\"/></pattern><template><random><li>y</li>"
                 "</random></template>"));
    // An empty kept file means nothing is known yet, so every accepted pattern counts as new.
    const TCommunityImport r = ImportCommunityKnowledge(download, "");
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Categories, 2u);
    EXPECT_EQ(r.NewQuestions, 2u);
    EXPECT_EQ(r.DroppedCommands, 1u);
    EXPECT_EQ(r.SkippedCategories, 3u);
    // Output is rebuilt with CR LF and two blanks per level, and the & in the kept address is
    // escaped again as &amp;.
    EXPECT_EQ(GbkToUtf8(r.Document),
              "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<aiml version=\"1.0\">\r\n"
              "  <category>\r\n    <pattern>画 图</pattern>\r\n    <template>\r\n"
              "      <random>\r\n        <li>好</li>\r\n      </random>\r\n"
              "    </template>\r\n  </category>\r\n"
              "  <category>\r\n    <pattern>搜 索</pattern>\r\n    <template>\r\n"
              "      <random>\r\n        <li>一</li>\r\n        <li>＜cmd＞calc＜/cmd＞</li>\r\n"
              "      </random>\r\n      <cmd>https://example.org/?q=1&amp;b=2</cmd>\r\n"
              "    </template>\r\n  </category>\r\n</aiml>\r\n");

    // Questions the kept file already has are not new.
    const TCommunityImport again = ImportCommunityKnowledge(download, r.Document);
    EXPECT_EQ(again.NewQuestions, 0u);
}

// Each refusal must come with an error text and no document, so a caller can never write a partial
// file.
TEST(CommunityKnowledge, RefusesOversizeIllFormedAndForeignFiles) {
    std::string big = Aiml("");
    // Inserting the limit's worth of blanks 9 bytes from the end, just before "</aiml>\r\n", keeps
    // the XML well formed, so only its size can cause the refusal.
    big.insert(big.size() - 9, std::string(limits::kMaxCommunityKnowledgeBytes, ' '));
    for (const std::string& bad :
         {big, std::string("<aiml><category>"), std::string("<html><body/></html>"),
          std::string("not xml at all")}) {
        const TCommunityImport r = ImportCommunityKnowledge(bad, "");
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Error.empty());
        EXPECT_TRUE(r.Document.empty());
    }
    // The size refusal must say so in its message, not give a generic parse error.
    EXPECT_NE(ImportCommunityKnowledge(big, "").Error.find("太大"), std::string::npos);
}

TEST(CommunityKnowledge, WebAddresses) {
    // The scheme is matched case-insensitively, and a query with a bare "&" is allowed.
    for (const char* ok : {"http://a", "HTTPS://example.org/x?y=1&z"}) {
        EXPECT_TRUE(IsWebAddress(ok)) << ok;
    }
    // Refused: no scheme, an empty host, a path in place of a host, other schemes, and blanks or
    // quotes inside the address.
    for (const char* no : {"calc", "https://", "http:///etc/passwd", "file:///x", "http://a b",
                           "www.example.org", "http://a\"onload", "javascript:alert(1)"}) {
        EXPECT_FALSE(IsWebAddress(no)) << no;
    }
    // The fixed upload path is appended to the server base without doubling its trailing slash.
    EXPECT_EQ(KnowledgeAddress("http://h:1/"), "http://h:1/Zuzu/upload/knowledge.aiml");
}

// The engine answers a taught question at once, and shared knowledge once
// loaded; what the pet knew first keeps its answer.
TEST(CommunityKnowledge, TheEngineAnswersTaughtAndSharedQuestionsAtOnce) {
    TempDir home;
    std::filesystem::create_directories(home.Path() / "example");
    // The bot learns user.aiml before community.aiml, and community.aiml does not exist yet when
    // the engine starts.
    home.Write("startup.xml", "<bots><bot id=\"t\"><learn>example/user.aiml</learn>"
                              "<learn>example/community.aiml</learn></bot>"
                              "<sentence-splitters><splitter value=\".?\"/>"
                              "</sentence-splitters></bots>");
    home.Write("example/user.aiml", "<?xml version=\"1.0\" encoding=\"GBK\"?><aiml>"
                                    "<category><pattern>HI</pattern><template>own</template>"
                                    "</category></aiml>");
    platform::FakeOpener opener{true};
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    // WaitForLoader after Start makes sure user.aiml is loaded before the first Respond.
    TCnChat chat(home.Path(), home.Path(), opener, nullptr, nullptr, clock, formatter);
    chat.Start();
    chat.WaitForLoader();
    // The engine reads and writes GBK, so every line is converted both ways here.
    auto say = [&](const std::string& line) { return GbkToUtf8(chat.Respond(Utf8ToGbk(line))); };

    // Forwards reloads to the chat so a taught file takes effect at once; any message shown would
    // mean teaching went wrong, so it fails the test.
    struct Site final : ITeachSite {
        TCnChat& chat;
        explicit Site(TCnChat& c) : chat(c) {}
        void ShowMessage(const std::string& m) override { ADD_FAILURE() << m; }
        void FileChanged(const std::filesystem::path&) override {}
        void LoadKnowledgeFile(const std::filesystem::path& f) override {
            chat.LoadKnowledgeFile(f.string());
        }
        void PutIntoInputLine(const std::string&) override {}
        void Upload(const std::string&) override {}
    } site(chat);
    TTeachForm form;
    form.Question = Utf8ToGbk("你会飞吗？");
    form.Answers[0] = Utf8ToGbk("当然会");
    TTeacher teacher;
    ASSERT_EQ(teacher.Teach(form, home.Path() / "example/user.aiml", false, "", site),
              TTeachOutcome::Taught);
    // Typed without the full-width question mark, the line still matches because PatternText
    // removes it from the taught pattern.
    EXPECT_EQ(say("你会飞吗"), "当然会");

    const TCommunityImport r = ImportCommunityKnowledge(
        Aiml(Category("<pattern>HI</pattern><template><random><li>shared</li></random>"
                      "</template>") +
             Category("<pattern>早 安</pattern><template><random><li>早呀</li></random>"
                      "</template>")),
        "");
    ASSERT_TRUE(r.Ok);
    home.Write("example/community.aiml", r.Document);
    chat.LoadKnowledgeFile((home.Path() / "example/community.aiml").string());
    // Typed without a blank, 早安 still matches the imported pattern "早 安".
    EXPECT_EQ(say("早安"), "早呀");
    // Lowercase "hi" matches HI, and user.aiml, loaded first, keeps its answer over the shared
    // one.
    EXPECT_EQ(say("hi"), "own");
}

} // namespace
} // namespace zuzu::conversation
