// The adoption window: previews on the desktop character, the adopt button
// that waits for an opened file, the identity and counters written in one
// replacement of config.ini, the life model's store that follows it, and the
// adopted pet after a restart.

#include "PetWindowsHarness.h"
#include "core/pet/PetConfig.h"
#include "core/pet/PetLife.h"
#include "gui/FileDialog.h"
#include "gui/FrmLoadAGT.h"
#include "gui/FrmView.h"
#include "gui/MessageBox.h"
#include "gui/ResponsiveWait.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <unistd.h>

using namespace zuzu;
using namespace zuzu::gui;
using namespace zuzu::gui::test;

namespace {

// Counts how often a file of a folder was replaced by a rename or rewritten
// in place, from the kernel's own account.
class FileWrites {
public:
    // Watches the folder rather than the file, so a replacement renamed into place counts as well
    // as a rewrite in place. The descriptor is non-blocking, so Count never waits.
    explicit FileWrites(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWrites() { ::close(fd_); }
    // Drains every event queued since the last call and adds matches to a running total, so the
    // result counts from construction, not from the previous call. Events that carry no file name
    // are skipped.
    int Count(const std::string& name) {
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // A non-blocking read with nothing queued fails instead of waiting, and that ends the
            // drain.
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0 && name == e->name) {
                    ++count_;
                }
                // Each record is the fixed header followed by len bytes of padded name, so the
                // next record starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

// Five lists, act1 to act4 and actRandom, which the five preview buttons play in that order;
// actRandom also holds a say line.
const std::string kDefaultLists =
    "[BaseInfo]\r\nintro=sparrow\r\nauthor=us\r\n"
    "[act1]\r\nActNum=1\r\nline0=<act>eat#1\r\n"
    "[act2]\r\nActNum=1\r\nline0=<act>sleep#2\r\n"
    "[act3]\r\nActNum=1\r\nline0=<act>fetchfood#1\r\n"
    "[act4]\r\nActNum=1\r\nline0=<act>play#1\r\n"
    "[actRandom]\r\nActNum=2\r\nline0=<say>hi\r\nline1=<act>look#1\r\n";
// "小猫" by "画室", whose first list differs from the sparrow's.
const std::string kKittenLists =
    "[BaseInfo]\r\nintro=\xD0\xA1\xC3\xA8\r\nauthor=\xBB\xAD\xCA\xD2\r\n"
    "[act1]\r\nActNum=1\r\nline0=<act>nibble#1\r\n";

// Seeds the home's AGT folder with peedy.agt, holding the sparrow's lists, and kitten.agt, holding
// the kitten's, before the program starts.
struct AdoptionHarness : PetHarness {
    explicit AdoptionHarness(const std::string& config = "") : PetHarness(config) {
        QDir(QString::fromStdString(home)).mkdir("AGT");
        WriteCharacterFile(home + "/AGT/peedy.agt", kDefaultLists);
        WriteCharacterFile(KittenPath(), kKittenLists);
    }
    std::string KittenPath() const { return home + "/AGT/kitten.agt"; }
    TfrmLoadAGT& Adopt() { return program->Adopt(); }
    QPushButton* Button(const char* name) { return Adopt().findChild<QPushButton*>(name); }
    QLineEdit* Edit(const char* name) { return Adopt().findChild<QLineEdit*>(name); }
    // "领养" on the main window.
    void OpenWindow() {
        program->Show();
        Main().OpenAdoption();
    }
    // Queues the name the next file dialog returns, then presses the window's open button.
    void OpenFile(const std::string& path) {
        FileDialog::SetNextFileName(QString::fromStdString(path));
        Button("sSpeedButton6")->click();
    }
};

} // namespace

class AdoptionTest : public QObject {
    Q_OBJECT
private slots:
    // Message boxes are recorded rather than shown, so tests can script the answers and read what
    // was asked.
    void initTestCase() { MessageBox::SetRecording(true); }
    void init() {
        // Cleared per test, so Shown and Asked hold only this test's boxes and dialogs.
        MessageBox::ClearShown();
        FileDialog::ClearAsked();
    }

