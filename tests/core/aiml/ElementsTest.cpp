#include "AimlTestSupport.h"
#include "text/Limits.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace zuzu::aiml;
using zuzu::testing::AimlEngine;

namespace {

struct Case {
    const char* templ;
    const char* reply;
};

// Memory, recursion and choice: I LIKE * AND * has matched I LIKE RED AND
// GREEN BLUE; mood holds happy and x is unset.
TEST(Elements, MemoryAndChoice) {
    const Case cases[] = {
        {"<star/>", "RED"},
        {"<star index=\"2\"/>", "GREEN BLUE"},
        {"<star index=\"3\"/>", ""},
        {"<star index=\" 1 \"/>", "RED"},
        {"<star index=\"\"/>", "RED"},
        {"<star index=\"2147483647\"/>", ""},
        {"<star>x</star>", "REDx"}, // the content is the caller's, the end tag gives nothing
        {"<thatstar/>", ""},
        {"<topicstar/>", ""},
        {"<set name=\"x\">  A   B </set>", "A B"},
        {"<get name=\"x\">nobody</get>", "nobody"},
        {"<get name=\"mood\">nobody</get>", "happy"},
        // Skipped to the first end tag: the second one is a stray end tag.
        {"<get name=\"mood\">no<get name=\"x\">body</get></get>!", "happy!"},
        {"<think><set name=\"topic\">GAMES</set></think>", ""},
        {"<bot name=\"color\"/> <bot name=\"age\"/>.", "BLUE ."},
        {"<condition name=\"mood\" value=\"happy\">Great</condition>", "Great"},
        {"<condition name=\"mood\" value=\"Happy\">Great</condition>", ""},
        {"<condition name=\"x\" value=\"\">unset</condition>", "unset"},
        {"<condition name=\"mood\"><li value=\"sad\">A</li><li value=\"happy\">B</li><li>C</li>"
         "</condition>",
         "B"},
        {"<condition name=\"mood\"><li value=\"sad\">A</li></condition> ok", "ok"},
        {"<condition><li name=\"mood\" value=\"happy\">Y</li><li>N</li></condition>", "Y"},
        {"<condition><li name=\"mood\" value=\"sad\">Y</li><li>N</li></condition>", "N"},
        {"<condition name=\"mood\"><li>first</li><li value=\"happy\">B</li></condition>", "first"},
        {"<condition name=\"mood\"><li value=\"happy\"/><li>C</li></condition>.", "."},
        {"<condition name=\"mood\"><li value=\"happy\"><condition name=\"mood\"><li>in</li>"
         "</condition></li><li>C</li></condition>!",
         "in!"},
        {"<condition name=\"mood\"/>x", "x"},
        // A value with no variable named compares with nothing.
        {"<condition value=\"happy\">A</condition>B", "B"},
        {"<forget/><get name=\"mood\"/>", ""},
    };
    for (const Case& c : cases) {
        AimlEngine e;
        e.engine.Memory->SetVar("mood", "happy");
        e.engine.Memory->SetBotProperty("color", "BLUE");
        EXPECT_EQ(e.Eval(c.templ, "I LIKE RED AND GREEN BLUE", "I LIKE * AND *"), c.reply)
            << c.templ;
    }
}

TEST(Elements, SetStoresWhatItShows) {
    AimlEngine e;
    EXPECT_EQ(e.Eval("<set name=\"x\">  A   B </set>"), "A B");
    EXPECT_EQ(e.engine.Memory->GetVar("x"), "A B");
    EXPECT_EQ(e.Eval("<think><set name=\"topic\">GAMES</set></think>"), "");
    EXPECT_EQ(e.engine.Memory->GetVar("topic"), "GAMES");
    EXPECT_EQ(e.Eval("<set name=\"x\"/>"), ""); // the empty value removes it
    EXPECT_EQ(e.engine.Memory->GetVar("x"), "");
    e.engine.Memory->SetVar("x", "1");
    e.engine.Memory->SetBotProperty("name", "Zuzu");
    EXPECT_EQ(e.Eval("<forget/>"), "");
    EXPECT_EQ(e.engine.Memory->GetVar("x"), "");
    EXPECT_EQ(e.engine.Memory->GetBotProperty("name"), "Zuzu");
}

TEST(Elements, ConditionEvaluatesOnlyTheChosenItem) {
    AimlEngine e;
    e.engine.Memory->SetVar("mood", "happy");
    EXPECT_EQ(e.Eval("<condition name=\"mood\"><li value=\"sad\"><set name=\"a\">1</set></li>"
                     "<li value=\"happy\"><set name=\"b\">2</set></li>"
                     "<li><set name=\"c\">3</set></li></condition>"),
              "2");
    EXPECT_EQ(e.engine.Memory->GetVar("a"), "");
    EXPECT_EQ(e.engine.Memory->GetVar("b"), "2");
    EXPECT_EQ(e.engine.Memory->GetVar("c"), "");
    EXPECT_EQ(e.Eval("<condition name=\"mood\" value=\"sad\"><set name=\"d\">4</set></condition>"),
              "");
    EXPECT_EQ(e.engine.Memory->GetVar("d"), "");
}

TEST(Elements, BadStarIndexesAreTemplateErrors) {
    AimlEngine e;
    for (const char* index : {"0", "-1", "-2147483648", "2147483648", "99999999999999999999", "1.5",
                              "x", "1x", "+", "0x1"}) {
        const std::string templ = std::string("<star index=\"") + index + "\"/>";
        EXPECT_THROW(e.Eval(templ, "I LIKE RED AND GREEN", "I LIKE * AND *"), TTemplateError)
            << index;
    }
    EXPECT_EQ(e.Eval("<star index=\"+2\"/>", "I LIKE RED AND GREEN", "I LIKE * AND *"), "GREEN");
}

TEST(Elements, WholeNumbers) {
    EXPECT_EQ(ParseWholeNumber("-2147483648"), INT_MIN);
    EXPECT_EQ(ParseWholeNumber("2147483647"), INT_MAX);
    EXPECT_EQ(ParseWholeNumber("2147483648"), std::nullopt);
    EXPECT_EQ(ParseWholeNumber("-2147483649"), std::nullopt);
    EXPECT_EQ(ParseWholeNumber(" 007 "), 7);
    EXPECT_EQ(ParseWholeNumber("-"), std::nullopt);
    EXPECT_EQ(ParseWholeNumber(""), std::nullopt);
}

TEST(Elements, RandomChoosesEachItemAlike) {
    AimlEngine e;
    int a = 0;
    int b = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string reply = e.Eval("<random><li>A</li><li>B</li></random>");
        a += reply == "A";
        b += reply == "B";
    }
    EXPECT_EQ(a + b, 400);
    EXPECT_GT(a, 150);
    EXPECT_GT(b, 150);

