#pragma once
// What the scan window does apart from drawing: the folder and the masks of
// the five pages, starting a scan for one category, counting and recording
// each found file, and the idle / scanning state. The window shows the
// results through IDiskScanView and relays the scanner's reports (see
// TFolderScanner) from its UI thread with DeliverPending().

#include "core/fileindex/FileIndex.h"
#include "core/fileindex/FolderScanner.h"

#include <array>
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
    // FoundCount() already counts this file, and the index holds it.
    virtual void FileFound(const std::string& path) = 0;
    // Scanning() is already false.
    virtual void ScanEnded() = 0;
};

class TDiskScan final : private IScanListener {
public:
    // `index` and `view` must outlive this object. `reportReady` and `reader`
    // are passed to the scanner.
    TDiskScan(TFileIndex& index, IDiskScanView& view, std::function<void()> reportReady = {},
              std::shared_ptr<IDirectoryReader> reader = nullptr);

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
    // Stops a scan without an end report (for exit).
    void Cancel() {
        scanner_.Cancel();
        index_.Flush();
    }
    bool Scanning() const { return scanner_.Running(); }
    bool Paused() const { return scanner_.Paused(); }

    // See TFolderScanner.
    bool DeliverPending() { return scanner_.DeliverPending(); }
    bool WaitAndDeliver() { return scanner_.WaitAndDeliver(); }

private:
    void FileFound(const std::string& path) override;
    void ScanEnded() override;

    TFileIndex& index_;
    IDiskScanView& view_;
    std::string scanFolder_;
    int scanCategory_ = kPrograms;
    int foundCount_ = 0;
    std::array<std::vector<std::string>, kCategoryCount> masks_;
    TFolderScanner scanner_; // last: its worker stops before the rest goes
};

} // namespace zuzu::fileindex
