/*
 * Tests the disk scan against a real folder tree and a real index file. View stands in for the
 * window: it keeps each delivered batch and, as a line, the count and state the scan reports at
 * that moment. Run starts a scan and calls WaitAndDeliver until it returns false. Indexed gives
 * each tree path one use so LoadUsedFiles returns its row, which makes the stored category
 * visible. The tests cover counting, one report per turn, cancel, pause, rescans, a refused row
 * and an empty mask list.
 */
#include "core/fileindex/DiskScan.h"

#include "platform/FakeClock.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zuzu::fileindex;
using zuzu::testing::TempDir;

namespace {

// What the window would show: the listed paths, and per batch the count the
// scan reported with it.
class View : public IDiskScanView {
public:
    // Keeps a reference to the fixture's pointer rather than a copy, because the view is built
    // before the scan exists; the pointer is read only inside the callbacks.
    explicit View(const TDiskScan* const& scan) : scan_(scan) {}
    void FilesFound(const std::vector<std::string>& paths) override {
        listed.insert(listed.end(), paths.begin(), paths.end());
        // FoundCount is read inside the callback, so the line shows the count as the scan had it
        // when this batch was delivered.
        lines.push_back("found " + std::to_string(paths.size()) + " count " +
                        std::to_string(scan_->FoundCount()));
        if (onBatch) {
            onBatch();
        }
    }
    void ScanEnded() override {
        lines.push_back(std::string("end scanning=") + (scan_->Scanning() ? "yes" : "no"));
    }
    std::vector<std::string> listed;
    std::vector<std::string> lines;
    std::function<void()> onBatch;

private:
    const TDiskScan* const& scan_;
};

TEST(DiskScanDefaults, MasksOfEachPageAndTheHomeFolder) {
    EXPECT_EQ(DefaultMasks(kPrograms),
              (std::vector<std::string>{"*.exe", "*.desktop", "*.AppImage"}));
    EXPECT_EQ(DefaultMasks(kSongs),
              (std::vector<std::string>{"*.mp3", "*.wav", "*.mid", "*.flac", "*.ogg", "*.m4a"}));
    EXPECT_EQ(DefaultMasks(kMovies), (std::vector<std::string>{"*.avi", "*.mpg", "*.mov", "*.rm",
                                                               "*.mp4", "*.mkv", "*.webm"}));
    EXPECT_EQ(DefaultMasks(kPictures),
              (std::vector<std::string>{"*.bmp", "*.jpg", "*.png", "*.gif", "*.jpeg", "*.webp"}));
    EXPECT_TRUE(DefaultMasks(kCustom).empty());
    // Page 5 is rejected with out_of_range.
    EXPECT_THROW(DefaultMasks(5), std::out_of_range);

    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // The default scan folder is the HOME value exactly.
    EXPECT_EQ(DefaultScanFolder(), home);
}

class DiskScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three song files, one with an upper-case extension and one in a subfolder, plus one
        // movie, so scans meet both extension cases and recursion.
        for (const char* name : {"a.mp3", "b.MP3", "c.avi", "sub/d.mp3"}) {
            const auto p = dir_ / (std::string("tree/") + name);
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p) << "x";
        }
        TFileIndex::CreateEmpty(dir_ / "filesinfo.mdb");
        index_ = std::make_unique<TFileIndex>(dir_ / "filesinfo.mdb", clock_);
        // The scan takes view_ by reference; scanPtr_ is set next so the view's callbacks can
        // reach the scan.
        scan_ = std::make_unique<TDiskScan>(*index_, view_);
        scanPtr_ = scan_.get();
        scan_->SetScanFolder((dir_ / "tree").string());
    }
    void Run(int category) {
        ASSERT_TRUE(scan_->StartScan(category));
        EXPECT_TRUE(scan_->Scanning());
        EXPECT_EQ(scan_->ScanCategory(), category);
        EXPECT_EQ(scan_->FoundCount(), 0);
        // WaitAndDeliver returns false once the scan is over; the empty body just keeps
        // delivering.
        while (scan_->WaitAndDeliver()) {
        }
    }
    std::string Root() const { return (dir_ / "tree").string(); }
    // Index rows as "relative path|type", in path order.
    std::vector<std::string> Indexed() {
        std::vector<std::string> rows;
        // Each path needs one use because LoadUsedFiles lists only used rows; every call adds one
        // more use to each.
        for (const char* path : {"/a.mp3", "/b.MP3", "/c.avi", "/sub/d.mp3", "/sub"}) {
            index_->CountFileUse(Root() + path);
        }
        for (const TIndexedFile& f : index_->LoadUsedFiles()) {
            // Strips the tree root so the rows compare equal in any temp folder.
            rows.push_back(f.FilePath.substr(Root().size()) + "|" + std::to_string(f.FileType));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> rel;
        for (const std::string& p : view_.listed) {
            rel.push_back(p.substr(Root().size()));
        }
        return rel;
    }

    TempDir dir_;
    zuzu::platform::FakeClock clock_;
    std::unique_ptr<TFileIndex> index_;
    // Declared before view_ so the view binds to an initialized member; scan_ comes after view_,
    // so the scan, which refers to the view, is destroyed first.
    const TDiskScan* scanPtr_ = nullptr;
    View view_{scanPtr_};
    std::unique_ptr<TDiskScan> scan_;
};

