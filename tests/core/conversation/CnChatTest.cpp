/*
 * Tests drive TCnChat, which loads a startup file and its knowledge into an engine, answers lines
 * through Respond and HandleTypedLine, and frees the engine with FreeEngine. The fixture writes a
 * GBK knowledge file and an extra file into a temporary working folder. It builds each chat with
 * fakes for opening, file lookup, transcript, clock and time formatting. MakeLog is replaced so
 * that every test can read the log lines the chat writes. Start loads knowledge before it returns,
 * and a loader thread keeps working afterwards. Tests use WaitForLoader, or a Gate that stops that
 * thread at a chosen log line, to check how the engine's Guard mutex orders loading, replies and
 * freeing.
 */
#include "core/conversation/CnChat.h"

#include "../engine/CapturingLog.h"
#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotLoader.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/fileindex/FileIndex.h"
#include "platform/FakeClock.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "text/Gbk.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace zuzu::conversation {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using text::GbkToUtf8;
using text::Utf8ToGbk;
using zuzu::testing::CapturingLog;
using zuzu::testing::TempDir;

// Stores each transcript line converted from GBK to UTF-8, so expectations can be written in
// UTF-8.
class Transcript final : public ITranscript {
public:
    void AddLine(std::string_view line) override { Lines.push_back(GbkToUtf8(line)); }
    std::vector<std::string> Lines;
};

// Holds the thread that logs a chosen line until the test lets it go, so a
// load can be caught in the middle. Waits are bounded only so a broken test
// fails rather than hangs.
class Gate {
public:
    // Called on the logging thread. It marks the gate held, wakes AwaitHeld, then blocks until
    // Open is called or 30 seconds pass.
    void Hold() {
        std::unique_lock<std::mutex> lock(m_);
        held_ = true;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    // Returns false if no hold came within the bound, and the tests assert on that result.
    bool AwaitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
    }
    // Open may come before Hold; open_ then stays true, and a later Hold returns at once because
    // the predicate is checked before waiting.
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    bool open_ = false;
};

constexpr const char* kStartup =
    "<bots><bot id=\"kiki\"><property name=\"name\" value=\"Kiki\"/><learn>aiml/*.aiml</learn>"
    "</bot><sentence-splitters><splitter value=\".?!\"/></sentence-splitters>"
    "<input><substitute find=\" DONT \" replace=\" DO NOT \"/></input></bots>";

// With both flags on, the opener accepts every command and every file. HandleTypedLine therefore
// reports Opened until a test clears the flags.
zuzu::testing::ScriptedOpener OpensEverything() {
    zuzu::testing::ScriptedOpener opener;
    opener.AllCommands = true;
    opener.AllFiles = true;
    return opener;
}

