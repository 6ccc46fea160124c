/*
 * Tests the session autostart entry. Enabling writes a desktop entry file with a quoted Exec line,
 * a Hidden=true setting reads as off, and disabling deletes the file. Arguments are quoted by the
 * desktop entry rules. The entry's path comes from XDG_CONFIG_HOME when it is absolute, and from
 * HOME/.config otherwise.
 */
#include "platform/Autostart.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace zuzu::platform {
namespace {

namespace fs = std::filesystem;

TEST(AutostartTest, TheEntryComesAndGoesWithTheSetting) {
    zuzu::testing::TempDir dir;
    const fs::path entry = dir / "config/autostart/zuzu.desktop";
    std::string error;
    EXPECT_FALSE(AutostartEnabled(entry));

    // The program path holds a space and is quoted, while --home is left bare. The % in 100% is
    // doubled in the Exec line, as the check below expects.
    ASSERT_TRUE(SetAutostart(entry, true, {"/opt/my pet/zuzu", "--home", "/home/u/100%"}, error))
        << error;
    EXPECT_TRUE(AutostartEnabled(entry));
    const std::string text = dir.Read("config/autostart/zuzu.desktop");
    EXPECT_NE(text.find("\nExec=\"/opt/my pet/zuzu\" --home /home/u/100%%\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);

    // A desktop's own settings switch an entry off without removing it.
    dir.Write("config/autostart/zuzu.desktop", "[Desktop Entry]\nHidden=true\n");
    // The file still exists but reads as disabled because of Hidden=true.
    EXPECT_FALSE(AutostartEnabled(entry));

    ASSERT_TRUE(SetAutostart(entry, false, {}, error)) << error;
    EXPECT_FALSE(fs::exists(entry));
    // Removing what is not there is no failure.
    EXPECT_TRUE(SetAutostart(entry, false, {}, error)) << error;
}

TEST(AutostartTest, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    // An empty argument becomes "". Spaces and quote characters force double quotes. Inside the
    // quotes, $ and " get a backslash. A % is doubled without quoting.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/usr/bin/zuzu", "/usr/bin/zuzu"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"it's", "\"it's\""},
        {"$HOME", "\"\\$HOME\""},
        {"a\"b", "\"a\\\"b\""},
        {"50%", "50%%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExecArgument(c.in), c.out) << c.in;
    }
}

TEST(AutostartTest, TheEntryLiesInTheUsersConfigFolder) {
    // Both variables are saved first and put back at the end so the other tests see the
    // environment unchanged.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = savedConfig != nullptr ? savedConfig : "";
    const char* savedHome = std::getenv("HOME");
    const std::string keepHome = savedHome != nullptr ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(AutostartEntryPath(), fs::path("/tmp/cfg/autostart/zuzu.desktop"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // ignored, as the XDG rules say
    ::setenv("HOME", "/home/u", 1);
    // The relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME plus .config.
    EXPECT_EQ(AutostartEntryPath(), fs::path("/home/u/.config/autostart/zuzu.desktop"));
    if (savedConfig != nullptr) {
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // HOME is put back only if it had a value, and is never unset.
    if (savedHome != nullptr) {
        ::setenv("HOME", keepHome.c_str(), 1);
    }
}

} // namespace
} // namespace zuzu::platform
