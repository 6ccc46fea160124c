// The disk scan window under Qt's offscreen platform: its layout and
// captions, the masks of each page, the folder pane, scans of a small tree
// (driven from the test's thread, so nothing waits on real time), a double
// click with a fake opener, and the lists filled from the index at creation.

#include "core/fileindex/FileIndex.h"
#include "gui/FoundFilesModel.h"
#include "gui/FrmScan.h"
#include "platform/FakeClock.h"
#include "platform/FakeOpener.h"
#include "text/Gbk.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <fstream>
#include <memory>

using namespace zuzu;
using namespace zuzu::gui;
using fileindex::kCustom;
using fileindex::kMovies;
using fileindex::kPictures;
using fileindex::kPrograms;
using fileindex::kSongs;

namespace {

// Builds in a temporary folder a small tree of four songs (one in a folder with a Chinese name),
// one film, and a directory named folder.mp3, plus an empty index file. The window is declared
// last, so it is destroyed before the clock and opener it was given pointers to.
struct Harness {
    Harness() {
        home = dir.path().toStdString();
        for (const char* f :
             {"tree/a.mp3", "tree/B.MP3", "tree/c.avi", "tree/sub/d.mp3", "tree/歌/晴天.mp3"}) {
            const std::filesystem::path p = home + "/" + f;
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p) << "x";
        }
        // A directory whose name matches a song mask, so the tests can show that directories are
        // matched by name like files.
        std::filesystem::create_directories(home + "/tree/folder.mp3");
        fileindex::TFileIndex::CreateEmpty(home + "/filesinfo.mdb");
    }
    TFrmScan& Open() {
        // The window owns the index it is handed; the opener and clock stay owned by the harness.
        window = std::make_unique<TFrmScan>(
            std::make_unique<fileindex::TFileIndex>(home + "/filesinfo.mdb", clock), &opener,
            &clock);
        // Points the scan at the small tree instead of the home folder the window starts with.
        window->ChooseFolder(Tree());
        return *window;
    }
    QString Tree() const { return QString::fromStdString(home + "/tree"); }
    // Clicks the scan button of the page and hands every report over.
    void Scan(int category) {
        QTest::mouseClick(Button("ScanButton", category), Qt::LeftButton);
        // Each call waits for the scanner and delivers to the window; the empty loop ends when the
        // call returns false, which these tests take as the end of the scan.
        while (window->Scan().WaitAndDeliver()) {
        }
    }
    QPushButton* Button(const char* name, int category) const {
        // Widgets are named by base name plus page number, so "PauseButton" on page 3 is found as
        // "PauseButton3".
        return window->findChild<QPushButton*>(QString(name) + QString::number(category));
    }
    QString Pane(const char* name) const { return window->findChild<QLabel*>(name)->text(); }
    // Listed names of a page, relative paths in list order.
    QStringList Listed(int category) const {
        QStringList rows;
        const TFoundFilesModel& m = window->Files(category);
        for (int r = 0; r < m.rowCount(); ++r) {
            // The path comes back as UTF-8 bytes; cutting off the tree folder's length leaves
            // names such as "/a.mp3", so results do not depend on where the temporary folder
            // lives.
            rows << QString::fromUtf8(m.PathAt(r).data(),
                                      static_cast<qsizetype>(m.PathAt(r).size()))
                        .mid(Tree().size());
        }
        return rows;
    }

    QTemporaryDir dir;
    std::string home;
    // Fixed start values, so the clock pane changes only when a test advances the clock.
    platform::FakeClock clock{
        1'000'000, std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000))};
    // Starts out reporting successful opens; a test flips Succeed to see a failing open.
    platform::FakeOpener opener{true};
    std::unique_ptr<TFrmScan> window;
};

// Expected captions, indexed by page number; the custom group title keeps its trailing space and
// is compared exactly.
const char* const kTabs[] = {"程序", "歌曲", "电影", "图片", "自定"};
const char* const kGroups[] = {"程序文件 (*.exe, 等*)", "声音文件 (*.mp3, 等*)",
                               "视频文件 (*.avi, 等*)", "图片文件 (*.bmp, 等*)", "自定义文件 "};
const char* const kScanButtons[] = {"搜索程序", "搜索歌曲", "搜索电影", "搜索图片",
                                    "搜索自定义文件"};

} // namespace

