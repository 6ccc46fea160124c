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

// A mask as the walker applies it to every name. Most masks are "*.ext":
// those compare the end of the name, which is what the general match comes
// to for a literal of ASCII characters (a "*" may stop before any of them).
class TCompiledMask {
public:
    explicit TCompiledMask(const std::string& mask) : mask_(mask) {
        suffixOnly_ = mask.size() > 1 && mask[0] == '*';
        for (std::size_t i = 1; suffixOnly_ && i < mask.size(); ++i) {
            const auto c = static_cast<unsigned char>(mask[i]);
            suffixOnly_ = c < 0x80 && c != '*' && c != '?';
            suffix_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    bool Matches(std::string_view name) const {
        if (!suffixOnly_) {
            return MatchesMask(name, mask_);
        }
        if (name.size() < suffix_.size()) {
            return false;
        }
        const char* tail = name.data() + (name.size() - suffix_.size());
        for (std::size_t i = 0; i < suffix_.size(); ++i) {
            const auto c = static_cast<unsigned char>(tail[i]);
            if (static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix_[i]) {
                return false;
            }
        }
        return true;
    }

private:
    std::string mask_;
    std::string suffix_; // folded
    bool suffixOnly_ = false;
};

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
    // The last scan's worker has handed over its end and is leaving.
    if (worker_.joinable()) {
        worker_.join();
    }
    std::lock_guard lock(mutex_);
    running_ = true;
    paused_ = false;
    cancelled_ = false;
    workerWaits_ = false;
    workerDone_ = false;
    requested_ = false;
    ++generation_;
    waiting_.clear();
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
    bool ask = false;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || !paused_) {
            return;
        }
        paused_ = false;
        // Reports held back by the pause are delivered on the next turn.
        ask = AskForDelivery();
    }
    workerCv_.notify_all();
    consumerCv_.notify_all();
    if (ask && reportReady_) {
        reportReady_();
    }
}

void TFolderScanner::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        paused_ = false;
        ++generation_;
        waiting_.clear();
    }
    workerCv_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        requested_ = false;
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

std::size_t TFolderScanner::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

bool TFolderScanner::Deliverable() const {
    return running_ && !paused_ && !cancelled_ && !waiting_.empty();
}

// Under the lock: true when the caller must run reportReady once unlocked.
bool TFolderScanner::AskForDelivery() {
    if (requested_ || delivering_ || !Deliverable()) {
        return false;
    }
    requested_ = true;
    return true;
}

std::size_t TFolderScanner::DeliverPending(std::size_t maxReports,
                                           const std::function<bool()>& goOn) {
    std::unique_lock lock(mutex_);
    requested_ = false;
    if (delivering_) {
        // A nested event loop inside the listener: the outer call goes on
        // and asks again for whatever it leaves.
        return 0;
    }
    delivering_ = true;
    const std::uint64_t generation = generation_;
    std::size_t delivered = 0;
    // Ends the turn whichever way it is left; asks for the next one when
    // reports are left for it.
    auto endTurn = [&] {
        delivering_ = false;
        const bool ask = AskForDelivery(); // the listener may have started another scan
        lock.unlock();
        if (ask && reportReady_) {
            reportReady_();
        }
    };
    while (delivered < maxReports && generation == generation_ && Deliverable()) {
        if (delivered > 0 && goOn) {
            lock.unlock();
            const bool more = goOn();
            lock.lock();
            if (!more || generation != generation_ || !Deliverable()) {
                break;
            }
        }
        Report report = std::move(waiting_.front());
        waiting_.pop_front();
        ++delivered;
        const bool wakeWorker = workerWaits_ && waiting_.size() <= kMaxWaiting / 2;
        if (report.Kind == ReportKind::Ended) {
            // The scan is over before the listener hears of it, so the
            // listener may start the next one.
            running_ = false;
            paused_ = false;
            delivering_ = false;
            lock.unlock();
            consumerCv_.notify_all();
            listener_.ScanEnded();
            return delivered;
        }
        lock.unlock();
        if (wakeWorker) {
            workerCv_.notify_all();
        }
        try {
            listener_.FileFound(std::move(report.Path));
        } catch (...) {
            lock.lock();
            endTurn();
            throw;
        }
        lock.lock();
    }
    endTurn();
    return delivered;
}

