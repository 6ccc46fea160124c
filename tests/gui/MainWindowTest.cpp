// The desktop program with fakes where a real one would act on the desktop:
// start-up order, the road of a typed line, tips, the close box, actions and
// the exit sequence.

#include "GuiTestSupport.h"
#include "core/pet/LifeThread.h"
#include "core/pet/PetConfig.h"
#include "gui/FrmCnChat.h"
#include "gui/FrmEdit.h"
#include "gui/FrmLoadAGT.h"
#include "gui/FrmReg.h"
#include "gui/FrmScan.h"
#include "gui/FrmView.h"
#include "gui/FrmZuzuMain.h"
#include "gui/MessageBox.h"
#include "gui/Program.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace zuzu;
using namespace zuzu::gui;
using namespace zuzu::gui::test;

namespace {

// A character file whose description block holds the given profile text.
void WriteCharacter(const std::string& path, const std::string& description) {
    // Writes the figure bytes, then the description, then a 4-byte little-endian length so the
    // description block can be found from the end of the file. The length also counts the trailer
    // itself: a 10-byte description gives n = 14, written as 0x0e 0x00 0x00 0x00.
    std::ofstream out(path, std::ios::binary);
    out << "figure bytes";
    out << description;
    const std::uint32_t n = static_cast<std::uint32_t>(description.size() + 4);
    // The top byte needs no mask because n is a 32-bit unsigned value, so n >> 24 already fits in
    // one byte.
    const char le[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                        static_cast<char>((n >> 16) & 0xff), static_cast<char>(n >> 24)};
    out.write(le, 4);
}

// The program in a temporary home folder.
struct Harness {
    // An empty configText writes no config.ini at all. Passing createIndex=false leaves
    // filesinfo.mdb absent, so a test can supply its own file there or none.
    explicit Harness(const std::string& configText = "", bool createIndex = true) {
        home = dir.path().toStdString();
        if (!configText.empty()) {
            std::ofstream(home + "/config.ini") << configText;
        }
        if (createIndex) {
            fileindex::TFileIndex::CreateEmpty(home + "/filesinfo.mdb");
        }
    }
    void Start() {
        TProgramServices s;
        s.HomeFolder = home;
        s.Opener = &opener;
        s.Agent = &agent;
        s.Clock = &clock;
        s.Wait = &wait;
        s.IndexFile = home + "/filesinfo.mdb";
        s.UseTray = false;
        s.AutostartEntry = autostart;
        s.AutostartCommand = {"/opt/zuzu/zuzu"};
        // The program calls this factory to get its conversation engine. The lambda logs "engine
        // built" so tests can order it against the character load, and it hands the startup
        // problem to the engine.
        s.MakeConversation =
            [this](conversation::ITranscript& transcript,
                   fileindex::IFileFinder&) -> std::unique_ptr<conversation::IConversation> {
            log.Add("engine built");
            auto e = std::make_unique<ScriptedEngine>(log, transcript);
            e->Problem = startupProblem;
            // Keeps a non-owning pointer; the program owns the engine through the returned
            // unique_ptr, so the pointer is only usable while program is alive.
            engine = e.get();
            return e;
        };
        s.MakeBrowser = makeBrowser;
        program = std::make_unique<TZuzuProgram>(std::move(s));
        // The finder is attached after construction, so the finder field must outlive the program;
        // members are destroyed in reverse order, and program is declared last, so it goes first.
        program->SetFileFinder(&finder);
    }
    TFrmZuzuMain& Main() { return program->Main(); }
    QLineEdit* Edit1() { return Main().findChild<QLineEdit*>("Edit1"); }
    QTextEdit* Memo1() { return Main().findChild<QTextEdit*>("Memo1"); }
    // Goes through the real Return key on Edit1, so the line takes the same route a user's Enter
    // would.
    void Type(const QString& line) {
        Edit1()->setText(line);
        QTest::keyClick(Edit1(), Qt::Key_Return);
    }
    // Reads config.ini again on each call, so values that the program saved after a line or at
    // exit show up.
    pet::TProfileFile Config() const { return pet::TProfileFile(home + "/config.ini"); }
    int Experience() const { return pet::config::Read(Config(), pet::config::kExperience); }

