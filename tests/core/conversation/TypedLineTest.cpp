/*
 * Tests HandleTypedLine and OpenOrFind against World, a fake that is at once the opener, the file
 * finder and the answerer, and that records every open, find and answer in one Steps list. Each
 * case checks the outcome, the reply, the error text and the exact list of steps, so both the
 * order (open, then index look-up, then conversation) and the steps that are skipped are pinned
 * down. Text reaches World in GBK; World records it as UTF-8 and answers in GBK. An index failure
 * must escape as a thrown TFileIndexError, while a failing answer ends up in the result's Error.
 */
#include "core/conversation/TypedLine.h"

#include "core/fileindex/FileIndex.h"
#include "platform/Opener.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuzu::conversation {
namespace {

using text::GbkToUtf8;
using text::Utf8ToGbk;

// Opens the commands and paths it is given, and records every attempt and
// look-up in one list, so a case can state the order of the road.
struct World final : platform::Opener, fileindex::IFileFinder {
    // A command arrives as GBK and is converted before it is recorded; a path is kept as given,
    // because the found paths come from Index, which holds UTF-8. The label shows which origin the
    // code under test chose, so a case can tell a document open from a file open.
    int Open(platform::OpenOrigin origin, std::string_view t) override {
        const bool command = origin == platform::OpenOrigin::Command;
        const std::string text = command ? GbkToUtf8(t) : std::string(t);
        const char* how = command                                           ? "open "
                          : origin == platform::OpenOrigin::IndexedDocument ? "open document "
                                                                            : "open file ";
        Steps.push_back(how + text);
        // Only names listed in Commands or Paths open; anything else reports kOpenFileNotFound,
        // and the code under test then moves on to its next step.
        return (command ? Commands : Paths).count(text) != 0 ? platform::kOpenOk
                                                             : platform::kOpenFileNotFound;
    }
    // An unknown name returns an empty string, which the expected steps show is taken as not
    // indexed.
    std::string FindFileByName(std::string_view gbk) override {
        const std::string name = GbkToUtf8(gbk);
        Steps.push_back("find " + name);
        // This one name stands for a broken index, so a case can check that the error is not
        // caught on the way out.
        if (name == "索引坏了") {
            throw fileindex::TFileIndexError("filesinfo.mdb: disk I/O error");
        }
        auto it = Index.find(name);
        return it == Index.end() ? std::string() : it->second;
    }
    // This is the conversation step, handed in as a lambda; one name throws so the error path can
    // be checked, and any other line comes back as "答：" plus the line, in GBK.
    std::string Answer(std::string_view gbk) {
        const std::string line = GbkToUtf8(gbk);
        Steps.push_back("answer " + line);
        if (line == "坏模板") {
            throw std::runtime_error("broken template");
        }
        return Utf8ToGbk("答：" + line);
    }

