/*
 * Tests ChooseHomeFolder and ReadPath. ChooseHomeFolder picks the folder a pet writes to and seeds
 * it from the installed data. ReadPath resolves a relative name against that home first and then
 * against the data. The fixture lays out an installed prefix and a user data folder inside one
 * TempDir. Its writable predicate refuses only the two installed folders. Each test changes one
 * field of HomeInputs and checks the HomeChoice that comes back: kind, home, data folder, error
 * text and the count of files seeded. Snapshot compares whole trees byte for byte, which shows
 * that a start left the installed or portable folders as they were.
 */
#include "platform/HomeFolder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace zuzu::platform {
namespace {

namespace fs = std::filesystem;
using zuzu::testing::ReadFile;
using zuzu::testing::WriteFile;

// Every regular file under folder with its bytes: what a start may not change.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are relative to folder, so trees under different roots compare equal. Folders get a
    // marker value, so a folder standing where a file was still counts as a difference.
    std::map<std::string, std::string> files;
    // The default iterator does not descend into symlinked folders, so a link loop cannot make the
    // walk endless.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        files[fs::relative(e.path(), folder).string()] =
            e.is_regular_file() ? ReadFile(e.path()) : std::string("<folder>");
    }
    return files;
}

// An installed prefix (bin/ and share/zuzu/, nothing writable by the rules)
// and a user whose XDG_DATA_HOME lies in the same temporary folder.
class HomeFolderTest : public ::testing::Test {
protected:
    // The four files written to share are the full seed set, which is why a fresh home reports
    // seeded == 4.
    HomeFolderTest() {
        WriteFile(share / "startup.xml", "<startup/>");
        WriteFile(share / "config.ini", "[parameter]\nhalname=shipped\n");
        WriteFile(share / "AGT" / "peedy.agt", "character");
        WriteFile(share / "example" / "user.aiml", "<aiml/>");
        // bin holds the program but no startup.xml, so this layout never looks like a portable
        // copy.
        WriteFile(bin / "zuzu", "program");
        inputs.programFolder = bin;
        inputs.dataFolder = share;
        // The home is expected at this folder plus "zuzu".
        inputs.userDataFolder = dir / "xdg";
        // What the installed folders are to a normal user: not writable.
        inputs.writable = [this](const fs::path& p) { return p != bin && p != share; };
    }

    // dir must be declared before bin and share, because their initialisers read it and members
    // are built in declaration order.
    zuzu::testing::TempDir dir;
    const fs::path bin = dir / "usr/bin";
    const fs::path share = dir / "usr/share/zuzu";
    HomeInputs inputs;
};

