/*
 * Tests TScriptPlayer against a RecordingAgent that logs each call as text, such as "load:path",
 * "act:name", "say:text" and "free". Loading a character copies its description into agt.ini under
 * the home folder and reads its act lists from it. The player keeps those lists until a later
 * character brings new ones. Script lines "<act>name#seconds" and "<say>text" become agent calls.
 * Waits run on the fake steady clock in steps through QueueWait, so a test measures them in
 * simulated milliseconds or counts the steps. An abort flag set by FreeCharacter ends any running
 * wait.
 */
#include "core/pet/ScriptPlayer.h"

#include "PetTestSupport.h"
#include "text/Limits.h"
#include "text/PathResolve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zuzu::pet {
namespace {

using testing::CharacterBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class ScriptPlayerTest : public ::testing::Test {
protected:
    TempDir home;
    platform::FakeClock clock;
    testing::QueueWait wait{clock};
    testing::RecordingAgent agent;
    // The player shares the agent, clock and waiter with the tests, so every call and every waited
    // step can be checked from the fixture.
    TScriptPlayer player{agent, clock, wait, home.Path().string()};

    std::string MakeCharacter(const std::string& name, const std::string& description) {
        std::string path = home / name;
        WriteFile(path, CharacterBytes(description));
        return path;
    }
    // Runs a line and returns the simulated milliseconds it waited.
    std::int64_t TimedLine(std::string_view line) {
        // Only the steady time is measured, so a shift of the wall clock cannot show up as
        // waiting.
        const std::int64_t t0 = clock.SteadyMs();
        player.RunScriptLine(line);
        return clock.SteadyMs() - t0;
    }
};

// act1 claims three lines but defines line0 and line2 only; act2 spells its key LINE0, which tests
// case-insensitive keys; act3 has ActNum 0.
const char* const kPeedy = "[BaseInfo]\r\nintro=\xC4\xFA\xBA\xC3 Peedy\r\nauthor=Ann\r\n"
                           "[act1]\r\nActNum=3\r\nline0=<act>eat#2\r\nline2=<say>yum\r\n"
                           "[act2]\r\nActNum=1\r\nLINE0=<act>sleep#5\r\n"
                           "[act3]\r\nActNum=0\r\nline0=<say>never\r\n";

TEST_F(ScriptPlayerTest, LoadCharacterExtractsTheDescriptionAndReadsTheLists) {
    const std::string path = MakeCharacter("peedy.agt", kPeedy);
    TCharacterInfo info = player.LoadCharacter(path);

    EXPECT_THAT(agent.calls, ElementsAre("load:" + path));
    EXPECT_TRUE(player.AgentLoaded());
    // agt.ini receives the description block byte for byte, CRLF line endings included.
    EXPECT_EQ(ReadFile(home / "agt.ini"), kPeedy);
    EXPECT_EQ(info.intro, "\xC4\xFA\xBA\xC3 Peedy");
    EXPECT_EQ(info.author, "Ann");
    // A missing line of a list is an empty line, kept in its place.
    EXPECT_EQ(player.List(ActList::Act1), (std::vector<std::string>{"<act>eat#2", "", "<say>yum"}));
    EXPECT_EQ(player.List(ActList::Act2), (std::vector<std::string>{"<act>sleep#5"}));
    // An ActNum of 0 yields no list at all, not an empty one, so List returns an empty optional.
    EXPECT_FALSE(player.List(ActList::Act3)); // ActNum 0: no list
    EXPECT_FALSE(player.List(ActList::ActRandom));

    // The next character replaces only the lists it has.
    const std::string other = MakeCharacter(
        "merlin.agt",
        "[BaseInfo]\nauthor=Bob\n[act1]\nActNum=1\nline0=<say>hi\n[act2]\nActNum=-1\n");
    // merlin has no act2 list of its own, since its ActNum is -1, so peedy's act2 list must
    // survive this load.
    info = player.LoadCharacter(other);
    EXPECT_EQ(info.intro, "");
    EXPECT_EQ(info.author, "Bob");
    EXPECT_EQ(player.List(ActList::Act1), (std::vector<std::string>{"<say>hi"}));
    EXPECT_EQ(player.List(ActList::Act2), (std::vector<std::string>{"<act>sleep#5"}));
}

TEST_F(ScriptPlayerTest, ActNumIsBoundedByTheSectionAndTheLimit) {
    std::string desc = "[act1]\nActNum=2147483647\nline0=<say>a\nline1=<say>b\n"
                       "[act4]\nActNum=5000\n";
    for (int i = 0; i < 1500; ++i) {
        desc += "line" + std::to_string(i) + "=<say>x\n";
    }
    player.LoadCharacter(MakeCharacter("big.agt", desc));
    // No more lines than the section holds (ActNum itself counts as one).
    EXPECT_EQ(player.List(ActList::Act1), (std::vector<std::string>{"<say>a", "<say>b", ""}));
    // With 1501 entries in act4 and ActNum 5000, the list stops at kMaxActLines.
    EXPECT_EQ(player.List(ActList::Act4)->size(), static_cast<std::size_t>(limits::kMaxActLines));
}

TEST_F(ScriptPlayerTest, ScriptLinesActSpeakOrAreIgnored) {
    player.LoadCharacter(MakeCharacter("peedy.agt", kPeedy));
    agent.calls.clear();
    struct Case {
        const char* line;
        const char* call; // nullptr: no call
        std::int64_t waitedMs;
    };
    // Waits end on the first 100 ms step past the deadline: "#2" gives 2000 + 100 = 2100, "#0" and
    // "#-5" give one step of 100, and "#99999" is clamped to 600000 and gives 600100.
    const Case cases[] = {
        {"<act>wave#2", "act:wave", 2100}, // the first step past the deadline
        {"<act>wave#0x2", "act:wave", 2100},
        {"<act>wave#0", "act:wave", 100},
        {"<act>wave#-5", "act:wave", 100},
        {"<act>wave#99999", "act:wave", 600'100}, // clamped to ten minutes
        {"<act>#1", "act:", 1100},
        {"<say>\xC4\xE3\xBA\xC3", "say:\xC4\xE3\xBA\xC3", 0},
        {"<say>", "say:", 0},
        {"<say>a#1", "say:a#1", 0},
        {"<ACT>wave#2", nullptr, 0},
        {" <act>wave#2", nullptr, 0},
        {"<Say>hello", nullptr, 0},
        {"", nullptr, 0},
        {"<act", nullptr, 0},
    };
    for (const Case& c : cases) {
        agent.calls.clear();
        EXPECT_EQ(TimedLine(c.line), c.waitedMs) << c.line;
        if (c.call) {
            EXPECT_THAT(agent.calls, ElementsAre(c.call)) << c.line;
        } else {
            EXPECT_THAT(agent.calls, IsEmpty()) << c.line;
        }
    }
}

// The act call is made before the seconds are parsed, so each bad line still logs exactly one
// "act:" call before TScriptError, whose text quotes the line.
TEST_F(ScriptPlayerTest, BadSecondsFailAfterTheActionStartedAndAbandonTheList) {
    player.LoadCharacter(MakeCharacter("peedy.agt", kPeedy));
    for (const char* line : {"<act>wave#abc", "<act>wave", "<act>wave#", "<act>wave#1.5",
                             "<act>wave#99999999999", "<act>wave#1#2"}) {
        agent.calls.clear();
        try {
            player.RunScriptLine(line);
            ADD_FAILURE() << "no error for " << line;
        } catch (const TScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(line), std::string::npos) << e.what();
        }
        ASSERT_EQ(agent.calls.size(), 1u) << line;
        EXPECT_EQ(agent.calls[0].substr(0, 4), "act:");
    }

    const std::string path =
        MakeCharacter("bad.agt", "[act4]\nActNum=3\nline0=<say>a\nline1=<act>x#y\nline2=<say>b\n");
    player.LoadCharacter(path);
    agent.calls.clear();
    EXPECT_THROW(player.PlayActList(ActList::Act4), TScriptError);
    // The error at line1 ends the list, so line2's "say:b" is never spoken.
    EXPECT_THAT(agent.calls, ElementsAre("say:a", "act:x"));
}

TEST_F(ScriptPlayerTest, NothingIsSpokenBeforeLoadingOrAfterFreeing) {
    player.SpeakText("early");
    player.RunScriptLine("<say>early");
    player.RunScriptLine("<act>wave#3");
    EXPECT_THAT(agent.calls, IsEmpty());
    EXPECT_EQ(clock.SteadyMs(), 1'000'000);

    player.LoadCharacter(MakeCharacter("peedy.agt", kPeedy));
    player.SpeakText("hello");
    player.FreeCharacter();
    player.SpeakText("late");
    player.PlayActList(ActList::Act1);
    EXPECT_THAT(agent.calls,
                ElementsAre("load:" + (home / "peedy.agt").string(), "say:hello", "free"));
    EXPECT_FALSE(player.AgentLoaded());
    // Freeing sets the wait-abort flag, and after it neither SpeakText nor PlayActList reaches the
    // agent.
    EXPECT_TRUE(player.AgentWaitAbort().IsSet());
}

TEST_F(ScriptPlayerTest, FreeingDuringAListEndsItsWaitWithinAStep) {
    player.LoadCharacter(
        MakeCharacter("long.agt", "[act2]\nActNum=2\nline0=<act>nap#100\nline1=<say>after\n"));
    agent.calls.clear();
    wait.queue.push_back([] {});
    // The first queued step does nothing. The second frees the character, so the 100-second act
    // wait ends after two steps and "say:after" is never run.
    wait.queue.push_back([this] { player.FreeCharacter(); });
    player.PlayActList(ActList::Act2);
    EXPECT_THAT(agent.calls, ElementsAre("act:nap", "free"));
    EXPECT_EQ(wait.steps, 2);
}

TEST_F(ScriptPlayerTest, WaitSecondsReturnsAtOnceOrWithinAStepOfItsFlag) {
    platform::WaitFlag flag;
    flag.Set();
    // A flag already set returns at once, with no step taken.
    player.WaitSeconds(210, flag);
    EXPECT_EQ(wait.steps, 0);

    flag.Clear();
    wait.queue.push_back([] {});
    wait.queue.push_back([] {});
    wait.queue.push_back([&] { flag.Set(); });
    player.WaitSeconds(210, flag);
    EXPECT_EQ(wait.steps, 3);

    // The wall clock set back a day changes nothing: waits run on the steady time.
    flag.Clear();
    wait.steps = 0;
    wait.queue.push_back([&] { clock.ShiftWall(-std::chrono::hours(24)); });
    player.WaitSeconds(1, flag);
    // One second at 100 ms a step takes ten steps plus the one past the deadline, 11 in all; the
    // day shifted off the wall clock adds none.
    EXPECT_EQ(wait.steps, 11);
}

TEST(SystemClockTest, WaitsEndAtAPassedDeadlineOrASetFlagWithoutSleeping) {
    platform::SystemClock clock;
    platform::WaitFlag flag;
    // WaitUntil returns true when the deadline passed, and false when the predicate ended it
    // first, here with an INT64_MAX deadline.
    EXPECT_TRUE(clock.WaitUntil(clock.SteadyMs() - 1, [&] { return flag.IsSet(); }));
    flag.Set();
    EXPECT_FALSE(clock.WaitUntil(INT64_MAX, [&] { return flag.IsSet(); }));
}

// Every file of the folder is a character file whose description block
// cannot be used. Loading it must still load the character, and agt.ini,
// the introduction, the author and the lists stay those of the character
// loaded before.
class BrokenCharacterTest : public ScriptPlayerTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(BrokenCharacterTest, LeavesTheLastDescriptionInPlace) {
    player.LoadCharacter(MakeCharacter("peedy.agt", kPeedy));
    const auto listsBefore = std::make_tuple(player.List(ActList::Act1), player.List(ActList::Act2),
                                             player.List(ActList::Act3));
    agent.calls.clear();

