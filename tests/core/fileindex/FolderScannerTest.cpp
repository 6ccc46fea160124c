#include "core/fileindex/FolderScanner.h"

#include "support/TempDir.h"
#include "text/Limits.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

using namespace zuzu::fileindex;
using zuzu::testing::TempDir;

namespace {

TEST(MatchesMask, WildcardsAndCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"song.mp3", "*.mp3", true},
        {"SONG.MP3", "*.mp3", true},
        {"song.mp3", "*.MP3", true},
        {"song.mp3x", "*.mp3", false},
        {"song.mp", "*.mp3", false},
        {"a.b.mp3", "*.mp3", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"anything at all", "*", true},
        {".hidden", "*", true},
        {"aXbYb", "a*b", true},
        {"aXbYc", "a*b", false},
        {"abc", "a**c", true},
        {"x", "", false},
        // "?" is one character, however many bytes it takes.
        {"\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt", "???.txt", true},
        {"\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt", "??.txt", false},
        {"\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt", "*\xe4\xba\x8b*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
    }
}

// Records what reaches the consumer, in order.
class Recorder : public IScanListener {
public:
    void FileFound(const std::string& path) override {
        if (onFound) {
            onFound(path);
        }
        events.push_back(path);
    }
    void ScanEnded() override {
        events.push_back("<end>");
        if (onEnd) {
            onEnd();
        }
    }
    // Paths relative to `root`, in the order reported, the end marker kept.
    std::vector<std::string> Relative(const std::string& root) const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            out.push_back(e.rfind(root, 0) == 0 ? e.substr(root.size()) : e);
        }
        return out;
    }
    std::vector<std::string> events;
    std::function<void(const std::string&)> onFound;
    std::function<void()> onEnd;
};

void Touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Reads the real file system, but fails for chosen folders and counts reads.
class ScriptedReader : public IDirectoryReader {
public:
    bool ReadFolder(const std::string& folder, std::vector<TDirEntry>& entries) override {
        ++reads;
        if (failing.count(folder) != 0) {
            return false;
        }
        return real.ReadFolder(folder, entries);
    }
    std::set<std::string> failing;
    std::atomic<int> reads{0};
    TPosixDirectoryReader real;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class FolderScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Touch(dir_ / "root/a.mp3");
        Touch(dir_ / "root/B.MP3");
        Touch(dir_ / "root/c.txt");
        Touch(dir_ / "root/sub/d.mp3");
        Touch(dir_ / "root/sub/deeper/e.mp3");
        std::filesystem::create_directories(dir_ / "root/folder.mp3");
        // A link back up the tree: reported by name, never followed.
        std::filesystem::create_directory_symlink(dir_ / "root", dir_ / "root/loop.mp3");
        root_ = (dir_ / "root").string();
    }
    std::vector<std::string> Scan(TFolderScanner& scanner) {
        EXPECT_TRUE(scanner.Start());
        while (scanner.WaitAndDeliver()) {
        }
        return recorder_.Relative(root_);
    }

    TempDir dir_;
    std::string root_;
    Recorder recorder_;
};

TEST_F(FolderScannerTest, ReportsEachMatchOncePerMaskThenTheEnd) {
    std::atomic<int> ready{0};
    TFolderScanner scanner(recorder_, [&] { ++ready; });
    scanner.SetFolders({root_});
    scanner.SetMasks({"*.mp3", "*.MP3"});
    const auto events = Scan(scanner);

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "<end>");
    std::vector<std::string> found(events.begin(), events.end() - 1);
    const std::vector<std::string> once = {"/B.MP3",    "/a.mp3",     "/folder.mp3",
                                           "/loop.mp3", "/sub/d.mp3", "/sub/deeper/e.mp3"};
    std::vector<std::string> twice;
    for (const auto& p : once) {
        twice.push_back(p);
        twice.push_back(p);
    }
    EXPECT_EQ(Sorted(found), twice);
    EXPECT_EQ(ready.load(), static_cast<int>(events.size()));
    // Within a folder the first mask's matches all come before the second's.
    const auto firstOfSecondMask = std::find(found.begin() + 1, found.end(), found.front());
    EXPECT_EQ(firstOfSecondMask - found.begin(), 4);
    EXPECT_FALSE(scanner.Running());
}

TEST_F(FolderScannerTest, WithoutSubFoldersOnlyTheFolderItselfIsSearched) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*"});
    scanner.SetSubFolders(false);
    const auto events = Scan(scanner);
    EXPECT_EQ(Sorted(events), (std::vector<std::string>{"/B.MP3", "/a.mp3", "/c.txt", "/folder.mp3",
                                                        "/loop.mp3", "/sub", "<end>"}));
}

TEST_F(FolderScannerTest, EmptyMaskListReportsOnlyTheEndWithoutReading) {
    auto reader = std::make_shared<ScriptedReader>();
    TFolderScanner scanner(recorder_, {}, reader);
    scanner.SetFolders({root_});
    scanner.SetMasks({});
    EXPECT_EQ(Scan(scanner), std::vector<std::string>{"<end>"});
    EXPECT_EQ(reader->reads.load(), 0);
}

TEST_F(FolderScannerTest, UnreadableFoldersArePassedOverSilently) {
    auto reader = std::make_shared<ScriptedReader>();
    reader->failing = {root_ + "/sub", dir_.Path().string() + "/missing"};
    TFolderScanner scanner(recorder_, {}, reader);
    scanner.SetFolders({dir_.Path().string() + "/missing", root_});
    scanner.SetMasks({"*.mp3"});
    EXPECT_EQ(Sorted(Scan(scanner)),
              (std::vector<std::string>{"/B.MP3", "/a.mp3", "/folder.mp3", "/loop.mp3", "<end>"}));
}

