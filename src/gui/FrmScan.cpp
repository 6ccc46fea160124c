/*
 * A file-search window: one tab per category, each with a list of found files, its masks and the
 * buttons that start, pause and resume the single disk scan. The constructor makes the TDiskScan
 * with this window as its view and a callback that queues DeliverReports onto the window's thread;
 * the view methods FilesFound and ScanEnded use the scan's current category to choose the page.
 * While a scan runs, every page's scan button is disabled, so only one category is scanned at a
 * time. At creation the lists are filled with the index's used files; double-clicking a row counts
 * a use and opens the file. The folder tree is built at the first showing, and the clock ticks
 * only while the window is shown.
 */
#include "gui/FrmScan.h"

#include "gui/FoundFilesModel.h"
#include "gui/MessageBox.h"

#include <QDateTime>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace zuzu::gui {
namespace {

// The clock used when the caller passes none.
const platform::SystemClock kSystemClock;

// What each page is called, in category order.
struct PageTexts {
    // The tab caption, the mask group's title and the scan button's caption of one page.
    const char* Tab;
    const char* Group;
    const char* ScanButton;
};
// Entry c belongs to category c: the constructor adds the tabs in this order, so a tab's index
// equals its category.
constexpr PageTexts kPageTexts[fileindex::kCategoryCount] = {
    {"程序", "程序文件 (*.exe, 等*)", "搜索程序"}, {"歌曲", "声音文件 (*.mp3, 等*)", "搜索歌曲"},
    {"电影", "视频文件 (*.avi, 等*)", "搜索电影"}, {"图片", "图片文件 (*.bmp, 等*)", "搜索图片"},
    {"自定", "自定义文件 ", "搜索自定义文件"},
};

// The icons of the image list, numbered 2 × category + 1: a program window,
// a note, a film strip, a landscape and a star.
const char* const kCategorySvg[fileindex::kCategoryCount] = {
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<rect x="3" y="5" width="26" height="22" rx="2" fill="#e8eef7" stroke="#2d5b9a" stroke-width="2"/>
<rect x="3" y="5" width="26" height="6" rx="2" fill="#2d5b9a"/>
<path d="M9 16l4 3-4 3M15 22h7" fill="none" stroke="#2d5b9a" stroke-width="2"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<path d="M12 6l14-3v18" fill="none" stroke="#7a2d9a" stroke-width="3"/>
<path d="M12 6v19" stroke="#7a2d9a" stroke-width="3"/>
<ellipse cx="8.5" cy="25" rx="4.5" ry="3.5" fill="#7a2d9a"/>
<ellipse cx="22.5" cy="21" rx="4.5" ry="3.5" fill="#7a2d9a"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<rect x="4" y="3" width="24" height="26" rx="2" fill="#333"/>
<rect x="10" y="7" width="12" height="8" fill="#8fc1ff"/><rect x="10" y="17" width="12" height="8" fill="#ffd27f"/>
<g fill="#fff"><rect x="5.5" y="6" width="3" height="3"/><rect x="5.5" y="12" width="3" height="3"/>
<rect x="5.5" y="18" width="3" height="3"/><rect x="5.5" y="24" width="3" height="3"/>
<rect x="23.5" y="6" width="3" height="3"/><rect x="23.5" y="12" width="3" height="3"/>
<rect x="23.5" y="18" width="3" height="3"/><rect x="23.5" y="24" width="3" height="3"/></g></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<rect x="3" y="5" width="26" height="22" rx="2" fill="#dff1ff" stroke="#2b7a3b" stroke-width="2"/>
<circle cx="22" cy="11" r="3" fill="#f5b400"/>
<path d="M4 26l8-10 6 7 4-4 6 7z" fill="#2b7a3b"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<path d="M16 3l4 8.5 9 1.2-6.6 6.3 1.7 9L16 23.6 7.9 28l1.7-9L3 12.7l9-1.2z"
 fill="#f5b400" stroke="#b36b00" stroke-width="1.5" stroke-linejoin="round"/></svg>)",
};

// The category must lie in 0 to kCategoryCount - 1, since it indexes the SVG table without a
// check.
QIcon CategoryIcon(int category) {
    QSvgRenderer renderer(QByteArray(kCategorySvg[category]));
    QIcon icon;
    // The same drawing is rendered at 16, 24 and 32 pixels, so QIcon can pick the nearest size for
    // the tab or the list; the transparent fill keeps the unpainted corners clear.
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// QFile's name codec converts between the byte paths of the index and the scan and displayed text,
// and ToBytes encodes back the same way.
QString FromBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

} // namespace