    QTemporaryDir dir;
    std::string home;
    std::filesystem::path autostart; // empty: no autostart item
    EventLog log;
    platform::FakeClock clock;
    SimulatedWait wait{clock};
    FakeAgent agent{log};
    // The opener starts with no known commands or files; tests fill in its Commands and Files
    // lists after Start.
    ScriptedOpener opener = LoggingOpener(log);
    MapFinder finder;
    ScriptedEngine* engine = nullptr;
    std::string startupProblem;
    BrowserFactory makeBrowser;
    std::unique_ptr<TZuzuProgram> program;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // With recording on, boxes are collected into MessageBox::Shown() rather than waiting for a
    // user. init empties the list so that each test counts only its own boxes.
    void initTestCase() { MessageBox::SetRecording(true); }
    void init() { MessageBox::ClearShown(); }

    void startUpCreatesTheSevenWindowsInOrder() {
        Harness h;
        h.Start();
        // The main form comes first and the other six follow in this fixed order.
        QCOMPARE(h.program->CreationOrder(),
                 QStringList({"FrmZuzuMain", "FrmView", "frmLoadAGT", "frmReg", "FrmCnChat",
                              "FrmEdit", "FrmScan"}));
        // The adoption window loads the character before the engine is built.
        const int load = h.log.IndexOf("LoadAGT ");
        QVERIFY(load >= 0);
        QCOMPARE(h.log.Events[load],
                 "LoadAGT " + QString::fromStdString(h.home) + "/agt/peedy.agt");
        QVERIFY(load < h.log.IndexOf("engine built"));
        QVERIFY(h.program->Player().AgentLoaded());
        QCOMPARE(h.program->Chat().windowTitle(), QString("FrmCnChat"));
        QVERIFY(h.program->Chat().findChild<QPlainTextEdit*>("Memo1"));
        QVERIFY(h.program->Chat().findChild<QObject*>("Button2"));

        h.program->Show();
        // Show must make only the main form visible; each of the six secondary windows stays
        // hidden until it is asked for.
        for (QWidget* w :
             {static_cast<QWidget*>(&h.program->View()), static_cast<QWidget*>(&h.program->Adopt()),
              static_cast<QWidget*>(&h.program->Board()), static_cast<QWidget*>(&h.program->Chat()),
              static_cast<QWidget*>(&h.program->Teach()),
              static_cast<QWidget*>(&h.program->Scan())}) {
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        }
        TFrmZuzuMain& m = h.Main();
        QVERIFY(m.isVisible());
        QCOMPARE(m.windowTitle(), QString("乐乐雀系列 3.21"));
        QCOMPARE(m.size(), QSize(406, 300));
        QVERIFY(m.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(m.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(h.Edit1()->maxLength(), 100);
        QVERIFY(h.Main().Animation().Running());
        QVERIFY(h.Main().Life().LifeThread() != nullptr);
        QVERIFY(MessageBox::Shown().isEmpty());
    }

    void configuredCharacterAndCaptions() {
        // The [rinfo] id ends up in the leaderboard window's caption as "Your ID is:57".
        Harness h("[parameter]\nAGTpath=ab\n[rinfo]\nid=57\n");
        h.Start();
        // Fewer than 4 characters: the default character.
        QVERIFY(h.log.Events[h.log.IndexOf("LoadAGT ")].contains("peedy.agt"));
        QCOMPARE(h.program->Board().windowTitle(), QString("online    Your ID is:57"));
        QCOMPARE(h.program->View().windowTitle(), QString("卡通属性"));
        QCOMPARE(h.program->Adopt().windowTitle(), QString("新领养一个宠物"));
        QCOMPARE(h.program->Teach().windowTitle(), QString("对话学习"));
        QCOMPARE(h.program->Scan().windowTitle(), QString("扫描文件"));
    }

    void aMissingOrDamagedIndexNeverStopsStartUp() {
        {
            Harness h("", /*createIndex=*/false);
            h.Start();
            // With no index file, start-up creates an empty one with recording on and shows no
            // box.
            QVERIFY(h.program->Scan().Index().Recording());
            QVERIFY(QFileInfo(QString::fromStdString(h.home + "/filesinfo.mdb")).isFile());
            QCOMPARE(MessageBox::Shown(), QStringList());
        }
        {
            Harness h("", /*createIndex=*/false);
            // A file that exists but is not a database: start-up keeps going, moves the old file
            // aside under a "broken-" name, and starts a new list.
            std::ofstream(h.home + "/filesinfo.mdb") << "not a database at all, only words";
            h.Start();
            QVERIFY(h.program->Scan().Index().Recording());
            // One box, which says the list was reset and where the old file went.
            QCOMPARE(MessageBox::Shown().size(), 1);
            QVERIFY2(MessageBox::Shown()[0].contains("reset") &&
                         MessageBox::Shown()[0].contains("filesinfo.mdb.broken-"),
                     qPrintable(MessageBox::Shown()[0]));
        }
    }

    void aBotThatCannotLoadIsReportedInOneBox() {
        Harness h;
        // The scripted engine reports this problem while it is being built; the test expects the
        // text to appear in exactly one box.
        h.startupProblem = "/home/u/startup.xml is empty";
        h.Start();
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY2(MessageBox::Shown()[0].contains("/home/u/startup.xml is empty"),
                 qPrintable(MessageBox::Shown()[0]));
    }

    void aReadOnlyIndexStartsWithRecordingOffAndOneNotice() {
        Harness h;
        // Only the owner's read bit is left, so the index opens but cannot be written; recording
        // then starts off.
        std::filesystem::permissions(h.home + "/filesinfo.mdb", std::filesystem::perms::owner_read);
        h.Start();
        QVERIFY(!h.program->Scan().Index().Recording());
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY2(MessageBox::Shown()[0].contains("read-only"), qPrintable(MessageBox::Shown()[0]));
    }

    void taughtPairsNeverWakeTheLeaderboardsBrowser() {
        Harness h;
        bool made = false;
        // Records whether the program ever asks for a browser. Teaching must run without one, and
        // the teach window's navigator must not be the leaderboard form.
        h.makeBrowser = [&made](QWidget*) {
            made = true;
            return std::unique_ptr<TBrowser>();
        };
        h.Start();
        QVERIFY(dynamic_cast<TfrmReg*>(&h.program->Teach().Navigator()) == nullptr);
        QVERIFY(!made);
    }

    void menuHoldsEveryItemInOrder() {
        Harness h;
        h.Start();
        QStringList items;
        // Each entry is written as objectName=text, with "-" for separators, so both the names and
        // the captions are checked in menu order.
        for (QAction* a : h.Main().PopAction()->actions()) {
            items << a->objectName() + "=" + (a->isSeparator() ? "-" : a->text());
        }
        QCOMPARE(items,
                 QStringList({"Advance1=卡通的属性", "N1=-", "N3=扫描文件", "Hide1=教它对话",
                              "N2=排行榜  &&  论坛", "N5=-", "N8=关于..", "N6=-", "EXIT1=退出"}));
        // Index 2 is N3, the scan item; its tooltip is checked here.
        QCOMPARE(h.Main().PopAction()->actions()[2]->toolTip(),
                 QString("扫描后它就知道各种文件的存放位置"));
    }

    void startWithSessionWritesAndRemovesTheEntry() {
        Harness h;
        // A non-empty path turns on the session-start item; its folders do not exist yet, so the
        // first trigger must create them.
        h.autostart = h.home + "/config/autostart/zuzu.desktop";
        h.Start();
        QAction* item = h.Main().findChild<QAction*>("StartWithSession");
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), QString("开机时启动乐乐雀"));
        QVERIFY(item->isCheckable() && !item->isChecked());
        QVERIFY(h.Main().PopAction()->actions().contains(item));

        item->trigger();
        QVERIFY(item->isChecked());
        const std::string text = zuzu::testing::ReadFile(h.autostart);
        // The entry must hold an Exec line with exactly the AutostartCommand given in Start.
        QVERIFY2(text.find("\nExec=/opt/zuzu/zuzu\n") != std::string::npos, text.c_str());
        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!std::filesystem::exists(h.autostart));

