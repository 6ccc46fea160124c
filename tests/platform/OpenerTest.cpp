/*
 * Tests DesktopOpener, which turns an origin and a text into a LaunchPlan of result code and argv.
 * Plan starts nothing, while Open and OpenCommand pass the plan's argv to the injected Spawn. The
 * fixture injects application folders from the test data, a program finder that knows only
 * kInstalled, and a Spawn that records each argv and reports a chosen success. Every decision can
 * therefore be compared as one string from Show. Further tests cover the free helpers: Exec line
 * splitting, XDG application folders, PATH lookup, detached spawning and GBK conversion, plus the
 * FakeOpener used by other tests.
 */
#include "platform/DesktopOpener.h"
#include "platform/FakeOpener.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace zuzu::platform;
namespace fs = std::filesystem;

namespace {

// The root of the applications-home and applications-system folders the opener is pointed at in
// Make.
const std::string kData = ZUZU_TEST_DATA_DIR;

// Programs "installed" for the test, found under /usr/bin.
DesktopOpener::ProgramFinder FakePath(std::set<std::string> installed) {
    // A name not in the set yields an empty string, meaning not found. An absolute name comes back
    // as it is; a bare name is placed under /usr/bin, so "gio" becomes "/usr/bin/gio". The empty
    // name fails the count check before front() is reached.
    return [installed = std::move(installed)](std::string_view name) -> std::string {
        if (installed.count(std::string(name)) == 0) {
            return {};
        }
        return name.front() == '/' ? std::string(name) : "/usr/bin/" + std::string(name);
    };
}

// yes, top and time are present so the tests can show that a program merely on the path is still
// not started by its name.
const std::set<std::string> kInstalled = {"xdg-open",
                                          "gio",
                                          "gnome-text-editor",
                                          "home-shadow",
                                          "system-shadow",
                                          "/opt/my viewer/viewer",
                                          "hidden-prog",
                                          "nodisplay-prog",
                                          "tryexec-prog",
                                          "htop",
                                          "x-terminal-emulator",
                                          "gnome-control-center",
                                          "yes",
                                          "top",
                                          "time",
                                          "kcalc",
                                          "link-prog",
                                          "broken-prog",
                                          "other-program"};

// Prints the result code, then each argv element after a '|'. A plan with argv {"/usr/bin/gio",
// "open", "/t/doc.txt"} gives "<code>|/usr/bin/gio|open|/t/doc.txt", while a plan with no argv
// prints only the number.
std::string Show(const LaunchPlan& p) {
    std::string s = std::to_string(p.Result);
    for (const std::string& a : p.Argv) {
        s += "|" + a;
    }
    return s;
}

class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files come in pairs that differ only in the execute bit (run.sh and text.sh,
        // tool.AppImage and plain.AppImage), so the cases can tell the bit from the content.
        Write("doc.txt", "text", false);
        Write("run.sh", "#!/bin/sh\necho hi\n", true);
        Write("text.sh", "#!/bin/sh\necho hi\n", false);
        Write("tool.AppImage",
              "\x7f"
              "ELF",
              true);
        Write("plain.AppImage",
              "\x7f"
              "ELF",
              false);
        Write("prog",
              "\x7f"
              "ELF binary",
              true);
        Write("downloaded.desktop", "[Desktop Entry]\nType=Application\nExec=home-shadow\n", false);
        Write("trusted.desktop", "[Desktop Entry]\nType=Application\nName=T\nExec=htop --x %k\n",
              true);
        Write("\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt", "text", false); // 记事本.txt
        fs::create_directories(tmp_ + "/folder/sub");
        Write("folder/sub/song.mp3", "x", false);
        // A named pipe is neither a regular file nor a folder; the path table expects it to be
        // refused.
        mkfifo((tmp_ + "/pipe").c_str(), 0600);
    }

    void Write(const std::string& name, const std::string& content, bool executable) {
        // The temporary stream is destroyed, and so flushed and closed, at the end of this
        // statement, before the permissions are set.
        std::ofstream(tmp_ + "/" + name, std::ios::binary) << content;
        // The mode is set explicitly so the process umask cannot decide the execute bit.
        fs::permissions(tmp_ + "/" + name, executable ? fs::perms(0755) : fs::perms(0644));
    }
    DesktopOpener Make(std::set<std::string> installed = kInstalled) {
        DesktopOpener::Options o;
        o.ApplicationFolders = {kData + "/applications-home", kData + "/applications-system"};
        o.FindProgram = FakePath(std::move(installed));
        // this is captured rather than the flag's value, so setting spawnSucceeds_ later changes
        // what an opener made earlier reports.
        o.Spawn = [this](const std::vector<std::string>& argv) {
            spawned_.push_back(argv);
            return spawnSucceeds_;
        };
        // The temporary folder acts as home, so "~/doc.txt" resolves inside it.
        o.HomeFolder = tmp_;
        return DesktopOpener(std::move(o));
    }

