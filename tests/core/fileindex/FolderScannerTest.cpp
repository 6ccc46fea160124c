/*
 * Tests the mask matcher and the folder scanner. The scanner walks folders on a worker and hands
 * found paths to a listener in batched deliveries that the consumer drives. The Recorder listener
 * logs each path and an "<end>" marker, and its hooks may pause, cancel or restart the scanner
 * from inside a delivery. Injected IDirectoryReader doubles fail chosen folders, yield an endless
 * tree or one wide folder without touching disk. Every scan follows one order: set folders and
 * masks, Start, then WaitAndDeliver until it returns false. WaitForReports, DeliverPending and
 * WaitUntilWorkerStops stop the hand-over at fixed points so it can be observed.
 */
#include "core/fileindex/FolderScanner.h"

#include "support/TempDir.h"
#include "text/Limits.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

using namespace zuzu::fileindex;
using zuzu::testing::TempDir;

namespace {

// The rows cover case folding both ways, "*" matching dotted and hidden names, "?" needing exactly
// one character, a doubled "**", and an empty mask that matches nothing even against a non-empty
// name.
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
        // Streaming the name and mask labels which row failed, since every row runs through the
        // same expectation.
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
    }
}

// Records what reaches the consumer, in order.
class Recorder : public IScanListener {
public:
    // onFound runs before the path is logged, so a hook that throws keeps that path out of events;
    // the failing-listener test counts on this.
    void FileFound(std::string path) override {
        if (onFound) {
            onFound(path);
        }
        events.push_back(path);
    }
    // The marker is logged before onEnd, so a hook that starts the next scan has its own end
    // already recorded, and the new scan's paths follow it.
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
            // rfind(root, 0) == 0 is a prefix test: with root "/t/root", "/t/root/sub/d.mp3"
            // becomes "/sub/d.mp3", while "<end>" passes through unchanged.
            out.push_back(e.rfind(root, 0) == 0 ? e.substr(root.size()) : e);
        }
        return out;
    }
    std::vector<std::string> events;
    std::function<void(const std::string&)> onFound;
    std::function<void()> onEnd;
};

// Parents are created first so a nested path like "root/sub/deeper/e.mp3" needs one call; the one
// byte only makes the file exist.
void Touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Reads the real file system, but fails for chosen folders and counts reads.
class ScriptedReader : public IDirectoryReader {
public:
    // Every call is counted, failed ones included, so a count of zero proves no folder was asked
    // for at all.
    bool ReadFolder(const std::string& folder, std::vector<TDirEntry>& entries) override {
        ++reads;
        // Matching is by exact string, so a failing folder must be spelled as the scanner builds
        // it, e.g. root_ + "/sub".
        if (failing.count(folder) != 0) {
            return false;
        }
        return real.ReadFolder(folder, entries);
    }
    std::set<std::string> failing;
    std::atomic<int> reads{0};
    TPosixDirectoryReader real;
};

// Takes its argument by value so a temporary can be sorted; used where a test checks which paths
// came but not their order.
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
        // A folder named like a match: the expectations list "/folder.mp3", so entries are matched
        // by name whether file or folder.
        std::filesystem::create_directories(dir_ / "root/folder.mp3");
        // A link back up the tree: reported by name, never followed.
        std::filesystem::create_directory_symlink(dir_ / "root", dir_ / "root/loop.mp3");
        root_ = (dir_ / "root").string();
    }
    // Drains until WaitAndDeliver says the scan is over, then returns paths relative to root_, end
    // marker kept.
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
    // Masks are case-insensitive, so both masks match the same six names and each is reported
    // twice, twelve reports before the end.
    scanner.SetMasks({"*.mp3", "*.MP3"});
    const auto events = Scan(scanner);

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "<end>");
    std::vector<std::string> found(events.begin(), events.end() - 1);
    // Listed in byte order, uppercase first, to compare with Sorted output.
    const std::vector<std::string> once = {"/B.MP3",    "/a.mp3",     "/folder.mp3",
                                           "/loop.mp3", "/sub/d.mp3", "/sub/deeper/e.mp3"};
    std::vector<std::string> twice;
    for (const auto& p : once) {
        twice.push_back(p);
        twice.push_back(p);
    }
    EXPECT_EQ(Sorted(found), twice);
    // Reports cross in batches: at most one call per report, at least one.
    EXPECT_GE(ready.load(), 1);
    EXPECT_LE(ready.load(), static_cast<int>(events.size()));
    // Within a folder the first mask's matches all come before the second's.
    const auto firstOfSecondMask = std::find(found.begin() + 1, found.end(), found.front());
    EXPECT_EQ(firstOfSecondMask - found.begin(), 4);
    EXPECT_FALSE(scanner.Running());
}