        // A folder that cannot be made: the item stays off and says why.
        std::filesystem::remove_all(h.home + "/config");
        // A plain file now sits where the config folder would be, so the folder for the entry
        // cannot be made.
        std::ofstream(h.home + "/config") << "a file in the way";
        item->trigger();
        QVERIFY(!item->isChecked());
        QCOMPARE(MessageBox::Shown().size(), 1);
    }

    // Each line goes down the road as far as it must: open, index, chat.
    void roadOfATypedLine_data() {
        // Each row runs on a fresh Harness. experience is the count stored in config.ini after one
        // line, and lastOpen is the last log event containing "Open".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectRespondTo"); // empty: never reaches the chat
        QTest::addColumn<int>("experience");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("lastOpen");

        QTest::newRow("openable command") << "notepad"
                                          << "" << 0 << ""
                                          << "OpenCommand notepad";
        QTest::newRow("openable command, blanks around") << "  notepad  "
                                                         << "" << 0 << ""
                                                         << "OpenCommand notepad";
        // The finder maps this name to a path the opener accepts, so the line stops at the index
        // and the engine is never asked.
        QTest::newRow("indexed name") << "测试用音乐"
                                      << "" << 0 << ""
                                      << "OpenIndexedFile /music/测试用音乐.mp3";
        // The finder knows this name, but the opener's Files list lacks its path, so opening fails
        // and the line goes on to the chat and earns experience.
        QTest::newRow("indexed file that will not open") << "坏文件"
                                                         << "坏文件" << 1 << ""
                                                         << "OpenIndexedFile /gone/坏文件.txt";
        // The engine reply carries <halname>, and the memo is expected to show it as [halname].
        // The OpenCommand event shows that the opener was tried before the chat.
        QTest::newRow("chat line") << "你好"
                                   << "你好" << 1 << "你好，[halname]！"
                                   << "OpenCommand 你好";
        QTest::newRow("english line") << "hello"
                                      << "hello" << 1 << "Hi there."
                                      << "OpenCommand hello";
        QTest::newRow("no reply still counts") << "嗯嗯"
                                               << "嗯嗯" << 1 << ""
                                               << "OpenCommand 嗯嗯";
        // Both \n and \r\n become single spaces before the open attempt and before the engine sees
        // the line.
        QTest::newRow("pasted line breaks become spaces") << "how\nare\r\nyou"
                                                          << "how are you" << 1 << "Fine."
                                                          << "OpenCommand how are you";
    }
    void roadOfATypedLine() {
        QFETCH(QString, typed);
        QFETCH(QString, expectRespondTo);
        QFETCH(int, experience);
        QFETCH(QString, memo);
        QFETCH(QString, lastOpen);

        Harness h;
        h.Start();
        // This is set up after Start because the engine only exists once Start has built the
        // program; earlier, h.engine is null.
        h.opener.Commands = {"notepad"};
        h.opener.Files = {"/music/测试用音乐.mp3"};
        h.finder.Files = {{"测试用音乐", "/music/测试用音乐.mp3"}, {"坏文件", "/gone/坏文件.txt"}};
        h.engine->Replies = {{Gbk("你好"), Gbk("你好，<halname>！")},
                             {"hello", "Hi there."},
                             {"how are you", "Fine."}};
        // Taken before typing, so the happiness gain and the number of wait steps can be measured
        // for this one line.
        const int happyBefore = h.Main().Life().Needs().happy;
        const int stepsBefore = h.wait.Steps;
        h.agent.Spoken.clear();

        h.Type(typed);

        // Only the last Open event is compared, since a chat line first tries OpenCommand and then
        // moves on.
        QCOMPARE(h.log.Events.filter("Open").last(), lastOpen);
        QCOMPARE(h.Experience(), experience);
        QVERIFY(h.Edit1()->text().isEmpty());
        QVERIFY(MessageBox::Shown().isEmpty());
        // Lines handled by the opener or the index must not reach the engine, the wait or the
        // agent.
        if (expectRespondTo.isEmpty()) {
            QVERIFY(h.engine->Asked.empty());
            QCOMPARE(h.wait.Steps, stepsBefore);
            QVERIFY(h.agent.Spoken.empty());
            return;
        }
        QCOMPARE(h.engine->Asked.size(), std::size_t{1});
        QCOMPARE(FromGbk(h.engine->Asked[0]), expectRespondTo);
        QCOMPARE(h.Memo1()->toPlainText(), memo);
        // Spoken as shown, then happier, then the 10-second responsive wait.
        QCOMPARE(h.agent.Spoken.size(), std::size_t{1});
        QCOMPARE(FromGbk(h.agent.Spoken[0]), memo);
        // Needs at least 99 steps of the simulated wait after the reply.
        QVERIFY(h.wait.Steps - stepsBefore >= 99);
        // Accepts happiness up to 20 below the capped target: happyBefore 950 needs at least 980
        // (1000 - 20), and happyBefore 300 needs at least 380.
        QVERIFY(h.Main().Life().Needs().happy >= std::min(1000, happyBefore + 100) - 20);
        QVERIFY(pet::config::Read(h.Config(), pet::config::kHappy) > happyBefore);
        // LastInput keeps the surrounding blanks; only the line breaks are replaced.
        QCOMPARE(FromGbk(h.Main().LastInput()),
                 QString(typed).replace("\r\n", " ").replace("\n", " "));
        // Once the wait ends, the current action has returned to 0.
        QCOMPARE(h.Main().Life().Needs().CurrentAction.load(), 0);
    }