class CnChatTest : public ::testing::Test {
protected:
    // The knowledge is written in GBK under aiml/, so the startup's learn pattern finds it; it
    // holds nine categories. extra.aiml lies outside aiml/ and is loaded only on request. Its
    // HELLO repeats one that is already known.
    CnChatTest() {
        std::filesystem::create_directories(work.Path() / "aiml");
        work.Write("aiml/chat.aiml", Utf8ToGbk(R"(<aiml>
<category><pattern>你 好</pattern><template>你好呀</template></category>
<category><pattern>再 见</pattern><template>拜拜</template></category>
<category><pattern>HELLO</pattern><template>Hi <bot name="name"/></template></category>
<category><pattern>I DO NOT *</pattern><template>Why not <star/>?</template></category>
<category><pattern>SILENT</pattern><template></template></category>
<category><pattern>BROKEN</pattern><template><random></random></template></category>
<category><pattern>NOTEPAD</pattern><template>好的<cmd>notepad</cmd></template></category>
<category><pattern>DIARY</pattern><template>打开<file>日 记</file>了</template></category>
<category><pattern>TEACH</pattern><template>learning <learn>extra.aiml</learn></template></category>
</aiml>)"));
        work.Write("extra.aiml", "<aiml><category><pattern>EXTRA</pattern><template>new</template>"
                                 "</category><category><pattern>HELLO</pattern><template>other"
                                 "</template></category></aiml>");
    }

    // Each log made is a CapturingLog whose pointer replaces log_, so Count and the hooks always
    // use the newest log.
    std::unique_ptr<TCnChat> Make(const std::filesystem::path& homeFolder) {
        auto chat = std::make_unique<TCnChat>(homeFolder, work.Path(), opener, &finder, &transcript,
                                              clock, formatter);
        chat->MakeLog = [this] {
            auto log = std::make_unique<CapturingLog>(clock, formatter, work.Path());
            log_ = log.get();
            return log;
        };
        return chat;
    }

    // Makes the loader thread (never the main thread) stop at the log line
    // `at` until the gate opens, so a test can act in the middle of its load.
    void HoldLoaderThreadAt(TCnChat& chat, Gate& gate, const std::string& at) {
        // Comparing thread ids keeps the hold off the main thread, where it would block the test
        // itself.
        const auto main = std::this_thread::get_id();
        chat.MakeLog = [this, &gate, at, main] {
            auto log = std::make_unique<CapturingLog>(clock, formatter, work.Path());
            log->SetOnLine([&gate, at, main](const std::string& line) {
                if (line == at && std::this_thread::get_id() != main) {
                    gate.Hold();
                }
            });
            log_ = log.get();
            return log;
        };
    }

    // Tests speak UTF-8, while Respond takes and returns GBK.
    std::string Say(TCnChat& chat, const std::string& utf8) {
        return GbkToUtf8(chat.Respond(Utf8ToGbk(utf8)));
    }

    // Counts exact matches among the newest log's lines; log_ must have been set by a MakeLog call
    // first.
    int Count(const std::string& line) const {
        const auto lines = log_->Snapshot();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    TempDir home;
    TempDir work;
    zuzu::testing::ScriptedOpener opener = OpensEverything();
    // The DIARY template names this word with a space between the two characters, and the test
    // expects this path to be opened.
    zuzu::testing::MapFinder finder{{{"日记", "/home/u/日记.txt"}}};
    Transcript transcript;
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    CapturingLog* log_ = nullptr;
};

TEST_F(CnChatTest, KnowledgeIsInPlaceWhenStartReturns) {
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    // Nine categories before WaitForLoader, because the startup beside the program is loaded by
    // Start itself.
    EXPECT_EQ(chat->Engine().PatternMatcher->CategoryCount(), 9);
    chat->WaitForLoader();
    // The loader thread then finds the bot already loaded and logs that instead, so the bot's load
    // line appears only once.
    EXPECT_EQ(Count("botloader: Loading bot 'kiki'"), 1);
    EXPECT_EQ(Count("botloader: A bot is aready loaded"), 1);
    EXPECT_EQ(chat->Engine().SentenceSplitters, ".?!"); // read once only
}

TEST_F(CnChatTest, WithoutAStartupBesideTheProgramTheThreadLoadsTheWorkingFolders) {
    work.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    chat->WaitForLoader();
    // With no startup in the program's folder, both paths are tried and logged. The thread loads
    // the working folder's copy without any already-loaded notice.
    EXPECT_EQ(Count("botloader: Loading " + (home.Path() / "startup.xml").string() + "..."), 1);
    EXPECT_EQ(Count("botloader: Loading " + (work.Path() / "startup.xml").string() + "..."), 1);
    EXPECT_EQ(Count("botloader: A bot is aready loaded"), 0);
    EXPECT_EQ(Say(*chat, "hello"), "Hi Kiki");
}

// The input line's road as the desktop and the console's --typed take it:
// this conversation's opener and index first, then Respond.
TEST_F(CnChatTest, ATypedLineIsOpenedFoundOrAnswered) {
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    // While the opener accepts everything, the line goes no further than opening.
    EXPECT_EQ(chat->HandleTypedLine("hello").Outcome, TLineOutcome::Opened);
    opener.AllCommands = false;
    opener.AllFiles = false;
    // Surrounding spaces are dropped before the opener sees the line, as its recorded call shows.
    const TTypedLineResult answered = chat->HandleTypedLine("  hello ");
    EXPECT_EQ(answered.Outcome, TLineOutcome::Answered);
    EXPECT_EQ(answered.Reply, "Hi Kiki");
    // Through HandleTypedLine, a template error comes back in Error with an empty reply rather
    // than being thrown, and input is still stored.
    const TTypedLineResult broken = chat->HandleTypedLine("broken");
    EXPECT_EQ(broken.Outcome, TLineOutcome::Answered);
    EXPECT_EQ(broken.Reply, "");
    EXPECT_FALSE(broken.Error.empty());
    // One opener call per typed line, including the lines that went on to be answered.
    ASSERT_EQ(opener.Calls.size(), 3u);
    EXPECT_EQ(opener.Calls[1].Text, "hello");
    EXPECT_EQ(chat->Engine().Memory->GetVar("input"), "broken");
}

TEST_F(CnChatTest, RespondRunsThePipeline) {
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    struct Case {
        const char* typed;
        const char* reply;
        const char* input; // the variable as stored
        const char* language = "en";
    };
    // Each row gives the typed line, the expected reply, the input variable as stored, and the
    // language variable. Chinese input is stored with a space after each character, full-width
    // forms become ASCII, and only the last sentence is answered.
    const Case cases[] = {
        {"你好", "你好呀", "你 好 ", "zh"},
        {"ＨＥＬＬＯ！", "Hi Kiki", "HELLO!"},
        {"i dont know", "Why not know?", "i dont know"},
        {"你好. 再见", "拜拜", "你 好 . 再 见 ", "zh"}, // only the last sentence is answered
        {"", "", ""},
        {"？！", "", "?!"}, // marks alone are no language of their own
        {"nothing fits", "", "nothing fits"},
        {"silent", "", "silent"},
        {"notepad", "好的", "notepad"},
        {"diary", "打开日 记了", "diary"},
    };
    for (const Case& c : cases) {
        transcript.Lines.clear();
        EXPECT_EQ(Say(*chat, c.typed), c.reply) << c.typed;
        EXPECT_EQ(GbkToUtf8(chat->Engine().Memory->GetVar("input")), c.input) << c.typed;
        EXPECT_EQ(chat->Engine().Memory->GetVar(kLineLanguageVar), c.language) << c.typed;
        // Each reply is written to the transcript exactly once, and an empty reply is written as
        // "No match".
        EXPECT_THAT(transcript.Lines, ElementsAre(*c.reply ? c.reply : "No match")) << c.typed;
    }
    EXPECT_EQ(chat->Engine().Memory->GetVar("that"), ""); // a reply is not stored as that
    // Only notepad and diary reach the opener: the first as the command text, the second as the
    // indexed file's path.
    ASSERT_EQ(opener.Calls.size(), 2u);
    EXPECT_EQ(opener.Calls[0].Text, "notepad");
    EXPECT_EQ(opener.Calls[1].Origin, platform::OpenOrigin::IndexedFile);
    EXPECT_EQ(opener.Calls[1].Text, "/home/u/日记.txt");

    // Called directly, Respond throws the template error, and input has already been stored.
    EXPECT_THROW(Say(*chat, "broken"), aiml::TTemplateError);
    EXPECT_EQ(chat->Engine().Memory->GetVar("input"), "broken");
}

TEST_F(CnChatTest, LoadingAFileAgainAddsOnlyNewPaths) {
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    // The first load adds only EXTRA, taking the count from nine to ten. HELLO is already known,
    // so its old template stays. Loading the file again, or loading a missing file, adds nothing.
    chat->LoadKnowledgeFile("extra.aiml");
    EXPECT_EQ(chat->Engine().PatternMatcher->CategoryCount(), 10);
    chat->LoadKnowledgeFile("extra.aiml");
    chat->LoadKnowledgeFile("missing.aiml");
    EXPECT_EQ(chat->Engine().PatternMatcher->CategoryCount(), 10);
    EXPECT_EQ(Say(*chat, "extra"), "new");
    EXPECT_EQ(Say(*chat, "hello"), "Hi Kiki"); // the first template stays
}

TEST_F(CnChatTest, TheThreadsLoadHoldsTheGuardAndAReplyWaitsForIt) {
    work.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    Gate gate;
    // The loader thread stops right after logging that it is loading kiki; the assert below shows
    // it holds Guard at that point.
    HoldLoaderThreadAt(*chat, gate, "botloader: Loading bot 'kiki'");
    chat->Start();
    ASSERT_TRUE(gate.AwaitHeld());
    TEngine& engine = chat->Engine();
    EXPECT_FALSE(engine.Guard.try_lock()); // held by the loader thread, mid-load
    // The reply runs on another thread and has to wait for Guard until the gate opens and the load
    // ends.
    auto reply = std::async(std::launch::async, [&] { return Say(*chat, "i dont know"); });
    gate.Open();
    // Had the reply not waited, it would have found no splitters,
    // substitutions or knowledge.
    EXPECT_EQ(reply.get(), "Why not know?");
}

TEST_F(CnChatTest, AReplyHoldsTheGuardAndLearnInsideItDoesNotDeadlock) {
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    chat->WaitForLoader();
    bool othersLocked = true;
    // While the TEACH template's <learn> loads, a second thread tries to take Guard. That must
    // fail, showing the reply still holds the lock during the nested load on its own thread.
    log_->SetOnLine([&](const std::string& line) {
        if (line.rfind("aimlloader: Loading ", 0) == 0) {
            std::thread other([&] {
                othersLocked = chat->Engine().Guard.try_lock();
                if (othersLocked) {
                    chat->Engine().Guard.unlock();
                }
            });
            other.join();
        }
    });
    EXPECT_EQ(Say(*chat, "teach"), "learning extra.aiml");
    EXPECT_FALSE(othersLocked);
    // The hook is cleared before the next reply so no more threads are started.
    log_->SetOnLine(nullptr);
    EXPECT_EQ(Say(*chat, "extra"), "new");
}

TEST_F(CnChatTest, FreeEngineWaitsForTheLoaderAndSavesTheVariables) {
    work.Write("startup.xml", kStartup);
    // The loader reads this one-entry variables file. The file must be saved unchanged after
    // freeing, which needs FreeEngine to wait until the load has read it.
    work.Write("kiki.variables", "old[0]=1\r\n");
    auto chat = Make(home.Path());
    Gate gate;
    // Holding at the properties line stops the load before the variables are read.
    HoldLoaderThreadAt(*chat, gate, "botloader: Loaded 1 properties.");
    chat->Start();
    ASSERT_TRUE(gate.AwaitHeld());
    auto freed = std::async(std::launch::async, [&] { chat->FreeEngine(); });
    gate.Open();
    freed.get();
    // Saved after the thread's load read the variables.
    EXPECT_EQ(work.Read("kiki.variables"), "old[0]=1\r\n");
    // A second FreeEngine does nothing; after it, Engine and Respond throw logic_error.
    EXPECT_NO_THROW(chat->FreeEngine());
    EXPECT_THROW(chat->Engine(), std::logic_error);
    EXPECT_THROW(chat->Respond("x"), std::logic_error);
}

TEST_F(CnChatTest, FreeEngineSavesTheVariablesBeforeTheChatLogCloses) {
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    Say(*chat, "hello");
    std::vector<std::string> lines;
    // MakeLog is cleared and the current log is hooked, so the saving line is seen on the log the
    // chat already holds.
    chat->MakeLog = nullptr;
    CapturingLog* log = log_;
    log->SetOnLine([&](const std::string& line) { lines.push_back(line); });
    chat->FreeEngine();
    EXPECT_THAT(lines, Contains("variables: Saving variables for the bot kiki"));
    // The saved file lists each variable with index 0 and CRLF line ends: the typed input and the
    // line's language.
    EXPECT_EQ(work.Read("kiki.variables"), "input[0]=hello\r\nzzlang[0]=en\r\n");
    EXPECT_NE(work.Read("kiki.chatlog").find("\r\n"), std::string::npos);
}

TEST_F(CnChatTest, ABrokenStartupIsNamedWithWhatIsWrongAndSavesNoVariables) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    };
    auto write = [](const std::string& bytes) {
        return [bytes](const std::filesystem::path& f) {
            std::ofstream(f, std::ios::binary) << bytes;
        };
    };
    // A fixed linear congruential generator gives the same 4096 bytes on every run.
    std::string noise;
    unsigned x = 7;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        const char c = static_cast<char>(x >> 16);
        noise += c == '<' ? 'x' : c; // random bytes with no tag in them
    }
    // Each case builds the startup file its own way and names a phrase the problem must contain
    // besides the file's path.
    const std::vector<Case> cases = {
        {"missing", [](const auto&) {}, "cannot read"},
        {"empty", write(""), "is empty"},
        {"blank", write("  \r\n\t"), "is empty"},
        {"random bytes", write(noise), "is not XML"},
        // Sparse: 200 MB on the disk costs nothing.
        {"200 MB",
         [](const auto& f) {
             std::ofstream(f).flush();
             std::filesystem::resize_file(f, 200u << 20);
         },
         "larger than"},
        {"a folder", [](const auto& f) { std::filesystem::create_directory(f); }, "cannot read"},
        {"no bot", write("<bots><sentence-splitters/></bots>"), "names no bot"},
        {"bot without id",
         write("<bots><bot enabled=\"true\"><learn>aiml/*.aiml</learn></bot></bots>"),
         "no bot that can be loaded"},
        {"only disabled bots", write("<bots><bot id=\"a\" enabled=\"false\"></bot></bots>"),
         "no bot that can be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseHome;
        TempDir caseWork;
        const auto file = caseHome.Path() / "startup.xml";
        c.make(file);
        auto chat = std::make_unique<TCnChat>(caseHome.Path(), caseWork.Path(), opener, &finder,
                                              &transcript, clock, formatter);
        CapturingLog* log = nullptr;
        chat->MakeLog = [&] {
            auto made = std::make_unique<CapturingLog>(clock, formatter, caseWork.Path());
            log = made.get();
            return made;
        };
        // StartupProblem is read right after Start, before WaitForLoader.
        chat->Start();
        const std::string problem = chat->StartupProblem();
        EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        chat->WaitForLoader();
        const auto lines = log->Snapshot();
        // The log has what the loader found; the user is told what came of it.
        const std::string found = problem.substr(0, problem.find("; the pet cannot talk"));
        EXPECT_NE(found, problem);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "botloader: " + Utf8ToGbk(found)),
                  lines.end());
        // With no bot loaded, a reply is empty.
        EXPECT_EQ(GbkToUtf8(chat->Respond(Utf8ToGbk("hello"))), "");
        chat->FreeEngine();
        // Only .log files may be left in the working folder, so no variables file was saved.
        for (const auto& e : std::filesystem::directory_iterator(caseWork.Path())) {
            EXPECT_EQ(e.path().extension(), ".log") << e.path();
        }
    }
    // A good one says nothing.
    home.Write("startup.xml", kStartup);
    auto chat = Make(home.Path());
    chat->Start();
    EXPECT_EQ(chat->StartupProblem(), "");
}

