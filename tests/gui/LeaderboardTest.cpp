// The leaderboard window. The first cases drive it with a recording browser
// (what it loads, which scripts it runs, when); the rest run the real web
// engine against zuzu-server started on a free loopback port with a
// database of its own.

#include "core/pet/ProfileFile.h"
#include "gui/FrmReg.h"
#include "gui/MessageBox.h"
#include "gui/web/WebEngineBrowser.h"
#include "support/TempDir.h"
#include "text/Gbk.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace zuzu;
using namespace zuzu::gui;

namespace {

// Upper bound in ms for each wait on the live browser, the server's start and page scripts.
constexpr int kLoadTimeoutMs = 30000;

// What the window asks of its browser, and the answers the test gives.
class RecordingBrowser final : public TBrowser {
public:
    // The view is a plain widget parented to the window's widget, so Qt frees it along with its
    // parent.
    explicit RecordingBrowser(QWidget* parent) : view_(new QWidget(parent)) {}
    QWidget* View() override { return view_; }
    // A recorded load also becomes the shown page's address, which Url reports.
    void Load(const QUrl& address) override {
        loads.push_back(address);
        url_ = address;
    }
    // Hidden loads are only recorded and leave the shown address alone.
    void LoadHidden(const QUrl& address) override { hiddenLoads.push_back(address); }
    void ShowHtml(const QString& html) override {
        shownHtml = html;
        // Shown HTML gives a data: address, as the live offline test expects the real browser's
        // Url to report.
        url_ = QUrl(QStringLiteral("data:text/html,"));
    }
    QUrl Url() const override { return url_; }
    // Records the script and answers at once with nextResult; a call without a callback is only
    // recorded.
    void RunScript(const QString& script, ScriptResult done) override {
        scripts.push_back(script);
        if (done) {
            done(nextResult);
        }
    }
    // The shown page finished loading its address.
    void Complete() { emit LoadCompleted(url_, true); }
    // Changes the address without recording a load, as when the page itself navigates, then
    // reports the load done.
    void CompleteAt(const QUrl& address) {
        url_ = address;
        emit LoadCompleted(url_, true);
    }