TEST_F(FolderScannerTest, WithoutSubFoldersOnlyTheFolderItselfIsSearched) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*"});
    // "sub" still matches "*" and is reported, but is not entered, so nothing beneath it appears.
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
    // With no masks nothing can match, and the zero read count shows the walk is skipped rather
    // than run to no effect.
    EXPECT_EQ(Scan(scanner), std::vector<std::string>{"<end>"});
    EXPECT_EQ(reader->reads.load(), 0);
}

TEST_F(FolderScannerTest, UnreadableFoldersArePassedOverSilently) {
    auto reader = std::make_shared<ScriptedReader>();
    reader->failing = {root_ + "/sub", dir_.Path().string() + "/missing"};
    TFolderScanner scanner(recorder_, {}, reader);
    // The missing folder comes first and its failure does not stop root being scanned; sub's
    // failure hides d.mp3 and deeper/e.mp3 but raises no event.
    scanner.SetFolders({dir_.Path().string() + "/missing", root_});
    scanner.SetMasks({"*.mp3"});
    EXPECT_EQ(Sorted(Scan(scanner)),
              (std::vector<std::string>{"/B.MP3", "/a.mp3", "/folder.mp3", "/loop.mp3", "<end>"}));
}

TEST_F(FolderScannerTest, FolderWithoutReadPermissionIsPassedOver) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root; the injected reader covers this";
    }
    // With no permission bits the real reader fails on sub, giving the same result as the scripted
    // failure above.
    std::filesystem::permissions(dir_ / "root/sub", std::filesystem::perms::none);
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*.mp3"});
    EXPECT_EQ(Sorted(Scan(scanner)),
              (std::vector<std::string>{"/B.MP3", "/a.mp3", "/folder.mp3", "/loop.mp3", "<end>"}));
    // EXPECT_EQ does not return early, so access is restored even when the list differs.
    std::filesystem::permissions(dir_ / "root/sub", std::filesystem::perms::owner_all);
}

TEST_F(FolderScannerTest, PauseHoldsTheWorkerUntilResumeAndNothingIsLost) {
    TFolderScanner scanner(recorder_);
    scanner.SetFolders({root_});
    scanner.SetMasks({"*"});
    scanner.Pause(); // before any scan: nothing to pause
    EXPECT_FALSE(scanner.Paused());
    ASSERT_TRUE(scanner.Start());
    // Blocks until at least one report waits, so DeliverPending(1) has exactly one to give.
    ASSERT_TRUE(scanner.WaitForReports());
    ASSERT_EQ(scanner.DeliverPending(1), 1u);
    scanner.Pause();
    EXPECT_TRUE(scanner.Paused());
    // Reports made before the pause wait with the worker.
    ASSERT_TRUE(scanner.WaitUntilWorkerStops());
    const auto seenWhilePaused = recorder_.events.size();
    EXPECT_EQ(seenWhilePaused, 1u);
    // While paused, waiting reports are held back, so this delivery returns nothing.
    EXPECT_EQ(scanner.DeliverPending(), 0u);
    EXPECT_FALSE(scanner.Start()); // ignored while running
    EXPECT_EQ(recorder_.events.size(), seenWhilePaused);
    scanner.Resume();
    EXPECT_FALSE(scanner.Paused());
    // With "*" the folders "/sub" and "/sub/deeper" are reported too; loop.mp3 is named but its
    // target is not walked again.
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
    // Cancelled right after Start, nothing reaches the listener and both delivery calls report
    // that no scan runs.
    scanner.Cancel(); // the worker may be parked or waiting with a report: both end
    EXPECT_FALSE(scanner.Running());
    EXPECT_FALSE(scanner.DeliverPending());
    EXPECT_FALSE(scanner.WaitAndDeliver());
    EXPECT_TRUE(recorder_.events.empty());

    const auto events = Scan(scanner);
    // Ten events: the nine entries under "*" plus the end, so the cancelled run left nothing
    // behind.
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
            // Starting from inside the end delivery succeeds, so the scan no longer counts as
            // running there, and Scan's drain loop delivers the second run too.
            EXPECT_TRUE(scanner.Start());
        }
    };
    EXPECT_EQ(Scan(scanner), (std::vector<std::string>{"/c.txt", "<end>", "/c.txt", "<end>"}));

    recorder_.events.clear();
    scanner.SetMasks({"*"});
    // Cancelling inside the first report leaves only that path, logged after the hook, and no end
    // marker.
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
    // The listener's exception leaves WaitAndDeliver; the path it was thrown for is not logged,
    // and the second mask's report of c.txt still arrives.
    EXPECT_THROW(scanner.WaitAndDeliver(), std::runtime_error);
    while (scanner.WaitAndDeliver()) {
    }
    EXPECT_EQ(recorder_.Relative(root_), (std::vector<std::string>{"/c.txt", "<end>"}));
}

