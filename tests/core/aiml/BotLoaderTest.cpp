/*
 * Tests that reading a startup document sets up the engine: the bot's id and properties, learned
 * AIML, sentence splitters, input substitutions, its chat log and saved variables. Each test gets
 * an engine in a fresh temporary folder that already holds two AIML files. Load writes the startup
 * text to startup.xml and hands it to LoadStartup. Results are checked through the engine's
 * members and through the "botloader" lines of the capturing logger. Disabled, refused, empty and
 * malformed documents must load nothing they should not and must throw nothing.
 */
#include "core/aiml/BotLoader.h"

#include "../engine/CapturingLog.h"
#include "core/conversation/Engine.h"
#include "platform/FakeClock.h"
#include "support/TempDir.h"
#include "text/Gbk.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zuzu::aiml {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zuzu::testing::CapturingLog;
using zuzu::testing::TempDir;

// kNamed's pattern uses the bot property name, so "I AM KIKI" matches only if the property was set
// before this file was learned.
constexpr const char* kHello =
    "<aiml><category><pattern>HELLO</pattern><template>Hi</template></category></aiml>";
constexpr const char* kNamed = "<aiml><category><pattern>I AM <bot name=\"name\"/></pattern>"
                               "<template>That is my name</template></category></aiml>";

class BotLoaderTest : public ::testing::Test {
protected:
    BotLoaderTest() {
        // The aiml folder must exist before the files are written into it.
        std::filesystem::create_directories(dir.Path() / "aiml");
        dir.Write("aiml/a.aiml", kHello);
        dir.Write("aiml/b.aiml", kNamed);
        conversation::TEngineOptions options;
        options.Folder = dir.Path();
        // The engine owns the logger; log_ keeps a raw pointer to it, which is valid only while
        // this engine lives.
        options.MakeLog = [this] {
            auto log = std::make_unique<CapturingLog>(clock, formatter, dir.Path());
            log_ = log.get();
            return log;
        };
        engine = std::make_unique<conversation::TEngine>(clock, formatter, options);
    }

    void Load(const std::string& startup) {
        // Each call overwrites the same startup.xml, so the file member names it for every test.
        dir.Write("startup.xml", startup);
        engine->BotLoader->LoadStartup(dir.Path() / "startup.xml");
    }

    // The lines of one category, without it.
    std::vector<std::string> Lines(const std::string& category) const {
        std::vector<std::string> out;
        const std::string prefix = category + ": ";
        for (const std::string& line : log_->Snapshot()) {
            // rfind at position 0 is a starts-with test: "botloader: Done." with prefix
            // "botloader: " gives "Done.".
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line.substr(prefix.size()));
            }
        }
        return out;
    }

    // A load always ends its log with "Done." followed by this count.
    std::string NodeCount() const { return std::to_string(engine::TPatternMatcher::NodeCount()); }

    std::string Reply(const std::string& input) {
        // That and topic are "*", so the memory's context plays no part, and the raw template is
        // returned unprocessed, such as "Hi".
        auto m = engine->PatternMatcher->Match(input, "*", "*");
        return m->Template();
    }

    TempDir dir;
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    CapturingLog* log_ = nullptr;
    std::unique_ptr<conversation::TEngine> engine;
    // Members are initialised in declaration order, so dir exists before this path is built from
    // it.
    const std::string file = (dir.Path() / "startup.xml").string();
};

TEST_F(BotLoaderTest, ReadsTheBotItsSplittersAndSubstitutions) {
    Load("<bots><bot id=\"demo\" enabled=\"true\"><property name=\"name\" value=\"Kiki\"/>"
         "<property name=\"color\" value=\"\"/><learn>aiml/*.aiml</learn></bot>"
         "<sentence-splitters><splitter value=\".\"/><splitter value=\"?!\"/>"
         "</sentence-splitters><input><substitute find=\" DONT \" replace=\" DO NOT \"/>"
         "</input></bots>");
    // Two property elements give "Loaded 1 properties." even though color still reads back as
    // empty. The splitters "." and "?!" count as two and are joined to ".?!".
    EXPECT_THAT(Lines("botloader"),
                ElementsAre("Loading " + file + "...", "Loading bot 'demo'", "Loaded 1 properties.",
                            "Loaded 2 sentence splitters", "Loaded 1 input substitutions", "Done.",
                            NodeCount()));
    EXPECT_EQ(engine->Memory->BotId, "demo");
    EXPECT_EQ(engine->Memory->GetBotProperty("name"), "Kiki");
    EXPECT_EQ(engine->Memory->GetBotProperty("color"), "");
    EXPECT_EQ(engine->SentenceSplitters, ".?!");
    EXPECT_EQ(engine->InputSubstituter->Substitute(" I DONT GO "), " I DO NOT GO ");
    EXPECT_TRUE(engine->Log->ChatLogOpen());
    EXPECT_TRUE(engine->BotLoader->BotLoaded());
    EXPECT_EQ(Reply("HELLO"), "Hi");
    EXPECT_EQ(Reply("I AM KIKI"), "That is my name"); // the property came before the learn

    // A second reading is refused and changes nothing.
    log_->Lines.clear();
    engine->BotLoader->LoadStartup(dir.Path() / "startup.xml");
    EXPECT_THAT(Lines("botloader"), ElementsAre("A bot is aready loaded"));
    EXPECT_EQ(engine->SentenceSplitters, ".?!");
    EXPECT_EQ(engine->InputSubstituter->Count(), 1u);
}