TEST_F(FolderScannerTest, FolderWithoutReadPermissionIsPassedOver) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root; the injected reader covers this";
    }
    std::filesystem::permissions(dir_ / "root/sub", std::filesystem::perms::none);
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*.mp3"});
    EXPECT_EQ(Sorted(Scan(scanner)),
              (std::vector<std::string>{"/B.MP3", "/a.mp3", "/folder.mp3", "/loop.mp3", "<end>"}));
    std::filesystem::permissions(dir_ / "root/sub", std::filesystem::perms::owner_all);
}

TEST_F(FolderScannerTest, PauseHoldsTheWorkerUntilResumeAndNothingIsLost) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*"});
    scanner.Pause(); // before any scan: nothing to pause
    EXPECT_FALSE(scanner.Paused());
    ASSERT_TRUE(scanner.Start());
    ASSERT_TRUE(scanner.WaitAndDeliver());
    scanner.Pause();
    EXPECT_TRUE(scanner.Paused());
    // A report made before the pause may still wait; after it, the worker stops.
    while (!scanner.WaitUntilParked()) {
        ASSERT_TRUE(scanner.DeliverPending());
    }
    const auto seenWhilePaused = recorder_.events.size();
    EXPECT_FALSE(scanner.DeliverPending());
    EXPECT_FALSE(scanner.Start()); // ignored while running
    EXPECT_EQ(recorder_.events.size(), seenWhilePaused);
    scanner.Resume();
    EXPECT_FALSE(scanner.Paused());
    while (scanner.WaitAndDeliver()) {
    }
    EXPECT_EQ(
        Sorted(recorder_.Relative(root_)),
        (std::vector<std::string>{"/B.MP3", "/a.mp3", "/c.txt", "/folder.mp3", "/loop.mp3", "/sub",
                                  "/sub/d.mp3", "/sub/deeper", "/sub/deeper/e.mp3", "<end>"}));
}

TEST_F(FolderScannerTest, CancelStopsAPausedScanWithAWaitingReportAndAllowsANewOne) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*"});
    ASSERT_TRUE(scanner.Start());
    scanner.Pause();
    scanner.Cancel(); // the worker may be parked or waiting with a report: both end
    EXPECT_FALSE(scanner.Running());
    EXPECT_FALSE(scanner.DeliverPending());
    EXPECT_FALSE(scanner.WaitAndDeliver());
    EXPECT_TRUE(recorder_.events.empty());

    const auto events = Scan(scanner);
    EXPECT_EQ(events.size(), 10u);
    EXPECT_EQ(events.back(), "<end>");
}

TEST_F(FolderScannerTest, ListenerMayCancelOrStartTheNextScan) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*.txt"});
    int ends = 0;
    recorder_.onEnd = [&] {
        if (++ends == 1) {
            EXPECT_TRUE(scanner.Start());
        }
    };
    EXPECT_EQ(Scan(scanner), (std::vector<std::string>{"/c.txt", "<end>", "/c.txt", "<end>"}));

    recorder_.events.clear();
    scanner.SetMasks({"*"});
    recorder_.onFound = [&](const std::string&) { scanner.Cancel(); };
    const auto events = Scan(scanner);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(scanner.Running());
}

TEST_F(FolderScannerTest, AFailingListenerReachesTheConsumerAndTheScanGoesOn) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*.txt", "*.TXT"});
    int calls = 0;
    recorder_.onFound = [&](const std::string&) {
        if (++calls == 1) {
            throw std::runtime_error("store refused");
        }
    };
    ASSERT_TRUE(scanner.Start());
    EXPECT_THROW(scanner.WaitAndDeliver(), std::runtime_error);
    while (scanner.WaitAndDeliver()) {
    }
    EXPECT_EQ(recorder_.Relative(root_), (std::vector<std::string>{"/c.txt", "<end>"}));
}

// Every folder holds a file and a deeper folder, without end.
class EndlessReader : public IDirectoryReader {
public:
    bool ReadFolder(const std::string&, std::vector<TDirEntry>& entries) override {
        entries.push_back({"f.x", false});
        entries.push_back({"d", true});
        return true;
    }
};

TEST(FolderScannerDepth, AnEndlessTreeIsWalkedToTheDepthBoundOnly) {
    Recorder recorder;
    TFolderScanner scanner(recorder, {}, std::make_shared<EndlessReader>());
    scanner.SetFolders({"/r"});
    scanner.SetMasks({"*.x"});
    ASSERT_TRUE(scanner.Start());
    while (scanner.WaitAndDeliver()) {
    }
    ASSERT_EQ(recorder.events.size(), static_cast<std::size_t>(zuzu::limits::kMaxScanDepth) + 2);
    EXPECT_EQ(recorder.events[0], "/r/f.x");
    EXPECT_EQ(recorder.events[1], "/r/d/f.x");
}

TEST(FolderScannerExit, DestroyingAScannerWithAWaitingReportReturns) {
    Recorder recorder;
    auto scanner =
        std::make_unique<TFolderScanner>(recorder, nullptr, std::make_shared<EndlessReader>());
    scanner->SetFolders({"/r"});
    scanner->SetMasks({"*"});
    ASSERT_TRUE(scanner->Start());
    ASSERT_TRUE(scanner->WaitAndDeliver());
    scanner.reset();
    EXPECT_EQ(recorder.events.size(), 1u);
}

} // namespace
