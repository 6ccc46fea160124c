#include "core/fileindex/DiskScan.h"

#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace zuzu::fileindex;
using zuzu::testing::TempDir;

namespace {

class View : public IDiskScanView {
public:
    explicit View(const TDiskScan* const& scan) : scan_(scan) {}
    void FileFound(const std::string& path) override {
        lines.push_back(std::to_string(scan_->FoundCount()) + " " + path);
    }
    void ScanEnded() override {
        lines.push_back(std::string("end scanning=") + (scan_->Scanning() ? "yes" : "no"));
    }
    std::vector<std::string> lines;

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
    EXPECT_THROW(DefaultMasks(5), std::out_of_range);

    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(DefaultScanFolder(), home);
}

class DiskScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.mp3", "b.MP3", "c.avi", "sub/d.mp3"}) {
            const auto p = dir_ / (std::string("tree/") + name);
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p) << "x";
        }
        TFileIndex::CreateEmpty(dir_ / "filesinfo.mdb");
        index_ = std::make_unique<TFileIndex>(dir_ / "filesinfo.mdb");
        scan_ = std::make_unique<TDiskScan>(*index_, view_);
        scanPtr_ = scan_.get();
        scan_->SetScanFolder((dir_ / "tree").string());
    }
    void Run(int category) {
        ASSERT_TRUE(scan_->StartScan(category));
        EXPECT_TRUE(scan_->Scanning());
        EXPECT_EQ(scan_->ScanCategory(), category);
        EXPECT_EQ(scan_->FoundCount(), 0);
        while (scan_->WaitAndDeliver()) {
        }
    }
    // Index rows as "relative path|type", in path order.
    std::vector<std::string> Indexed() {
        std::vector<std::string> rows;
        const std::string root = (dir_ / "tree").string();
        for (const char* path : {"/a.mp3", "/b.MP3", "/c.avi", "/sub/d.mp3", "/sub"}) {
            index_->CountFileUse(root + path);
        }
        for (const TIndexedFile& f : index_->LoadUsedFiles()) {
            rows.push_back(f.FilePath.substr(root.size()) + "|" + std::to_string(f.FileType));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TempDir dir_;
    std::unique_ptr<TFileIndex> index_;
    const TDiskScan* scanPtr_ = nullptr;
    View view_{scanPtr_};
    std::unique_ptr<TDiskScan> scan_;
};

TEST_F(DiskScanTest, AScanCountsAndRecordsEveryReportAndEndsIdle) {
    scan_->Masks(kSongs).push_back("*.MP3"); // every song now matches twice
    Run(kSongs);
    ASSERT_EQ(view_.lines.size(), 7u);
    EXPECT_EQ(view_.lines[0].substr(0, 2), "1 ");
    EXPECT_EQ(view_.lines[5].substr(0, 2), "6 ");
    EXPECT_EQ(view_.lines[6], "end scanning=no");
    EXPECT_EQ(scan_->FoundCount(), 6);
    EXPECT_EQ(Indexed(), (std::vector<std::string>{"/a.mp3|1", "/b.MP3|1", "/sub/d.mp3|1"}));
}

TEST_F(DiskScanTest, RescanningKeepsOneRowPerFileAndTheFirstCategory) {
    Run(kSongs);
    scan_->Masks(kCustom) = {"*"};
    view_.lines.clear();
    Run(kCustom);
    EXPECT_EQ(scan_->FoundCount(), 5); // four files and the folder
    EXPECT_EQ(view_.lines.back(), "end scanning=no");
    EXPECT_EQ(Indexed(), (std::vector<std::string>{"/a.mp3|1", "/b.MP3|1", "/c.avi|4",
                                                   "/sub/d.mp3|1", "/sub|4"}));
}

TEST_F(DiskScanTest, AScanButtonDuringAScanChangesNothing) {
    scan_->Pause(); // before any scan: nothing happens
    EXPECT_FALSE(scan_->Paused());
    ASSERT_TRUE(scan_->StartScan(kSongs));
    scan_->Pause();
    EXPECT_FALSE(scan_->StartScan(kMovies));
    EXPECT_EQ(scan_->ScanCategory(), kSongs);
    scan_->Resume();
    while (scan_->WaitAndDeliver()) {
    }
    EXPECT_EQ(scan_->FoundCount(), 3);
    EXPECT_THROW(scan_->StartScan(-1), std::out_of_range);
}

TEST_F(DiskScanTest, AnEmptyMaskListEndsAtOnce) {
    Run(kCustom);
    EXPECT_EQ(view_.lines, std::vector<std::string>{"end scanning=no"});
    EXPECT_EQ(scan_->FoundCount(), 0);
}

} // namespace