TEST_F(BotLoaderTest, OnlyFalseDisablesABot) {
    // Only the exact text "false" disables a bot; "FALSE", "no" and an empty value all load it.
    for (const char* enabled : {"false", "FALSE", "no", ""}) {
        SCOPED_TRACE(enabled);
        TempDir other;
        conversation::TEngineOptions options;
        options.Folder = dir.Path();
        options.MakeLog = [&] {
            auto log = std::make_unique<CapturingLog>(clock, formatter, other.Path());
            log_ = log.get();
            return log;
        };
        engine = std::make_unique<conversation::TEngine>(clock, formatter, options);
        // The variables file is written before the load, so "seen" shows whether loading the bot
        // read it.
        dir.Write("demo.variables", "seen[0]=yes\r\n");
        Load(std::string("<bot id=\"demo\" enabled=\"") + enabled +
             "\"><property name=\"name\" value=\"Kiki\"/><learn>aiml/a.aiml</learn></bot>");
        const bool disabled = std::string(enabled) == "false";
        if (disabled) {
            EXPECT_THAT(Lines("botloader"),
                        ElementsAre("Loading " + file + "...", "bot 'demo' disabled",
                                    file + " has no bot that can be loaded (each is disabled or "
                                           "has no id)",
                                    "Done.", NodeCount()));
        }
        // A disabled bot opens no chat log, reads no variables, sets no property and learns no
        // category.
        EXPECT_EQ(engine->BotLoader->BotLoaded(), !disabled);
        EXPECT_EQ(engine->Log->ChatLogOpen(), !disabled);
        EXPECT_EQ(engine->Memory->GetVar("seen"), disabled ? "" : "yes");
        EXPECT_EQ(engine->Memory->GetBotProperty("name"), disabled ? "" : "Kiki");
        EXPECT_EQ(engine->PatternMatcher->CategoryCount(), disabled ? 0 : 1);
    }
}

TEST_F(BotLoaderTest, KnowledgeLearnedBeforeAPropertyCannotUseIt) {
    // Here name is unset when b.aiml is learned, so only one category is counted and "I AM KIKI"
    // gets no template.
    Load("<bot id=\"b\"><learn>aiml/*.aiml</learn><property name=\"name\" value=\"Kiki\"/></bot>");
    EXPECT_EQ(engine->PatternMatcher->CategoryCount(), 1);
    EXPECT_EQ(Reply("HELLO"), "Hi");
    EXPECT_EQ(Reply("I AM KIKI"), "");
}

TEST_F(BotLoaderTest, LearnWithoutTextIsIgnored) {
    // The stray text before the empty learn elements names files, and the
    // element after them must still be read.
    Load("<bot id=\"b\">aiml/*.aiml<learn/><learn></learn><learn> <!-- none --> </learn>"
         "<learn>  </learn></bot><sentence-splitters><splitter value=\";\"/>"
         "</sentence-splitters>");
    // Stray text outside a learn loads nothing, and learns that are empty, blank or hold only a
    // comment do not mark the bot loaded.
    EXPECT_FALSE(engine->BotLoader->BotLoaded());
    EXPECT_EQ(engine->PatternMatcher->CategoryCount(), 0);
    EXPECT_THAT(Lines("aimlloader"), IsEmpty());
    EXPECT_EQ(engine->SentenceSplitters, ";");
}

TEST_F(BotLoaderTest, LearnThatMatchesNothingStillCountsAsLoaded) {
    // A learn with text counts as loaded even when its pattern finds no file.
    Load("<bot id=\"b\"><learn>  nothing/*.aiml  </learn></bot>");
    EXPECT_TRUE(engine->BotLoader->BotLoaded());
    EXPECT_EQ(engine->PatternMatcher->CategoryCount(), 0);
}