    void blankInputIsIgnored() {
        Harness h;
        h.Start();
        // After Start, blank or empty input must add no event of any kind.
        const qsizetype events = h.log.Events.size();
        h.Type("   ");
        h.Type("");
        QCOMPARE(h.log.Events.size(), events);
        QCOMPARE(h.Experience(), 0);
    }

    void failuresShowTheirFixedMessages() {
        Harness h;
        h.Start();
        // A template error: "Date Error !", no experience, and the line still
        // ends its road with the empty reply.
        h.engine->ThrowOn = Gbk("坏");
        h.Type("坏");
        QCOMPARE(MessageBox::Shown(), QStringList({"乐乐雀系列 3.21|Date Error !"}));
        QCOMPARE(h.Experience(), 0);
        QVERIFY(h.Edit1()->text().isEmpty());

        // The index failing: "Speak Error !".
        MessageBox::ClearShown();
        // Now the finder throws during lookup. Unlike the engine error above, the text stays in
        // Edit1.
        h.finder.ThrowOn = "索引";
        h.Type("索引");
        QCOMPARE(MessageBox::Shown(), QStringList({"乐乐雀系列 3.21|Speak Error !"}));
        QCOMPARE(h.Edit1()->text(), QString("索引"));
    }

    void anUnusableConfigNeverSilencesThePetNorHoldsUpTheSessionsEnd() {
        Harness h;
        h.Start();
        h.engine->Replies[Gbk("你好")] = Gbk("你好呀");
        // config.ini turns into something that cannot be read or replaced.
        std::filesystem::remove(h.home + "/config.ini");
        // A directory in place of config.ini can be neither read nor replaced by a file.
        std::filesystem::create_directory(h.home + "/config.ini");
        for (int line = 0; line < 3; ++line) {
            h.Type("你好");
            QCOMPARE(h.Memo1()->toPlainText(), QString("你好呀"));
            QVERIFY(h.Edit1()->text().isEmpty());
        }
        // Every line is still spoken, even though no save succeeds.
        QCOMPARE(h.log.Events.filter("SpeakAGT 你好呀").size(), 3);
        // The failed save is told once, not at every line.
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY2(MessageBox::Shown()[0].contains("config.ini"), qPrintable(MessageBox::Shown()[0]));
        QCOMPARE(h.Main().Life().Needs().CurrentAction.load(), std::int32_t{pet::kIdle});

        // The session's end finds nobody to answer a box: it logs and ends.
        MessageBox::ClearShown();
        // Ending the session must finish without showing any box, even though saving fails again.
        h.Main().EndSession();
        QVERIFY(h.Main().Exited());
        QCOMPARE(MessageBox::Shown(), QStringList());
    }

