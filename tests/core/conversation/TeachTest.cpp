#include "core/conversation/Teach.h"

#include "support/TempDir.h"
#include "text/Gbk.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace zuzu::conversation {
namespace {

using text::GbkToUtf8;
using text::Utf8ToGbk;
using zuzu::testing::TempDir;

// Fills only as many answers as the form has room for, and converts every box to GBK the way the
// dialogue would.
TTeachForm Form(const std::string& question, std::vector<std::string> answers,
                const std::string& command = {}) {
    TTeachForm f;
    f.Question = Utf8ToGbk(question);
    for (std::size_t i = 0; i < answers.size() && i < f.Answers.size(); ++i) {
        f.Answers[i] = Utf8ToGbk(answers[i]);
    }
    f.Command = Utf8ToGbk(command);
    return f;
}

// PatternText folds full-width forms, keeps one final mark and removes it if it is a question
// mark, and puts a blank after each Chinese character. It does not trim the line.
TEST(TeachPattern, IsTheQuestionInTheShapeOfATypedLine) {
    struct Case {
        const char* question;
        const char* pattern;
    } cases[] = {
        {"你好？", "你 好 "},        // full-width mark folded, then stripped
        {"你好!!", "你 好 !"},       // one mark only
        {"  ＨＩ你  ", "  HI你   "}, // as typed, not trimmed
        {"a<b", "a＜ b"},            // angle brackets as every typed line has them
        {"abc_", "abc_"},            // "_" is no punctuation here
        {"画图", "画 图 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GbkToUtf8(PatternText(Utf8ToGbk(c.question))), c.pattern) << c.question;
    }
}

// Only lone "*" or "_" tokens and blanks count, so an empty question counts as wildcards but "**"
// does not.
TEST(TeachPattern, OnlyWildcardsAreRecognised) {
    for (const char* p : {"_", "*", " * _ ", "", "   "}) {
        EXPECT_TRUE(OnlyWildcards(p)) << '"' << p << '"';
    }
    for (const char* p : {"_ HI", "* 吗 ", "**", "a"}) {
        EXPECT_FALSE(OnlyWildcards(Utf8ToGbk(p))) << p;
    }
}

// Filled boxes are trimmed and percent-encoded as UTF-8, empty and blank-only boxes are left out,
// and each box keeps its number (an4). The command goes as an6. The question is sent in pattern
// form, so " 你好 " becomes blank, 你, blank, 好, blank, blank.
TEST(TeachUpload, CarriesTrimmedFilledBoxesPercentEncodedAsUtf8) {
    TTeachForm f = Form(" 你好 ", {" a&b=c ", "", "", "#1 2", "   "}, " www.x.org/?q=1 ");
    EXPECT_EQ(UploadAddress("http://127.0.0.1:8080/", PatternText(f.Question), f),
              "http://127.0.0.1:8080/Zuzu/upload/fill.php"
              "?qu=%20%E4%BD%A0%20%E5%A5%BD%20%20"
              "&an1=a%26b%3Dc&an4=%231%202&an6=www.x.org%2F%3Fq%3D1");
    // With no command the an6 field disappears, and a base without a trailing slash still gets
    // exactly one.
    f.Command.clear();
    EXPECT_EQ(UploadAddress("http://h", "X", f),
              "http://h/Zuzu/upload/fill.php?qu=X&an1=a%26b%3Dc&an4=%231%202");
}

// The bytes appended: the root's children lose the white space between
// them, the new category is laid out with CR LF and two blanks a level.
TEST(TeachAppend, WritesTheCategoryLayoutIntoAGbkDocument) {
    const std::string doc = Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                      "<!-- 用户 -->\n<aiml version='1.0'>\n"
                                      "  <category>\n    <pattern>早</pattern>\n"
                                      "    <template>Hi &amp; <star/>\r\n</template>\n"
                                      "  </category>\n</aiml>\n");
    // Unlike the upload, answers here are not trimmed ("一 " stays). Empty boxes are skipped, and <
    // and & in an answer are escaped.
    const TTeachForm f = Form("你好？", {"一 ", "", "", "a<b&c", ""}, "mspaint");
    const TAppendResult r = AppendCategory(doc, PatternText(f.Question), f);
    ASSERT_TRUE(r.Ok) << r.Error;
    // The declaration and comment are kept, single-quoted attributes are rewritten with double
    // quotes, and existing entities are written back escaped.
    EXPECT_EQ(GbkToUtf8(r.Document),
              "<?xml version=\"1.0\" encoding=\"GBK\"?><!-- 用户 --><aiml version=\"1.0\">"
              "<category><pattern>早</pattern><template>Hi &amp; <star/></template>"
              "</category>  <category>\r\n"
              "    <pattern>你 好 </pattern>\r\n"
              "    <template>\r\n"
              "      <random>\r\n"
              "        <li>一 </li>\r\n"
              "        <li>a&lt;b&amp;c</li>\r\n"
              "      </random>\r\n"
              "      <cmd>mspaint</cmd>\r\n"
              "    </template>\r\n"
              "  </category>\r\n</aiml>");
}

// A UTF-8 document with a byte order mark is kept in UTF-8, and the new category follows the root
// tag directly after a CR LF.
TEST(TeachAppend, WritesUtf8IntoAUtf8DocumentWhoseRootHasNoChildren) {
    const std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aiml>\n</aiml>";
    // The blank-only third answer is kept in the document, although the upload would leave it out.
    const TTeachForm f = Form("画图", {"好的", "", "   "});
    const TAppendResult r = AppendCategory(doc, PatternText(f.Question), f);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Document, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><aiml>\r\n"
                          "  <category>\r\n"
                          "    <pattern>画 图 </pattern>\r\n"
                          "    <template>\r\n"
                          "      <random>\r\n"
                          "        <li>好的</li>\r\n"
                          "        <li>   </li>\r\n"
                          "      </random>\r\n"
                          "    </template>\r\n"
                          "  </category>\r\n</aiml>");
}

