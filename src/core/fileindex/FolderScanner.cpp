#include "core/fileindex/FolderScanner.h"

#include "text/Limits.h"
#include "text/Wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zuzu::fileindex {
namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    return text::MatchesWildcard(name, mask);
}

bool TPosixDirectoryReader::ReadFolder(const std::string& folder, std::vector<TDirEntry>& entries) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            // Some file systems leave the type to a stat; a link is not a folder.
            struct stat st {};
            isFolder = fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), isFolder});
    }
    closedir(dir);
    return true;
}

TFolderScanner::TFolderScanner(IScanListener& listener, std::function<void()> reportReady,
                               std::shared_ptr<IDirectoryReader> reader)
    : listener_(listener), reportReady_(std::move(reportReady)), reader_(std::move(reader)) {
    if (!reader_) {
        reader_ = std::make_shared<TPosixDirectoryReader>();
    }
}

TFolderScanner::~TFolderScanner() {
    Cancel();
}

bool TFolderScanner::Start() {
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            return false;
        }
    }
    // The last scan's worker has delivered its end and is leaving.
    if (worker_.joinable()) {
        worker_.join();
    }
    std::lock_guard lock(mutex_);
    running_ = true;
    paused_ = false;
    parked_ = false;
    cancelled_ = false;
    pending_.reset();
    worker_ = std::thread(&TFolderScanner::Run, this, folders_, masks_, subFolders_);
    return true;
}

void TFolderScanner::Pause() {
    std::lock_guard lock(mutex_);
    if (running_) {
        paused_ = true;
    }
}

void TFolderScanner::Resume() {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || !paused_) {
            return;
        }
        paused_ = false;
    }
    workerCv_.notify_all();
}

void TFolderScanner::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        paused_ = false;
        pending_.reset();
    }
    workerCv_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        parked_ = false;
    }
    consumerCv_.notify_all();
}

bool TFolderScanner::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool TFolderScanner::Paused() const {
    std::lock_guard lock(mutex_);
    return running_ && paused_;
}

bool TFolderScanner::DeliverPending() {
    std::unique_lock lock(mutex_);
    if (!pending_) {
        return false;
    }
    Report report = std::move(*pending_);
    pending_.reset();
    if (report.Kind == ReportKind::Ended) {
        // The scan is over before the listener hears of it, so the listener
        // may start the next one.
        running_ = false;
        paused_ = false;
        lock.unlock();
        workerCv_.notify_all();
        consumerCv_.notify_all();
        listener_.ScanEnded();
        return true;
    }
    delivering_ = true;
    lock.unlock();
    // The worker waits until the listener has returned, or thrown.
    struct Release {
        TFolderScanner& s;
        ~Release() {
            {
                std::lock_guard l(s.mutex_);
                s.delivering_ = false;
            }
            s.workerCv_.notify_all();
        }
    } release{*this};
    listener_.FileFound(report.Path);
    return true;
}

bool TFolderScanner::WaitAndDeliver() {
    {
        std::unique_lock lock(mutex_);
        consumerCv_.wait(lock, [this] { return pending_.has_value() || !running_; });
        if (!pending_) {
            return false;
        }
    }
    return DeliverPending();
}

bool TFolderScanner::WaitUntilParked() {
    std::unique_lock lock(mutex_);
    consumerCv_.wait(lock,
                     [this] { return parked_ || !paused_ || !running_ || pending_.has_value(); });
    return parked_;
}

bool TFolderScanner::PausePoint() {
    std::unique_lock lock(mutex_);
    while (paused_ && !cancelled_) {
        parked_ = true;
        consumerCv_.notify_all();
        workerCv_.wait(lock);
    }
    parked_ = false;
    return !cancelled_;
}

bool TFolderScanner::Post(ReportKind kind, std::string path) {
    if (!PausePoint()) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return false;
        }
        pending_ = Report{kind, std::move(path)};
    }
    if (reportReady_) {
        reportReady_();
    }
    consumerCv_.notify_all();
    std::unique_lock lock(mutex_);
    workerCv_.wait(lock, [this] { return cancelled_ || (!pending_ && !delivering_); });
    return !cancelled_;
}

void TFolderScanner::Run(std::vector<std::string> folders, std::vector<std::string> masks,
                         bool subFolders) {
    try {
        // With no mask nothing can match: the end comes at once.
        if (!masks.empty()) {
            for (const std::string& folder : folders) {
                Walk(folder, masks, subFolders, 0);
            }
        }
    } catch (...) {
        // Out of memory in a huge folder ends the walk early; the consumer
        // still gets its end report.
    }
    Post(ReportKind::Ended, {});
}

void TFolderScanner::Walk(const std::string& folder, const std::vector<std::string>& masks,
                          bool subFolders, int depth) {
    if (!PausePoint()) {
        return;
    }
    std::vector<TDirEntry> entries;
    if (!reader_->ReadFolder(folder, entries)) {
        return; // an unreadable folder is passed over silently
    }
    for (const std::string& mask : masks) {
        for (const TDirEntry& e : entries) {
            if (MatchesMask(e.Name, mask) &&
                !Post(ReportKind::FileFound, JoinPath(folder, e.Name))) {
                return;
            }
        }
    }
    if (!subFolders || depth + 1 > limits::kMaxScanDepth) {
        return;
    }
    for (const TDirEntry& e : entries) {
        if (!e.IsFolder) {
            continue;
        }
        std::string sub = JoinPath(folder, e.Name);
        if (sub.size() > limits::kMaxPathBytes) {
            continue;
        }
        Walk(sub, masks, subFolders, depth + 1);
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
    }
}

} // namespace zuzu::fileindex