    // A home seeded without a character, or whose owner removed one, still
    // finds it among the installed data; the home's own copy comes first.
    void configuredCharacterIsReadFromTheHomeThenTheInstalledData() {
        QTemporaryDir home;
        QTemporaryDir data;
        const std::string homePath = home.path().toStdString();
        const std::string dataPath = data.path().toStdString();
        std::filesystem::create_directories(dataPath + "/AGT");
        std::ofstream(dataPath + "/AGT/peedy.agt") << "shipped";
        std::ofstream(dataPath + "/AGT/kitten.agt") << "shipped";
        // With no config.ini the character is peedy.agt under AGT. The home has no copy, so the
        // installed data's copy is returned.
        QCOMPARE(TfrmLoadAGT::ConfiguredCharacter(homePath, dataPath), dataPath + "/AGT/peedy.agt");
        // Without a data folder the home path comes back, with a lower-case "agt", even though no
        // file is there.
        QCOMPARE(TfrmLoadAGT::ConfiguredCharacter(homePath), homePath + "/agt/peedy.agt");

        // The configured AGTpath, written with a backslash, is looked up under the data folder as
        // AGT/kitten.agt.
        std::ofstream(homePath + "/config.ini") << "[parameter]\nAGTpath=AGT\\kitten.agt\n";
        QCOMPARE(TfrmLoadAGT::ConfiguredCharacter(homePath, dataPath),
                 dataPath + "/AGT/kitten.agt");
        std::filesystem::create_directories(homePath + "/agt");
        // A home copy spelled Kitten.AGT under agt is matched despite the different case, and it
        // is preferred over the installed one.
        std::ofstream(homePath + "/agt/Kitten.AGT") << "mine";
        QCOMPARE(TfrmLoadAGT::ConfiguredCharacter(homePath, dataPath),
                 homePath + "/agt/Kitten.AGT");
    }

    void previewButtonsPlayTheFiveListsOnTheDesktopCharacter() {
        AdoptionHarness h;
        h.Start();
        h.OpenWindow();
        // The window keeps its fixed size, and the preview group keeps its fixed place and title.
        QCOMPARE(h.Adopt().size(), QSize(699, 473));
        auto* preview = h.Adopt().findChild<QGroupBox*>("PreviewGroup");
        QCOMPARE(preview->title(), QString("动作预览"));
        QCOMPARE(preview->geometry(), QRect(64, 152, 177, 217));
        const QStringList captions = {"动作1", "动作2", "动作3", "动作4", "随机动作"};
        const QStringList played = {"ActionAGT eat", "ActionAGT sleep", "ActionAGT fetchfood",
                                    "ActionAGT play", "ActionAGT look"};
        for (int i = 0; i < 5; ++i) {
            auto* button = h.Button(qPrintable(QString("sSpeedButton%1").arg(i + 1)));
            QCOMPARE(button->text(), captions[i]);
            // Cleared per button, so the check below sees only this click's events.
            h.log.Events.clear();
            const std::int64_t before = h.clock.SteadyMs();
            button->click();
            QVERIFY2(h.log.Events.contains(played[i]), qPrintable(h.log.Events.join(", ")));
            // The act line's seconds pass, while the paused life cuts nothing short.
            QVERIFY(h.clock.SteadyMs() - before >= 1000);
        }
        // The random list's say line was spoken during the fifth button's play.
        QVERIFY(h.log.Events.contains("SpeakAGT hi"));
        QVERIFY(MessageBox::Shown().isEmpty());
        h.Stop();
    }

