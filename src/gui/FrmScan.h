#pragma once
// The disk scan window "扫描文件". It owns the file index for the whole run
// (the main window and the engine look names up in it) and the folder scan:
// a folder tree, five pages of masks and found files, and a status bar. It
// is created hidden at start-up, closing only hides it, and a scan goes on
// while it is hidden.

#include "core/fileindex/DiskScan.h"
#include "platform/Clock.h"
#include "platform/Opener.h"

#include <QWidget>
#include <array>
#include <filesystem>
#include <memory>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeView;

namespace zuzu::gui {

class TFoundFilesModel;

class TFrmScan final : public QWidget, private fileindex::IDiskScanView {
    Q_OBJECT
public:
    // Takes the index for the run (TFileIndex::OpenForRun opens it) and lists
    // the files used before. A double click opens through `opener` (none:
    // nothing opens); the clock (none: the system's) drives the clock pane
    // and the scan's turns. Both must outlive the window.
    explicit TFrmScan(std::unique_ptr<fileindex::TFileIndex> index,
                      platform::Opener* opener = nullptr, const platform::IClock* clock = nullptr,
                      QWidget* parent = nullptr);
    ~TFrmScan() override;

    fileindex::TFileIndex& Index() { return *index_; }
    fileindex::TDiskScan& Scan() { return *scan_; }
    // Stops a running or paused scan and joins its worker (exit).
    void CancelScan();

    TFoundFilesModel& Files(int category) {
        return *pages_.at(static_cast<std::size_t>(category)).Files;
    }
    QTableView* FileList(int category) {
        return pages_.at(static_cast<std::size_t>(category)).List;
    }

    // Click in the folder tree.
    void ChooseFolder(const QString& folder);
    // Scan button of a page.
    void StartScanClick(int category);
    // "暂停搜索" and "恢复搜索" of any page.
    void PauseClick();
    void ResumeClick();
    // "增加" and "清空" of a page.
    void AddMaskClick(int category);
    void ClearMasksClick(int category);
    // Double click in a page's file list.
    void OpenSelectedEntry(int category);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Page {
        TFoundFilesModel* Files = nullptr;
        QTableView* List = nullptr;
        QListWidget* Masks = nullptr;
        QLineEdit* NewMask = nullptr;
        QPushButton* ScanButton = nullptr;
    };

    void FilesFound(const std::vector<std::string>& paths) override;
    void ScanEnded() override;

    QWidget* BuildLeftPanel();
    QWidget* BuildPage(int category);
    void BuildFolderTree();
    void DeliverReports();
    void ShowMasks(int category);
    void SetScanButtonsEnabled(bool enabled);
    void ShowTime();

    platform::Opener* opener_;
    const platform::IClock& clock_;
    std::unique_ptr<fileindex::TFileIndex> index_;
    std::unique_ptr<fileindex::TDiskScan> scan_;
    std::array<Page, fileindex::kCategoryCount> pages_{};
    Page& PageOf(int category) { return pages_.at(static_cast<std::size_t>(category)); }
    QTabWidget* tabs_ = nullptr;
    QTreeView* folders_ = nullptr;
    QFileSystemModel* folderModel_ = nullptr;
    QLabel* folderPane_ = nullptr;
    QLabel* progressPane_ = nullptr;
    QLabel* clockPane_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    bool centred_ = false;
    bool failureShown_ = false;
};

} // namespace zuzu::gui
