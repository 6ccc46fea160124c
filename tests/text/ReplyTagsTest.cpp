#include "text/ReplyTags.h"

#include "support/TempDir.h"
#include "text/Gbk.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ios>
#include <sstream>
#include <unistd.h>

using namespace zuzu::text;

namespace {

std::string G(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

struct Case {
    const char* reply;
    const char* cmd;
    const char* beforeCmd;
    const char* fileName;
    const char* withoutFileTags;
};

TEST(ReplyTags, FindAndRemoveTags) {
    const Case cases[] = {
        {"好的<cmd>mspaint</cmd>", "mspaint", "好的", "", ""},
        {"</cmd>x<cmd>y", "", "</cmd>x", "", ""},
        {"<cmd>open", "", "", "", ""},
        {"<cmd></cmd>", "", "", "", ""},
        {"<file>记 事 本</file>", "", "", "记事本", "记 事 本"},
        {"打开<file>记事本</file>了", "", "", "记事本", "打开记事本了"},
        {"打开<file>记事本", "", "", "", ""},
        {"</file>a<file>b", "", "", "", "ab"},
        {"a</file>b", "", "", "", "ab"},
        {"<file>\ta b\t</file>", "", "", "\tab\t", "\ta b\t"}, // only spaces go
        {"plain", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const std::string reply = G(c.reply);
        EXPECT_EQ(ExtractCmd(reply), G(c.cmd)) << c.reply;
        EXPECT_EQ(TextBeforeCmd(reply), G(c.beforeCmd)) << c.reply;
        EXPECT_EQ(ExtractFileName(reply), G(c.fileName)) << c.reply;
        EXPECT_EQ(RemoveFileTags(reply), G(c.withoutFileTags)) << c.reply;
    }
}

class AppendLineTest : public ::testing::Test {
protected:
    zuzu::testing::TempDir dir;
    // dir is declared first, so it is built before this reference binds to its path, and it lives
    // as long as the fixture.
    const std::filesystem::path& dir_ = dir.Path();
};

TEST_F(AppendLineTest, CreatesThenAppendsWithCrLf) {
    const std::string file = (dir_ / "gossip.log").string();
    AppendLine(file, "one");
    AppendLine(file, G("二"));
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "one\r\n" + G("二") + "\r\n");
}

TEST_F(AppendLineTest, UnwritableFileIsAnIoError) {
    EXPECT_THROW(AppendLine((dir_ / "missing" / "gossip.log").string(), "x"),
                 std::ios_base::failure);
    EXPECT_THROW(AppendLine(dir_.string(), "x"), std::ios_base::failure); // a folder
}

} // namespace