    void adoptStaysDisabledUntilAFileIsOpenedHere() {
        AdoptionHarness h("[parameter]\nAGTpath=old.agt\n");
        h.Start();
        h.OpenWindow();
        // A snapshot of config.ini, compared after each attempt to show that nothing was written.
        const std::string before = h.Config();
        QPushButton* adopt = h.Button("sSpeedButton7");
        QCOMPARE(adopt->text(), QString("就要它了！"));
        QVERIFY(!adopt->isEnabled());
        adopt->click();
        h.Adopt().Adopt(); // even called directly, it asks nothing and writes nothing
        QVERIFY(MessageBox::Shown().isEmpty());
        QCOMPARE(h.Config(), before);

        // A cancelled dialog changes nothing either.
        h.log.Events.clear();
        // The dialog returns no name, as when it is cancelled, so no character is loaded and the
        // fields stay empty.
        FileDialog::SetNextFileName(QString());
        h.Button("sSpeedButton6")->click();
        QVERIFY(!adopt->isEnabled());
        QCOMPARE(h.log.IndexOf("LoadAGT"), -1);
        QVERIFY(h.Edit("IdEdit")->text().isEmpty());
        // The dialog was asked with its caption, the home's AGT folder as the starting place, and
        // the character file filter.
        QCOMPARE(FileDialog::Asked(), QStringList{"从文件打开|" + QString::fromStdString(h.home) +
                                                  "/AGT|角色文件 (*.AGT *.agt)"});

        h.OpenFile(h.KittenPath());
        QVERIFY(adopt->isEnabled());
        // Opening a file loads the chosen character on the desktop at once, before any adoption.
        QCOMPARE(h.log.Events.last(), "LoadAGT " + QString::fromStdString(h.KittenPath()));
        QCOMPARE(h.Adopt().findChild<QTextEdit*>("IntroMemo")->toPlainText(), QString("小猫"));
        QCOMPARE(h.Edit("AuthorEdit")->text(), QString("画室"));
        // The identity and birthday are drawn by the window and cannot be edited; only the pet's
        // name can.
        QVERIFY(h.Edit("IdEdit")->isReadOnly() && h.Edit("BirthdayEdit")->isReadOnly());
        QVERIFY(!h.Edit("PetNameEdit")->isReadOnly());
        QCOMPARE(h.Config(), before); // opening alone writes nothing
        h.Stop();
    }