    // Seeded, the choices repeat.
    auto draw = [&] {
        std::string seen;
        for (int i = 0; i < 20; ++i) {
            seen += e.Eval("<random><li>1</li><li>2</li><li>3</li></random>");
        }
        return seen;
    };
    e.Random().Seed(7);
    const std::string first = draw();
    e.Random().Seed(7);
    EXPECT_EQ(draw(), first);
}

// The same answer twice in a row reads as a stuck pet: a random of several
// items never repeats its last choice, yet still reaches every item.
TEST(Elements, RandomNeverRepeatsItsLastChoice) {
    AimlEngine e;
    const std::pair<const char*, std::string> cases[] = {
        {"<random><li>A</li><li>B</li></random>", "AB"},
        {"<random><li>1</li><li>2</li><li>3</li><li>4</li></random>", "1234"},
    };
    for (const auto& [templ, items] : cases) {
        std::string previous;
        std::string seen;
        for (int i = 0; i < 200; ++i) {
            const std::string reply = e.Eval(templ);
            EXPECT_NE(reply, previous) << templ << " at " << i;
            if (seen.find(reply) == std::string::npos) {
                seen += reply;
            }
            previous = reply;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, items) << templ;
    }
    // Each random remembers its own choice; one item is always that item.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.Eval("<random><li>only</li></random>"), "only");
        EXPECT_EQ(e.Eval("<random><li>x</li><li>x</li></random><random><li>y</li></random>"), "xy");
    }
}