TEST_F(BotLoaderTest, MissingOrEmptyFormsLoadNothing) {
    const std::string missing = (dir.Path() / "missing.xml").string();
    // A missing file is reported both as the return value and in the log, and the load still ends
    // with "Done." and the node count.
    EXPECT_EQ(engine->BotLoader->LoadStartup(missing), "cannot read " + missing + ": no such file");
    EXPECT_THAT(Lines("botloader"),
                ElementsAre("Loading " + missing + "...",
                            "cannot read " + missing + ": no such file", "Done.", NodeCount()));
    log_->Lines.clear();
    // Only start tags count for bot, sentence-splitters and input.
    Load("<x><bot id=\"e\"/><sentence-splitters/><input/><splitter value=\".\"/>"
         "<substitute find=\"a\" replace=\"b\"/></x>");
    EXPECT_THAT(Lines("botloader"),
                ElementsAre("Loading " + file + "...", file + " names no bot (no <bot> element)",
                            "Done.", NodeCount()));
    EXPECT_EQ(engine->Memory->BotId, "");
    EXPECT_EQ(engine->SentenceSplitters, "");
    EXPECT_EQ(engine->InputSubstituter->Count(), 0u);
}

TEST_F(BotLoaderTest, ValuesAreTakenAsWrittenAndEveryElementCounts) {
    // An empty splitter is counted but adds nothing, so the joined value is " .". A substitute
    // with an empty find and one with no replace both count, which makes three.
    Load("<sentence-splitters><splitter value=\"\"/><splitter value=\" .\"/></sentence-splitters>"
         "<input><substitute find=\"\" replace=\"x\"/><substitute find=\" A \"/>"
         "<substitute find=\"B\" replace=\"C\"></substitute></input>");
    EXPECT_THAT(Lines("botloader"),
                ElementsAre("Loading " + file + "...", "Loaded 2 sentence splitters",
                            "Loaded 3 input substitutions",
                            file + " names no bot (no <bot> element)", "Done.", NodeCount()));
    EXPECT_EQ(engine->SentenceSplitters, " .");
    EXPECT_EQ(engine->InputSubstituter->Count(), 3u);
    // "C " is what results if " A " is replaced by nothing and then "b" by "C".
    EXPECT_EQ(engine->InputSubstituter->Substitute(" A b "), "C ");
}

int OpenChatLogs() {
    int n = 0;
    // This relies on Linux's /proc: each open descriptor is a link to its file.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec).string();
        // Requiring more than 8 characters excludes a target that is only the ".chatlog" suffix
        // itself.
        n += !ec && target.size() > 8 && target.ends_with(".chatlog") ? 1 : 0;
    }
    return n;
}

TEST_F(BotLoaderTest, ASecondBotClosesTheFirstBotsChatLog) {
    dir.Write("first.variables", "a[0]=1\r\n");
    dir.Write("second.variables", "b[0]=2\r\n");
    // The disabled bot in the middle is skipped. The second bot takes over the id and variables,
    // while the first bot's property p remains.
    Load("<bots><bot id=\"first\"><property name=\"p\" value=\"1\"/></bot>"
         "<bot id=\"off\" enabled=\"false\"/><bot id=\"second\"><property name=\"q\" value=\"2\"/>"
         "</bot></bots>");
    EXPECT_EQ(engine->Memory->BotId, "second");
    EXPECT_EQ(engine->Memory->GetVar("b"), "2");
    EXPECT_EQ(engine->Memory->GetBotProperty("p"), "1");
    // Only one chat log is open, so the first bot's log was closed; CRLF in first.chatlog shows it
    // was written to.
    EXPECT_EQ(OpenChatLogs(), 1);
    EXPECT_NE(dir.Read("first.chatlog").find("\r\n"), std::string::npos);
    engine->FreeEngine();
    EXPECT_EQ(OpenChatLogs(), 0);
    // Freeing the engine closes the last chat log and leaves the variables file as it was written.
    EXPECT_EQ(dir.Read("second.variables"), "b[0]=2\r\n");
}

TEST_F(BotLoaderTest, BrokenFilesRaiseNothing) {
    // The id is given in UTF-8 under an XML declaration and is stored converted to GBK.
    Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><bot id=\"\xe4\xb9\x90\"></bot>");
    EXPECT_EQ(engine->Memory->BotId, text::Utf8ToGbk("乐")); // a UTF-8 file's id comes out GBK
    const char* broken[] = {
        "<bots><bot id='a'><property name=",
        "<sentence-splitters><splitter value=\"<\"",
        "<bot><bot><bot></bot>",
        "\xff\xfe<\x00b\x00",
        "<bot id=\"a\"><learn>aiml/a.aiml", // learns to the end of the document
        "<bot id=\"z\">",                   // refused: a bot is loaded
    };
    for (const char* text : broken) {
        EXPECT_NO_THROW(Load(text)) << text;
    }
    // The unclosed bot "a" from the fifth document loads and learns one category; the last
    // document is refused because a bot is already loaded.
    EXPECT_EQ(engine->Memory->BotId, "a");
    EXPECT_EQ(engine->PatternMatcher->CategoryCount(), 1);
}

} // namespace
} // namespace zuzu::aiml