    void adoptionWritesIdentityAndCountersInOneReplacementInOrder() {
        // The existing values show what adoption resets and what it keeps: age 400 becomes 0, food
        // 300 and Compliment stay, and rinfo's id is untouched.
        AdoptionHarness h("[parameter]\nAGTpath=old.agt\nname=board\n"
                          "[infomation]\nage=400\nfood=300\nCompliment=2\n[rinfo]\nid=5\n");
        h.Start();
        h.OpenWindow();
        h.OpenFile(h.KittenPath());
        // Surrounding blanks are trimmed, so "  小明 " is stored as "小明".
        h.Edit("UserNameEdit")->setText("  小明 ");
        h.Edit("PetNameEdit")->setText("   "); // blanks only: stored empty
        // The memo is trimmed and its line break becomes a space: " 第一行\n第二行 \n" is stored as "第一行
        // 第二行".
        h.Adopt().findChild<QPlainTextEdit*>("MemoEdit")->setPlainText(" 第一行\n第二行 \n");
        const QString id = h.Edit("IdEdit")->text();
        // The identity is an upper-case hex GUID in braces, grouped 8-4-4-4-12.
        QVERIFY2(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")
                     .match(id)
                     .hasMatch(),
                 qPrintable(id));
        const QString birthday = h.Edit("BirthdayEdit")->text();
        QCOMPARE(birthday, FromGbk(TLocaleDateTimeFormatter().ShortDate(h.clock.WallNow())));
        // A store of 3 that the adoption must replace with 20, in both the file and the live
        // model.
        h.Main().Life().Needs().FoodInStore = 3;

        // Watching starts just before the click, so only the adoption's writes are counted.
        FileWrites writes(h.home);
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        const std::int64_t before = h.clock.SteadyMs();
        h.Button("sSpeedButton7")->click();

        // One event for config.ini: every key is written in a single replacement, not one write
        // per key.
        QCOMPARE(writes.Count("config.ini"), 1);
        // New parameter keys follow the existing ones in a fixed order, with ID in upper case. The
        // counters reset to 0 and the store to 20, while food and Compliment keep their values.
        const std::string expected = "[parameter]\nAGTpath=" + h.KittenPath() +
                                     "\nname=board\nusername=" + Gbk("小明") +
                                     "\nhalname=\nbirthday=" + Gbk(birthday) + "\nID=" + Gbk(id) +
                                     "\nmemo=" + Gbk("第一行 第二行") +
                                     "\n[infomation]\nage=0\nfood=300\nCompliment=2\n"
                                     "Experience=0\nAngel=0\nDevil=0\nFoodInStore=20\n"
                                     "[rinfo]\nid=5\n";
        QCOMPARE(h.Config(), expected);
        // First the confirmation, then the success message carrying the same identity as the
        // field.
        QCOMPARE(MessageBox::Shown(),
                 QStringList({"新领养一个宠物|只能养一个宠物，你确定要它了吗？",
                              "新领养一个宠物|领养成功，你的宠物ID号是" + id}));
        QVERIFY(h.clock.SteadyMs() - before >= 1000); // the second's pause before the message

        // The window closed: the life goes on and the main window is back.
        QVERIFY(!h.Adopt().isVisible());
        QVERIFY(!h.Main().Life().LifePaused());
        QVERIFY(h.Main().isVisible());

        // The life model's store took the 20 too: its next save keeps it.
        QCOMPARE(h.Main().Life().Needs().FoodInStore.load(), 20);
        // Saving from the life model afterwards writes 20 back, so the model does not undo the
        // adoption's store.
        h.Main().Life().WriteIniFun();
        QCOMPARE(pet::config::Read(pet::TProfileFile(h.ConfigPath()), pet::config::kFoodInStore),
                 20);
        h.Stop();
    }

    void answeringNoWritesNothing() {
        AdoptionHarness h("[parameter]\nhalname=old\n");
        h.Start();
        h.OpenWindow();
        h.OpenFile(h.KittenPath());
        const std::string before = h.Config();
        MessageBox::SetNextAnswer(QMessageBox::No);
        h.Button("sSpeedButton7")->click();
        // Only the confirmation was shown. After No the window stays open and the life stays
        // paused, as it is while the window is open.
        QCOMPARE(MessageBox::Shown().size(), 1);
        QCOMPARE(h.Config(), before);
        QVERIFY(h.Adopt().isVisible());
        QVERIFY(h.Main().Life().LifePaused());
        h.Stop();
    }

    void eachOpeningDrawsANewIdentityAndDate() {
        AdoptionHarness h;
        h.Start();
        h.OpenWindow();
        platform::FixedDateTimeFormatter dates;
        // The window takes its dates from this formatter instead of the locale one.
        h.Adopt().SetDateFormatter(&dates);
        h.OpenFile(h.KittenPath());
        const QString firstId = h.Edit("IdEdit")->text();
        const QString firstDate = h.Edit("BirthdayEdit")->text();
        QCOMPARE(firstDate, FromGbk(dates.ShortDate(h.clock.WallNow())));
        // A day later, so the second opening must show a different date.
        h.clock.ShiftWall(std::chrono::hours(24));
        h.OpenFile(h.KittenPath());
        QVERIFY(h.Edit("IdEdit")->text() != firstId);
        QCOMPARE(h.Edit("BirthdayEdit")->text(), FromGbk(dates.ShortDate(h.clock.WallNow())));
        QVERIFY(h.Edit("BirthdayEdit")->text() != firstDate);
        // Each opening loaded the kitten again.
        QCOMPARE(h.log.Events.filter("LoadAGT " + QString::fromStdString(h.KittenPath())).size(),
                 2);
        h.Stop();
    }