TEST(Elements, RandomRunsOnlyTheChosenItem) {
    AimlEngine e;
    for (int i = 0; i < 20; ++i) {
        const std::string reply =
            e.Eval("<random><li><set name=\"x\">1</set></li><li><set name=\"x\">2</set></li>"
                   "</random> <set name=\"n\"><get name=\"n\"/>+</set>");
        EXPECT_EQ(reply, e.engine.Memory->GetVar("x") + " " + e.engine.Memory->GetVar("n"));
    }
    // The text after the random is evaluated once per reply.
    EXPECT_EQ(e.engine.Memory->GetVar("n"), std::string(20, '+'));
    // Items nested in an item belong to it; text between items is dropped.
    EXPECT_EQ(e.Eval("<random>x<li><random><li>in</li></random></li>y</random>!"), "in!");
}

// An item left open evaluates the rest of the template itself; going back
// after it must not evaluate that rest a second time.
TEST(Elements, RandomNeverRewindsBehindWhatWasEvaluated) {
    AimlEngine e;
    e.engine.Memory->SetVar("mood", "happy");
    const std::string open = "<random><li><condition name=\"mood\" value=\"happy\">A</li></random>";
    EXPECT_EQ(e.Eval(open + "<set name=\"n\"><get name=\"n\"/>+</set>"), "A</li>+");
    EXPECT_EQ(e.engine.Memory->GetVar("n"), "+");

    std::string chain;
    for (int i = 0; i < 40; ++i) {
        chain += open;
    }
    e.engine.Memory->SetVar("n", "");
    e.Eval(chain + "<set name=\"n\"><get name=\"n\"/>+</set>");
    EXPECT_EQ(e.engine.Memory->GetVar("n"), "+");

    // A stray end tag is not a random without items.
    EXPECT_EQ(e.Eval("a</random>b<random><li>X</li></random>"), "abX");
}

TEST(Elements, Redirection) {
    AimlEngine e;
    e.Add("HELLO", "Hi there");
    e.Add("HELLO", "Hi player", "*", "GAMES");
    e.Add("I LIKE *", "<srai><star/></srai>|<sr/>|<srai/>|<srai>NOTHING KNOWN</srai>.");
    e.Add("RED", "<uppercase>red</uppercase> it is");
    EXPECT_EQ(e.Eval("<srai>HELLO</srai>"), "Hi there");
    e.engine.Memory->SetVar("topic", "GAMES");
    EXPECT_EQ(e.Eval("<srai>HELLO</srai>"), "Hi player");
    EXPECT_EQ(e.Reply("I LIKE RED"), "RED it is|RED it is|RED it is|.");
    EXPECT_EQ(e.Eval("<sr>ignored</sr>x"), "x"); // no star: the empty text matches nothing
}

TEST(Elements, RedirectionIsBoundedInDepth) {
    AimlEngine e;
    e.Add("LOOP", "<think><set name=\"n\"><get name=\"n\"/>+</set></think><srai>LOOP</srai>");
    EXPECT_EQ(e.Reply("LOOP"), "");
    // The first template and one per permitted level of redirection.
    EXPECT_EQ(e.engine.Memory->GetVar("n"),
              std::string(zuzu::limits::kMaxRedirectionDepth + 1, '+'));
    EXPECT_EQ(e.engine.TemplateProcessor->RedirectionsInReply(),
              zuzu::limits::kMaxRedirectionDepth);
}

