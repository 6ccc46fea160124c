// Shows the scan window on a real X display (run it under xvfb-run with a
// window manager) and saves what the screen shows: during a scan of a
// generated tree of a few thousand files (held by "暂停搜索"), after it, and
// after a double click on an entry, which a fake opener reports on standard
// error. Not a test; scripts/scan-window-shots.sh runs it.
//   scan_window_shots OUTPUT_FOLDER

#include "core/fileindex/FileIndex.h"
#include "gui/Artwork.h"
#include "gui/FoundFilesModel.h"
#include "gui/FrmScan.h"
#include "platform/Clock.h"
#include "platform/FakeOpener.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace zuzu;

namespace {

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Shot(const QString& file) {
    QApplication::primaryScreen()->grabWindow(0).save(file);
    std::cerr << "saved " << file.toStdString() << '\n';
}

// Songs and a few other files in nested folders, some with Chinese names.
void MakeTree(const std::filesystem::path& root) {
    const char* artists[] = {"周杰伦", "Beatles", "王菲", "Daft Punk", "邓丽君"};
    const char* exts[] = {".mp3", ".ogg", ".flac", ".txt", ".MP3", ".jpg"};
    int n = 0;
    for (int a = 0; a < 5; ++a) {
        for (int album = 0; album < 30; ++album) {
            const auto folder =
                root / artists[a] / ("专辑 " + std::to_string(album + 1) + " album");
            std::filesystem::create_directories(folder);
            for (int t = 0; t < 24; ++t, ++n) {
                const std::string name = (t % 4 == 0 ? "第" + std::to_string(t + 1) + "首 歌"
                                                     : "track " + std::to_string(t + 1)) +
                                         exts[n % 6];
                std::ofstream(folder / name) << "x";
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: scan_window_shots OUTPUT_FOLDER\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    gui::UseChineseFont();
    QTemporaryDir dir;
    const std::filesystem::path home = dir.path().toStdString();
    MakeTree(home / "音乐");
    fileindex::TFileIndex::CreateEmpty(home / "filesinfo.mdb");
    platform::FakeOpener opener(true, &std::cerr);

    const platform::SystemClock clock;
    gui::TFrmScan window(fileindex::TFileIndex::OpenForRun(home / "filesinfo.mdb", clock).Index,
                         &opener, &clock);
    window.show();
    Wait(1500); // the folder tree reads its folders
    Shot(out + "/scan-window-idle.png");

    window.ChooseFolder(QString::fromStdString((home / "音乐").string()));
    // Small turns, so the scan is still running when it is held.
    window.Scan().SetMaxReportsPerTurn(16);
    QTest::mouseClick(window.findChild<QPushButton*>("ScanButton1"), Qt::LeftButton);
    while (window.Files(fileindex::kSongs).rowCount() < 600) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QTest::mouseClick(window.findChild<QPushButton*>("PauseButton1"), Qt::LeftButton);
    Wait(300);
    Shot(out + "/scan-window-during.png");

    QTest::mouseClick(window.findChild<QPushButton*>("ResumeButton3"), Qt::LeftButton);
    while (window.Scan().Scanning()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Wait(300);
    Shot(out + "/scan-window-after.png");

    QTableView* list = window.FileList(fileindex::kSongs);
    const QRect row = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    Wait(300);
    Shot(out + "/scan-window-opened.png");
    std::cerr << "found " << window.Scan().FoundCount() << ", listed "
              << window.Files(fileindex::kSongs).rowCount() << ", opened " << opener.Calls.size()
              << '\n';
    window.hide();
    return opener.Calls.size() == 1 ? 0 : 1;
}