class ScanWindowTest : public QObject {
    Q_OBJECT
private slots:
    void layoutCaptionsAndPanesAtCreation() {
        Harness h;
        // Built directly rather than through Open, so the folder is still the home folder the
        // window chooses for itself.
        h.window = std::make_unique<TFrmScan>(
            std::make_unique<fileindex::TFileIndex>(h.home + "/filesinfo.mdb", h.clock), &h.opener,
            &h.clock);
        TFrmScan& w = *h.window;
        QCOMPARE(w.windowTitle(), QString("扫描文件"));
        QCOMPARE(w.size(), QSize(724, 491));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!w.isVisible());

        QCOMPARE(w.findChild<QWidget*>("LeftPanel")->width(), 201);
        auto* note = w.findChild<QLabel*>("Note");
        QVERIFY(!note->isEnabled());
        QCOMPARE(note->text(), QString("       搜索后系统可以了解各种\n文件的存放位置，可以通过\"\n"
                                       "我想运行某程序\"、\"我要看某\n电影\"的方式调用文件。"));

        auto* tabs = w.findChild<QTabWidget*>("PageControl1");
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->currentIndex(), int(kSongs));
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(tabs->tabText(c), QString(kTabs[c]));
            QVERIFY(!tabs->tabIcon(c).isNull());
            QCOMPARE(w.findChild<QGroupBox*>(QString("MaskGroup%1").arg(c))->title(),
                     QString(kGroups[c]));
            QCOMPARE(h.Button("ScanButton", c)->text(), QString(kScanButtons[c]));
            QCOMPARE(h.Button("PauseButton", c)->text(), QString("暂停搜索"));
            QCOMPARE(h.Button("ResumeButton", c)->text(), QString("恢复搜索"));
            QCOMPARE(h.Button("AddMask", c)->text(), QString("增加"));
            QCOMPARE(h.Button("ClearMasks", c)->text(), QString("清空"));
            QTableView* list = w.FileList(c);
            QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString("名称"));
            QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QString("路径"));
            QCOMPARE(list->horizontalHeader()->sectionSize(0), 100);
        }

        QCOMPARE(w.findChild<QLabel*>("FolderPane")->width(), 400);
        QCOMPARE(w.findChild<QLabel*>("ProgressPane")->width(), 180);
        // At creation the pane has five spaces after the label and no trailing blanks, unlike the
        // text written after a folder is chosen.
        QCOMPARE(h.Pane("FolderPane"), "要扫描的目录是     " + QDir::homePath());
        QCOMPARE(h.Pane("ProgressPane"), QString());
        QCOMPARE(QString::fromStdString(w.Scan().ScanFolder()), QDir::homePath());
        // The time of day of the window's clock, as the user writes it.
        QVERIFY(!h.Pane("ClockPane").isEmpty());
        const QString before = h.Pane("ClockPane");
        // The check only needs the text shown after the fake clock moves and the window is shown
        // again to differ from the earlier text.
        w.show();
        h.clock.Advance(3'600'000);
        QCoreApplication::processEvents();
        w.hide();
        w.show();
        QVERIFY(h.Pane("ClockPane") != before);

        // Closing only hides.
        w.close();
        // Closing leaves the window alive, so the harness's pointer stays valid for later steps.
        QVERIFY(!w.isVisible());
        QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    }

    void masksOfEachPageAddAndClear() {
        Harness h;
        TFrmScan& w = h.Open();
        auto masks = [&](int c) {
            QStringList items;
            auto* list = w.findChild<QListWidget*>(QString("MaskList%1").arg(c));
            for (int i = 0; i < list->count(); ++i) {
                items << list->item(i)->text();
            }
            return items;
        };
        QCOMPARE(masks(kPrograms), QStringList({"*.exe", "*.desktop", "*.AppImage"}));
        QCOMPARE(masks(kSongs),
                 QStringList({"*.mp3", "*.wav", "*.mid", "*.flac", "*.ogg", "*.m4a"}));
        QCOMPARE(masks(kMovies),
                 QStringList({"*.avi", "*.mpg", "*.mov", "*.rm", "*.mp4", "*.mkv", "*.webm"}));
        QCOMPARE(masks(kPictures),
                 QStringList({"*.bmp", "*.jpg", "*.png", "*.gif", "*.jpeg", "*.webp"}));
        QCOMPARE(masks(kCustom), QStringList());

        // As typed, duplicates and the empty line included; the box keeps its text.
        auto* edit = w.findChild<QLineEdit*>("NewMask4");
        // The custom page's box is NewMask4; spaces around the text are kept as typed.
        edit->setText(" *.歌 ");
        QTest::mouseClick(h.Button("AddMask", kCustom), Qt::LeftButton);
        QTest::mouseClick(h.Button("AddMask", kCustom), Qt::LeftButton);
        edit->clear();
        QTest::mouseClick(h.Button("AddMask", kCustom), Qt::LeftButton);
        QCOMPARE(masks(kCustom), QStringList({" *.歌 ", " *.歌 ", ""}));
        // The scanner holds the same entries as std::string values, in the same order as the
        // visible list.
        QCOMPARE(w.Scan().Masks(kCustom),
                 (std::vector<std::string>{" *.\xe6\xad\x8c ", " *.\xe6\xad\x8c ", ""}));
        // Clearing one page must leave the other pages' lists untouched, checked through the
        // programs page.
        QTest::mouseClick(h.Button("ClearMasks", kSongs), Qt::LeftButton);
        QCOMPARE(masks(kSongs), QStringList());
        QVERIFY(w.Scan().Masks(kSongs).empty());
        QCOMPARE(masks(kPrograms).size(), 3); // other pages keep theirs
    }

    void choosingAFolderSetsTheFolderPane() {
        Harness h;
        TFrmScan& w = h.Open();
        // After a folder is chosen the pane has four spaces after the label and seventeen trailing
        // blanks.
        const QString blanks(17, ' ');
        // The tree of folders from "/", the home folder open and chosen.
        w.show();
        auto* tree = w.findChild<QTreeView*>("FolderTree");
        auto* folders = qobject_cast<QFileSystemModel*>(tree->model());
        QVERIFY(folders != nullptr);
        QCOMPARE(folders->rootPath(), QString("/"));
        QVERIFY(folders->filter() & QDir::AllDirs);
        QVERIFY(!(folders->filter() & QDir::Files));
        QCOMPARE(folders->filePath(tree->currentIndex()), QDir::homePath());
        QVERIFY(tree->isExpanded(tree->currentIndex()));
        // A click on a folder chooses it.
        emit tree->clicked(folders->index(h.Tree()));
        QCOMPARE(QString::fromStdString(w.Scan().ScanFolder()), h.Tree());
        QCOMPARE(h.Pane("FolderPane"), "要扫描的目录是    " + h.Tree() + blanks);
        w.hide();

        // A trailing slash is dropped from the chosen folder, while the root "/" is kept as it is.
        w.ChooseFolder(h.Tree() + "/");
        QCOMPARE(QString::fromStdString(w.Scan().ScanFolder()), h.Tree());
        QCOMPARE(h.Pane("FolderPane"), "要扫描的目录是    " + h.Tree() + blanks);
        w.ChooseFolder("/");
        QCOMPARE(QString::fromStdString(w.Scan().ScanFolder()), QString("/"));
        QCOMPARE(h.Pane("FolderPane"), "要扫描的目录是    /" + blanks);
    }

    void aScanListsCountsAndRecordsThenEnds() {
        Harness h;
        TFrmScan& w = h.Open();
        // A mask differing only in case: every song is listed twice, recorded once.
        w.findChild<QLineEdit*>("NewMask1")->setText("*.MP3");
        QTest::mouseClick(h.Button("AddMask", kSongs), Qt::LeftButton);
        // One report per turn, so the loop below can check the window after every single report.
        w.Scan().SetMaxReportsPerTurn(1);
        QTest::mouseClick(h.Button("ScanButton", kSongs), Qt::LeftButton);
        QCOMPARE(h.Button("ScanButton", kSongs)->text(), QString("扫描中..."));
        for (int c = 0; c < 5; ++c) {
            QVERIFY(!h.Button("ScanButton", c)->isEnabled());
            QVERIFY(h.Button("PauseButton", c)->isEnabled());
        }
        // After each report: the count, the pane and the list agree.
        while (w.Scan().WaitAndDeliver()) {
            // Checked only while scanning, because once the scan ends the pane gains the finished
            // suffix.
            if (w.Scan().Scanning()) {
                const int n = w.Scan().FoundCount();
                QCOMPARE(w.Files(kSongs).rowCount(), n);
                QCOMPARE(h.Pane("ProgressPane"), QString("找到文件  %1个文件").arg(n));
            }
        }
        // Sorted by code unit, so "/B.MP3" comes before "/a.mp3" and the Chinese folder comes
        // last; five paths times two masks gives the ten in the pane below.
        const QStringList once = {"/B.MP3", "/a.mp3", "/folder.mp3", "/sub/d.mp3", "/歌/晴天.mp3"};
        QStringList twice;
        for (const QString& p : once) {
            twice << p << p;
        }
        QStringList listed = h.Listed(kSongs);
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, twice);
        QCOMPARE(h.Pane("ProgressPane"), QString("找到文件  10个文件扫描完成"));
        // Only the page that scanned changes its caption, which gains three trailing spaces.
        QCOMPARE(h.Button("ScanButton", kSongs)->text(), QString("再次扫描   "));
        QCOMPARE(h.Button("ScanButton", kPrograms)->text(), QString("搜索程序"));
        for (int c = 0; c < 5; ++c) {
            QVERIFY(h.Button("ScanButton", c)->isEnabled());
        }
        // The caption is the text after the last "/"; a folder matching a mask is listed.
        const TFoundFilesModel& m = w.Files(kSongs);
        for (int r = 0; r < m.rowCount(); ++r) {
            const std::string path(m.PathAt(r));
            QCOMPARE(std::string(m.NameAt(r)), path.substr(path.rfind('/') + 1));
        }
        QCOMPARE(m.data(m.index(0, 0), Qt::DecorationRole).isNull(), false);

        // Scanning again empties the list first; the index keeps one row per file.
        h.Scan(kSongs);
        QCOMPARE(w.Files(kSongs).rowCount(), 10);
        for (const QString& p : once) {
            w.Index().CountFileUse((h.Tree() + p).toStdString());
        }
        QCOMPARE(int(w.Index().LoadUsedFiles().size()), 5);

        // What the pet opens when asked for a song by name.
        QCOMPARE(QString::fromStdString(w.Index().FindFileByName(text::Utf8ToGbk("晴天"))),
                 h.Tree() + "/歌/晴天.mp3");
    }

    void emptyMaskListsAndTheStarMask() {
        Harness h;
        TFrmScan& w = h.Open();
        // Only c.avi matches the film masks.
        h.Scan(kMovies);
        QCOMPARE(h.Pane("ProgressPane"), QString("找到文件  1个文件扫描完成"));
        // No masks: the end comes at once and the pane keeps its text.
        h.Scan(kCustom);
        // With no masks the end message is appended to the pane's previous text instead of
        // replacing it.
        QCOMPARE(h.Pane("ProgressPane"), QString("找到文件  1个文件扫描完成扫描完成"));
        QCOMPARE(w.Files(kCustom).rowCount(), 0);
        QCOMPARE(w.Files(kMovies).rowCount(), 1); // other lists keep theirs
        QCOMPARE(h.Button("ScanButton", kCustom)->text(), QString("再次扫描   "));

        // A lone "*" matches every entry under the tree, directories included, but not the tree
        // folder itself.
        w.findChild<QLineEdit*>("NewMask4")->setText("*");
        QTest::mouseClick(h.Button("AddMask", kCustom), Qt::LeftButton);
        h.Scan(kCustom);
        QStringList listed = h.Listed(kCustom);
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, QStringList({"/B.MP3", "/a.mp3", "/c.avi", "/folder.mp3", "/sub",
                                      "/sub/d.mp3", "/歌", "/歌/晴天.mp3"}));
    }

    void pauseAndResumeOnAnyPageActOnTheOneScan() {
        Harness h;
        TFrmScan& w = h.Open();
        // Before any scan: nothing happens.
        QTest::mouseClick(h.Button("PauseButton", kPictures), Qt::LeftButton);
        QVERIFY(!w.Scan().Paused());
        QTest::mouseClick(h.Button("ResumeButton", kPictures), Qt::LeftButton);

        w.Scan().SetMaxReportsPerTurn(1);
        QTest::mouseClick(h.Button("ScanButton", kSongs), Qt::LeftButton);
        QVERIFY(w.Scan().WaitAndDeliver());
        // The pause button of another page holds the songs scan, since the window runs one scan at
        // a time.
        QTest::mouseClick(h.Button("PauseButton", kPrograms), Qt::LeftButton);
        QVERIFY(w.Scan().Paused());
        // While held, nothing pending is delivered, so the list keeps its single row.
        QCOMPARE(w.Scan().DeliverPending(), std::size_t(0));
        QCOMPARE(w.Files(kSongs).rowCount(), 1);
        QTest::mouseClick(h.Button("PauseButton", kSongs), Qt::LeftButton); // already paused
        QVERIFY(w.Scan().Paused());
        // Hidden, the scan goes on and the next showing has the result.
        w.close();
        QTest::mouseClick(h.Button("ResumeButton", kCustom), Qt::LeftButton);
        QVERIFY(!w.Scan().Paused());
        while (w.Scan().WaitAndDeliver()) {
        }
        // With only the default masks each of the five songs is listed once.
        QCOMPARE(w.Files(kSongs).rowCount(), 5);
        QCOMPARE(h.Pane("ProgressPane"), QString("找到文件  5个文件扫描完成"));
    }

    void aDoubleClickCountsTheUseThenOpens() {
        Harness h;
        TFrmScan& w = h.Open();
        h.Scan(kSongs);
        w.show();
        // The window must be exposed for the row rectangle and the mouse events on the viewport to
        // work.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView* list = w.FileList(kSongs);

        // Nothing selected: nothing happens.
        w.OpenSelectedEntry(kSongs);
        QVERIFY(h.opener.Calls.empty());

        const int row = 1;
        const std::string path(w.Files(kSongs).PathAt(row));
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // The single click selects the row; the double click opens it once, with the full path and
        // the indexed-file origin, and records the use in the index.
        QCOMPARE(int(h.opener.Calls.size()), 1);
        QVERIFY(h.opener.Calls[0].Origin == platform::OpenOrigin::IndexedFile);
        QCOMPARE(h.opener.Calls[0].Text, path);
        const auto used = w.Index().LoadUsedFiles();
        QCOMPARE(int(used.size()), 1);
        QCOMPARE(used[0].FilePath, path);

        // A failed open shows nothing, and the use stays counted.
        h.opener.Succeed = false;
        // Opening again goes to the opener even though it now fails, and no dialog is left open.
        w.OpenSelectedEntry(kSongs);
        QCOMPARE(int(h.opener.Calls.size()), 2);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void listsAtCreationShowTheFilesUsedBefore() {
        Harness h;
        {
            // The scope destroys this index before the window opens the same file.
            fileindex::TFileIndex index(h.home + "/filesinfo.mdb", h.clock);
            index.RecordFoundFile("/m/song.mp3", kSongs);
            index.RecordFoundFile("/m/film.mkv", kMovies);
            index.RecordFoundFile("/m/unused.mp3", kSongs);
            index.RecordFoundFile("/m/song.mp3", kCustom); // the first category stays
            index.CountFileUse("/m/song.mp3");
            index.CountFileUse("/m/film.mkv");
        }
        TFrmScan& w = h.Open();
        // At creation each page lists only files with counted uses: unused.mp3 is left out, and
        // song.mp3 stays on the songs page because its second recording under the custom category
        // did not change it.
        QCOMPARE(w.Files(kSongs).rowCount(), 1);
        QCOMPARE(std::string(w.Files(kSongs).NameAt(0)), std::string("song.mp3"));
        QCOMPARE(std::string(w.Files(kSongs).PathAt(0)), std::string("/m/song.mp3"));
        QCOMPARE(w.Files(kMovies).rowCount(), 1);
        QCOMPARE(w.Files(kCustom).rowCount(), 0);
        QCOMPARE(w.Files(kPrograms).rowCount(), 0);
    }

    void destroyingTheWindowDuringAScanStopsTheWalker() {
        Harness h;
        TFrmScan& w = h.Open();
        // The scan is held before it is cancelled, so cancelling has to stop a walker that is
        // paused.
        QTest::mouseClick(h.Button("ScanButton", kSongs), Qt::LeftButton);
        QTest::mouseClick(h.Button("PauseButton", kSongs), Qt::LeftButton);
        w.CancelScan();
        QVERIFY(!w.Scan().Scanning());
        // After a cancel a new scan can start at once.
        w.StartScanClick(kSongs);
        QVERIFY(w.Scan().Scanning());
        h.window.reset(); // joins the walker
    }
};

// QTEST_MAIN supplies main and the application object; the moc include supplies the meta-object
// code for the test class defined in this file.
QTEST_MAIN(ScanWindowTest)
#include "ScanWindowTest.moc"