    void lineTypedDuringTheWaitIsHandledInsideIt() {
        Harness h;
        h.Start();
        h.engine->Replies = {{"one", "1"}, {"two", "2"}};
        bool typedSecond = false;
        // While the first reply's wait runs, a second line arrives.
        QTimer::singleShot(0, h.Edit1(), [&] {
            typedSecond = true;
            h.Type("two");
        });
        h.Type("one");
        QVERIFY(typedSecond);
        QCOMPARE(h.Experience(), 2);
        QCOMPARE(h.Memo1()->toPlainText(), QString("2"));
    }

    void tipsShowSpeakAndOfferTheirExample() {
        Harness h("[links]\nforum=http://forum.test/phpBB\n");
        h.Start();
        for (int i = 0; i < kTipCount; ++i) {
            // "old" is put in first so that each tip is seen to replace the text, including tip 1,
            // whose example is empty.
            h.Edit1()->setText("old");
            // Fixes the picker to index i, so that every tip from 0 to kTipCount-1 is shown once.
            h.Main().SetTipPicker([i] { return i; });
            h.Main().ShowTip();
            QCOMPARE(h.Memo1()->toPlainText(), h.Main().Tip(i));
            QCOMPARE(h.Edit1()->text(), h.Main().TipExample(i));
            QCOMPARE(FromGbk(h.agent.Spoken.back()), h.Main().Tip(i));
        }
        // Tip 0's example comes from the forum link in [links].
        QCOMPARE(h.Main().TipExample(0), QString("http://forum.test/phpBB"));
        QCOMPARE(h.Main().TipExample(5), QString("www.bing.com"));
        QVERIFY(h.Main().TipExample(1).isEmpty());
        QCOMPARE(h.Main().TipExample(3), QString("cmd"));
        QCOMPARE(
            h.Main().Tip(2),
            QString("通过扫描文件，我就可以帮助你管理各种文件，你可以说\"我要看看测试用文件。\""));
    }

