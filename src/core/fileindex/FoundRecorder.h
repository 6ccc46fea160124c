#pragma once
// Writes a scan's found files to the index on a thread of its own, one batch
// at a time, so the window's thread lists and draws a batch while the one
// before it is being written. At most one batch is in flight: handing over
// the next waits for it, so the index never lags the list by more than one
// batch, and a failure reaches the window one batch late at most.

#include "core/fileindex/FileIndex.h"

#include <condition_variable>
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

    // The index must outlive the recorder; it is used from the recorder's
    // thread as well as the owner's (TFileIndex locks itself).
    explicit TFoundRecorder(TFileIndex& index) : index_(index) {}
    // Finishes the batch in flight, then stops the thread.
    ~TFoundRecorder();
    TFoundRecorder(const TFoundRecorder&) = delete;
    TFoundRecorder& operator=(const TFoundRecorder&) = delete;

    // Waits for the batch in flight, hands this one over, and then raises
    // the TFileIndexError an earlier batch met, if one did. The thread starts
    // with the first batch.
    void Submit(Batch paths, int category);
    // Waits until the batch in flight is recorded and committed; raises the
    // TFileIndexError an earlier batch met, if one did.
    void Wait();

private:
    void Run();

    TFileIndex& index_;
    std::mutex mutex_;
    std::condition_variable cv_;
    Batch batch_;
    int category_ = 0;
    bool busy_ = false; // a batch was handed over and is not recorded yet
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace zuzu::fileindex