    std::vector<QUrl> loads;
    std::vector<QUrl> hiddenLoads;
    QStringList scripts;
    QString shownHtml;
    // The answer every script gets until a test changes it; it starts as a null QVariant.
    QVariant nextResult;

private:
    QWidget* view_;
    QUrl url_;
};

std::string Gbk(const char* utf8) {
    return text::Utf8ToGbk(utf8);
}

// The web engine still writes into its profile after the window is gone,
// so homes with a browser live in one folder of the build tree, emptied
// when the next run starts, rather than as temporaries that cannot be
// removed.
QString BrowserHomes() {
    // ZUZU_TEST_BROWSER_HOMES is a folder path that the build provides.
    return QStringLiteral(ZUZU_TEST_BROWSER_HOMES);
}

struct Home {
    // The "XXXXXX" template lets QTemporaryDir make a unique folder under parent.
    explicit Home(const std::string& config, const QString& parent = QDir::tempPath())
        : dir(parent + QStringLiteral("/home-XXXXXX")) {
        // The folder is removed on destruction only under the system temp folder; homes under the
        // browser folder are left for the next run's cleanup.
        dir.setAutoRemove(parent == QDir::tempPath());
        // Binary mode writes the "\n" line ends unchanged.
        std::ofstream(Config(), std::ios::binary) << config;
    }
    std::string Path() const { return dir.path().toStdString(); }
    std::string Config() const { return Path() + "/config.ini"; }
    std::string ConfigText() const { return zuzu::testing::ReadFile(Config()); }
    QTemporaryDir dir;
};

std::string PetConfig(int id, const std::string& server) {
    // The pet name carries double quotes, a backslash and an apostrophe, to test how values are
    // escaped into page scripts. Id 0 is the unregistered pet, and the forum points at port 1.
    return "[parameter]\nname=" + Gbk("小明") + "\nhalname=" + Gbk("豆豆 \"阿黄\" \\ '") +
           "\n[infomation]\nExperience=120\nAngel=3\nDevil=1\nAge=30\n[rinfo]\nid=" +
           std::to_string(id) + "\n[links]\nserver=" + server +
           "\nforum=http://127.0.0.1:1/phpBB/index.php\n";
}

// The window with a recording browser, which it makes when first needed.
struct Recorded {
    // home and browser are declared before window, so the config exists and the pointer is null
    // before the window can call the factory.
    explicit Recorded(int id)
        : home(PetConfig(id, "http://board.test:8080/")),
          window(home.Path(), [this](QWidget* parent) {
              auto b = std::make_unique<RecordingBrowser>(parent);
              browser = b.get();
              return b;
          }) {}
    // The leaderboard base the window derives from the configured server.
    QString Base() const { return QStringLiteral("http://board.test:8080/Zuzu/addrecord/"); }
    Home home;
    RecordingBrowser* browser = nullptr;
    TfrmReg window;
};

// zuzu-server on a free loopback port with an empty database of its own.
class Server {
public:
    Server() {
        // Separate channels keep stderr out of the stdout text parsed for the port.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system pick a free port; the address the server bound is read from its
        // first line of stdout.
        process_.start(QStringLiteral(ZUZU_SERVER_EXE),
                       {QStringLiteral("--db"), dir_.path() + QStringLiteral("/zuzu.db"),
                        QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--quiet")});
        QString line;
        // Reads until a newline arrives, or until 30 s pass with no output.
        while (process_.waitForReadyRead(kLoadTimeoutMs)) {
            line += QString::fromUtf8(process_.readAllStandardOutput());
            if (line.contains(QLatin1Char('\n'))) {
                break;
            }
        }
        // Without an address in that text, address_ stays empty and Up reports false.
        const auto m = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(line);
        if (m.hasMatch()) {
            address_ = QStringLiteral("http://127.0.0.1:") + m.captured(1);
        }
    }
    ~Server() {
        // A server that failed to start, or has already exited, needs no shutdown.
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();
        // Ten seconds for a clean exit, then a kill and an unbounded wait.
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool Up() const { return !address_.isEmpty(); }
    QString Address() const { return address_; }

private:
    // Declared before process_, so the database folder is removed only after the process object is
    // gone.
    QTemporaryDir dir_;
    QProcess process_;
    QString address_;
};

// The window on the real web engine, its profile in its own home folder.
struct Live {
    explicit Live(const QString& server, int id = 0)
        : home(PetConfig(id, server.toStdString()), BrowserHomes()),
          window(home.Path(), WebEngineBrowserFactory(QString::fromStdString(home.Path()))) {}
    // The cast holds because this window's factory makes TWebEngineBrowser objects.
    TWebEngineBrowser& Browser() { return *static_cast<TWebEngineBrowser*>(window.Browser()); }
    QString Base() const { return window.LeaderboardBase(); }

    // Runs action and waits for the shown page's next completed load.
    template <typename F>
    bool Loads(F action) {
        action();
        // With no browser, as when the factory gave none, there is nothing to wait for.
        if (window.Browser() == nullptr) {
            return false;
        }
        // The spy is attached after the action, so it catches the load that the action started.
        QSignalSpy spy(window.Browser(), &TBrowser::LoadCompleted);
        return spy.wait(kLoadTimeoutMs);
    }
    QVariant Run(const QString& script) {
        QVariant result;
        bool done = false;
        window.Browser()->RunScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        // Spins the event loop until the callback runs; on timeout the result stays a null
        // QVariant.
        if (!QTest::qWaitFor([&] { return done; }, kLoadTimeoutMs)) {
            qWarning("the page did not answer the script");
        }
        return result;
    }
    QString Field(const QString& name) {
        QString value;
        bool done = false;
        // Goes through the window's own GetWebField, so the window's field lookup is what gets
        // tested.
        window.GetWebField(name, [&](const QString& v) {
            value = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kLoadTimeoutMs)) {
            qWarning("the page did not answer the script");
        }
        return value;
    }
    // Runs a script in the shown page without waiting for it.
    void Fire(const QString& script) { window.Browser()->RunScript(script, {}); }
    // The visible text of the shown page, or empty if the script never answers.
    QString PageText() { return Run(QStringLiteral("document.body.innerText")).toString(); }

    Home home;
    TfrmReg window;
};

} // namespace

class LeaderboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Emptied once at the start of the run, then made again for this run's homes.
        QDir(BrowserHomes()).removeRecursively();
        QVERIFY(QDir().mkpath(BrowserHomes()));
    }
    void init() {
        // Message boxes are recorded, and cleared so each test sees only its own.
        MessageBox::SetRecording(true);
        MessageBox::ClearShown();
    }