// Every folder holds a file and a deeper folder, without end.
class EndlessReader : public IDirectoryReader {
public:
    // The folder name is ignored, so every level yields f.x and d again and the tree never ends.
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
    // One f.x per level from depth 0 to the bound plus the end: with a bound of 3, /r, /r/d,
    // /r/d/d and /r/d/d/d give 4 files and 5 events.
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
    ASSERT_TRUE(scanner->WaitForReports());
    ASSERT_EQ(scanner->DeliverPending(1), 1u);
    // The worker fills what it may hand over, then waits for the consumer.
    ASSERT_TRUE(scanner->WaitUntilWorkerStops());
    // The endless tree keeps the worker waiting for room; destruction must end that wait or the
    // test would hang, and it delivers nothing more.
    scanner.reset();
    EXPECT_EQ(recorder.events.size(), 1u);
}

// One folder of many files, read without a disk: "f0000.x", "f0001.x", ...
class WideReader : public IDirectoryReader {
public:
    explicit WideReader(int files) : files_(files) {}
    bool ReadFolder(const std::string& folder, std::vector<TDirEntry>& entries) override {
        if (folder != "/w") {
            return false;
        }
        for (int i = 0; i < files_; ++i) {
            char name[16];
            // Four-digit padding makes name order equal number order, so AllInOrder can rebuild
            // the exact sequence.
            std::snprintf(name, sizeof name, "f%04d.x", i);
            entries.push_back({name, false});
        }
        return true;
    }

private:
    int files_;
};

class BatchedHandOverTest : public ::testing::Test {
protected:
    static constexpr int kFiles = 3000; // several hand-overs and turns
    void Start(TFolderScanner& scanner) {
        scanner.SetFolders({"/w"});
        scanner.SetMasks({"*.x"});
        ASSERT_TRUE(scanner.Start());
    }
    // The full expected sequence, in reading order and ending with the marker, for tests that
    // compare order exactly.
    static std::vector<std::string> AllInOrder() {
        std::vector<std::string> all;
        for (int i = 0; i < kFiles; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "/w/f%04d.x", i);
            all.push_back(name);
        }
        all.push_back("<end>");
        return all;
    }
    Recorder recorder_;
    std::atomic<int> ready_{0};
    std::shared_ptr<WideReader> reader_ = std::make_shared<WideReader>(kFiles);
};