// Unclosed elements, empty input, two roots, text after the root and a bare & are all refused with
// an XML error.
TEST(TeachAppend, RefusesWhatIsNotOneWellFormedElement) {
    const TTeachForm f = Form("q", {"a"});
    for (const char* doc : {"<aiml><category></aiml>", "", "<a/><b/>", "<aiml>x</aiml>tail",
                            "<aiml attr='1' attr2=\"2\"><li>&</li>"}) {
        const TAppendResult r = AppendCategory(doc, "q", f);
        EXPECT_FALSE(r.Ok) << doc;
        EXPECT_NE(r.Error.find("XML"), std::string::npos) << doc;
    }
    const TAppendResult r = AppendCategory("<aiml>\n<category>\n</aiml>", "q", f);
    EXPECT_NE(r.Error.find("第 3 行"), std::string::npos) << r.Error;
}

TEST(TeachAppend, KeepsAnAttributeThatHoldsADoubleQuote) {
    // A single-quoted value that holds double quotes is written double-quoted with &quot; so the
    // attribute survives intact.
    const TAppendResult r = AppendCategory("<aiml note='say \"hi\"'/>", "Q", Form("q", {"a"}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(r.Document.starts_with("<aiml note=\"say &quot;hi&quot;\">")) << r.Document;
}

// Each node's Parent is its index in the list, or -1 for the root, and attributes are children of
// their element. Runs of blanks in text are collapsed and trimmed. Comments, empty elements, CDATA
// and blank-only text are left out, as the template showing only "Hi" shows.
TEST(TeachTree, ShowsElementsAttributesAndNormalisedText) {
    const std::string doc =
        Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?><!-- c --><aiml version=\"1.0\" x='y'>"
                  "<category><pattern>  你   好 </pattern><template>Hi<star/><![CDATA[raw]]>"
                  "</template></category>\n  \n</aiml>");
    std::vector<std::pair<int, std::string>> lines;
    for (const TTreeNode& n : ElementTree(doc)) {
        lines.emplace_back(n.Parent, GbkToUtf8(n.Text));
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {-1, "Element \"aiml\""},    {0, "  * Attribute version=1.0"},
        {0, "  * Attribute x=y"},    {0, "Element \"category\""},
        {3, "Element \"pattern\""},  {4, "你 好"},
        {3, "Element \"template\""}, {6, "Hi"},
    };
    EXPECT_EQ(lines, expected);
    // An unreadable file gives an empty tree rather than an error.
    EXPECT_TRUE(ElementTreeOfFile("/no/such/file.aiml").empty());
}

// What the dialogue was asked to do, in order.
class RecordingSite final : public ITeachSite {
public:
    void ShowMessage(const std::string& utf8) override { Events.push_back("message " + utf8); }
    void FileChanged(const std::filesystem::path& f) override {
        Events.push_back("tree " + f.filename().string());
    }
    void LoadKnowledgeFile(const std::filesystem::path& f) override {
        Events.push_back("load " + f.filename().string());
    }
    void PutIntoInputLine(const std::string& q) override {
        Events.push_back("input " + GbkToUtf8(q));
    }
    void Upload(const std::string& address) override { Events.push_back("upload " + address); }
    std::vector<std::string> Events;
};

class TeacherTest : public ::testing::Test {
protected:
    TeacherTest() { dir.Write("user.aiml", kEmpty); }
    static constexpr const char* kEmpty = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<aiml/>\n";
    std::filesystem::path File() const { return dir / "user.aiml"; }
    TTeachOutcome Teach(const TTeachForm& f, bool upload = true) {
        return teacher.Teach(f, File(), upload, "http://s", site);
    }

    TempDir dir;
    TTeacher teacher;
    RecordingSite site;
};

// The file is written before the tree is refreshed and reloaded, and the upload comes last.
TEST_F(TeacherTest, TeachesWritesLoadsFillsTheInputLineAndUploadsInThatOrder) {
    EXPECT_EQ(Teach(Form("你好", {"嗨"})), TTeachOutcome::Taught);
    const std::vector<std::string> expected = {
        "tree user.aiml", "load user.aiml", "input 你好",
        "upload http://s/Zuzu/upload/fill.php?qu=%E4%BD%A0%20%E5%A5%BD%20&an1=%E5%97%A8"};
    EXPECT_EQ(site.Events, expected);
    EXPECT_NE(GbkToUtf8(dir.Read("user.aiml")).find("<pattern>你 好 </pattern>"),
              std::string::npos);
    // The last question is kept as typed, not in its spaced pattern form.
    EXPECT_EQ(GbkToUtf8(teacher.LastTaughtQuestion()), "你好");
}

// Questions are compared trimmed, so " 你好" and "你好 " are the same. A repeat is refused even with a
// different answer, and nothing is reported, written or uploaded.
TEST_F(TeacherTest, TheSameQuestionTwiceWritesAndUploadsOnce) {
    EXPECT_EQ(Teach(Form(" 你好", {"嗨"})), TTeachOutcome::Taught);
    const std::string once = dir.Read("user.aiml");
    site.Events.clear();
    EXPECT_EQ(Teach(Form("你好 ", {"别的"})), TTeachOutcome::SameAsLast);
    EXPECT_TRUE(site.Events.empty());
    EXPECT_EQ(dir.Read("user.aiml"), once);
    // Without consent the input line is the last event, so no upload happens.
    EXPECT_EQ(Teach(Form("再见", {"拜"}), false), TTeachOutcome::Taught);
    EXPECT_EQ(site.Events.back(), "input 再见"); // no upload without consent
}

// An empty question, or an empty first answer even with the second filled, is missing input. An
// empty path means no target file. Full-width underscores and question marks still reduce to
// wildcards.
TEST_F(TeacherTest, MissingInputAndTargetAreMessagesAndWriteNothing) {
    struct Case {
        TTeachForm form;
        bool target;
        TTeachOutcome outcome;
        std::string message;
    } cases[] = {
        {Form("", {"a"}), true, TTeachOutcome::MissingInput, "message 输入信息"},
        {Form("q", {"", "b"}), true, TTeachOutcome::MissingInput, "message 输入信息"},
        {Form("q", {"a"}), false, TTeachOutcome::NoTargetFile, "message 先选择要编辑的文件。"},
        {Form("_", {"a"}), true, TTeachOutcome::OnlyWildcards,
         "message " + std::string(kMessageOnlyWildcards)},
        {Form("* ＿？", {"a"}), true, TTeachOutcome::OnlyWildcards,
         "message " + std::string(kMessageOnlyWildcards)},
    };
    for (const Case& c : cases) {
        site.Events.clear();
        EXPECT_EQ(teacher.Teach(c.form, c.target ? File() : std::filesystem::path(), true,
                                "http://s", site),
                  c.outcome);
        EXPECT_EQ(site.Events, std::vector<std::string>{c.message});
    }
    // None of the refused forms touched the file.
    EXPECT_EQ(dir.Read("user.aiml"), kEmpty);
}

// A file that is not well-formed XML gives one message naming the path and nothing else. The
// question is not recorded as taught, so the same question succeeds once the file is fixed.
TEST_F(TeacherTest, ABrokenFileIsReportedAndTheSameQuestionCanBeRetried) {
    dir.Write("user.aiml", "<aiml><category></aiml>");
    EXPECT_EQ(Teach(Form("你好", {"嗨"})), TTeachOutcome::WriteFailed);
    ASSERT_EQ(site.Events.size(), 1u); // nothing loaded, nothing uploaded
    EXPECT_TRUE(site.Events[0].starts_with("message " + File().string() + "：不是格式正确的 XML"))
        << site.Events[0];
    EXPECT_EQ(dir.Read("user.aiml"), "<aiml><category></aiml>");
    EXPECT_EQ(teacher.LastTaughtQuestion(), "");

    dir.Write("user.aiml", kEmpty);
    EXPECT_EQ(Teach(Form("你好", {"嗨"})), TTeachOutcome::Taught);
}

// A read-only file is reported and its bytes are unchanged. A missing file gives a "cannot read"
// message, one message per failure. Teaching works again once write permission is restored.
TEST_F(TeacherTest, AReadOnlyOrMissingFileIsReportedAndLeftAlone) {
    ::chmod(File().c_str(), 0444);
    EXPECT_EQ(Teach(Form("你好", {"嗨"})), TTeachOutcome::WriteFailed);
    EXPECT_EQ(dir.Read("user.aiml"), kEmpty);
    EXPECT_EQ(teacher.Teach(Form("你好", {"嗨"}), dir / "none.aiml", true, "http://s", site),
              TTeachOutcome::WriteFailed);
    ASSERT_EQ(site.Events.size(), 2u);
    EXPECT_TRUE(site.Events[1].starts_with("message 无法读取")) << site.Events[1];
    ::chmod(File().c_str(), 0644);
    EXPECT_EQ(Teach(Form("你好", {"嗨"})), TTeachOutcome::Taught);
}

} // namespace
} // namespace zuzu::conversation
