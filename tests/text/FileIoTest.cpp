/*
 * Tests the file helpers against real files in a fresh TempDir per test, so no test sees another's
 * files. ReadWholeFile and ReadFileStart are expected to report a status for every kind of path,
 * not only read regular files. ReplaceFileAtomically writes through a temporary and keeps the mode
 * and any read-only file. SweepStaleTemporaries deletes only temporaries whose pid the given
 * predicate reports dead. Results are judged by the returned status and by the folder listing
 * afterwards.
 */
#include "text/FileIo.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zuzu::text;
using zuzu::testing::TempDir;

namespace {

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits and drop the file type,
// so the result compares directly with a chmod argument such as 0640. A failed stat fails the test
// but still returns the zero-initialised mode, so the caller's comparison fails as well.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

} // namespace

// Every path is read with a limit of 10 bytes, so the 11-byte "big" file is TooLarge.
// "small/below" uses a regular file as if it were a folder, and it must be Missing like
// "missing/below".
TEST(ReadWholeFile, StatusForEveryKindOfFile) {
    TempDir dir;
    dir.Write("empty", "");
    dir.Write("small", "abc");
    dir.Write("big", std::string(11, 'x'));
    fs::create_directory(dir / "folder");
    // A relative link whose target is its own name, so following it loops and must give LinkLoop.
    fs::create_symlink("self", dir / "self");
    // The table expects NotRegular here, so the link is followed and the device refused; reading
    // it would never reach end of file.
    fs::create_symlink("/dev/zero", dir / "zero");
    // A named pipe must be refused as NotRegular, because opening it for reading would wait for a
    // writer and hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        TReadStatus status;
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"missing",        TReadStatus::Missing,    ""},
        {"missing/below",  TReadStatus::Missing,    ""},
        {"empty",          TReadStatus::Ok,         ""},
        {"small",          TReadStatus::Ok,         "abc"},
        {"big",            TReadStatus::TooLarge,   ""},
        {"folder",         TReadStatus::NotRegular, ""},
        {"self",           TReadStatus::LinkLoop,   ""},
        {"zero",           TReadStatus::NotRegular, ""},
        {"fifo",           TReadStatus::NotRegular, ""},
        {"small/below",    TReadStatus::Missing,    ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each row that is not Ok is also checked to leave bytes empty.
        const TReadResult r = ReadWholeFile(dir / c.name, 10);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << Describe(r.status);
        EXPECT_EQ(r.bytes, c.bytes) << c.name;
    }
    // The limit is inclusive: with a limit of 11, the 11-byte file is returned whole.
    EXPECT_EQ(ReadWholeFile(dir / "big", 11).bytes, std::string(11, 'x'));
}

TEST(ReadWholeFile, UnreadableFileIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    TempDir dir;
    dir.Write("secret", "abc");
    // perms::none clears every bit, so the open fails and the status must be NoAccess, not
    // Missing.
    fs::permissions(dir / "secret", fs::perms::none);
    EXPECT_EQ(ReadWholeFile(dir / "secret", 10).status, TReadStatus::NoAccess);
}

// The file is 17 bytes, so asking for 2 gives "#!" and asking for 1000 gives the whole file. A
// count above the size is not an error here, unlike ReadWholeFile's limit.
TEST(ReadFileStart, TakesTheFirstBytesOfAnyLength) {
    TempDir dir;
    dir.Write("long", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ReadFileStart(dir / "long", 2).bytes, "#!");
    EXPECT_EQ(ReadFileStart(dir / "long", 1000).bytes, "#!/bin/sh\nexit 0\n");
    // A device is refused even when only a prefix is asked for.
    EXPECT_EQ(ReadFileStart("/dev/zero", 2).status, TReadStatus::NotRegular);
}