bool TFolderScanner::WaitForReports() {
    std::unique_lock lock(mutex_);
    consumerCv_.wait(lock, [this] { return !running_ || Deliverable(); });
    return running_;
}

bool TFolderScanner::WaitAndDeliver() {
    if (!WaitForReports()) {
        return false;
    }
    DeliverPending();
    return true;
}

bool TFolderScanner::WaitUntilWorkerStops() {
    std::unique_lock lock(mutex_);
    consumerCv_.wait(lock, [this] { return !running_ || workerWaits_ || workerDone_; });
    return running_;
}

bool TFolderScanner::WaitToGoOn(std::unique_lock<std::mutex>& lock, bool needRoom) {
    while (!cancelled_ && (paused_ || (needRoom && waiting_.size() >= kMaxWaiting))) {
        workerWaits_ = true;
        consumerCv_.notify_all();
        workerCv_.wait(lock);
    }
    workerWaits_ = false;
    return !cancelled_;
}

bool TFolderScanner::PausePoint() {
    std::unique_lock lock(mutex_);
    return WaitToGoOn(lock, false);
}

bool TFolderScanner::HandOver(std::vector<std::string>& batch, bool end) {
    std::unique_lock lock(mutex_);
    if (!WaitToGoOn(lock, true)) {
        return false;
    }
    for (std::string& path : batch) {
        waiting_.push_back(Report{ReportKind::FileFound, std::move(path)});
    }
    batch.clear();
    if (end) {
        waiting_.push_back(Report{ReportKind::Ended, {}});
        workerDone_ = true;
    }
    const bool ask = AskForDelivery();
    lock.unlock();
    consumerCv_.notify_all();
    if (ask && reportReady_) {
        reportReady_();
    }
    return true;
}

void TFolderScanner::Run(std::vector<std::string> folders, std::vector<std::string> masks,
                         bool subFolders) {
    std::vector<std::string> batch;
    try {
        // With no mask nothing can match: the end comes at once.
        if (!masks.empty()) {
            std::vector<TCompiledMask> compiled(masks.begin(), masks.end());
            batch.reserve(kHandOverBatch);
            for (const std::string& folder : folders) {
                Walk(folder, compiled, subFolders, 0, batch);
            }
        }
    } catch (...) {
        // Out of memory in a huge folder ends the walk early; the consumer
        // still gets what was found and its end report.
    }
    try {
        HandOver(batch, true);
    } catch (...) {
        // Out of memory here too: without its end the scan can only be
        // cancelled, which the exit sequence does.
    }
}

void TFolderScanner::Walk(const std::string& folder, const std::vector<TCompiledMask>& masks,
                          bool subFolders, int depth, std::vector<std::string>& batch) {
    if (!PausePoint()) {
        return;
    }
    std::vector<TDirEntry> entries;
    if (!reader_->ReadFolder(folder, entries)) {
        return; // an unreadable folder is passed over silently
    }
    for (const TCompiledMask& mask : masks) {
        for (const TDirEntry& e : entries) {
            if (!mask.Matches(e.Name)) {
                continue;
            }
            batch.push_back(JoinPath(folder, e.Name));
            if (batch.size() >= kHandOverBatch && !HandOver(batch, false)) {
                return;
            }
        }
    }
    // What a folder held reaches the consumer before the walk goes deeper,
    // so a few matches never wait behind a long walk of other folders.
    if (!batch.empty() && !HandOver(batch, false)) {
        return;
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
        Walk(sub, masks, subFolders, depth + 1, batch);
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
    }
}

} // namespace zuzu::fileindex