    void closingWithoutAdoptingKeepsConfigButNotTheCharacter() {
        AdoptionHarness h("[parameter]\nhalname=old\n");
        h.Start();
        h.OpenWindow();
        const std::string before = h.Config();
        h.OpenFile(h.KittenPath());
        // Closing is accepted even with a character opened but not adopted.
        QVERIFY(h.Adopt().close());
        QCOMPARE(h.Config(), before);
        QVERIFY(!h.Main().Life().LifePaused());
        QVERIFY(h.Main().isVisible());
        // The kitten stays on the desktop for the rest of the run.
        QCOMPARE(h.log.Events.filter("LoadAGT").last(),
                 "LoadAGT " + QString::fromStdString(h.KittenPath()));
        h.log.Events.clear();
        // Feeding plays act1 of the loaded lists, here the kitten's nibble instead of the
        // sparrow's eat.
        h.Main().Life().FeedPet();
        QVERIFY(h.log.Events.contains("ActionAGT nibble"));
        h.Stop();
    }

    void aFailedWriteChangesNothingAndKeepsTheWindowOpen() {
        AdoptionHarness h;
        // config.ini that is no file: every write is refused.
        QDir(QString::fromStdString(h.home)).mkdir("config.ini");
        h.Start();
        h.OpenWindow();
        h.OpenFile(h.KittenPath());
        // A store of 4 that must survive the failed adoption.
        h.Main().Life().Needs().FoodInStore = 4;
        MessageBox::ClearShown();
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        h.Button("sSpeedButton7")->click();
        // The confirmation, then an error naming config.ini.
        QCOMPARE(MessageBox::Shown().size(), 2);
        QVERIFY2(MessageBox::Shown()[1].contains("config.ini"), qPrintable(MessageBox::Shown()[1]));
        QVERIFY(h.Adopt().isVisible());
        QVERIFY(h.Button("sSpeedButton7")->isEnabled());
        // The model's store is left at 4 when the write fails.
        QCOMPARE(h.Main().Life().Needs().FoodInStore.load(), 4);
        // The window is still open and the life still paused, so the life is resumed before the
        // program is destroyed.
        h.Main().Life().ResumeLife();
        h.program.reset();
    }

    void afterARestartTheAdoptedKittenIsThePet() {
        // Age 900 and Experience 77 are both reset to 0 by the adoption.
        AdoptionHarness h("[parameter]\nhalname=old\n[infomation]\nage=900\nExperience=77\n");
        // The kitten the build packed, as the owner would find it.
        std::filesystem::copy_file(ZUZU_KITTEN_CHARACTER, h.home + "/AGT/mimi.agt");
        h.Start();
        h.OpenWindow();
        h.OpenFile(h.home + "/AGT/mimi.agt");
        QVERIFY(h.Adopt().findChild<QTextEdit*>("IntroMemo")->toPlainText().contains("咪咪"));
        h.Edit("PetNameEdit")->setText("咪咪");
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        h.Button("sSpeedButton7")->click();
        // Stopping, then starting again with the same home, is the restart.
        h.Stop();

        h.log.Events.clear();
        h.Start();
        // The first character loaded on this start is the adopted one, taken from AGTpath.
        QCOMPARE(h.log.Events[h.log.IndexOf("LoadAGT")],
                 "LoadAGT " + QString::fromStdString(h.home) + "/AGT/mimi.agt");
        h.program->View().show();
        // The status view shows the adopted name with the reset counters and the store of 20.
        const TStatusValues v = h.program->View().ShownValues();
        QCOMPARE(v.Name, QString("咪咪"));
        QCOMPARE(v.Age, QString("0"));
        QCOMPARE(v.Experience, QString("0"));
        QCOMPARE(v.FoodStore, QString("20"));
        h.Stop();
    }
};

QTEST_MAIN(AdoptionTest)
#include "AdoptionTest.moc"