    zuzu::testing::TempDir dir_;
    // dir_ must be declared before tmp_, whose initialiser reads it.
    const std::string tmp_ = dir_.Path().string();
    std::vector<std::vector<std::string>> spawned_;
    bool spawnSucceeds_ = true;
};

TEST_F(OpenerTest, CommandTextDecisions) {
    // A success always has at least one argv element, so its prefix ends in '|'. A failure prints
    // the bare code.
    const std::string ok = std::to_string(kOpenOk) + "|";
    const std::string notFound = std::to_string(kOpenFileNotFound);
    struct Case {
        std::string text; // GBK
        std::string expected;
    };
    const Case cases[] = {
        // Web addresses go to the browser.
        {"http://example.org/a?b=1", ok + "/usr/bin/xdg-open|http://example.org/a?b=1"},
        {"HTTPS://example.org", ok + "/usr/bin/xdg-open|HTTPS://example.org"},
        {"www.example.com", ok + "/usr/bin/xdg-open|http://www.example.com"},
        {"  www.example.com  ", ok + "/usr/bin/xdg-open|http://www.example.com"},
        {"mailto:pet@example.org", ok + "/usr/bin/xdg-open|mailto:pet@example.org"},
        // A word before a colon, or a sentence holding an address, is chat.
        {"re:hello", notFound},
        {"note:", notFound},
        {"see http://example.org now", notFound},
        // Windows commands map to the first installed equivalent.
        {"cmd", ok + "/usr/bin/x-terminal-emulator"},
        {"notepad", ok + "/usr/bin/gnome-text-editor"},
        {"NOTEPAD.EXE", ok + "/usr/bin/gnome-text-editor"},
        {"calc", ok + "/usr/bin/kcalc"},
        {"timedate.cpl", ok + "/usr/bin/gnome-control-center|datetime"},
        {"mspaint", notFound},
        {"appwiz.cpl", notFound},
        // Programs on PATH are never started for what they are called.
        {"yes", notFound},
        {"top", notFound},
        {"time", notFound},
        // Desktop applications by id or by the program of their Exec line.
        {"org.gnome.texteditor", ok + "/usr/bin/gnome-text-editor"},
        {"gnome-text-editor", ok + "/usr/bin/gnome-text-editor"},
        {"org.example.Viewer.desktop", ok + "/opt/my viewer/viewer|--title=Viewer"},
        {"viewer", ok + "/opt/my viewer/viewer|--title=Viewer"},
        {"shadow", ok + "/usr/bin/home-shadow"},
        {"system-shadow", notFound}, // its entry is shadowed
        {"htop", ok + "/usr/bin/x-terminal-emulator|-e|/usr/bin/htop"},
        {"hidden", notFound},
        {"nodisplay", notFound},
        {"notinstalled", notFound},
        {"tryexec", notFound},
        {"link", notFound},
        {"broken", notFound},
        {"other-program", notFound}, // an action, not the entry's program
        {"", notFound},
        {"   ", notFound},
        {"\xce\xd2\xcf\xeb\xd4\xcb\xd0\xd0\xc4\xb3\xb3\xcc\xd0\xf2", notFound}, // 我想运行某程序
        {"-rf", notFound},
    };
    const DesktopOpener opener = Make();
    for (const Case& c : cases) {
        // Plan is called on a const opener, so one opener serves every case.
        EXPECT_EQ(Show(opener.Plan(OpenOrigin::Command, c.text)), c.expected) << c.text;
    }
}

