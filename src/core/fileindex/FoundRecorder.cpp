/*
 * Submit queues batches under one mutex and condition variable. Run, on the recorder's thread,
 * takes everything waiting and records it in one RecordBatch call. Wait blocks until nothing waits
 * or is being written. A RecordBatch failure is kept in failure_ until the next Submit or Wait
 * rethrows it on the caller's thread.
 */
#include "core/fileindex/FoundRecorder.h"

#include <string_view>
#include <utility>

namespace zuzu::fileindex {

TFoundRecorder::~TFoundRecorder() {
    {
        // Run returns only once waiting_ is empty, so batches still queued when stop_ is set are
        // written before the join.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TFoundRecorder::Submit(Batch paths, int category) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] {
        // A batch of another category waits until the thread is idle, so one RecordBatch never
        // mixes categories; a batch of the same category joins the queue while fewer than
        // kMaxWaiting paths wait.
        return Idle() ||
               (waitingPaths_ < kMaxWaiting && (waiting_.empty() || category == category_));
    });
    if (!thread_.joinable()) {
        thread_ = std::thread(&TFoundRecorder::Run, this); // before the batch: it may fail
    }
    // The failure belongs to an earlier batch: this batch is still queued when the call then
    // throws.
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    category_ = category;
    waitingPaths_ += paths->size();
    waiting_.push_back(std::move(paths));
    lock.unlock();
    cv_.notify_all();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TFoundRecorder::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return Idle(); });
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TFoundRecorder::Run() {
    std::unique_lock lock(mutex_);
    std::vector<Batch> taken;
    std::vector<std::string_view> paths;
    for (;;) {
        cv_.wait(lock, [this] { return !waiting_.empty() || stop_; });
        if (waiting_.empty()) {
            return;
        }
        // taken was cleared after the last pass, so the swap empties waiting_; resetting the count
        // frees submitters held at kMaxWaiting while this pass writes.
        taken.swap(waiting_);
        waitingPaths_ = 0;
        const int category = category_;
        busy_ = true;
        lock.unlock();
        cv_.notify_all(); // room for the window again
        paths.clear();
        for (const Batch& batch : taken) {
            // The views point into strings owned by the batches in taken, so paths is cleared
            // before taken.
            paths.insert(paths.end(), batch->begin(), batch->end());
        }
        std::exception_ptr failure;
        try {
            index_.RecordBatch(paths, category);
        } catch (...) {
            failure = std::current_exception();
        }
        paths.clear();
        taken.clear();
        lock.lock();
        // Only the first failure since the last rethrow is kept.
        if (failure && !failure_) {
            failure_ = failure;
        }
        busy_ = false;
        cv_.notify_all();
    }
}

} // namespace zuzu::fileindex