TEST_F(HomeFolderTest, InstalledProgramSeedsTheUsersFolderAndWritesNothingInstalled) {
    // Taken before the start, so any write under usr shows up in the final comparison.
    const auto installed = Snapshot(dir / "usr");
    const HomeChoice choice = ChooseHomeFolder(inputs);
    EXPECT_EQ(choice.kind, HomeKind::User);
    EXPECT_EQ(choice.home, dir / "xdg/zuzu");
    EXPECT_EQ(choice.data, share);
    EXPECT_EQ(choice.error, "");
    // Four files: startup.xml, config.ini, AGT/peedy.agt and example/user.aiml.
    EXPECT_EQ(choice.seeded, 4u);
    EXPECT_EQ(Snapshot(choice.home), Snapshot(share));
    // Masked to the permission bits, the home must be 0700, open to its owner only.
    EXPECT_EQ(fs::status(choice.home).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(Snapshot(dir / "usr"), installed);
}

TEST_F(HomeFolderTest, LaterStartsKeepWhatTheUserChangedAndAddWhatIsNew) {
    const HomeChoice first = ChooseHomeFolder(inputs);
    const fs::path home = first.home;
    WriteFile(home / "config.ini", "[parameter]\nhalname=mine\n");
    WriteFile(home / "BotId.variables", "name=me\n");
    fs::remove(home / "example" / "user.aiml");
    // A folder now holds a seeded file's name, so the next seeding must neither replace it nor
    // fail on it.
    fs::create_directory(home / "example" / "user.aiml");       // a name the user took for a folder
    WriteFile(share / "aiml" / "new.aiml", "<aiml>new</aiml>"); // an upgrade ships a file

    const HomeChoice second = ChooseHomeFolder(inputs);
    EXPECT_EQ(second.home, home);
    EXPECT_EQ(second.error, "");
    // Only aiml/new.aiml is new. config.ini and startup.xml exist, the user's extra file is kept,
    // and the folder keeps its name, so 1 file is copied.
    EXPECT_EQ(second.seeded, 1u);
    EXPECT_EQ(ReadFile(home / "config.ini"), "[parameter]\nhalname=mine\n");
    EXPECT_EQ(ReadFile(home / "BotId.variables"), "name=me\n");
    EXPECT_TRUE(fs::is_directory(home / "example" / "user.aiml"));
    EXPECT_EQ(ReadFile(home / "aiml" / "new.aiml"), "<aiml>new</aiml>");
    // No temporary file of the copies is left behind.
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST_F(HomeFolderTest, TheRuleInItsOrder) {
    // A portable copy: startup.xml beside the program, writable.
    const fs::path portable = dir / "portable";
    WriteFile(portable / "startup.xml", "<startup/>");
    WriteFile(portable / "zuzu", "program");

    struct Case {
        const char* name;
        std::optional<fs::path> given;
        fs::path program;
        bool programWritable;
        HomeKind kind;
        fs::path home;
    };
    // The rows follow the order of precedence. A given folder beats everything. A writable folder
    // with startup.xml beside the program comes next. Otherwise the user's data folder is used.
    const Case cases[] = {
        {"given wins", dir / "given", portable, true, HomeKind::Given, dir / "given"},
        {"portable copy", std::nullopt, portable, true, HomeKind::Portable, portable},
        {"read-only copy", std::nullopt, portable, false, HomeKind::User, dir / "xdg/zuzu"},
        {"installed", std::nullopt, bin, false, HomeKind::User, dir / "xdg/zuzu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeInputs in = inputs;
        in.given = c.given;
        in.programFolder = c.program;
        // The predicate answers the same for every path, so the case's flag decides for the
        // program folder and any other folder asked about. c is captured by reference and outlives
        // the call.
        in.writable = [&c](const fs::path&) { return c.programWritable; };
        // Even when the portable folder becomes the home, the start must not write into it.
        const auto before = Snapshot(portable);
        const HomeChoice choice = ChooseHomeFolder(in);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.home, c.home);
        EXPECT_EQ(Snapshot(portable), before);
    }
}

TEST_F(HomeFolderTest, AGivenFolderIsSeededOnlyWhenItHoldsNoPetYet) {
    const fs::path pet = dir / "pet";
    WriteFile(pet / "startup.xml", "<mine/>");
    inputs.given = pet;
    // The folder already has startup.xml, so nothing is copied and it keeps its single file.
    EXPECT_EQ(ChooseHomeFolder(inputs).seeded, 0u);
    EXPECT_EQ(Snapshot(pet).size(), 1u);

    inputs.given = dir / "new/pet";
    // The folder does not exist yet, so it is created and receives all four seed files.
    const HomeChoice fresh = ChooseHomeFolder(inputs);
    EXPECT_EQ(fresh.seeded, 4u);
    EXPECT_EQ(ReadFile(dir / "new/pet/startup.xml"), "<startup/>");

    // Without installed data (the build tree), a given folder is left alone.
    inputs.dataFolder = dir / "nowhere";
    inputs.given = dir / "absent";
    const HomeChoice bare = ChooseHomeFolder(inputs);
    EXPECT_TRUE(bare.data.empty());
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(HomeFolderTest, RelativePathsReadTheHomeFirstThenTheInstalledData) {
    const HomeChoice choice = ChooseHomeFolder(inputs);
    fs::remove(choice.home / "AGT" / "peedy.agt");
    WriteFile(choice.home / "AGT" / "kitten.agt", "mine");
    // The name uses a backslash and a lowercase folder, yet it resolves to AGT/kitten.agt in the
    // home.
    EXPECT_EQ(ReadPath(choice.home, choice.data, "agt\\kitten.agt"),
              choice.home / "AGT/kitten.agt");
    // peedy.agt was removed from the home, so the lookup falls through to the installed copy.
    EXPECT_EQ(ReadPath(choice.home, choice.data, "agt\\peedy.agt"), share / "AGT/peedy.agt");
    // With no data folder there is nothing to fall back on, so the home's path comes back even
    // though the file is missing there.
    EXPECT_EQ(ReadPath(choice.home, {}, "agt\\peedy.agt"), choice.home / "AGT/peedy.agt");
    // An absolute path is returned unchanged.
    EXPECT_EQ(ReadPath(choice.home, choice.data, (share / "AGT/peedy.agt").string()),
              share / "AGT/peedy.agt");
    // Missing in both: the home's spelling, where a write would go.
    EXPECT_EQ(ReadPath(choice.home, choice.data, "absent.aiml"), choice.home / "absent.aiml");
}

TEST_F(HomeFolderTest, SeedingDoesNotFollowLinksOutOfTheData) {
    WriteFile(dir / "secret", "outside");
    fs::create_symlink(dir / "secret", share / "link");
    // This link points at the whole temporary folder, which contains share itself, so following it
    // would loop.
    fs::create_directory_symlink(dir.Path(), share / "loop");
    const HomeChoice choice = ChooseHomeFolder(inputs);
    EXPECT_EQ(choice.error, "");
    // symlink_status is used so that a dangling link copied into the home would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(choice.home / "link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(choice.home / "loop")));
}

TEST_F(HomeFolderTest, AnUnwritableUserFolderIsReportedNotThrown) {
    // A regular file sits where the user data folder belongs, so the home cannot be created
    // beneath it. The failure is expected in error, not as an exception.
    WriteFile(dir / "xdg", "a file where the folder should be");
    const HomeChoice choice = ChooseHomeFolder(inputs);
    EXPECT_EQ(choice.kind, HomeKind::User);
    EXPECT_NE(choice.error, "");
}

} // namespace
} // namespace zuzu::platform