TEST_F(DiskScanTest, AScanCountsRecordsAndListsEveryReportAndEndsIdle) {
    scan_->Masks(kSongs).push_back("*.MP3"); // every song now matches twice
    Run(kSongs);
    // Each of the three song files, b.MP3 included, matches both masks, giving 6 reports; a
    // case-sensitive match would give 3.
    EXPECT_EQ(view_.listed.size(), 6u);
    EXPECT_EQ(scan_->FoundCount(), 6);
    EXPECT_EQ(view_.lines.back(), "end scanning=no");
    // The line before the end report holds the final count, 6, after " count ".
    EXPECT_EQ(view_.lines[view_.lines.size() - 2].substr(
                  view_.lines[view_.lines.size() - 2].find(" count ")),
              " count 6");
    // Listed twice, recorded once.
    EXPECT_EQ(Indexed(), (std::vector<std::string>{"/a.mp3|1", "/b.MP3|1", "/sub/d.mp3|1"}));
}

TEST_F(DiskScanTest, OneReportPerTurnShowsTheCountTheListAndTheIndexAfterEach) {
    // Each WaitAndDeliver now hands over a single file, so the three songs take three turns before
    // the end report.
    scan_->SetMaxReportsPerTurn(1);
    ASSERT_TRUE(scan_->StartScan(kSongs));
    std::vector<std::string> lines;
    while (scan_->WaitAndDeliver()) {
        // The end report also arrives by a turn; after it Scanning is false and there is no file
        // to check.
        if (!scan_->Scanning()) {
            break;
        }
        ASSERT_EQ(view_.listed.size(), static_cast<std::size_t>(scan_->FoundCount()));
        // The latest file is committed: another connection finds it.
        TFileIndex other(dir_ / "filesinfo.mdb", clock_);
        other.CountFileUse(view_.listed.back());
        const auto used = other.LoadUsedFiles();
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(used.back().FilePath, view_.listed.back());
    }
    EXPECT_EQ(view_.lines, (std::vector<std::string>{"found 1 count 1", "found 1 count 2",
                                                     "found 1 count 3", "end scanning=no"}));
}

TEST_F(DiskScanTest, ACancelBetweenTwoFilesKeepsWhatWasShownAndNothingMore) {
    scan_->SetMaxReportsPerTurn(1);
    // Cancels from inside the second delivery, between the second and third file.
    view_.onBatch = [&] {
        if (view_.listed.size() == 2) {
            scan_->Cancel();
        }
    };
    ASSERT_TRUE(scan_->StartScan(kSongs));
    while (scan_->WaitAndDeliver()) {
    }
    EXPECT_EQ(scan_->FoundCount(), 2);
    EXPECT_EQ(view_.listed.size(), 2u);
    EXPECT_FALSE(scan_->Scanning());
    // After a cancel no ScanEnded comes, so the last line is the second batch.
    EXPECT_EQ(view_.lines.back(), "found 1 count 2"); // no end report
    EXPECT_EQ(Indexed().size(), 2u);
}

