#pragma once
// A walker of folder trees on a thread of its own, in place of a
// file-search component: folders, name masks, sub-folders, start, pause,
// resume, cancel, one report per matching entry and one at the end.
//
// Reports are handed over one at a time. The worker parks each report and
// waits; the consumer takes it on its own thread with DeliverPending() (the
// scan window after a queued call from `reportReady`, a test or a tool in a
// WaitAndDeliver() loop), and the worker goes on only once the listener has
// returned. So everything the listener touches lives on the consumer's
// thread. Paths and masks are file-system bytes (UTF-8).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
    virtual void FileFound(const std::string& path) = 0;
    virtual void ScanEnded() = 0;
};

class TFolderScanner {
public:
    // `reportReady` runs on the worker thread each time a report waits; it
    // must only arrange for DeliverPending() to be called on the consumer's
    // thread. Without a reader, the real file system is read.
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
    // Pause stops the worker before its next report or folder; both do
    // nothing unless a scan runs (and is, or is not, paused).
    void Pause();
    void Resume();
    // Stops a running or paused scan at once: a waiting report is dropped, no
    // end report follows, and the worker thread is joined. Safe from the
    // listener and at exit.
    void Cancel();

    bool Running() const;
    bool Paused() const;

    // Consumer side: hands the waiting report, if any, to the listener on the
    // calling thread and lets the worker go on. False when none was waiting.
    bool DeliverPending();
    // Waits for the next report and delivers it; false once no scan runs.
    bool WaitAndDeliver();
    // Waits until a paused worker has stopped at its pause point (a report
    // delivered before the pause may still be waiting); false when no scan
    // is paused.
    bool WaitUntilParked();

private:
    enum class ReportKind { FileFound, Ended };
    struct Report {
        ReportKind Kind;
        std::string Path;
    };

    void Run(std::vector<std::string> folders, std::vector<std::string> masks, bool subFolders);
    void Walk(const std::string& folder, const std::vector<std::string>& masks, bool subFolders,
              int depth);
    bool Post(ReportKind kind, std::string path);
    bool PausePoint();

    IScanListener& listener_;
    std::function<void()> reportReady_;
    std::shared_ptr<IDirectoryReader> reader_;

    std::vector<std::string> folders_;
    std::vector<std::string> masks_;
    bool subFolders_ = true;

    mutable std::mutex mutex_;
    std::condition_variable workerCv_;   // the worker waits for resume or delivery
    std::condition_variable consumerCv_; // the consumer waits for a report or a park
    bool running_ = false;
    bool paused_ = false;
    bool parked_ = false;
    bool cancelled_ = false;
    bool delivering_ = false;
    std::optional<Report> pending_;
    std::thread worker_;
};

} // namespace zuzu::fileindex