    std::set<std::string> Commands{"notepad", "www.example.org"};
    std::set<std::string> Paths{"/music/测试用音乐.mp3"};
    // "坏文件" is indexed to a path that is not in Paths, so the look-up succeeds but the open fails,
    // and the line falls through to the answer.
    std::map<std::string, std::string> Index{{"测试用音乐", "/music/测试用音乐.mp3"},
                                             {"坏文件", "/gone/坏文件.txt"}};
    std::vector<std::string> Steps;
};

// Outcomes are compared by name so that a failing expectation prints readable text; "?" covers a
// value outside the enum.
const char* Name(TLineOutcome o) {
    switch (o) {
    case TLineOutcome::Ignored:
        return "ignored";
    case TLineOutcome::Opened:
        return "opened";
    case TLineOutcome::OpenedFromIndex:
        return "opened from the index";
    case TLineOutcome::Answered:
        return "answered";
    }
    return "?";
}

// Open first, then the index, then the conversation; each step only when the
// one before it did not settle the line.
TEST(TypedLine, OpenFirstThenTheIndexThenTheConversation) {
    struct Case {
        const char* typed;
        TLineOutcome outcome;
        const char* reply;
        const char* error;
        // The exact calls expected, in order; the blank cases expect none, so an ignored line must
        // touch nothing.
        std::vector<std::string> steps;
    };
    // clang-format off
    const Case cases[] = {
        {"notepad",          TLineOutcome::Opened,          "", "", {"open notepad"}},
        {"  notepad \t",     TLineOutcome::Opened,          "", "", {"open notepad"}},
        {"www.example.org",  TLineOutcome::Opened,          "", "", {"open www.example.org"}},
        {"测试用音乐",        TLineOutcome::OpenedFromIndex, "", "",
            {"open 测试用音乐", "find 测试用音乐", "open file /music/测试用音乐.mp3"}},
        {"坏文件",            TLineOutcome::Answered, "答：坏文件", "",
            {"open 坏文件", "find 坏文件", "open file /gone/坏文件.txt", "answer 坏文件"}},
        {"你好",              TLineOutcome::Answered, "答：你好", "",
            {"open 你好", "find 你好", "answer 你好"}},
        {"坏模板",            TLineOutcome::Answered, "", "broken template",
            {"open 坏模板", "find 坏模板", "answer 坏模板"}},
        {"",                 TLineOutcome::Ignored,  "", "", {}},
        {" \t ",             TLineOutcome::Ignored,  "", "", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh World for each case, so Steps holds only this line's calls.
        World w;
        const TTypedLineResult r = HandleTypedLine(
            Utf8ToGbk(c.typed), w, &w, [&w](std::string_view line) { return w.Answer(line); });
        EXPECT_STREQ(Name(r.Outcome), Name(c.outcome));
        EXPECT_EQ(GbkToUtf8(r.Reply), c.reply);
        // For "坏模板" the outcome is still Answered, but the reply stays empty and the exception's
        // text is carried in Error.
        EXPECT_EQ(r.Error, c.error);
        EXPECT_EQ(w.Steps, c.steps);
    }
}

TEST(TypedLine, WithoutAnIndexALineThatDoesNotOpenIsAnswered) {
    World w;
    // With no finder there is no find step, even for a name the index would know; the line goes
    // straight to the answer.
    const auto r = HandleTypedLine(Utf8ToGbk("测试用音乐"), w, nullptr,
                                   [&w](std::string_view line) { return w.Answer(line); });
    EXPECT_EQ(r.Outcome, TLineOutcome::Answered);
    EXPECT_EQ(w.Steps, (std::vector<std::string>{"open 测试用音乐", "answer 测试用音乐"}));
}

// A failing index is no answer to catch: the window reports it as its own.
TEST(TypedLine, AnIndexFailurePropagates) {
    World w;
    EXPECT_THROW(HandleTypedLine(Utf8ToGbk("索引坏了"), w, &w,
                                 [&w](std::string_view line) { return w.Answer(line); }),
                 fileindex::TFileIndexError);
}

// The reply's command tag takes the same first two steps.
TEST(TypedLine, OpenOrFindTellsWhereTheRoadEnded) {
    struct Case {
        const char* text;
        TOpenOutcome outcome;
    };
    // One case for each place the road can end: opened directly, opened from the index, indexed
    // but not opened, and not indexed.
    const Case cases[] = {
        {"notepad", TOpenOutcome::Opened},
        {"测试用音乐", TOpenOutcome::OpenedFromIndex},
        {"坏文件", TOpenOutcome::IndexedNotOpened},
        {"你好", TOpenOutcome::NotIndexed},
    };
    for (const Case& c : cases) {
        World w;
        EXPECT_EQ(OpenOrFind(Utf8ToGbk(c.text), w, &w), c.outcome) << c.text;
    }
}

// A file the index found for a fragment of its name opens as a document
// only; as a program only when the typed name is its whole file name.
TEST(TypedLine, OnlyAWholeNameMayLaunchAnIndexedFile) {
    struct Case {
        const char* typed;
        const char* step;
    };
    const Case cases[] = {
        {"sh", "open document /bin/reboot.sh"},     {"boot", "open document /bin/reboot.sh"},
        {"reboot", "open file /bin/reboot.sh"},     {"REBOOT.SH", "open file /bin/reboot.sh"},
        {"Reboot.sh ", "open file /bin/reboot.sh"},
    };
    for (const Case& c : cases) {
        World w;
        // The index is keyed by the exact typed text, so the look-up always finds the file, and
        // only the way it is opened differs between cases.
        w.Index = {{c.typed, "/bin/reboot.sh"}};
        OpenOrFind(Utf8ToGbk(c.typed), w, &w);
        // The three steps are the failed command open, the find, and the open of the found file;
        // the third carries the origin chosen.
        ASSERT_EQ(w.Steps.size(), 3u) << c.typed;
        EXPECT_EQ(w.Steps[2], c.step) << c.typed;
    }
}

} // namespace
} // namespace zuzu::conversation
