/*
 * Tests TMemory's variables and bot properties and their file "<BotId>.variables" in the given
 * folder, one "name[index]=value" line per variable, ended by CRLF. The cases cover loading with
 * any line end and within size limits, leaving unreadable, oversized and read-only files
 * untouched, logging failed saves without throwing, and keeping both bot ids and values from
 * changing the file's layout. Every memory logs to the fixture's CapturingLog, whose lines the
 * cases inspect.
 */
#include "core/engine/Memory.h"

#include "CapturingLog.h"
#include "support/TempDir.h"
#include "text/Limits.h"

#include <algorithm>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

using namespace zuzu::engine;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using zuzu::testing::CapturingLog;
using zuzu::testing::TempDir;

namespace {

class MemoryTest : public ::testing::Test {
protected:
    // Each memory shares the fixture's folder and log; BotId is set before any load or save
    // because it names the file.
    std::unique_ptr<TMemory> Make(const std::string& botId = "mybot") {
        auto m = std::make_unique<TMemory>(log_, dir_.Path());
        m->BotId = botId;
        return m;
    }
    TempDir dir_;
    CapturingLog log_;
};

TEST_F(MemoryTest, VariablesAndPropertiesFollowTheLineRules) {
    auto m = Make();
    m->SetVar("Topic", "music");
    EXPECT_EQ(m->GetVar("topic"), "music");
    // Look-ups ignore case, and the Variables() listing keeps the spelling of the last write,
    // "TOPIC", in the place where "Topic" first appeared.
    m->SetVar("TOPIC", "art"); // one variable whatever the case; the write's spelling stays
    m->SetVarAt("that", 2, "a=b=c");
    m->SetVar("gone", "x");
    // Setting a variable to empty removes it: "gone" is missing from the listing below.
    m->SetVar("gone", "");
    EXPECT_EQ(m->GetVar("gone"), "");
    EXPECT_EQ(m->GetVarAt("That", 2), "a=b=c");
    EXPECT_EQ(m->GetVarAt("that", 0), "");
    EXPECT_THAT(m->Variables(), ElementsAre("TOPIC[0]=art", "that[2]=a=b=c"));

    m->SetBotProperty("Name", "Zuzu");
    EXPECT_EQ(m->GetBotProperty("name"), "Zuzu");
    EXPECT_EQ(m->GetVar("name"), ""); // properties and variables are apart
    m->ClearVars();
    EXPECT_TRUE(m->Variables().empty());
    EXPECT_EQ(m->GetBotProperty("NAME"), "Zuzu");
}

TEST_F(MemoryTest, SavesOnDestructionAndLoadsBack) {
    {
        auto m = Make();
        m->SetVar("Topic", "music");
        // The GBK bytes and the trailing space are saved byte for byte.
        m->SetVar("input", "\xC4\xE3 \xBA\xC3 ");
    }
    EXPECT_EQ(dir_.Read("mybot.variables"), "Topic[0]=music\r\ninput[0]=\xC4\xE3 \xBA\xC3 \r\n");
    EXPECT_THAT(log_.Lines, Contains("variables: Saving variables for the bot mybot"));
    EXPECT_EQ(dir_.Listing(), "mybot.variables;"); // no temporary file left behind

    auto m = Make();
    m->LoadVars();
    EXPECT_EQ(m->GetVar("topic"), "music");
    EXPECT_THAT(log_.Lines, Contains("variables: Loading variables for the bot mybot"));
}

TEST_F(MemoryTest, ReadingAcceptsEveryLineEnd) {
    // A lone CR, a lone LF and a CRLF each end a line, and so does the end of the file; the empty
    // line and the line without "=" are kept in the listing but define no variable.
    dir_.Write("mybot.variables", "a[0]=1\rb[0]=2\nc[0]=3\r\n\r\nno equals\r\nd[0]=4");
    auto m = Make();
    m->LoadVars();
    EXPECT_THAT(m->Variables(),
                ElementsAre("a[0]=1", "b[0]=2", "c[0]=3", "", "no equals", "d[0]=4"));
    EXPECT_EQ(m->GetVar("d"), "4");
    EXPECT_EQ(m->GetVar("no equals"), "");
}

TEST_F(MemoryTest, MissingFileIsNoError) {
    auto m = Make();
    m->SetVar("kept", "1");
    m->LoadVars();
    EXPECT_EQ(m->GetVar("kept"), "1");
    // A missing file leaves the current variables as they are and logs nothing.
    EXPECT_TRUE(log_.Lines.empty());
}

TEST_F(MemoryTest, WithoutABotIdNoFileIsReadOrWritten) {
    // This planted file is the one an empty bot id would name.
    std::ofstream(dir_ / ".variables") << "x[0]=planted\r\n";
    {
        auto m = Make("");
        m->LoadVars();
        EXPECT_EQ(m->GetVar("x"), "");
        m->SetVar("x", "1");
        m->SaveVars();
    } // and at destruction
    EXPECT_EQ(dir_.Read(".variables"), "x[0]=planted\r\n");
    // The planted file is still the only entry in the folder, so nothing else was written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
}

TEST_F(MemoryTest, ClearedVariablesSaveAnEmptyFile) {
    auto m = Make();
    m->SetVar("x", "1");
    m->ClearVars();
    m->SaveVars();
    // A save with no variables still writes the file, empty, instead of leaving the old content.
    EXPECT_EQ(dir_.Read("mybot.variables"), "");
}

TEST_F(MemoryTest, LineBreakInAValueCannotPlantAVariable) {
    {
        auto m = Make();
        m->SetVar("input", "hello\r\ntopic[0]=evil\nx\ry");
    }
    // CR, LF and CRLF each become one space, so the value stays on one line and no second variable
    // is read back.
    EXPECT_EQ(dir_.Read("mybot.variables"), "input[0]=hello topic[0]=evil x y\r\n");
    auto m = Make();
    m->LoadVars();
    EXPECT_EQ(m->GetVar("topic"), "");
    EXPECT_EQ(m->GetVar("input"), "hello topic[0]=evil x y");
}

TEST_F(MemoryTest, UnreadableFileIsLoggedKeptAndNotSavedOver) {
    // Beyond the size limit: the program never wrote it, so it is left alone.
    const auto big = dir_ / "mybot.variables";
    dir_.Write("mybot.variables", "topic[0]=old\r\n");
    // Growing the file past kMaxSmallFileBytes makes the load fail; the variables are cleared and
    // the error is logged rather than thrown.
    std::filesystem::resize_file(big, zuzu::limits::kMaxSmallFileBytes + 1);
    {
        auto m = Make();
        m->SetVar("before", "1");
        EXPECT_NO_THROW(m->LoadVars());
        EXPECT_TRUE(m->Variables().empty());
        EXPECT_THAT(log_.Lines, Contains("variables: Error while loading variables"));
        m->SetVar("new", "2");
    }
    // The save at destruction did not write over the file that failed to load: its size and its
    // first line are unchanged.
    EXPECT_EQ(std::filesystem::file_size(big), zuzu::limits::kMaxSmallFileBytes + 1);
    EXPECT_EQ(dir_.Read("mybot.variables").substr(0, 14), "topic[0]=old\r\n");

    // A folder in the file's place cannot be read either.
    std::filesystem::create_directory(dir_ / "other.variables");
    auto m = Make("other");
    m->LoadVars();
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "other.variables"));
}