TFrmScan::TFrmScan(std::unique_ptr<fileindex::TFileIndex> index, platform::Opener* opener,
                   const platform::IClock* clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      opener_(opener), clock_(clock != nullptr ? *clock : kSystemClock), index_(std::move(index)) {
    setObjectName(QStringLiteral("FrmScan"));
    setWindowTitle(tr("扫描文件"));
    resize(724, 491);
    // The worker only asks for a delivery; it never waits on this thread for
    // one, so cancelling it from here can never deadlock. The worker is
    // joined before this object goes, so the queued call never outlives it.
    fileindex::IDiskScanView& view = *this;
    // The scan is made before the pages because BuildPage, through ShowMasks, reads the scan's
    // masks.
    scan_ = std::make_unique<fileindex::TDiskScan>(
        *index_, view,
        [this] {
            // The callback runs on the worker; the queued invocation, with this as its context,
            // makes DeliverReports run on this window's thread.
            QMetaObject::invokeMethod(
                this, [this] { DeliverReports(); }, Qt::QueuedConnection);
        },
        nullptr, &clock_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(2, 2, 2, 2);
    body->setSpacing(4);
    body->addWidget(BuildLeftPanel());
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    for (int c = 0; c < fileindex::kCategoryCount; ++c) {
        tabs_->addTab(BuildPage(c), CategoryIcon(c), QString::fromUtf8(kPageTexts[c].Tab));
    }
    // The window opens on the songs page.
    tabs_->setCurrentIndex(fileindex::kSongs);
    body->addWidget(tabs_, 1);
    layout->addLayout(body, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    folderPane_ = new QLabel(status);
    folderPane_->setObjectName(QStringLiteral("FolderPane"));
    folderPane_->setFixedWidth(400);
    progressPane_ = new QLabel(status);
    progressPane_->setObjectName(QStringLiteral("ProgressPane"));
    progressPane_->setFixedWidth(180);
    clockPane_ = new QLabel(status);
    clockPane_->setObjectName(QStringLiteral("ClockPane"));
    status->addWidget(folderPane_);
    status->addWidget(progressPane_);
    status->addWidget(clockPane_, 1);
    layout->addWidget(status);
    // The pane shows the folder the scan starts with until ChooseFolder changes it.
    folderPane_->setText(tr("要扫描的目录是     ") + FromBytes(scan_->ScanFolder()));
    clockTimer_ = new QTimer(this);
    // The timer is only started by showEvent; this call fills the pane at once, so it is not empty
    // before then.
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &TFrmScan::ShowTime);
    ShowTime();

    for (const fileindex::TIndexedFile& f : index_->LoadUsedFiles()) {
        // Only entries whose FileType passes IsValidCategory reach PageOf; the rest are skipped.
        if (fileindex::IsValidCategory(f.FileType)) {
            PageOf(f.FileType).Files->AppendIndexed(f.FileName, f.FilePath);
        }
    }

    // The window is centred on its screen's available area; screen() may answer null, and then the
    // window stays where it is.
    if (QScreen* s = screen()) {
        move(s->availableGeometry().center() - rect().center());
    }
}

TFrmScan::~TFrmScan() {
    // The scan is cancelled first, while the pages and labels its reports reach still exist.
    CancelScan();
}

QWidget* TFrmScan::BuildLeftPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("LeftPanel"));
    panel->setFixedWidth(201);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(tr("       搜索后系统可以了解各种\n"
                               "文件的存放位置，可以通过\"\n"
                               "我想运行某程序\"、\"我要看某\n"
                               "电影\"的方式调用文件。"),
                            panel);
    note->setObjectName(QStringLiteral("Note"));
    note->setEnabled(false); // greyed, as a note
    column->addWidget(note);
    // The tree gets no model here; BuildFolderTree supplies one at the first showing.
    folders_ = new QTreeView(panel);
    folders_->setObjectName(QStringLiteral("FolderTree"));
    folders_->setHeaderHidden(true);
    column->addWidget(folders_, 1);
    return panel;
}

void TFrmScan::BuildFolderTree() {
    // Only the first showing builds the model; later showings keep it, with its expansion and
    // selection.
    if (folderModel_ != nullptr) {
        return;
    }
    // Built at the first showing: reading "/" and watching it costs nothing
    // to a run that never opens this window.
    folderModel_ = new QFileSystemModel(this);
    // Directories only, without "." and "..", starting at "/".
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QStringLiteral("/"));
    folders_->setModel(folderModel_);
    // Column 0 is the name; size, type and date are hidden.
    for (int column = 1; column < folderModel_->columnCount(); ++column) {
        folders_->hideColumn(column);
    }
    const QModelIndex home = folderModel_->index(QDir::homePath());
    // Each ancestor of the home folder is expanded, from home up to the root, so home is visible
    // and selected when the tree first appears.
    for (QModelIndex i = home; i.isValid(); i = i.parent()) {
        folders_->expand(i);
    }
    folders_->setCurrentIndex(home);
    folders_->scrollTo(home);
    // A click passes the folder's full path to ChooseFolder.
    connect(folders_, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { ChooseFolder(folderModel_->filePath(index)); });
}