    // No browser to be had (no module, or root with the engine's sandbox
    // on): the window says so instead of staying blank, and asks only once.
    void withoutABrowserTheWindowSaysSo() {
        Home home(PetConfig(0, "http://127.0.0.1:1/"));
        int asked = 0;
        // The factory counts its calls and gives no browser.
        TfrmReg window(home.Path(), [&asked](QWidget*) -> std::unique_ptr<TBrowser> {
            ++asked;
            return nullptr;
        });
        window.ShowChartClick();
        window.ShowChartClick();
        // Two clicks, one attempt: the window remembers that no browser could be made.
        QCOMPARE(asked, 1);
        auto* note = window.findChild<QLabel*>(QStringLiteral("noBrowserNote"));
        QVERIFY(note != nullptr);
        QVERIFY(!note->text().isEmpty());
    }

    void captionButtonsAndSize_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("submitEnabled");
        // Id 0 leaves submitting off and the caption bare; id 57 enables it and puts the number in
        // the caption.
        QTest::newRow("not registered") << 0 << QStringLiteral("Online") << false;
        QTest::newRow("registered") << 57 << QStringLiteral("online    Your ID is:57") << true;
    }
    void captionButtonsAndSize() {
        QFETCH(int, id);
        QFETCH(QString, caption);
        Recorded r(id);
        QCOMPARE(r.window.windowTitle(), caption);
        QCOMPARE(r.window.size(), QSize(657, 499));
        const QStringList captions{"注册排行榜", "提交", "排行榜", "论坛"};
        const QStringList names{"registerButton", "submitButton", "chartButton", "forumButton"};
        for (int i = 0; i < names.size(); ++i) {
            auto* b = r.window.findChild<QPushButton*>(names[i]);
            QVERIFY(b != nullptr);
            QCOMPARE(b->text(), captions[i]);
        }
        QFETCH(bool, submitEnabled);
        QCOMPARE(r.window.findChild<QPushButton*>("submitButton")->isEnabled(), submitEnabled);
        QVERIFY(r.window.findChild<QLabel*>("forumLink")
                    ->text()
                    .contains("论坛地址 http://127.0.0.1:1/phpBB/index.php"));
        // The pet at rest starts no browser.
        QVERIFY(r.browser == nullptr);
        // The base is the configured server followed by Zuzu/addrecord/.
        QCOMPARE(r.window.LeaderboardBase(), r.Base());
    }

    void registeredPetIsOnlyToldItsNumber() {
        Recorded r(57);
        // A registered pet gets only the message, in the recorded caption|text form, and no
        // browser is made.
        r.window.RegisterClick();
        QCOMPARE(MessageBox::Shown(),
                 QStringList{"online    Your ID is:57|"
                             "排行榜只需要注册一次，你已经注册过了，你的ID是: 57"});
        QCOMPARE(r.window.PageState(), TfrmReg::TPageState::Idle);
        QVERIFY(r.browser == nullptr);
    }