TEST_F(BatchedHandOverTest, APauseFromTheListenerHoldsTheNextReportUntilResume) {
    TFolderScanner scanner(
        recorder_, [&] { ++ready_; }, reader_);
    recorder_.onFound = [&](const std::string& path) {
        if (path == "/w/f0009.x") {
            scanner.Pause();
        }
    };
    Start(scanner);
    ASSERT_TRUE(scanner.WaitForReports());
    // Ten reports, however many crossed with them.
    EXPECT_EQ(scanner.DeliverPending(), 10u);
    EXPECT_EQ(recorder_.events.size(), 10u);
    EXPECT_TRUE(scanner.Paused());
    ASSERT_TRUE(scanner.WaitUntilWorkerStops());
    // Reports handed over before the pause stay queued rather than dropped.
    EXPECT_GT(scanner.Waiting(), 0u);
    EXPECT_EQ(scanner.DeliverPending(), 0u);
    EXPECT_EQ(recorder_.events.size(), 10u);

    // Resume asks for a delivery of what waited; nothing is lost or reordered.
    const int before = ready_.load();
    scanner.Resume();
    // Resume calls reportReady once so the consumer comes back for what waited.
    EXPECT_EQ(ready_.load(), before + 1);
    while (scanner.WaitAndDeliver()) {
    }
    EXPECT_EQ(recorder_.events, AllInOrder());
}

TEST_F(BatchedHandOverTest, ACancelFromTheListenerEndsTheScanBetweenTwoReports) {
    TFolderScanner scanner(recorder_, {}, reader_);
    recorder_.onFound = [&](const std::string& path) {
        if (path == "/w/f0004.x") {
            scanner.Cancel();
        }
    };
    Start(scanner);
    ASSERT_TRUE(scanner.WaitForReports());
    // Cancel inside the fifth report ends delivery after it and discards the rest: none wait and
    // no end marker follows.
    EXPECT_EQ(scanner.DeliverPending(), 5u);
    EXPECT_FALSE(scanner.Running());
    EXPECT_EQ(scanner.Waiting(), 0u);
    EXPECT_FALSE(scanner.WaitAndDeliver());
    const auto all = AllInOrder();
    EXPECT_EQ(recorder_.events, std::vector<std::string>(all.begin(), all.begin() + 5));
}

TEST_F(BatchedHandOverTest, ATurnEndsAtItsLimitAndAsksForTheNext) {
    TFolderScanner scanner(
        recorder_, [&] { ++ready_; }, reader_);
    Start(scanner);
    // Stopped for want of room, after its last call of reportReady.
    ASSERT_TRUE(scanner.WaitUntilWorkerStops());
    const int asked = ready_.load();
    EXPECT_EQ(scanner.DeliverPending(7), 7u);
    EXPECT_EQ(ready_.load(), asked + 1); // more wait: the next turn is asked for
    int calls = 0;
    // With the predicate yielding true, true, then false, the delivery ends after three reports.
    EXPECT_EQ(scanner.DeliverPending(TFolderScanner::kDeliverAll, [&] { return ++calls < 3; }), 3u);
    while (scanner.WaitAndDeliver()) {
    }
    EXPECT_EQ(recorder_.events, AllInOrder());
}

TEST_F(BatchedHandOverTest, TheWorkerStaysABoundedWayAheadOfTheConsumer) {
    TFolderScanner scanner(recorder_, {}, std::make_shared<WideReader>(5000));
    Start(scanner);
    ASSERT_TRUE(scanner.WaitUntilWorkerStops());
    // The worker checks for room per batch, so it stops between kMaxWaiting and one batch past it.
    EXPECT_GE(scanner.Waiting(), TFolderScanner::kMaxWaiting);
    EXPECT_LE(scanner.Waiting(), TFolderScanner::kMaxWaiting + TFolderScanner::kHandOverBatch);
    EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(BatchedHandOverTest, ADeliveryCalledFromInsideTheListenerDoesNothing) {
    TFolderScanner scanner(recorder_, {}, reader_);
    std::size_t nested = 99;
    recorder_.onFound = [&](const std::string& path) {
        if (path == "/w/f0000.x") {
            // Called while a delivery is under way, the inner call delivers nothing, and the outer
            // one keeps the exact order, as the final check shows.
            nested = scanner.DeliverPending(); // a nested event loop would do this
        }
    };
    Start(scanner);
    while (scanner.WaitAndDeliver()) {
    }
    EXPECT_EQ(nested, 0u);
    EXPECT_EQ(recorder_.events, AllInOrder());
}

} // namespace