// With no star to fall back on, an empty srai or an sr redirects the empty
// text, which no pattern matches.
TEST(Elements, RedirectionWithoutAStarGivesNothing) {
    AimlEngine e;
    e.Add("*", "any");
    EXPECT_EQ(e.Eval("a<srai/>b<sr/>c<srai></srai>"), "abc");
    EXPECT_EQ(e.engine.TemplateProcessor->RedirectionsInReply(), 3);
}

// Twice to itself would be 2^64 redirections within the depth limit.
TEST(Elements, RedirectionHasABudgetPerReply) {
    AimlEngine e;
    e.Add("TWICE", "a<srai>TWICE</srai><sr/><srai>TWICE</srai>");
    e.Add("*", "<sr/><sr/>");
    for (int reply = 0; reply < 2; ++reply) { // the budget is per reply
        EXPECT_FALSE(e.Reply("TWICE").empty());
        EXPECT_EQ(e.engine.TemplateProcessor->RedirectionsInReply(),
                  zuzu::limits::kMaxRedirectionsPerReply);
    }
    e.Eval("<sr/>", "GO", "*");
    EXPECT_EQ(e.engine.TemplateProcessor->RedirectionsInReply(),
              zuzu::limits::kMaxRedirectionsPerReply);
}

// A text that doubles at every redirection would need 2^64 bytes; the
// reply's budget of template text ends it as a template error.
TEST(Elements, TextGrowingThroughRedirectionsIsBounded) {
    AimlEngine e;
    e.Add("*", "<srai><star/><star/></srai>");
    e.Add("SET *", "<think><set name=\"x\"><get name=\"x\"/><get name=\"x\"/>x</set></think>"
                   "<srai>SET <star/></srai>");
    EXPECT_THROW(e.Reply("GROW"), TTemplateError);
    EXPECT_THROW(e.Reply("SET A"), TTemplateError);
    e.engine.Memory->SetVar("x", "");
    // Words outrank "*", so these two are matched despite it.
    e.Add("SMALL", "<srai>X</srai>");
    e.Add("X", "x");
    EXPECT_EQ(e.Reply("SMALL"), "x"); // a fresh budget for every reply
}

// A pasted line of a few kilobytes, echoed through a few hundred
// redirections (70 at the top, each eight deep), makes a reply of about
// 250 KB: an ordinary reply, well inside the budget, however often the long
// text is matched on the way.
TEST(Elements, LongTextThroughManyRedirectionsIsAnswered) {
    AimlEngine e;
    std::string echoes;
    for (int i = 0; i < 70; ++i) {
        echoes += "<srai>ECHO1 <star/></srai>";
    }
    e.Add("LINE *", echoes);
    for (int level = 1; level < 8; ++level) {
        e.Add("ECHO" + std::to_string(level) + " *",
              "<srai>ECHO" + std::to_string(level + 1) + " <star/></srai>");
    }
    e.Add("ECHO8 *", "<star/>");
    std::string line;
    while (line.size() < 3500) {
        line += "PASTED WORDS ";
    }
    line.pop_back();
    const std::string reply = e.Reply("LINE " + line);
    EXPECT_EQ(e.engine.TemplateProcessor->RedirectionsInReply(), 70 * 8);
    ASSERT_EQ(reply.size(), 70 * line.size());
    EXPECT_EQ(reply.substr(0, 2 * line.size()), line + line);
}

TEST(Elements, LearnLoadsFromTheWorkingFolder) {
    AimlEngine e;
    e.dir.Write("extra.aiml",
                "<aiml><category><pattern>NEW</pattern><template>learned</template></category>"
                "</aiml>");
    EXPECT_EQ(e.Eval("I read <learn>extra.aiml</learn>"), "I read extra.aiml");
    EXPECT_EQ(e.engine.PatternMatcher->CategoryCount(), 1);
    EXPECT_EQ(e.Reply("NEW"), "learned");
    EXPECT_EQ(e.Eval("<learn/><learn></learn><learn><get name=\"none\"/></learn>x"), "x");
    EXPECT_EQ(e.engine.PatternMatcher->CategoryCount(), 1);
}