TEST_F(OpenerTest, PathDecisionsTrustOnlyWhatTheDesktopWouldRun) {
    const std::string ok = std::to_string(kOpenOk) + "|";
    const std::string xdg = ok + "/usr/bin/xdg-open|";
    const std::string t = tmp_ + "/";
    struct Case {
        OpenOrigin origin;
        std::string text;
        std::string expected;
    };
    const auto C = OpenOrigin::Command;
    const auto I = OpenOrigin::IndexedFile;
    const auto D = OpenOrigin::IndexedDocument;
    const Case cases[] = {
        {I, t + "doc.txt", xdg + t + "doc.txt"},
        {C, t + "doc.txt", xdg + t + "doc.txt"},
        {C, "~/doc.txt", xdg + t + "doc.txt"},
        {C, "doc.txt", std::to_string(kOpenFileNotFound)}, // relative: never
        {I, t + "folder", xdg + t + "folder"},
        {I, tmp_ + "\\folder\\sub\\song.mp3", xdg + t + "folder/sub/song.mp3"},
        {I, t + "missing.mp3", std::to_string(kOpenFileNotFound)},
        {I, "", std::to_string(kOpenFileNotFound)},
        // Scripts and AppImages run only with the user's execute bit.
        {I, t + "run.sh", ok + t + "run.sh"},
        {I, t + "text.sh", xdg + t + "text.sh"},
        {I, t + "tool.AppImage", ok + t + "tool.AppImage"},
        {I, t + "plain.AppImage", xdg + t + "plain.AppImage"},
        {I, t + "prog", xdg + t + "prog"},
        // Launchers: from an applications folder or with the execute bit.
        {I, t + "downloaded.desktop", std::to_string(kOpenAccessDenied)},
        {C, t + "downloaded.desktop", std::to_string(kOpenAccessDenied)},
        {I, t + "trusted.desktop", ok + "/usr/bin/htop|--x|" + t + "trusted.desktop"},
        {I, kData + "/applications-system/shadow.desktop", ok + "/usr/bin/system-shadow"},
        {I, t + "pipe", std::to_string(kOpenAccessDenied)},
        // Found by a fragment of its name: documents and folders open,
        // launchers never run.
        {D, t + "run.sh", std::to_string(kOpenAccessDenied)},
        {D, t + "tool.AppImage", std::to_string(kOpenAccessDenied)},
        {D, t + "trusted.desktop", std::to_string(kOpenAccessDenied)},
        {D, t + "text.sh", xdg + t + "text.sh"},
        {D, t + "folder", xdg + t + "folder"},
        // A typed path is GBK; the file system's is UTF-8.
        {C, t + "\xbc\xc7\xca\xc2\xb1\xbe.txt",
         xdg + t + "\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt"},
        {I, t + "\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt",
         xdg + t + "\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt"},
    };
    const DesktopOpener opener = Make();
    for (const Case& c : cases) {
        EXPECT_EQ(Show(opener.Plan(c.origin, c.text)), c.expected) << c.text;
    }
}

TEST_F(OpenerTest, DefaultApplicationFallsBackToGioOrFails) {
    // Without xdg-open the plan falls back to "gio open" with the path.
    EXPECT_EQ(Show(Make({"gio"}).Plan(OpenOrigin::IndexedFile, tmp_ + "/doc.txt")),
              std::to_string(kOpenOk) + "|/usr/bin/gio|open|" + tmp_ + "/doc.txt");
    // With nothing installed, even a web address fails as kOpenNoAssociation rather than as not
    // found.
    EXPECT_EQ(Show(Make({}).Plan(OpenOrigin::Command, "www.example.com")),
              std::to_string(kOpenNoAssociation));
}

TEST_F(OpenerTest, OpenStartsThePlanAndReportsLikeTheShell) {
    DesktopOpener opener = Make();
    EXPECT_TRUE(opener.OpenCommand("cmd"));
    EXPECT_FALSE(opener.OpenCommand("yes"));
    EXPECT_EQ(opener.Open(OpenOrigin::IndexedFile, tmp_ + "/downloaded.desktop"),
              kOpenAccessDenied);
    // Of the three calls only "cmd" planned a launch. A refused or unfound text never reaches
    // Spawn.
    ASSERT_EQ(spawned_.size(), 1u);
    EXPECT_EQ(spawned_[0], std::vector<std::string>{"/usr/bin/x-terminal-emulator"});

    spawnSucceeds_ = false;
    // The plan succeeded but Spawn reported failure, so the result is kOpenLaunchFailed, and the
    // attempt is still recorded.
    EXPECT_EQ(opener.Open(OpenOrigin::IndexedFile, tmp_ + "/doc.txt"), kOpenLaunchFailed);
    EXPECT_FALSE(OpenSucceeded(kOpenLaunchFailed));
    EXPECT_EQ(spawned_.size(), 2u);
}

TEST(SplitExecLine, QuotingOfDesktopEntries) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitExecLine("a  b\tc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitExecLine("\"my prog\" --x=\"a b\""), (V{"my prog", "--x=a b"}));
    // Inside double quotes a backslash escapes a quote, a dollar, a backslash or a backtick.
    EXPECT_EQ(SplitExecLine("\"a\\\"b\\$c\\\\d\\`e\""), (V{"a\"b$c\\d`e"}));
    // An empty quoted word stays as one empty argument, while blanks alone give no arguments.
    EXPECT_EQ(SplitExecLine("\"\""), (V{""}));
    EXPECT_EQ(SplitExecLine("   "), V{});
    // An unclosed quote gives nullopt, not a partial split.
    EXPECT_EQ(SplitExecLine("\"open"), std::nullopt);
    // A 2600-character line with one argument is accepted, but the 2000-character line of 1000
    // arguments below is refused. The limit is therefore on the number of arguments, not on the
    // line's length.
    EXPECT_EQ(SplitExecLine(std::string(2000, 'a') + std::string(600, ' ')),
              (V{std::string(2000, 'a')}));
    std::string many;
    for (int i = 0; i < 1000; ++i) {
        many += "a ";
    }
    EXPECT_EQ(SplitExecLine(many), std::nullopt);
}