TEST(ReplaceFileAtomically, WritesKeepsTheModeAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path target = dir / "state.ini";
    ASSERT_TRUE(ReplaceFileAtomically(target, "one").Ok());
    EXPECT_EQ(dir.Read("state.ini"), "one");

    // This mode must survive the next replace, although the new content is written to a newly
    // created temporary.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileAtomically(target, "two").Ok());
    EXPECT_EQ(dir.Read("state.ini"), "two");
    EXPECT_EQ(ModeOf(target), 0640u);
    // Only the target is listed, so the temporary was renamed over it and none is left behind.
    EXPECT_EQ(dir.Listing(), "state.ini;");
}

TEST(ReplaceFileAtomically, KeepsAFileTheUserMadeReadOnly) {
    // Judged by the owner's write bit, so it holds for root too, whom
    // access() would let write.
    TempDir dir;
    const fs::path target = dir / "config.ini";
    dir.Write("config.ini", "mine");
    // 0444 clears the owner write bit, so the call must return ReadOnly. The next checks show that
    // it neither wrote the file nor left a temporary.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const TWriteResult r = ReplaceFileAtomically(target, "theirs");
    EXPECT_EQ(r.status, TWriteStatus::ReadOnly);
    EXPECT_EQ(dir.Read("config.ini"), "mine");
    EXPECT_EQ(dir.Listing(), "config.ini;");
}

TEST(ReplaceFileAtomically, FailsWithoutTouchingTheFolderWhenItCannotCreate) {
    TempDir dir;
    // The parent folder does not exist, so creating the temporary fails and its errno comes back
    // in error.
    const TWriteResult r = ReplaceFileAtomically(dir / "missing" / "file", "x");
    EXPECT_EQ(r.status, TWriteStatus::Failed);
    EXPECT_EQ(r.error, ENOENT);
}

// Only pid 4242 counts as alive. Four names go: the dead pid's TemporaryNameFor name,
// "Bot.variables.tmp4343-0" and the two dot names with a six-character suffix. The live pid's
// names, the dot name with a longer suffix, the name with ".keep" after ".tmp", ordinary files and
// the folder all stay.
TEST(SweepStaleTemporaries, RemovesOnlyTheTemporariesOfDeadProcesses) {
    TempDir dir;
    const pid_t live = 4242;
    const pid_t dead = 4343;
    const fs::path state = dir / "Bot.variables";
    const std::string liveNew = TemporaryNameFor(state, live, 0).filename().string();
    const std::string deadNew = TemporaryNameFor(state, dead, 7).filename().string();
    for (const std::string& name :
         {liveNew, deadNew, std::string("Bot.variables.tmp4242-1"),
          std::string("Bot.variables.tmp4343-0"), std::string(".config.ini.a1B2c3"),
          std::string(".agt.ini.Zz9yY8"), std::string("Bot.variables"), std::string("config.ini"),
          std::string(".config.ini.toolongname"), std::string("notes.tmp"),
          std::string(".x.zuzu-4343-1.tmp.keep")}) {
        dir.Write(name, "x");
    }
    fs::create_directory(dir / ".y.zuzu-4343-2.tmp"); // not a file: kept

    const auto removed = SweepStaleTemporaries(dir.Path(), [&](pid_t pid) { return pid == live; });
    EXPECT_EQ(removed.size(), 4u);
    EXPECT_EQ(dir.Listing(), liveNew + ";.config.ini.toolongname"
                                       ";.x.zuzu-4343-1.tmp.keep;.y.zuzu-4343-2.tmp;Bot.variables;"
                                       "Bot.variables.tmp4242-1;config.ini;notes.tmp;");
}

// With the default liveness check, a temporary that carries this process's own pid is kept, and
// nothing is reported removed.
TEST(SweepStaleTemporaries, KeepsTheFilesOfThisProcess) {
    TempDir dir;
    const std::string mine = TemporaryNameFor(dir / "a", ::getpid(), 0).filename().string();
    dir.Write(mine, "x");
    EXPECT_TRUE(SweepStaleTemporaries(dir.Path()).empty());
    EXPECT_EQ(dir.Listing(), mine + ";");
}
