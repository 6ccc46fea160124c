#include "core/fileindex/FoundRecorder.h"

#include <utility>

namespace zuzu::fileindex {

TFoundRecorder::~TFoundRecorder() {
    {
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
    cv_.wait(lock, [this] { return !busy_; });
    if (!thread_.joinable()) {
        thread_ = std::thread(&TFoundRecorder::Run, this); // before the batch: it may fail
    }
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    batch_ = std::move(paths);
    category_ = category;
    busy_ = true;
    lock.unlock();
    cv_.notify_all();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TFoundRecorder::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !busy_; });
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    lock.unlock();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TFoundRecorder::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) {
            return;
        }
        const Batch batch = batch_;
        const int category = category_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            index_.RecordBatch(*batch, category);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) {
            failure_ = failure;
        }
        batch_.reset();
        busy_ = false;
        cv_.notify_all();
    }
}

} // namespace zuzu::fileindex