// Text, history and information: I LIKE * has matched I LIKE RED; that holds
// WHAT IS YOUR NAME.
TEST(Elements, TextHistoryAndInformation) {
    const Case cases[] = {
        {"<uppercase>hello  world</uppercase>", "HELLO WORLD"},
        {"<lowercase>Hello WORLD</lowercase>", "hello world"},
        {"<formal>hello  big world</formal>", "Hello Big World"},
        {"<formal>mcDONALD</formal>", "McDONALD"},
        {"<sentence>hello. world</sentence>", "Hello. world"},
        {"<sentence> hello</sentence>", "hello"},
        {"<sentence></sentence>", ""},
        {"<uppercase>\xC4\xE3 abc</uppercase>", "\xC4\xE3 ABC"},
        {"<that/>", "WHAT IS YOUR NAME"},
        {"<botsaid/>", "WHAT IS YOUR NAME"},
        {"<that>x</that>.", "WHAT IS YOUR NAME."},
        {"<that index=\"1,1\"/>", ""},
        {"<justbeforethat/><justthat/><beforethat/>", ""},
        {"<input/>", "I LIKE RED"},
        {"<input index=\"1\"/>", "I LIKE RED"},
        {"<input index=\"2\"/>", ""},
        {"<input index=\"0\"/><input index=\"-2147483648\"/>", ""},
        {"I like <person/> too", "I like RED too"},
        {"<person>I am</person>", "I am"},
        {"<gender/>,<person2/>", "RED ,RED"}, // the capture, untrimmed
        {"<version/>", "Quenbot v1.5"},
        {"<getversion>x</getversion>", "Quenbot v1.5"},
        {"<id/>, <get_ip/>", "0, 0"},
        {"<getsize/>", "3"},
        {"<javascript alt=\"no scripts\">alert(1)</javascript>", "no scripts"},
        {"<javascript>alert(1)</javascript>", ""},
        {"<system>dir</system>", "dir"},
        {"<system alt=\"none\">dir</system>", "none"},
        {"a<br/>b", "a b"},
    };
    for (const Case& c : cases) {
        AimlEngine e;
        e.engine.Memory->SetVar("that", "WHAT IS YOUR NAME");
        e.engine.Memory->SetVar("input", "I LIKE RED");
        e.Add("A", "a");
        e.Add("B", "b");
        e.Add("C", "c");
        EXPECT_EQ(e.Eval(c.templ, "I LIKE RED", "I LIKE *"), c.reply) << c.templ;
    }
}

TEST(Elements, HistoryReadsTheIndexedVariables) {
    AimlEngine e;
    e.engine.Memory->SetVarAt("that", 1, "T1");
    e.engine.Memory->SetVarAt("input", 1, "I1");
    e.engine.Memory->SetVarAt("input", 2, "I2");
    EXPECT_EQ(e.Eval("<justbeforethat/> <justthat/> <beforethat/> <input index=\"3\"/>"),
              "T1 I1 I2 I2");
}

TEST(Elements, DateAndGossip) {
    AimlEngine e;
    e.clock.Advance(5000);
    EXPECT_EQ(e.Eval("Today is <date/>."), "Today is D1780000005.");
    EXPECT_EQ(e.Eval("<gossip>Tom  likes <get name=\"x\">tea</get></gossip>!"), "Tom likes tea!");
    EXPECT_EQ(e.Eval("<gossip/>"), "");
    EXPECT_EQ(e.dir.Read("gossip.log"), "Tom likes tea\r\n\r\n");
}

} // namespace
