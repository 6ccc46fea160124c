/*
 * Tests how a bot reply is post-processed before the user sees it. HandleReplyTags strips cmd and
 * file tags and asks the opener to start the command or open the file. When that fails, it looks
 * the name up in an optional file index and tries the indexed path. If nothing opens, it replaces
 * the whole reply with a not-found message built by NotFoundMessage, in the language
 * LanguageOfLine picks for the typed line. ScriptedOpener records each open attempt and MapFinder
 * records each lookup, so the tests check both results and the order of calls.
 */
#include "core/conversation/ReplyCommands.h"

#include "core/fileindex/FileIndex.h"
#include "platform/Opener.h"
#include "support/Fakes.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

namespace zuzu::conversation {
namespace {

using text::GbkToUtf8;
using text::Utf8ToGbk;

using zuzu::testing::MapFinder;
using zuzu::testing::ScriptedOpener;

// Expected text for OpenFailed, where a name was found but would not open.
std::string A(const std::string& x) {
    return "您的电脑上没有找到 " + x + "，如果您的电脑已经安装了 " + x +
           " 需要通过扫描该功能，使我了解具体的存放位置";
}
// Expected text for NoCommand; it differs from A only in one word of the scan phrase.
std::string B(const std::string& x) {
    return "您的电脑上没有找到 " + x + "，如果您的电脑已经安装了 " + x +
           " 需要通过扫描功能，使我了解具体的存放位置";
}
// Expected text for NoFile, worded as "if you are sure you have it".
std::string C(const std::string& x) {
    return "您的电脑上没有找到 " + x + "，如果您确定您的电脑上有 " + x +
           "请通过扫描功能，使我了解具体的存放位置";
}

TEST(ReplyCommands, MessagesAreBuiltFromTheFixedPieces) {
    EXPECT_EQ(GbkToUtf8(NotFoundMessage(TNotFound::OpenFailed, Utf8ToGbk("画图"))), A("画图"));
    EXPECT_EQ(GbkToUtf8(NotFoundMessage(TNotFound::NoCommand, "notepad")), B("notepad"));
    EXPECT_EQ(GbkToUtf8(NotFoundMessage(TNotFound::NoFile, Utf8ToGbk("记事本"))), C("记事本"));
}

// Lines with no Chinese, including full-width punctuation and full-width Latin letters, count as
// English.
TEST(ReplyCommands, LanguageOfTheTypedLine) {
    const std::vector<std::pair<std::string, TReplyLanguage>> cases = {
        {"play some music", TReplyLanguage::English},
        {"", TReplyLanguage::English},
        {"？", TReplyLanguage::English},
        {"ok！，。", TReplyLanguage::English},
        {"Ｏｋ", TReplyLanguage::English},
        {"放首歌", TReplyLanguage::Chinese},
        {"open 记事本 please", TReplyLanguage::Chinese},
        {"play 丂", TReplyLanguage::Chinese}, // a GBK extension character
        {"？好", TReplyLanguage::Chinese},
        // Mixed lines go by which language holds more words, a Chinese word
        // taken as two characters; a tie, or two English words, is Chinese.
        {"my chinese is so bad, i ordered 鸡 and got 鸭", TReplyLanguage::English},
        {"i really love 火锅", TReplyLanguage::English},
        {"晚安good night", TReplyLanguage::Chinese},
        {"what does 加油 mean", TReplyLanguage::English},
        {"play 晴天", TReplyLanguage::Chinese},
        {"我叫Tom", TReplyLanguage::Chinese},
        {"你好乐乐，我的中文不好 haha see", TReplyLanguage::Chinese},
        {"don't 走", TReplyLanguage::Chinese}, // an apostrophe does not split a word
    };
    // Inputs are converted to GBK first, since the language test works on GBK bytes.
    for (const auto& [line, want] : cases) {
        EXPECT_EQ(LanguageOfLine(Utf8ToGbk(line)), want) << line;
    }
    // A lone lead byte at the end is not read past.
    EXPECT_EQ(LanguageOfLine("ok\xA1"), TReplyLanguage::English);
}

// English lines get English messages. A file name beginning with a dot, or a bare extension such
// as mp4, becomes "any X files".
TEST(ReplyCommands, EnglishLinesGetEnglishMessages) {
    const auto en = TReplyLanguage::English;
    // Shared tail of both command messages, which differ only in the words before it.
    const std::string scan = "scan window so I learn where it is kept.";
    struct Case {
        std::string reply;
        bool commandsOpen;
        bool pathsOpen;
        std::string want;
    };
    // notepad is not in the index, so it is NoCommand. 游戏 is indexed but its path will not open,
    // so it is OpenFailed. calc opens, so only the reply text stays.
    const std::vector<Case> cases = {
        {"Sure<file>yesterday</file>", true, true,
         "I couldn't find yesterday on your computer. If you're sure you have yesterday, please "
         "scan your folders with the scan window so I learn where your files are kept."},
        {"Sure<file>.mp3</file>", true, true,
         "I couldn't find any .mp3 files on your computer. If you're sure you have any .mp3 files, "
         "please scan your folders with the scan window so I learn where your files are kept."},
        {"Sure<file>mp4</file>", true, true,
         "I couldn't find any mp4 files on your computer. If you're sure you have any mp4 files, "
         "please scan your folders with the scan window so I learn where your files are kept."},
        {"OK<cmd>notepad</cmd>", false, true,
         "I couldn't find notepad on your computer. If notepad is installed, please scan for it "
         "with the " +
             scan},
        {"OK<cmd>游戏</cmd>", false, false,
         "I couldn't find 游戏 on your computer. If 游戏 is installed, it needs a scan in the " +
             scan},
        {"OK<cmd>calc</cmd>", true, true, "OK"},
    };
    for (const Case& c : cases) {
        ScriptedOpener opener;
        opener.AllCommands = c.commandsOpen;
        opener.AllFiles = c.pathsOpen;
        MapFinder finder;
        // The index knows only 游戏, so every other name is not found.
        finder.Files = {{"游戏", "/games/游戏.exe"}};
        EXPECT_EQ(GbkToUtf8(HandleReplyTags(Utf8ToGbk(c.reply), opener, &finder, en)), c.want)
            << c.reply;
    }
    // The Chinese texts stay exactly as they were for a Chinese line.
    EXPECT_EQ(GbkToUtf8(NotFoundMessage(TNotFound::NoFile, ".mp3", TReplyLanguage::Chinese)),
              C(".mp3"));
}

// Traces the order of work in HandleReplyTags. The command is tried first, and anything after its
// closing tag is dropped. A file tag is then looked up with its blanks removed, and its tags are
// stripped while its text stays. Any failure replaces the whole reply with a message.
TEST(ReplyCommands, CommandAndFileTags) {
    struct Case {
        const char* name;
        std::string reply;
        bool commandsOpen;
        bool pathsOpen;
        bool withIndex;
        std::string want;
        std::vector<std::string> calls; // opener attempts, in order
        std::vector<std::string> lookups;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"command opens", "好的<cmd>notepad</cmd>", true, true, true, "好的", {"cmd:notepad"}, {}},
        {"command text after the tag is dropped", "好的<cmd>calc</cmd>吧", true, true, true, "好的", {"cmd:calc"}, {}},
        {"command unknown to the index: B", "好的<cmd>notepad</cmd>", false, true, true, B("notepad"), {"cmd:notepad"}, {"notepad"}},
        {"command found in the index", "好<cmd>游戏</cmd>", false, true, true, "好", {"cmd:游戏", "path:/games/游戏.exe"}, {"游戏"}},
        {"indexed command fails to open: A", "好<cmd>游戏</cmd>", false, false, true, A("游戏"), {"cmd:游戏", "path:/games/游戏.exe"}, {"游戏"}},
        {"no index at all: B", "好<cmd>游戏</cmd>", false, true, false, B("游戏"), {"cmd:游戏"}, {}},
        {"empty command keeps the reply", "<cmd></cmd>好", true, true, true, "<cmd></cmd>好", {}, {}},
        {"unclosed command keeps the reply", "好<cmd>calc", true, true, true, "好<cmd>calc", {}, {}},
        {"file found: tags go, content stays", "打开<file>记 事 本</file>了", true, true, true, "打开记 事 本了", {"path:/home/u/记事本.txt"}, {"记事本"}},
        {"file blanks trimmed", "<file> 记事本\t</file>", true, true, true, " 记事本\t", {"path:/home/u/记事本.txt"}, {"记事本"}},
        {"file not in the index: C", "打开<file>日记</file>", true, true, true, C("日记"), {}, {"日记"}},
        {"file does not open: A", "打开<file>记事本</file>", true, false, true, A("记事本"), {"path:/home/u/记事本.txt"}, {"记事本"}},
        {"file tag without a name looks nothing up", "好<file></file>的", true, true, true, "好的", {}, {}},
        {"file tag of blanks looks nothing up", "好<file>  </file>的", true, true, true, "好  的", {}, {}},
        {"file tag never closed", "好<file>记事本", true, true, true, "", {}, {}},
        {"close before open", "</file>x<file>", true, true, true, "x", {}, {}},
        {"command first; its reply ends before the file tag", "<cmd>calc</cmd><file>记事本</file>", true, true, true, "", {"cmd:calc"}, {}},
        {"file tag before the command is still seen", "<file>记事本</file>开<cmd>calc</cmd>", true, true, true, "记事本开", {"cmd:calc", "path:/home/u/记事本.txt"}, {"记事本"}},
        {"a message B leaves no file tag", "<file>记事本</file><cmd>x</cmd>", false, true, true, B("x"), {"cmd:x"}, {"x"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        ScriptedOpener opener;
        opener.AllCommands = c.commandsOpen;
        opener.AllFiles = c.pathsOpen;
        MapFinder finder;
        finder.Files = {{"游戏", "/games/游戏.exe"}, {"记事本", "/home/u/记事本.txt"}};
        // A null finder stands for having no index, so a failed command goes straight to message B
        // with no lookup.
        const std::string got =
            GbkToUtf8(HandleReplyTags(Utf8ToGbk(c.reply), opener, c.withIndex ? &finder : nullptr));
        EXPECT_EQ(got, c.want) << c.name;
        // Order matters here: the cmd attempt always comes before the indexed path attempt, even
        // when the file tag appears earlier in the reply.
        EXPECT_EQ(opener.Attempts(), c.calls) << c.name;
        EXPECT_EQ(finder.Lookups, c.lookups) << c.name;
    }
}

} // namespace
} // namespace zuzu::conversation