    // Two parameters are symbols rather than files: "<missing>" becomes a path that is never
    // created, and "<folder>" becomes a created folder.
    std::string path = GetParam();
    if (path == "<missing>") {
        path = home / "missing.agt";
    } else if (path == "<folder>") {
        path = home / "folder.agt";
        testing::fs::create_directory(path);
    }
    const TCharacterInfo info = player.LoadCharacter(path);
    EXPECT_THAT(agent.calls, ElementsAre("load:" + path));
    EXPECT_TRUE(player.AgentLoaded());
    // agt.ini still holds peedy's description, so a failed extraction never clears or rewrites it.
    EXPECT_EQ(ReadFile(home / "agt.ini"), kPeedy);
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(listsBefore, std::make_tuple(player.List(ActList::Act1), player.List(ActList::Act2),
                                           player.List(ActList::Act3)));
    EXPECT_FALSE(ExtractDescription(path, home / "agt.ini"));
}

// Sorting keeps the order of the parameters, and thus the generated test names, the same on every
// run.
std::vector<std::string> BrokenFiles() {
    std::vector<std::string> out{"<missing>", "<folder>"};
    for (const auto& e : testing::fs::directory_iterator(ZUZU_TEST_DATA_DIR "/broken_agt")) {
        out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Test names may hold only letters, digits and underscores, so every other character of the file
// stem becomes '_'.
INSTANTIATE_TEST_SUITE_P(Folder, BrokenCharacterTest, ::testing::ValuesIn(BrokenFiles()),
                         [](const auto& row) {
                             std::string name = testing::fs::path(row.param).stem().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(ScriptPlayerTest, AStoredPathFindsItsFileWhateverTheLetterCase) {
    testing::fs::create_directory(home / "AGT");
    WriteFile(home / "AGT/Peedy.AGT", CharacterBytes(kPeedy));
    // The stored path uses backslashes and lower case while the file on disk is AGT/Peedy.AGT.
    const std::string stored = home.Path().string() + "\\agt\\peedy.agt";
    EXPECT_EQ(text::ResolvePath(stored).path, home / "AGT/Peedy.AGT");
    const TCharacterInfo info = player.LoadCharacter(stored);
    // Only the description read goes through the resolved path; the agent receives the stored
    // string unchanged.
    EXPECT_THAT(agent.calls, ElementsAre("load:" + stored)); // the library gets it as stored
    EXPECT_EQ(info.author, "Ann");
    // Case is resolved for the folder that exists, while the missing leaf name keeps the spelling
    // it was given.
    EXPECT_EQ(text::ResolvePath((home / "agt/none.agt").string()).path, home / "AGT/none.agt");
}

TEST_F(ScriptPlayerTest, WithoutAnyDescriptionTheInfoIsEmptyAndNoListChanges) {
    const TCharacterInfo info = player.LoadCharacter(home / "missing.agt");
    EXPECT_EQ(info.intro, "");
    EXPECT_EQ(info.author, "");
    EXPECT_FALSE(player.List(ActList::Act1));
    EXPECT_FALSE(testing::fs::exists(home / "agt.ini"));
    // A block of no text at all is a usable, empty description.
    EXPECT_TRUE(ExtractDescription(MakeCharacter("blank.agt", ""), home / "agt.ini"));
    EXPECT_EQ(ReadFile(home / "agt.ini"), "");
}

} // namespace
} // namespace zuzu::pet