QWidget* TFrmScan::BuildPage(int category) {
    Page& page = PageOf(category);
    const PageTexts& texts = kPageTexts[category];
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("Page%1").arg(category));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(2, 2, 2, 2);

    // The model is parented to the window, not the page widget, and every row shows the category's
    // icon.
    page.Files = new TFoundFilesModel(CategoryIcon(category), this);
    page.List = new QTableView(widget);
    page.List->setObjectName(QStringLiteral("FileList%1").arg(category));
    page.List->setModel(page.Files);
    // A report view: rows selected whole, no grid, no row numbers; every row
    // the same height, so a list of a whole disk costs nothing to lay out.
    page.List->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.List->setSelectionMode(QAbstractItemView::SingleSelection);
    page.List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.List->setShowGrid(false);
    page.List->setWordWrap(false);
    page.List->setIconSize(QSize(16, 16));
    page.List->verticalHeader()->hide();
    page.List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font's height plus 4 pixels.
    page.List->verticalHeader()->setDefaultSectionSize(page.List->fontMetrics().height() + 4);
    page.List->horizontalHeader()->setHighlightSections(false);
    page.List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The path column takes the room the window gives the list (245 pixels
    // at the window's first size), so two columns never need a sideways
    // scroll bar.
    page.List->horizontalHeader()->setMinimumSectionSize(24);
    page.List->horizontalHeader()->setStretchLastSection(true);
    page.List->horizontalHeader()->resizeSection(TFoundFilesModel::kNameColumn, 100);
    // Selection holds one row at most, so a double-click opens that row.
    connect(page.List, &QAbstractItemView::doubleClicked, this,
            [this, category] { OpenSelectedEntry(category); });
    row->addWidget(page.List, 1);

    auto* side = new QVBoxLayout;
    auto* group = new QGroupBox(QString::fromUtf8(texts.Group), widget);
    group->setObjectName(QStringLiteral("MaskGroup%1").arg(category));
    auto* groupLayout = new QVBoxLayout(group);
    page.Masks = new QListWidget(group);
    page.Masks->setObjectName(QStringLiteral("MaskList%1").arg(category));
    groupLayout->addWidget(page.Masks);
    page.NewMask = new QLineEdit(group);
    page.NewMask->setObjectName(QStringLiteral("NewMask%1").arg(category));
    groupLayout->addWidget(page.NewMask);
    auto* maskButtons = new QHBoxLayout;
    auto* add = new QPushButton(tr("增加"), group);
    add->setObjectName(QStringLiteral("AddMask%1").arg(category));
    auto* clear = new QPushButton(tr("清空"), group);
    clear->setObjectName(QStringLiteral("ClearMasks%1").arg(category));
    maskButtons->addWidget(add);
    maskButtons->addWidget(clear);
    groupLayout->addLayout(maskButtons);
    side->addWidget(group, 1);
    connect(add, &QPushButton::clicked, this, [this, category] { AddMaskClick(category); });
    connect(clear, &QPushButton::clicked, this, [this, category] { ClearMasksClick(category); });

    page.ScanButton = new QPushButton(QString::fromUtf8(texts.ScanButton), widget);
    page.ScanButton->setObjectName(QStringLiteral("ScanButton%1").arg(category));
    auto* pause = new QPushButton(tr("暂停搜索"), widget);
    pause->setObjectName(QStringLiteral("PauseButton%1").arg(category));
    auto* resume = new QPushButton(tr("恢复搜索"), widget);
    resume->setObjectName(QStringLiteral("ResumeButton%1").arg(category));
    for (QPushButton* b : {page.ScanButton, pause, resume}) {
        side->addWidget(b);
    }
    connect(page.ScanButton, &QPushButton::clicked, this,
            [this, category] { StartScanClick(category); });
    connect(pause, &QPushButton::clicked, this, &TFrmScan::PauseClick);
    // Pause and resume on every page act on the one scan, whichever category it is running.
    connect(resume, &QPushButton::clicked, this, &TFrmScan::ResumeClick);

    auto* sideWidget = new QWidget(widget);
    sideWidget->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    sideWidget->setFixedWidth(140);
    row->addWidget(sideWidget);
    // The mask list starts with the masks the scan already holds for this category.
    ShowMasks(category);
    return widget;
}

void TFrmScan::ShowMasks(int category) {
    QListWidget* list = PageOf(category).Masks;
    // The list is cleared and refilled, so it mirrors the scan's masks exactly.
    list->clear();
    for (const std::string& mask : scan_->Masks(category)) {
        list->addItem(FromBytes(mask));
    }
}