    void teachTakesTheLastLine() {
        Harness h;
        h.Start();
        // Typed with blanks around it and not openable, so it goes on to the chat.
        h.Type("  没学过  ");
        h.Main().OpenTeachDialog();
        QVERIFY(h.program->Teach().isVisible());
        // The teach dialog gets the last line with its blanks kept.
        QCOMPARE(h.program->Teach().Question(), QString("  没学过  "));
    }

    void closeBoxNeverEndsThePet() {
        Harness h;
        h.Start();
        h.program->Show();
        // close() returning false means the close request was refused, so the pet keeps running.
        QVERIFY(!h.Main().close());
        QVERIFY(!h.Main().Exited());
        // No tray here: the window keeps its taskbar entry and is minimised,
        // so it can come back.
        QCOMPARE(h.Main().windowType(), Qt::Window);
        QVERIFY(h.Main().isMinimized() || !h.Main().isVisible());
        // ShowAgain must restore the form from the minimised or hidden state.
        h.Main().ShowAgain();
        QVERIFY(h.Main().isVisible() && !h.Main().isMinimized());
    }

    void adoptionPausesLifeAndClosingResumesIt() {
        Harness h;
        h.Start();
        h.program->Show();
        // Opening adoption hides the main form and pauses life; closing the adoption window undoes
        // both.
        h.Main().OpenAdoption();
        QVERIFY(h.program->Adopt().isVisible());
        QVERIFY(!h.Main().isVisible());
        QVERIFY(h.Main().Life().LifePaused());
        h.program->Adopt().close();
        QVERIFY(!h.Main().Life().LifePaused());
        QVERIFY(h.Main().isVisible());
    }

    void actionMessageFromAnotherThread() {
        Harness h;
        h.Start();
        // The action is posted from another thread; it only takes effect once the main thread
        // processes events.
        std::thread poster([&] { h.Main().PostAction(pet::kFetchingFood); });
        poster.join();
        // Read after the join but before processEvents, so it is the value before the posted
        // action is handled.
        const int store = h.Main().Life().Needs().FoodInStore;
        QCoreApplication::processEvents();
        QCOMPARE(h.Main().Life().Needs().FoodInStore.load(), store + 1);
        QCOMPARE(pet::config::Read(h.Config(), pet::config::kFoodInStore), store + 1);

        // Code 41, as the character's right click sends it: the menu pops up.
        h.Main().PostAction(pet::kCodeShowMenu);
        QCoreApplication::processEvents();
        QVERIFY(h.Main().PopAction()->isVisible());
        h.Main().PopAction()->hide();
    }

