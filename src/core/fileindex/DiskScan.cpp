#include "core/fileindex/DiskScan.h"

#include <cstdlib>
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
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

TDiskScan::TDiskScan(TFileIndex& index, IDiskScanView& view, std::function<void()> reportReady,
                     std::shared_ptr<IDirectoryReader> reader)
    : index_(index), view_(view), scanFolder_(DefaultScanFolder()),
      scanner_(*this, std::move(reportReady), std::move(reader)) {
    for (int c = 0; c < kCategoryCount; ++c) {
        masks_[static_cast<std::size_t>(c)] = DefaultMasks(c);
    }
}

bool TDiskScan::StartScan(int category) {
    if (!IsValidCategory(category)) {
        throw std::out_of_range("file category out of range: " + std::to_string(category));
    }
    if (scanner_.Running()) {
        return false;
    }
    scanCategory_ = category;
    scanner_.SetFolders({scanFolder_});
    scanner_.SetMasks(masks_[static_cast<std::size_t>(category)]);
    scanner_.SetSubFolders(true);
    foundCount_ = 0;
    return scanner_.Start();
}

void TDiskScan::FileFound(const std::string& path) {
    ++foundCount_;
    index_.RecordFoundFile(path, scanCategory_);
    view_.FileFound(path);
}

void TDiskScan::ScanEnded() {
    index_.Flush();
    view_.ScanEnded();
}

} // namespace zuzu::fileindex
