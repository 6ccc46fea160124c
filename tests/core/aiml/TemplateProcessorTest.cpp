#include "AimlTestSupport.h"
#include "text/Limits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zuzu::aiml;
using zuzu::testing::AimlEngine;

namespace {

struct Case {
    const char* templ;
    const char* reply;
};

TEST(TemplateProcessor, CopiesTextAndDispatchesTags) {
    const Case cases[] = {
        {"Hello <think><set name=\"x\">Tom</set></think> world", "Hello world"},
        {"Hi  <get name=\"x\"/>!", "Hi Tom!"},
        {"a<br/>b", "a b"},
        {"<cmd>notepad</cmd>", "<cmd>notepad</cmd>"},
        {"&lt;b&gt;", "<b>"},
        {"a<!-- note -->b", "ab"},
        {"a<![CDATA[x]]>b", "ab"},
        {"a<![cdata[zz]]>b", "ab"},
        {"<THINK>x</THINK>", ""},
        {"<foo a='1'>x</foo>", "<foo a='1'>x</foo>"},
        {"  text  ", "text"},
        {"<get name=\"y\"/>", ""},
        {"", ""},
        // Spaces: one before a tag preceded by white space, one before text
        // whose source begins with it, none at the very start.
        {"  <get name=\"x\"/>", "Tom"},
        {"a <foo/>b", "a <foo/>b"},
        {"a<foo/> b", "a<foo/> b"},
        {"a\t\n <cmd> b </cmd>\r\nc", "a <cmd> b </cmd> c"},
        // Known elements inside an unknown one are evaluated; a stray end tag
        // of an unknown element is copied.
        {"<speak><get name=\"x\"/></speak>", "<speak>Tom</speak>"},
        {"x</b>y", "x</b>y"},
        // A missing end tag runs the content to the end of the template.
        {"a<uppercase>b c", "aB C"},
        // The end tag must be written as the start tag was; one written
        // otherwise is a stray end tag of think, which evaluates on.
        {"<think>x</think>z", "z"},
        {"<think>x</Think>y</think>z", ""},
    };
    for (const Case& c : cases) {
        AimlEngine e;
        e.engine.Memory->SetVar("x", "Tom");
        EXPECT_EQ(e.Eval(c.templ), c.reply) << c.templ;
    }
}

TEST(TemplateProcessor, ThinkKeepsTheSideEffects) {
    AimlEngine e;
    EXPECT_EQ(e.Eval("Hello <think><set name=\"x\">Tom</set></think> world"), "Hello world");
    EXPECT_EQ(e.engine.Memory->GetVar("x"), "Tom");
}

TEST(TemplateProcessor, DeepNestingIsBoundedAndNeverExhaustsTheStack) {
    const int depth = zuzu::limits::kMaxXmlNesting * 5;
    std::string think;
    std::string upper;
    std::string unknown;
    for (int i = 0; i < depth; ++i) {
        think += "<think>";
        upper += "<uppercase>";
        unknown += "<u>";
    }
    AimlEngine e;
    EXPECT_EQ(e.Eval(think + "<set name=\"x\">deep</set>"), "");
    EXPECT_EQ(e.engine.Memory->GetVar("x"), ""); // beyond the limit nothing is evaluated
    EXPECT_EQ(e.Eval(upper + "a" + "</uppercase>" + "b"), "");
    EXPECT_EQ(e.Eval("<uppercase><uppercase>a</uppercase>b</uppercase>c"), "ABc");
    // The default element does not recurse, so unknown markup of any depth
    // is copied whole.
    EXPECT_EQ(e.Eval(unknown + "x"), unknown + "x");
}

TEST(TemplateProcessor, EveryFailureIsATemplateError) {
    AimlEngine e;
    for (const char* templ : {"<star index=\"0\"/>", "<random></random>", "<random/>",
                              "<input index=\"one\"/>", "a <star index=\"x\"/> b"}) {
        EXPECT_THROW(e.Eval(templ), TTemplateError) << templ;
    }
    // The gossip file cannot be created in a folder that does not exist.
    e.engine.Bot->Folder = e.dir / "missing";
    EXPECT_THROW(e.Eval("<gossip>x</gossip>"), TTemplateError);
}

// A matched template's parts are read once and replayed at every later
// reply: each reply reads exactly as the template scanned afresh would,
// rewinds into random items and skipped conditions included.
TEST(TemplateProcessor, AMatchedTemplateRepliesAsScannedEveryTime) {
    const std::string large = "<random><li>a</li><li>b</li></random>" +
                              std::string(zuzu::limits::kMaxPreparedTemplateBytes, 'x');
    const std::string templs[] = {
        "Hi  <get name=\"x\"/>! <random><li>one <b>1</b></li><li>two</li><li> three "
        "<random><li>3a</li><li>3b</li></random></li></random> end",
        "<condition name=\"x\"><li value=\"Ann\">A</li><li value=\"Tom\">T <get "
        "name=\"x\"/></li><li>other</li></condition> &lt;ok&gt; <!-- c --> <![CDATA[<d>]]>",
        "<think><set name=\"y\"><uppercase><star/></uppercase></set></think><get "
        "name=\"y\"/> x</b>y <speak><sr/></speak> <srai>LEAF</srai>",
        "<random><li>open item",
        "a<![cdata[zz]]>b<Think>hidden</Think>c<foo a='1'>x</foo>",
        large,
    };
    for (const std::string& templ : templs) {
        AimlEngine e;
        e.Add("GO *", templ);
        e.Add("LEAF", "leaf");
        e.Add("*", "any <star/>");
        for (int round = 0; round < 4; ++round) {
            e.engine.Memory->ClearVars();
            e.engine.Memory->SetVar("x", "Tom");
            e.Random().Seed(static_cast<std::uint64_t>(round));
            const std::string replayed = e.Reply("GO far away");
            e.engine.Memory->ClearVars();
            e.engine.Memory->SetVar("x", "Tom");
            e.Random().Seed(static_cast<std::uint64_t>(round));
            EXPECT_EQ(replayed, e.Eval(templ, "GO far away", "GO *")) << templ;
        }
    }
}

TEST(ElementFactory, LooksUpWithoutCaseAndKeepsTheFirstRegistration) {
    AimlEngine e;
    const TElementFactory& factory = e.engine.TemplateProcessor->Elements();
    EXPECT_EQ(factory.Names().size(), 37u);
    EXPECT_EQ(&factory.GetElement("THINK"), &factory.GetElement("think"));
    EXPECT_EQ(&factory.GetElement("star"), &factory.GetElement("TopicStar"));
    EXPECT_EQ(dynamic_cast<const TDefaultElement*>(&factory.GetElement("li")) != nullptr, true);
    EXPECT_EQ(dynamic_cast<const TDefaultElement*>(&factory.GetElement("cmd")) != nullptr, true);

    TElementFactory own;
    TBrElement br(own, *e.engine.TemplateProcessor, *e.engine.Bot);
    TVersionElement version(own, *e.engine.TemplateProcessor, *e.engine.Bot);
    own.RegisterElement("BR", version); // already there as "br"
    EXPECT_EQ(&own.GetElement("Br"), &br);
    EXPECT_THROW(own.GetElement("unknown"), std::logic_error);
    TDefaultElement fallback(own, *e.engine.TemplateProcessor, *e.engine.Bot);
    EXPECT_EQ(&own.GetElement("unknown"), &fallback);
    const std::vector<std::string> names = own.Names();
    EXPECT_EQ(names, (std::vector<std::string>{"br", "getversion", "version"}));
}

// The part helpers on a small document.
TEST(TemplateProcessor, PartHelpers) {
    TXmlParser p;
    p.OpenText("<a> <a>x</a><b/>y</a> z<a/>q");
    p.Restart();
    ASSERT_TRUE(p.NextPart()); // <a>
    SkipElement(p);            // over the nested <a> to the matching end tag
    EXPECT_EQ(p.PartKind(), TPartKind::EndTag);
    EXPECT_EQ(p.PartBegin(), 17u);
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(ContentText(p), " z"); // the source begins with a space
    ASSERT_TRUE(p.NextPart());       // <a/>
    SkipToEndTag("a", p);            // an empty-element tag: nothing consumed
    EXPECT_EQ(p.PartKind(), TPartKind::EmptyTag);
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(ContentText(p), "q");
    SkipToEndTag("nothing", p); // runs to the end
    EXPECT_FALSE(p.NextPart());

    EXPECT_EQ(CollapseSpaces(" a \t\r\n b  "), " a b ");
    EXPECT_EQ(TrimSpaces("\t a b \n"), "a b");
    EXPECT_EQ(TrimSpaces(" \r\n"), "");
}

} // namespace