    void actListErrorIsShownAndTheProgramGoesOn() {
        Harness h;
        QDir(QString::fromStdString(h.home)).mkdir("AGT");
        // The character's own action list holds this single line; the box must quote it, while the
        // Eat animation is still played.
        WriteCharacter(h.home + "/AGT/peedy.agt", "[act1]\r\nActNum=1\r\nline0=<act>Eat#soon\r\n");
        h.Start();
        h.Main().SXActionMessage(pet::kEating);
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY(MessageBox::Shown()[0].contains("<act>Eat#soon"));
        QVERIFY(h.log.IndexOf("ActionAGT Eat") >= 0);
        // Still answering.
        h.engine->Replies = {{"hi", "hello"}};
        h.Type("hi");
        QCOMPARE(h.Memo1()->toPlainText(), QString("hello"));
    }

    void exitSequenceSavesAndReleasesInOrder() {
        Harness h;
        h.Start();
        // Each need gets its own value, so a mixed-up key on saving would show up as a wrong
        // number below.
        h.Main().Life().Needs().food = 321;
        h.Main().Life().Needs().sleepy = 654;
        h.Main().Life().Needs().happy = 987;
        h.Main().Life().Needs().FoodInStore = 7;
        h.Main().ExitProgram();
        QVERIFY(h.Main().Exited());
        const int freeEngine = h.log.IndexOf("FreeEngine");
        const int freeAgent = h.log.IndexOf("FreeAGT");
        QVERIFY(freeEngine >= 0 && freeAgent > freeEngine);
        QVERIFY(h.engine->Freed);
        QVERIFY(!h.program->Player().AgentLoaded());
        QVERIFY(!h.Main().Animation().Running());
        // Either the life thread is gone or it has run to its end.
        QVERIFY(h.Main().Life().LifeThread() == nullptr ||
                h.Main().Life().LifeThread()->Finished());
        const auto config = h.Config();
        QCOMPARE(pet::config::Read(config, pet::config::kFood), 321);
        QCOMPARE(pet::config::Read(config, pet::config::kSleepy), 654);
        QCOMPARE(pet::config::Read(config, pet::config::kHappy), 987);
        QCOMPARE(pet::config::Read(config, pet::config::kFoodInStore), 7);

        // Once only: a second exit (or the end of the program) frees nothing again.
        h.Main().ExitProgram();
        // Destroying the program runs its teardown as well; the counts below require that no
        // second free happens.
        h.program.reset();
        QCOMPARE(h.log.Events.filter("FreeEngine").size(), 1);
        QCOMPARE(h.log.Events.filter("FreeAGT").size(), 1);
    }

    void exitCancelsARunningScan() {
        Harness h;
        h.Start();
        const QString tree = QString::fromStdString(h.home) + "/tree";
        QDir().mkpath(tree + "/a/b");
        // Three files at three folder depths give the scan work to do.
        for (const char* f : {"/1.mp3", "/a/2.mp3", "/a/b/3.mp3"}) {
            std::ofstream((tree + f).toStdString()) << "x";
        }
        auto& scan = h.program->Scan().Scan();
        scan.SetScanFolder(tree.toStdString());
        QVERIFY(scan.StartScan(fileindex::kSongs));
        // Paused so that the scan is still unfinished when the exit arrives; the exit must stop
        // it.
        scan.Pause();
        h.Main().ExitProgram();
        QVERIFY(!scan.Scanning());
    }

    void sessionEndSavesWithoutEnding() {
        Harness h;
        h.Start();
        h.Main().Life().Needs().food = 444;
        // Saves the needs (the log shows SaveVars) but leaves the program running.
        h.Main().SaveForSessionEnd();
        QVERIFY(h.log.IndexOf("SaveVars") >= 0);
        QCOMPARE(pet::config::Read(h.Config(), pet::config::kFood), 444);
        QVERIFY(!h.Main().Exited());
    }

    void aboutBox() {
        Harness h;
        h.Start();
        h.Main().ShowAboutBox();
        QCOMPARE(MessageBox::Shown().size(), 1);
        const QString shown = MessageBox::Shown()[0];
        // Shown entries take the form title|text, as in the fixed messages checked above.
        QVERIFY(shown.startsWith("关于|程序制作：    "));
        QVERIFY(shown.contains("\t\n美工设计：    "));
        QVERIFY(shown.endsWith("\t\n\t\n有问题就给我们来信吧！"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
