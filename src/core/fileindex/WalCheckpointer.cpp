#include "core/fileindex/WalCheckpointer.h"

#include <sqlite3.h>

namespace zuzu::fileindex {

TWalCheckpointer::TWalCheckpointer(sqlite3* writer, const std::filesystem::path& file)
    : writer_(writer) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // A checkpoint that meets a reader copies what it can and leaves the
    // rest for the next one; it never waits.
    sqlite3_busy_timeout(db_, 0);
    thread_ = std::thread(&TWalCheckpointer::Run, this);
    // Replaces the writer's automatic checkpoints.
    sqlite3_wal_hook(writer_, &TWalCheckpointer::OnCommit, this);
}

TWalCheckpointer::~TWalCheckpointer() {
    if (db_ == nullptr) {
        return;
    }
    sqlite3_wal_autocheckpoint(writer_, kCheckpointPages); // removes our hook
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    sqlite3_close(db_);
}

int TWalCheckpointer::OnCommit(void* self, sqlite3*, const char*, int pages) {
    auto* c = static_cast<TWalCheckpointer*>(self);
    if (pages >= kCheckpointPages) {
        {
            std::lock_guard lock(c->mutex_);
            c->asked_ = true;
        }
        c->cv_.notify_all();
    }
    return SQLITE_OK;
}

void TWalCheckpointer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return asked_ || stop_; });
        if (stop_) {
            return;
        }
        asked_ = false;
        busy_ = true;
        lock.unlock();
        // A connection learns that the file keeps a log only by reading it;
        // until then a checkpoint does nothing.
        sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        busy_ = false;
        ++runs_;
        cv_.notify_all();
    }
}

int TWalCheckpointer::Runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void TWalCheckpointer::WaitIdle() const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return stop_ || (!asked_ && !busy_); });
}

} // namespace zuzu::fileindex
