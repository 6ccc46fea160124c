#pragma once
// What the scan window does apart from drawing: the folder and the masks of
// the five pages, starting a scan for one category, counting and recording
// each found file, and the idle / scanning state. The window shows the
// results through IDiskScanView and relays the scanner's reports (see
// TFolderScanner) from its UI thread with DeliverPending().

#include "core/fileindex/FileIndex.h"
#include "core/fileindex/FolderScanner.h"
#include "core/fileindex/FoundRecorder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuzu::fileindex {

// The masks each page starts with.
std::vector<std::string> DefaultMasks(int category);

// The user's home folder (UTF-8), the folder scanned until another is chosen.
std::string DefaultScanFolder();

// Called on the consumer's thread, after the state below has changed.
class IDiskScanView {
public:
    virtual ~IDiskScanView() = default;
    // Files found since the last call, in the order reported, all for
    // ScanCategory(). FoundCount() already counts them. The recorder is
    // writing them, and at most TFoundRecorder::kMaxWaiting earlier files,
    // beside the call (a refusal by the store is raised by a later
    // DeliverPending).
    virtual void FilesFound(const std::vector<std::string>& paths) = 0;
    // Scanning() is already false; every file found came before, and the
    // index holds them all.
    virtual void ScanEnded() = 0;
};

class TDiskScan final : private IScanListener {
public:
    // One turn of the consumer hands over at most this many reports, and
    // stops early once this much time has gone, so the window's thread gets
    // back to its events quickly however fast the walker finds files.
    static constexpr std::size_t kMaxReportsPerTurn = 4096;
    static constexpr std::int64_t kTurnBudgetMs = 15;

    // `index` and `view` must outlive this object. `reportReady` and `reader`
    // are passed to the scanner; the clock (null: the system clock; it must
    // outlive us) times the turns.
    TDiskScan(TFileIndex& index, IDiskScanView& view, std::function<void()> reportReady = {},
              std::shared_ptr<IDirectoryReader> reader = nullptr,
              const platform::IClock* clock = nullptr);

    const std::string& ScanFolder() const { return scanFolder_; }
    void SetScanFolder(std::string folder) { scanFolder_ = std::move(folder); }
    int ScanCategory() const { return scanCategory_; }
    int FoundCount() const { return foundCount_; }
    // The mask list of a page, in list order; the window adds and clears.
    std::vector<std::string>& Masks(int category) {
        return masks_.at(static_cast<std::size_t>(category));
    }

    // Starts a scan of ScanFolder() and its sub-folders with the masks of the
    // category. False, and nothing changes, while a scan runs.
    bool StartScan(int category);
    void Pause() { scanner_.Pause(); }
    void Resume() { scanner_.Resume(); }
    // Stops a scan without an end report (for exit). Files shown are
    // recorded before it returns; files counted but not yet shown are not.
    void Cancel();
    bool Scanning() const { return scanner_.Running(); }
    bool Paused() const { return scanner_.Paused(); }

    // One turn: the waiting reports, each counted as it comes, shown to the
    // view as one batch (see TFolderScanner::DeliverPending) and handed to
    // the recorder, which writes it on its own thread while the view lists
    // it (see TFoundRecorder). Returns how many were delivered. Raises
    // TFileIndexError when the store refused a file of an earlier batch;
    // the turn's files are shown and handed over all the same, and the scan
    // goes on.
    std::size_t DeliverPending();
    // Waits for reports, then delivers them as one turn, and returns once
    // they are recorded; false once no scan runs. For consumers without an
    // event loop (tests, tools).
    bool WaitAndDeliver();
    // Sets how many reports one turn may hand over (tests show the window
    // the reports one at a time with 1).
    void SetMaxReportsPerTurn(std::size_t n) { maxPerTurn_ = n == 0 ? 1 : n; }

private:
    void FileFound(std::string path) override;
    void ScanEnded() override;
    void ShowFound();

    IDiskScanView& view_;
    std::string scanFolder_;
    int scanCategory_ = kPrograms;
    int foundCount_ = 0;
    std::array<std::vector<std::string>, kCategoryCount> masks_;
    std::vector<std::string> found_; // counted this turn, not yet shown
    std::size_t maxPerTurn_ = kMaxReportsPerTurn;
    const platform::IClock& clock_;
    TFoundRecorder recorder_;
    TFolderScanner scanner_; // last: its worker stops before the rest goes
};

} // namespace zuzu::fileindex