TEST_F(MemoryTest, OverlongLineIsDropped) {
    dir_.Write("mybot.variables",
               "a[0]=1\r\nb[0]=" + std::string(zuzu::limits::kMaxLineBytes, 'x') +
                   "\r\nc[0]=3\r\n");
    auto m = Make();
    m->LoadVars();
    EXPECT_THAT(m->Variables(), ElementsAre("a[0]=1", "c[0]=3"));
}

TEST_F(MemoryTest, FailedSaveIsOnlyLoggedAndKeepsNoTemporaryFile) {
    // A folder in the file's place makes the save fail; the failure is only logged.
    std::filesystem::create_directory(dir_ / "mybot.variables");
    {
        auto m = Make();
        m->SetVar("x", "1");
        EXPECT_NO_THROW(m->SaveVars());
    }
    EXPECT_THAT(log_.Lines, Contains("variables: Error while saving variables"));
    EXPECT_EQ(dir_.Listing(), "mybot.variables;");

    auto gone = std::make_unique<TMemory>(log_, dir_ / "no such folder");
    gone->BotId = "mybot";
    gone->SetVar("x", "1");
    // The lines are cleared so that Contains sees only this save's messages.
    log_.Lines.clear();
    gone->SaveVars();
    EXPECT_THAT(log_.Lines, Contains("variables: Error while saving variables"));
}

TEST_F(MemoryTest, AReadOnlyFileIsKeptAndReportedOnce) {
    dir_.Write("mybot.variables", "old[0]=1\r\n");
    // Removing owner write makes the file read-only.
    std::filesystem::permissions(dir_ / "mybot.variables", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    {
        auto m = Make();
        m->LoadVars();
        m->SetVar("new", "2");
        m->SaveVars();
        // Two explicit saves and the one at destruction log the read-only message only once, and
        // the file keeps its old content.
        m->SaveVars();
    }
    EXPECT_EQ(dir_.Read("mybot.variables"), "old[0]=1\r\n");
    EXPECT_EQ(std::count(log_.Lines.begin(), log_.Lines.end(),
                         "variables: Variables not saved: the file is read-only"),
              1);
    EXPECT_EQ(dir_.Listing(), "mybot.variables;");
}

TEST_F(MemoryTest, SaveReplacesTheWholeFile) {
    // The old content is longer than the new, so an in-place write would leave a tail behind; the
    // read shows the whole file was replaced.
    dir_.Write("mybot.variables", "old[0]=1\r\nlonger[0]=" + std::string(1000, 'x') + "\r\n");
    {
        auto m = Make();
        m->SetVar("new", "2");
    }
    EXPECT_EQ(dir_.Read("mybot.variables"), "new[0]=2\r\n");
}

TEST_F(MemoryTest, BotIdCannotLeaveTheFolder) {
    auto m = Make("../escape");
    // The slash becomes an underscore, so the file stays in the folder.
    EXPECT_EQ(m->VariablesFile(), dir_ / ".._escape.variables");
    m->SaveVars();
    EXPECT_TRUE(std::filesystem::exists(dir_ / ".._escape.variables"));
}

} // namespace
