#pragma once
// Writes a scan's found files to the index on a thread of its own, so the
// window's thread only counts, lists and draws. Batches handed over while
// the thread writes wait and are then written together, in one transaction:
// the faster the window delivers, the fewer commits. The window waits only
// when kMaxWaiting paths are already waiting, so the index never lags the
// list by more than that and the batch being written.

#include "core/fileindex/FileIndex.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuzu::fileindex {

class TFoundRecorder {
public:
    using Batch = std::shared_ptr<const std::vector<std::string>>;
    static constexpr std::size_t kMaxWaiting = 8192;

    // The index must outlive the recorder; it is used from the recorder's
    // thread as well as the owner's (TFileIndex locks itself).
    explicit TFoundRecorder(TFileIndex& index) : index_(index) {}
    // Writes what was handed over, then stops the thread.
    ~TFoundRecorder();
    TFoundRecorder(const TFoundRecorder&) = delete;
    TFoundRecorder& operator=(const TFoundRecorder&) = delete;

    // Hands the batch over (after what waits of another category is
    // written), and then raises the TFileIndexError an earlier batch met, if
    // one did. The thread starts with the first batch.
    void Submit(Batch paths, int category);
    // Waits until everything handed over is recorded and committed; raises
    // the TFileIndexError an earlier batch met, if one did.
    void Wait();

private:
    void Run();
    bool Idle() const { return !busy_ && waiting_.empty(); }

    TFileIndex& index_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Batch> waiting_; // handed over, not yet taken by the thread
    std::size_t waitingPaths_ = 0;
    int category_ = 0;
    bool busy_ = false; // the thread is writing what it took
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace zuzu::fileindex