TEST_F(CnChatTest, KnowledgeFilesThatCannotBeUsedAreNamedOnce) {
    home.Write("startup.xml", kStartup);
    work.Write("aiml/empty.aiml", "");
    auto chat = Make(home.Path());
    chat->Start();
    EXPECT_EQ(chat->StartupProblem(), "");
    // A knowledge file with no <aiml> element is named in KnowledgeNotice. StartupProblem stays
    // empty because the startup itself is good.
    EXPECT_EQ(chat->KnowledgeNotice(), "Some knowledge files could not be loaded, so the pet knows "
                                       "less: aiml/empty.aiml (holds no <aiml> element).");
    EXPECT_EQ(GbkToUtf8(chat->Respond("HELLO")), "Hi Kiki"); // the rest is known
}

TEST_F(CnChatTest, ABrokenStartupFallsBackToTheInstalledCopyAndSaysSo) {
    TempDir installed;
    installed.Write("startup.xml", kStartup);
    home.Write("startup.xml", "");
    auto chat = Make(home.Path());
    // InstalledData points to a second folder whose startup is used when the one in home is
    // broken.
    chat->InstalledData = installed.Path();
    chat->Start();
    const std::string problem = chat->StartupProblem();
    EXPECT_NE(problem.find((home.Path() / "startup.xml").string() + " is empty"), std::string::npos)
        << problem;
    // The problem names both the home file's fault and the installed copy that was used, and the
    // chat still answers.
    EXPECT_NE(problem.find("installed copy, " + (installed.Path() / "startup.xml").string()),
              std::string::npos)
        << problem;
    EXPECT_EQ(GbkToUtf8(chat->Respond("HELLO")), "Hi Kiki");

    // A broken installed copy too: the pet cannot talk, and says that.
    installed.Write("startup.xml", "<bots>");
    auto mute = Make(home.Path());
    mute->InstalledData = installed.Path();
    mute->Start();
    EXPECT_NE(mute->StartupProblem().find("cannot talk"), std::string::npos)
        << mute->StartupProblem();
    EXPECT_EQ(GbkToUtf8(mute->Respond("HELLO")), "");
}

} // namespace
} // namespace zuzu::conversation