void TFrmScan::ChooseFolder(const QString& folder) {
    QString path = folder;
    // Trailing slashes go, but a lone "/" is kept: "/home/a/" becomes "/home/a", and "/" stays
    // "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    if (path.isEmpty()) {
        return;
    }
    // An empty path leaves the folder unchanged; otherwise the next scan starts from here.
    scan_->SetScanFolder(ToBytes(path));
    folderPane_->setText(tr("要扫描的目录是    ") + path + QString(17, QLatin1Char(' ')));
}

void TFrmScan::StartScanClick(int category) {
    // A click while any scan runs is ignored.
    if (scan_->Scanning()) {
        return;
    }
    // The list is cleared before the start is attempted, so a refused start still leaves it empty.
    PageOf(category).Files->Clear();
    if (!scan_->StartScan(category)) {
        return;
    }
    // Reset for each scan, so DeliverReports warns at most once per scan.
    failureShown_ = false;
    // Only this page's button says it is scanning; every scan button is disabled until ScanEnded.
    PageOf(category).ScanButton->setText(tr("扫描中..."));
    SetScanButtonsEnabled(false);
}

void TFrmScan::PauseClick() {
    scan_->Pause();
}

void TFrmScan::ResumeClick() {
    scan_->Resume();
}

void TFrmScan::AddMaskClick(int category) {
    // As typed: no trimming and no test for duplicates; the box keeps its text.
    scan_->Masks(category).push_back(ToBytes(PageOf(category).NewMask->text()));
    PageOf(category).Masks->addItem(PageOf(category).NewMask->text());
}

void TFrmScan::ClearMasksClick(int category) {
    // Both sides are cleared together, as in AddMaskClick.
    scan_->Masks(category).clear();
    PageOf(category).Masks->clear();
}

void TFrmScan::OpenSelectedEntry(int category) {
    const Page& page = PageOf(category);
    const QModelIndexList rows = page.List->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // The first selected row gives the path.
    const std::string path(page.Files->PathAt(rows.first().row()));
    try {
        index_->CountFileUse(path);
    } catch (const fileindex::TFileIndexError& e) {
        // The user asked for the file: it opens even when its use cannot be
        // counted.
        qWarning("Counting the use of a file failed: %s", e.what());
    }
    // A failure shows nothing.
    if (opener_ != nullptr) {
        // Without an opener the use is still counted, but nothing opens.
        opener_->OpenIndexedFile(path);
    }
}

void TFrmScan::CancelScan() {
    if (scan_) {
        scan_->Cancel();
    }
}

void TFrmScan::DeliverReports() {
    try {
        // Any std::exception from the delivery is caught here, so it never leaves the queued call.
        scan_->DeliverPending();
    } catch (const std::exception& e) {
        // The scan goes on; a store that refuses one batch usually refuses
        // them all, so the message is shown once per scan.
        qWarning("Recording found files failed: %s", e.what());
        if (!failureShown_) {
            failureShown_ = true;
            MessageBox::Warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    }
}

void TFrmScan::FilesFound(const std::vector<std::string>& paths) {
    // The scan's current category chooses the page; the count shown is the scan's running total.
    PageOf(scan_->ScanCategory()).Files->AppendFound(paths);
    progressPane_->setText(tr("找到文件  %1个文件").arg(scan_->FoundCount()));
}

void TFrmScan::ScanEnded() {
    // Appended to the last progress text, so it reads "找到文件  12个文件扫描完成" after twelve files.
    progressPane_->setText(progressPane_->text() + tr("扫描完成"));
    PageOf(scan_->ScanCategory()).ScanButton->setText(tr("再次扫描   "));
    // Every page's scan button comes back, and the scanned page's caption now offers another scan.
    SetScanButtonsEnabled(true);
}

void TFrmScan::SetScanButtonsEnabled(bool enabled) {
    for (Page& page : pages_) {
        page.ScanButton->setEnabled(enabled);
    }
}

void TFrmScan::ShowTime() {
    // The wall-clock time as milliseconds since the epoch; fromMSecsSinceEpoch turns it into local
    // time.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.WallNow().time_since_epoch())
            .count();
    // The user's long time form, without the time zone.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Every "t" is dropped from the locale's format, which removes the time-zone field; for
    // example "HH:mm:ss t" becomes "HH:mm:ss" once trimmed.
    format.remove(QLatin1Char('t'));
    clockPane_->setText(
        QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), format.trimmed()));
}

void TFrmScan::showEvent(QShowEvent* event) {
    // The tree is built and the clock brought up to date before the window appears, so the pane
    // never shows a stale time for the first second.
    BuildFolderTree();
    ShowTime();
    clockTimer_->start();
    QWidget::showEvent(event);
}

void TFrmScan::hideEvent(QHideEvent* event) {
    // A hidden window stops ticking; the next showing updates the clock at once and restarts it.
    clockTimer_->stop();
    QWidget::hideEvent(event);
}

} // namespace zuzu::gui