TEST_F(DiskScanTest, PauseAndResumeBetweenTurnsLoseAndReorderNothing) {
    // A full first scan gives the reference order, which the paused run must repeat.
    Run(kSongs);
    const auto reference = Listed();
    view_.listed.clear();
    view_.lines.clear();

    scan_->SetMaxReportsPerTurn(1);
    ASSERT_TRUE(scan_->StartScan(kSongs));
    ASSERT_TRUE(scan_->WaitAndDeliver());
    scan_->Pause();
    EXPECT_TRUE(scan_->Paused());
    // While paused nothing is delivered, and the count stays at the one file already shown.
    EXPECT_EQ(scan_->DeliverPending(), 0u);
    EXPECT_EQ(scan_->FoundCount(), 1);
    scan_->Resume();
    while (scan_->WaitAndDeliver()) {
    }
    EXPECT_EQ(Listed(), reference);
    // The count starts from 0 again for this scan, so the second run of the same tree gives 3, not
    // 6.
    EXPECT_EQ(scan_->FoundCount(), 3);
}

TEST_F(DiskScanTest, RescanningKeepsOneRowPerFileAndTheFirstCategory) {
    Run(kSongs);
    // Masks returns a reference, so this assignment sets the masks the next custom scan uses.
    scan_->Masks(kCustom) = {"*"};
    view_.lines.clear();
    view_.listed.clear();
    Run(kCustom);
    EXPECT_EQ(scan_->FoundCount(), 5); // four files and the folder
    EXPECT_EQ(view_.lines.back(), "end scanning=no");
    // The songs keep type 1 from the first scan; only the rows new to the index, the movie and the
    // folder, take the custom page's type 4.
    EXPECT_EQ(Indexed(), (std::vector<std::string>{"/a.mp3|1", "/b.MP3|1", "/c.avi|4",
                                                   "/sub/d.mp3|1", "/sub|4"}));
}

TEST_F(DiskScanTest, AScanButtonDuringAScanChangesNothing) {
    // With no scan running, Pause leaves the scan unpaused.
    scan_->Pause(); // before any scan: nothing happens
    EXPECT_FALSE(scan_->Paused());
    ASSERT_TRUE(scan_->StartScan(kSongs));
    scan_->Pause();
    // A second start is refused while a scan runs, even a paused one, and the category stays.
    EXPECT_FALSE(scan_->StartScan(kMovies));
    EXPECT_EQ(scan_->ScanCategory(), kSongs);
    scan_->Resume();
    while (scan_->WaitAndDeliver()) {
    }
    EXPECT_EQ(scan_->FoundCount(), 3);
    // A negative page throws rather than returning false.
    EXPECT_THROW(scan_->StartScan(-1), std::out_of_range);
}

// The batches are written beside the window's thread: a file the store
// refuses is reported by a later turn (or at the end), once, while every file
// is listed, the rest recorded, and the scan runs to its end.
TEST_F(DiskScanTest, AFileTheStoreRefusesIsReportedOnceAndTheScanGoesOn) {
    {
        // Opens the index file directly to add a trigger that aborts the insert of b.MP3.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "filesinfo.mdb").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON filesinfo "
                               "WHEN NEW.filename = 'b.MP3' BEGIN SELECT RAISE(ABORT, 'no'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Runs once with one report per turn and once with the largest allowed number, so the refusal
    // is met both alone and inside a larger batch.
    for (const std::size_t perTurn : {std::size_t{1}, TDiskScan::kMaxReportsPerTurn}) {
        SCOPED_TRACE(perTurn);
        view_.listed.clear();
        view_.lines.clear();
        scan_->SetMaxReportsPerTurn(perTurn);
        ASSERT_TRUE(scan_->StartScan(kSongs));
        int failures = 0;
        for (;;) {
            try {
                if (!scan_->WaitAndDeliver()) {
                    break;
                }
            } catch (const TFileIndexError& e) {
                ++failures;
                EXPECT_NE(std::string(e.what()).find("filesinfo.mdb"), std::string::npos);
            }
        }
        // In the second pass a.mp3 and d.mp3 are already stored and b.MP3 is refused again, so
        // each pass has exactly one failure.
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(view_.listed.size(), 3u);
        EXPECT_EQ(view_.lines.back(), "end scanning=no");
        // Holds after both passes: the second pass adds no duplicate rows.
        EXPECT_EQ(Indexed(), (std::vector<std::string>{"/a.mp3|1", "/sub/d.mp3|1"}));
    }
}

TEST_F(DiskScanTest, AnEmptyMaskListEndsAtOnce) {
    // The custom page starts with no masks, so the scan ends at once with nothing found.
    Run(kCustom);
    EXPECT_EQ(view_.lines, std::vector<std::string>{"end scanning=no"});
    EXPECT_EQ(scan_->FoundCount(), 0);
}

} // namespace
