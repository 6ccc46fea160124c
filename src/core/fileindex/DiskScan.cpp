/*
 * Runs a scan of one folder tree for one file category and passes what the scanner reports on to
 * the view and the recorder. StartScan sets up the scanner from the chosen folder and that
 * category's masks. During a DeliverPending turn, FileFound counts each reported path into found_,
 * and ShowFound then hands that batch to the recorder and to the view. A recorder failure is held
 * back until the view has seen the batch. ScanEnded shows the last batch and waits for the
 * recorder before telling the view the scan is over.
 */
#include "core/fileindex/DiskScan.h"

#include <cstdlib>
#include <exception>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace zuzu::fileindex {

std::vector<std::string> DefaultMasks(int category) {
    switch (category) {
    case kPrograms:
        return {"*.exe", "*.desktop", "*.AppImage"};
    case kSongs:
        return {"*.mp3", "*.wav", "*.mid", "*.flac", "*.ogg", "*.m4a"};
    case kMovies:
        return {"*.avi", "*.mpg", "*.mov", "*.rm", "*.mp4", "*.mkv", "*.webm"};
    case kPictures:
        return {"*.bmp", "*.jpg", "*.png", "*.gif", "*.jpeg", "*.webp"};
    case kCustom:
        return {};
    default:
        throw std::out_of_range("file category out of range: " + std::to_string(category));
    }
}

std::string DefaultScanFolder() {
    // Only an absolute HOME is accepted; otherwise the password database's home folder is used,
    // and "/" when neither gives one.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

namespace {
// Used by every scan built without its own clock; as a namespace-scope object it outlives the
// clock_ references to it.
const platform::SystemClock kSystemClock;
} // namespace

TDiskScan::TDiskScan(TFileIndex& index, IDiskScanView& view, std::function<void()> reportReady,
                     std::shared_ptr<IDirectoryReader> reader, const platform::IClock* clock)
    : view_(view), scanFolder_(DefaultScanFolder()),
      clock_(clock != nullptr ? *clock : kSystemClock), recorder_(index),
      scanner_(*this, std::move(reportReady), std::move(reader)) {
    for (int c = 0; c < kCategoryCount; ++c) {
        masks_[static_cast<std::size_t>(c)] = DefaultMasks(c);
    }
}

bool TDiskScan::StartScan(int category) {
    if (!IsValidCategory(category)) {
        throw std::out_of_range("file category out of range: " + std::to_string(category));
    }
    // The running check comes before any setting changes, so a refused start leaves the category,
    // masks and count as they were.
    if (scanner_.Running()) {
        return false;
    }
    scanCategory_ = category;
    scanner_.SetFolders({scanFolder_});
    scanner_.SetMasks(masks_[static_cast<std::size_t>(category)]);
    scanner_.SetSubFolders(true);
    // Clearing found_ keeps files left over from an earlier scan from being shown under this
    // scan's category.
    foundCount_ = 0;
    found_.clear();
    return scanner_.Start();
}

std::size_t TDiskScan::DeliverPending() {
    const std::int64_t start = clock_.SteadyMs();
    std::size_t delivered = 0;
    try {
        delivered = scanner_.DeliverPending(
            maxPerTurn_, [&] { return clock_.SteadyMs() - start < kTurnBudgetMs; });
    } catch (...) {
        // What was counted before the failure is still committed and shown.
        try {
            ShowFound();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    ShowFound();
    return delivered;
}

bool TDiskScan::WaitAndDeliver() {
    if (!scanner_.WaitForReports()) {
        return false;
    }
    DeliverPending();
    // Waiting on the recorder means the caller returns only after the turn's files are written.
    recorder_.Wait();
    return true;
}

void TDiskScan::Cancel() {
    scanner_.Cancel();
    // Files counted but not yet shown are dropped here, so FoundCount() can exceed what the index
    // holds.
    found_.clear();
    recorder_.Wait();
}

void TDiskScan::FileFound(std::string path) {
    ++foundCount_;
    found_.push_back(std::move(path));
}

void TDiskScan::ShowFound() {
    if (found_.empty()) {
        return;
    }
    // The batch is const and shared, so the recorder and the view read the same list; found_ is
    // cleared because a moved-from vector has no guaranteed contents.
    auto batch = std::make_shared<const std::vector<std::string>>(std::move(found_));
    found_.clear();
    // Handed over first, so the batch is written while the view lists it;
    // a failure of the batch before must not hide this one from the list.
    std::exception_ptr failure;
    try {
        recorder_.Submit(batch, scanCategory_);
    } catch (...) {
        failure = std::current_exception();
    }
    view_.FilesFound(*batch);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TDiskScan::ScanEnded() {
    // The window becomes idle even when the store fails at the last batch.
    std::exception_ptr failure;
    try {
        ShowFound();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        recorder_.Wait();
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    view_.ScanEnded();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace zuzu::fileindex