TEST(XdgApplicationFolders, HomeFirstThenDataDirsAbsoluteOnly) {
    setenv("XDG_DATA_HOME", "/h/share", 1);
    // The relative entry and the empty one between the colons are dropped.
    setenv("XDG_DATA_DIRS", "/a:relative::/b", 1);
    EXPECT_EQ(
        XdgApplicationFolders(),
        (std::vector<std::string>{"/h/share/applications", "/a/applications", "/b/applications"}));
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    // With both variables unset, the home default comes from HOME and the system defaults are
    // /usr/local/share and /usr/share.
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(
        XdgApplicationFolders(),
        (std::vector<std::string>{"/home/u/.local/share/applications",
                                  "/usr/local/share/applications", "/usr/share/applications"}));
}

TEST(FindProgramOnPath, SkipsRelativeFoldersAndNonPrograms) {
    const zuzu::testing::TempDir temp;
    const std::string dir = temp.Path().string();
    std::ofstream(dir + "/tool") << "#!/bin/sh\n";
    fs::permissions(dir + "/tool", fs::perms(0755));
    std::ofstream(dir + "/data") << "x";
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    // The "." and "relative" entries are skipped, so only the absolute temporary folder is
    // searched.
    setenv("PATH", (std::string(".:relative:") + dir).c_str(), 1);
    EXPECT_EQ(FindProgramOnPath("tool"), dir + "/tool");
    // data is not executable, so it is not found even though it exists on the path.
    EXPECT_EQ(FindProgramOnPath("data"), "");
    EXPECT_EQ(FindProgramOnPath(dir + "/tool"), dir + "/tool");
    // A name with a slash that is not absolute is refused instead of being resolved against the
    // working folder.
    EXPECT_EQ(FindProgramOnPath("sub/tool"), "");
    // An unset PATH is restored as an empty one, since saved holds "" in that case.
    setenv("PATH", saved.c_str(), 1);
}

TEST(SpawnDetached, AProgramThatCannotStartFailsAndLeavesNoChild) {
    EXPECT_FALSE(SpawnDetached({"/nonexistent/zuzu-no-such-program"}));
    EXPECT_FALSE(SpawnDetached({"relative-program"}));
    EXPECT_FALSE(SpawnDetached({}));
    errno = 0;
    // ECHILD means the process has no child at all, not even an unreaped one, so the failed spawns
    // left nothing behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(FakeOpener, RecordsEchoesInUtf8AndReportsTheChosenResult) {
    std::ostringstream echo;
    // The first argument is the starting success answer; Succeed is changed later to make the
    // third call fail.
    FakeOpener opener(true, &echo);
    EXPECT_TRUE(opener.OpenCommand("\xbc\xc7\xca\xc2\xb1\xbe")); // 记事本 in GBK
    EXPECT_TRUE(opener.OpenIndexedFile("/m/\xe6\xad\x8c.mp3"));
    opener.Succeed = false;
    EXPECT_FALSE(opener.OpenCommand("cmd"));
    // The command text is echoed converted from GBK to UTF-8, while the path, already UTF-8, is
    // echoed unchanged.
    EXPECT_EQ(echo.str(), "open: \xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac\n"
                          "open: /m/\xe6\xad\x8c.mp3\n"
                          "open: cmd\n");
    ASSERT_EQ(opener.Calls.size(), 3u);
    EXPECT_EQ(opener.Calls[0].Origin, OpenOrigin::Command);
    // Calls keep the text as given, in GBK, not the converted echo.
    EXPECT_EQ(opener.Calls[0].Text, "\xbc\xc7\xca\xc2\xb1\xbe");
    EXPECT_EQ(opener.Calls[1].Origin, OpenOrigin::IndexedFile);
}

TEST(CommandTextToUtf8, ConvertsGbkAndMarksBrokenBytes) {
    EXPECT_EQ(CommandTextToUtf8("cmd"), "cmd");
    // A two-byte GBK character becomes three UTF-8 bytes, and the ASCII after it is untouched.
    EXPECT_EQ(CommandTextToUtf8("\xbc\xc7x"), "\xe8\xae\xb0x");
    // A byte that starts no valid GBK character becomes U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(CommandTextToUtf8("a\xff"), "a\xef\xbf\xbd");
}

} // namespace
