#pragma once
// A walker of folder trees on a thread of its own, in place of a
// file-search component: folders, name masks, sub-folders, start, pause,
// resume, cancel, one report per matching entry and one at the end.
//
// The worker hands its reports over in small batches, and the consumer
// takes them on its own thread with DeliverPending() (the scan window after
// a queued call from `reportReady`, a test or a tool in a WaitAndDeliver()
// loop). The listener still hears of them one at a time, in walk order: a
// pause or a cancel takes effect between any two reports, and reports not
// yet delivered wait for a resume. So everything the listener touches lives
// on the consumer's thread, and a found file costs no thread wake-up of its
// own. The worker stays at most kMaxWaiting + kHandOverBatch reports ahead
// of what the listener has been handed. Paths and masks are file-system bytes (UTF-8).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zuzu::fileindex {

// "*" any run of characters, "?" one character, letters without regard to
// case; the whole name must match.
bool MatchesMask(std::string_view name, std::string_view mask);

struct TDirEntry {
    std::string Name;
    bool IsFolder = false; // a real folder; a symbolic link to one is not
};

// How the walker reads a folder; tests substitute one that fails on purpose.
class IDirectoryReader {
public:
    virtual ~IDirectoryReader() = default;
    // The entries of the folder without "." and ".."; false when it cannot be
    // read.
    virtual bool ReadFolder(const std::string& folder, std::vector<TDirEntry>& entries) = 0;
};

class TPosixDirectoryReader final : public IDirectoryReader {
public:
    bool ReadFolder(const std::string& folder, std::vector<TDirEntry>& entries) override;
};

// Runs on the consumer's thread, inside DeliverPending().
class IScanListener {
public:
    virtual ~IScanListener() = default;
    virtual void FileFound(std::string path) = 0;
    virtual void ScanEnded() = 0;
};

class TCompiledMask;

class TFolderScanner {
public:
    // The worker hands over what it found at the end of each folder, or
    // sooner once this many reports have gathered.
    static constexpr std::size_t kHandOverBatch = 256;
    // The worker waits while this many reports wait for the consumer.
    static constexpr std::size_t kMaxWaiting = 4096;
    static constexpr std::size_t kDeliverAll = std::numeric_limits<std::size_t>::max();

    // `reportReady` runs on the worker thread, or on the consumer's thread
    // inside DeliverPending() and Resume(), whenever reports wait and no
    // delivery has been asked for since the last one; it must only arrange
    // for DeliverPending() to be called on the consumer's thread. Without a
    // reader, the real file system is read.
    explicit TFolderScanner(IScanListener& listener, std::function<void()> reportReady = {},
                            std::shared_ptr<IDirectoryReader> reader = nullptr);
    // Cancels a running scan.
    ~TFolderScanner();
    TFolderScanner(const TFolderScanner&) = delete;
    TFolderScanner& operator=(const TFolderScanner&) = delete;

    // Settings apply to the next Start().
    void SetFolders(std::vector<std::string> folders) { folders_ = std::move(folders); }
    void SetMasks(std::vector<std::string> masks) { masks_ = std::move(masks); }
    void SetSubFolders(bool on) { subFolders_ = on; }

    // Begins a scan on a new worker thread; does nothing and returns false
    // while a scan runs (from Start until its end report is delivered).
    bool Start();
    // Pause stops delivery at once and the worker before its next folder or
    // hand-over; Resume lets both go on. Both do nothing unless a scan runs
    // (and is, or is not, paused).
    void Pause();
    void Resume();
    // Stops a running or paused scan at once: waiting reports are dropped, no
    // end report follows, and the worker thread is joined. Safe from the
    // listener and at exit.
    void Cancel();

    bool Running() const;
    bool Paused() const;
    // Reports handed over by the worker and not yet delivered.
    std::size_t Waiting() const;

    // Consumer side: hands waiting reports to the listener on the calling
    // thread, one at a time and in order, until none waits, the scan is
    // paused, cancelled or restarted, `maxReports` were delivered, or
    // `goOn()` (asked between two reports) says stop. When reports are left,
    // reportReady runs again, so an event loop gets a turn between batches.
    // Returns how many were delivered; 0 when called again from inside the
    // listener.
    std::size_t DeliverPending(std::size_t maxReports = kDeliverAll,
                               const std::function<bool()>& goOn = {});
    // Waits until a report may be delivered; false once no scan runs. Must
    // not be called while paused unless another thread resumes.
    bool WaitForReports();
    // WaitForReports(), then DeliverPending(); false once no scan runs.
    bool WaitAndDeliver();
    // Waits until the worker has stopped: parked by a pause, waiting for the
    // consumer to take its reports, or finished. False when no scan runs.
    bool WaitUntilWorkerStops();

private:
    enum class ReportKind { FileFound, Ended };
    struct Report {
        ReportKind Kind;
        std::string Path;
    };

    void Run(std::vector<std::string> folders, std::vector<std::string> masks, bool subFolders);
    void Walk(const std::string& folder, const std::vector<TCompiledMask>& masks, bool subFolders,
              int depth, std::vector<std::string>& batch);
    bool WaitToGoOn(std::unique_lock<std::mutex>& lock, bool needRoom);
    bool PausePoint();
    bool HandOver(std::vector<std::string>& batch, bool end);
    bool Deliverable() const;
    bool AskForDelivery();

    IScanListener& listener_;
    std::function<void()> reportReady_;
    std::shared_ptr<IDirectoryReader> reader_;

    std::vector<std::string> folders_;
    std::vector<std::string> masks_;
    bool subFolders_ = true;

    mutable std::mutex mutex_;
    std::condition_variable workerCv_;   // the worker waits for resume or room
    std::condition_variable consumerCv_; // the consumer waits for reports or a stop
    bool running_ = false;
    bool paused_ = false;
    bool cancelled_ = false;
    bool workerWaits_ = false;
    bool workerDone_ = false;
    bool requested_ = false;  // a delivery was asked for and has not begun
    bool delivering_ = false; // DeliverPending() is handing reports over
    std::uint64_t generation_ = 0;
    std::deque<Report> waiting_;
    std::thread worker_;
};

} // namespace zuzu::fileindex
