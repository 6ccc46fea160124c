#pragma once
// The disk scan window "扫描文件". It owns the file index for the whole run
// (the main window and the engine look names up in it) and the folder scan;
// its pages come later.

#include "core/fileindex/DiskScan.h"

#include <QWidget>
#include <filesystem>
#include <memory>

namespace zuzu::gui {

class TFrmScan final : public QWidget, private fileindex::IDiskScanView {
    Q_OBJECT
public:
    // Takes the index for the run (TFileIndex::OpenForRun opens it).
    explicit TFrmScan(std::unique_ptr<fileindex::TFileIndex> index, QWidget* parent = nullptr);
    ~TFrmScan() override;

    fileindex::TFileIndex& Index() { return *index_; }
    fileindex::TDiskScan& Scan() { return *scan_; }
    // Stops a running or paused scan and joins its worker (exit).
    void CancelScan();

private:
    void FileFound(const std::string& path) override;
    void ScanEnded() override;

    std::unique_ptr<fileindex::TFileIndex> index_;
    std::unique_ptr<fileindex::TDiskScan> scan_;
};

} // namespace zuzu::gui