    void submitRequestsTheExactQueryAndFillsLogin() {
        Recorded r(57);
        r.window.findChild<QPushButton*>("submitButton")->click();
        QVERIFY(r.browser != nullptr);
        // The query carries the id and the counters from config.ini, in this exact order.
        QCOMPARE(r.browser->loads.back().toString(),
                 r.Base() + "logon.php?id=57&Exp=120&Angel=3&Devil=1&Age=30");
        // Completing the logon page fills its _login field with the id by one script.
        r.browser->Complete();
        QCOMPARE(r.browser->scripts.size(), 1);
        QVERIFY(r.browser->scripts[0].contains("[\"_login\",\"57\"]"));
        // A teach upload in this state has its answer's "_login" filled too.
        r.window.NavigateTo("http://board.test:8080/Zuzu/upload/fill.php?qu=a&an1=b");
        r.browser->Complete();
        QCOMPARE(r.browser->scripts.size(), 2);
        QVERIFY(r.browser->scripts[1].contains("[\"_login\",\"57\"]"));
        QCOMPARE(r.window.PageState(), TfrmReg::TPageState::Submitting);
    }

    // Pages of other sites, and the window's own offline page, are never
    // filled with the owner's name; the first page of the leaderboard is.
    void onlyLeaderboardPagesAreFilled() {
        Recorded r(0);
        r.window.RegisterClick();
        QCOMPARE(r.window.PageState(), TfrmReg::TPageState::Registering);
        // Other hosts, ports and schemes, a path that only shares the prefix, and the forum all
        // complete without a single script.
        for (const char* other : {"http://elsewhere.test/Zuzu/addrecord/logon.php",
                                  "http://board.test:8081/Zuzu/addrecord/logon.php",
                                  "https://board.test:8080/Zuzu/addrecord/logon.php",
                                  "http://board.test:8080/Zuzu/addrecordx/logon.php",
                                  "http://board.test:8080/phpBB/index.php"}) {
            r.browser->CompleteAt(QUrl(other));
            QVERIFY2(r.browser->scripts.isEmpty(), other);
        }
        // The leaderboard's own logon page gets one script per field.
        r.browser->CompleteAt(QUrl(r.Base() + "logon.php"));
        QCOMPARE(r.browser->scripts.size(), 6);
        // Double quotes and backslashes in the pet name reach the script escaped, while the
        // apostrophe passes as it is.
        const QStringList expected{
            "[\"Name\",\"小明\"]", "[\"Petname\",\"豆豆 \\\"阿黄\\\" \\\\ '\"]",
            "[\"Exp\",\"120\"]",   "[\"Angel\",\"3\"]",
            "[\"Devil\",\"1\"]",   "[\"Age\",\"30\"]"};
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(r.browser->scripts[i].contains(expected[i]), qPrintable(expected[i]));
        }
        QCOMPARE(r.window.PageState(), TfrmReg::TPageState::AwaitingId);
    }

    // While waiting for the number, pages without a valid one are passed
    // over without a message; the first valid one is stored and ends the
    // registration, so later pages are not read again.
    void numberIsStoredOnceFromAValidField() {
        Recorded r(0);
        r.window.RegisterClick();
        r.browser->Complete();
        QCOMPARE(r.window.PageState(), TfrmReg::TPageState::AwaitingId);
        // Empty, letters, negative, zero, trailing letters, a number past the int range and a
        // decimal are all passed over.
        for (const char* field : {"", "abc", "-5", "0", "12x", "99999999999", "3.5"}) {
            r.browser->nextResult = QString::fromLatin1(field);
            r.browser->CompleteAt(QUrl(r.Base() + "chart.php"));
            QCOMPARE(r.window.PageState(), TfrmReg::TPageState::AwaitingId);
            QCOMPARE(r.window.Id(), 0);
        }
        QVERIFY(MessageBox::Shown().isEmpty());
        QVERIFY(!r.window.findChild<QPushButton*>("submitButton")->isEnabled());

        // Surrounding blanks are tolerated: " 57 " reads as 57.
        r.browser->nextResult = QStringLiteral(" 57 ");
        r.browser->CompleteAt(QUrl(r.Base() + "logon.php"));
        QCOMPARE(r.window.Id(), 57);
        QCOMPARE(r.window.PageState(), TfrmReg::TPageState::Idle);
        QVERIFY(r.window.findChild<QPushButton*>("submitButton")->isEnabled());
        // The number is saved under rinfo's id in config.ini.
        QCOMPARE(pet::TProfileFile(r.home.Config()).ReadInteger("rinfo", "id", 0), 57);
        // The caption stays "Online" after the number is stored.
        QCOMPARE(r.window.windowTitle(), QStringLiteral("Online"));

        // Once Idle, later pages run no script, so a different number cannot replace 57.
        const qsizetype scripts = r.browser->scripts.size();
        r.browser->nextResult = QStringLiteral("58");
        r.browser->CompleteAt(QUrl(r.Base() + "chart.php"));
        QCOMPARE(r.browser->scripts.size(), scripts);
        QCOMPARE(r.window.Id(), 57);
    }

    // An upload while the owner types into the shown page goes through the
    // hidden page; otherwise, and while the window is hidden, through the
    // shown one.
    void uploadSparesAFormBeingFilled() {
        Recorded r(0);
        const QString upload = "http://board.test:8080/Zuzu/upload/fill.php?qu=x&an1=y";
        // While hidden, the window loads the upload in the shown page and runs no typing check.
        r.window.NavigateTo(upload);
        QCOMPARE(r.browser->loads.size(), std::size_t(1));
        QVERIFY(r.browser->scripts.isEmpty());

        r.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        // Showing the window opened the chart.
        QCOMPARE(r.browser->loads.back().toString(), r.Base() + "chart.php");
        const auto shownLoads = r.browser->loads.size();
        // A true answer to the window's check sends the upload to the hidden page and leaves the
        // shown page alone.
        r.browser->nextResult = true;
        r.window.NavigateTo(upload);
        QCOMPARE(r.browser->loads.size(), shownLoads);
        QCOMPARE(r.browser->hiddenLoads.size(), std::size_t(1));
        QCOMPARE(r.browser->hiddenLoads[0].toString(), upload);

        // A false answer sends it through the shown page again.
        r.browser->nextResult = false;
        r.window.NavigateTo(upload);
        QCOMPARE(r.browser->loads.size(), shownLoads + 1);
        QCOMPARE(r.browser->hiddenLoads.size(), std::size_t(1));
    }

    void everyShowingOpensTheChart() {
        Recorded r(0);
        r.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        r.window.findChild<QPushButton*>("forumButton")->click();
        QCOMPARE(r.browser->loads.back().toString(),
                 QStringLiteral("http://127.0.0.1:1/phpBB/index.php"));
        r.window.close();
        QVERIFY(!r.window.isVisible());
        r.window.show();
        QCOMPARE(r.browser->loads.back().toString(), r.Base() + "chart.php");
        // Chart, forum, then the chart again on the second showing.
        QCOMPARE(r.browser->loads.size(), std::size_t(3));
    }

    void forumLinkGoesToTheDesktop() {
        Recorded r(0);
        QUrl opened;
        // The test's opener receives the link instead of the desktop.
        r.window.SetLinkOpener([&](const QUrl& u) { opened = u; });
        auto* link = r.window.findChild<QLabel*>("forumLink");
        emit link->linkActivated(QStringLiteral("http://127.0.0.1:1/phpBB/index.php"));
        QCOMPARE(opened.toString(), QStringLiteral("http://127.0.0.1:1/phpBB/index.php"));
        // Following the forum link starts no browser.
        QVERIFY(r.browser == nullptr);
    }

    // --- the real web engine and server ---

    void registerSubmitAndSeeThePetOnTheChart() {
        Server server;
        QVERIFY(server.Up());
        Live live(server.Address());
        // Showing the window loads the chart from the live server.
        QVERIFY(live.Loads([&] { live.window.show(); }));
        QCOMPARE(live.window.Browser()->Url().toString(), live.Base() + "chart.php");

        QVERIFY(live.Loads([&] { live.window.RegisterClick(); }));
        QCOMPARE(live.Field("Name"), QStringLiteral("小明"));
        QCOMPARE(live.Field("Petname"), QStringLiteral("豆豆 \"阿黄\" \\ '"));
        QCOMPARE(live.Field("Exp"), QStringLiteral("120"));
        QCOMPARE(live.Field("Age"), QStringLiteral("30"));
        // Once filled, the form waits for a page carrying the number.
        QCOMPARE(live.window.PageState(), TfrmReg::TPageState::AwaitingId);

        // The registration page itself, and the chart, carry no number.
        QVERIFY(live.Loads([&] { live.window.ShowChartClick(); }));
        // The chart has no IDfield, so no number is stored and no message is shown.
        QCOMPARE(live.Field("IDfield"), QString());
        QCOMPARE(live.window.PageState(), TfrmReg::TPageState::AwaitingId);
        QVERIFY(MessageBox::Shown().isEmpty());

        QVERIFY(live.Loads([&] { live.window.RegisterClick(); }));
        // Submitting the filled form registers the pet, and the window stores the number it then
        // finds.
        QVERIFY(live.Loads([&] { live.Fire("document.forms[0].submit()"); }));
        // The number arrives after further loads, so the id is polled.
        QTRY_VERIFY_WITH_TIMEOUT(live.window.Id() > 0, kLoadTimeoutMs);
        const int id = live.window.Id();
        QCOMPARE(pet::TProfileFile(live.home.Config()).ReadInteger("rinfo", "id", 0), id);
        QVERIFY(live.window.findChild<QPushButton*>("submitButton")->isEnabled());
        QCOMPARE(live.window.PageState(), TfrmReg::TPageState::Idle);
        QCOMPARE(live.window.windowTitle(), QStringLiteral("Online"));

        // Submitting again loads the logon query carrying the new id.
        QVERIFY(live.Loads([&] { live.window.SubmitClick(); }));
        QCOMPARE(live.window.Browser()->Url().toString(),
                 live.Base() +
                     QStringLiteral("logon.php?id=%1&Exp=120&Angel=3&Devil=1&Age=30").arg(id));
        // _login is filled after the load completes, so the field is polled.
        QTRY_COMPARE_WITH_TIMEOUT(live.Field("_login"), QString::number(id), kLoadTimeoutMs);
        // The owner's cookie lets the submission through.
        QVERIFY(live.Loads([&] { live.Fire("document.forms[0].submit()"); }));
        QVERIFY2(live.PageText().contains("成绩已提交"), qPrintable(live.PageText()));

        // A teach upload's answer under the upload path also gets "_login"
        // looked for; the thank-you page has none and is left alone.
        QVERIFY(live.Loads([&] {
            // Chinese text in the query reaches the server's upload page.
            live.window.NavigateTo(server.Address() + "/Zuzu/upload/fill.php?qu=你 好&an1=嗨");
        }));
        QVERIFY(live.PageText().contains("谢谢你教我"));

        QVERIFY(live.Loads([&] { live.window.ShowChartClick(); }));
        const QString chart = live.PageText();
        // The chart lists the pet with its name intact, quotes and backslash included.
        QVERIFY2(chart.contains("豆豆 \"阿黄\" \\ '") && chart.contains("小明"), qPrintable(chart));
    }

    void alreadyRegisteredPetIsToldSo() {
        Server server;
        QVERIFY(server.Up());
        Live live(server.Address(), 57);
        QCOMPARE(live.window.windowTitle(), QStringLiteral("online    Your ID is:57"));
        QVERIFY(live.window.findChild<QPushButton*>("submitButton")->isEnabled());
        live.window.findChild<QPushButton*>("registerButton")->click();
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY(MessageBox::Shown()[0].endsWith("你的ID是: 57"));
    }

    void fieldSearchTakesTheFirstOfTwoForms() {
        Server server;
        QVERIFY(server.Up());
        Live live(server.Address());
        QVERIFY(live.Loads([&] { live.window.NavigateTo(live.Base() + "chart.php"); }));
        // Two forms, both with a Name field; the first also has another field before it.
        live.Run("document.body.insertAdjacentHTML('beforeend',"
                 "'<form><input name=\"Other\"><input name=\"Name\" value=\"a\"></form>"
                 "<form><input name=\"Name\" value=\"b\"></form>')");
        // Quotes, a backslash, a closing script tag and U+2028 would each end or break a script
        // string literal; the value must round-trip unchanged.
        const QString tricky = "x\"y'z\\</script>\u2028";
        live.window.SetWebField("Name", tricky);
        QCOMPARE(live.Field("Name"), tricky);
        // The second form's Name keeps "b", so only the first match was set.
        QCOMPARE(live.Run("document.forms[1].elements[0].value").toString(), QStringLiteral("b"));
        // A field that no form has reads as an empty string.
        QCOMPARE(live.Field("Nobody"), QString());
        live.window.SetWebField("Nobody", "v"); // nothing to set, nothing breaks
        QCOMPARE(live.Run("document.forms.length").toInt(), 2);
    }

    // With the owner typing into the registration form, an upload goes
    // through the hidden page and the form keeps what was typed.
    void uploadWhileTypingKeepsTheForm() {
        Server server;
        QVERIFY(server.Up());
        Live live(server.Address());
        QVERIFY(live.Loads([&] { live.window.show(); }));
        QVERIFY(live.Loads([&] { live.window.RegisterClick(); }));
        // Focusing the field and giving it a value mimic the owner typing.
        live.Run(
            "var e = document.querySelector('input[name=Name]'); e.focus(); e.value = '打字中';");
        const QString upload = server.Address() + "/Zuzu/upload/fill.php?qu=hidden&an1=yes";
        live.window.NavigateTo(upload);
        // The hidden page took the upload while the shown page stayed on logon.php.
        QTRY_COMPARE_WITH_TIMEOUT(live.Browser().HiddenUrl(), QUrl(upload), kLoadTimeoutMs);
        QCOMPARE(live.window.Browser()->Url().toString(), live.Base() + "logon.php");
        QCOMPARE(live.Field("Name"), QStringLiteral("打字中"));
        // The server has it: the forum lists the question once the hidden
        // page's request is through.
        auto forumLists = [&] {
            const QUrl forum(server.Address() + "/phpBB/index.php");
            return live.Loads([&] { live.window.Browser()->Load(forum); }) &&
                   live.PageText().contains("hidden");
        };
        // Retried until the hidden page's request has reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(forumLists(), kLoadTimeoutMs);
    }

    void unreachableServerShowsOurPage() {
        int port = 0;
        {
            // A port that was free a moment ago and is closed again once the probe goes out of
            // scope, so nothing answers there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);
        Live live(address);
        live.window.show();
        QTRY_VERIFY_WITH_TIMEOUT(live.window.Browser() != nullptr &&
                                     live.PageText().contains("连不上排行榜服务器"),
                                 kLoadTimeoutMs);
        const QString page = live.PageText();
        // The offline page names the chart address and the command that would start a server on
        // that port.
        QVERIFY2(page.contains(address + "/Zuzu/addrecord/chart.php"), qPrintable(page));
        QVERIFY(
            page.contains("zuzu-server --db zuzu.db --listen 127.0.0.1:" + QString::number(port)));
        // Registering offline fills nothing and shows the same page.
        live.window.RegisterClick();
        QTRY_VERIFY_WITH_TIMEOUT(live.PageText().contains("连不上排行榜服务器") &&
                                     live.window.Browser()->Url().scheme() == "data",
                                 kLoadTimeoutMs);
        // The state stays Registering, since the offline page is not a leaderboard page to fill.
        QCOMPARE(live.window.PageState(), TfrmReg::TPageState::Registering);
        QVERIFY(MessageBox::Shown().isEmpty());
    }
};

QTEST_MAIN(LeaderboardTest)
#include "LeaderboardTest.moc"
