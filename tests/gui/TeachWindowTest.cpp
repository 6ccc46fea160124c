// The teach dialogue under Qt's offscreen platform: the buttons around the
// teaching core, and the whole round on loopback with the real community
// server: two pets teach a pair, a third downloads the shared knowledge
// and answers it.

#include "core/conversation/CnChat.h"
#include "gui/FileDialog.h"
#include "gui/FrmEdit.h"
#include "gui/MessageBox.h"
#include "gui/WebNavigator.h"
#include "platform/DateTimeFormat.h"
#include "platform/FakeClock.h"
#include "platform/FakeOpener.h"
#include "text/Gbk.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zuzu;
using namespace zuzu::gui;

namespace {

// This is a GBK-declared AIML document with no categories. Every Pet starts from it as
// example/user.aiml.
constexpr const char* kEmptyUser = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<aiml/>\n";

// Missing parent folders are created first so nested paths such as example/user.aiml can be
// written. The bytes are written in binary and unchanged.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Returns the whole file as raw bytes, or an empty string if it cannot be opened.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps each URL it is asked to open instead of opening it, so tests can count uploads and check
// their query strings.
class RecordingNavigator final : public IWebNavigator {
public:
    void NavigateTo(const QString& url) override { Urls.append(url); }
    QStringList Urls;
};

// A home folder with an empty user.aiml and the window on it.
struct Pet {
    // The default server is port 1 on loopback. The download test relies on nothing listening
    // there.
    explicit Pet(const QString& server = QStringLiteral("http://127.0.0.1:1")) {
        home = std::filesystem::path(dir.path().toStdString());
        WriteFile(home / "example/user.aiml", kEmptyUser);
        TTeachServices s;
        s.HomeFolder = home.string();
        // Each service writes into a field of this Pet. Online reads the online field on every
        // call, so a later change takes effect at the next showing.
        s.LoadKnowledgeFile = [this](const std::string& f) {
            Loaded.append(QString::fromStdString(f));
        };
        s.PutIntoInputLine = [this](const QString& q) { InputLine = q; };
        s.IncreaseExp = [this](int n) { Exp += n; };
        s.Online = [this] { return online; };
        s.Server = server;
        window = std::make_unique<TFrmEdit>(std::move(s));
    }
    QLineEdit* Box(const char* name) const { return window->findChild<QLineEdit*>(name); }
    void Press(const char* name) const { window->findChild<QPushButton*>(name)->click(); }
    // All five answer boxes are always set, and those beyond the given answers are emptied. For
    // example, {"嗨", {}, {}, "a&b"} fills boxes 1 and 4 and empties box 5.
    void Fill(const QString& q, const QStringList& answers, const QString& command = {}) const {
        Box("QuestionEdit")->setText(q);
        for (int i = 0; i < 5; ++i) {
            Box(QStringLiteral("AnswerEdit%1").arg(i + 1).toLatin1().constData())
                ->setText(i < answers.size() ? answers[i] : QString());
        }
        Box("CommandEdit")->setText(command);
    }
    // Walks the tree depth first and puts two dots in front of each line per level. A category
    // under aiml, at depth 1, becomes "..Element \"category\"".
    QStringList TreeLines() const {
        QStringList lines;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            lines.append(QString(depth * 2, QLatin1Char('.')) + item->text(0));
            for (int i = 0; i < item->childCount(); ++i) {
                walk(item->child(i), depth + 1);
            }
        };
        for (int i = 0; i < window->Tree()->topLevelItemCount(); ++i) {
            walk(window->Tree()->topLevelItem(i), 0);
        }
        return lines;
    }

    // Members are destroyed in reverse order, so the window goes before the temporary folder it
    // works in.
    QTemporaryDir dir;
    std::filesystem::path home;
    bool online = true;
    QStringList Loaded;
    QString InputLine;
    int Exp = 0;
    std::unique_ptr<TFrmEdit> window;
};

} // namespace

class TeachWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::SetRecording(true); }
    void init() { MessageBox::ClearShown(); }

    void teachKeepTwiceWritesAndUploadsOnce() {
        Pet pet;
        RecordingNavigator nav;
        pet.window->SetNavigator(&nav);
        pet.window->show();
        pet.Fill(QStringLiteral("你好？"), {QStringLiteral("嗨"), {}, {}, QStringLiteral("a&b")});
        pet.Press("TeachAndKeepButton");
        pet.Press("TeachAndKeepButton");
        // Two presses with the same content give one upload. In the query, each character of the
        // question is followed by a space and the question mark is dropped. Empty answers 2 and 3
        // are left out while the fourth keeps its name an4, and & is sent as %26.
        QCOMPARE(nav.Urls.size(), 1);
        QVERIFY(nav.Urls[0].endsWith(
            QStringLiteral("?qu=%E4%BD%A0%20%E5%A5%BD%20&an1=%E5%97%A8&an4=a%26b")));
        // An experience of 5 and a single <category> in the file show that the second press added
        // nothing.
        QCOMPARE(pet.Exp, 5);
        QCOMPARE(pet.InputLine, QStringLiteral("你好？"));
        QCOMPARE(pet.Loaded,
                 QStringList{QString::fromStdString((pet.home / "example/user.aiml").string())});
        QCOMPARE(pet.Box("QuestionEdit")->text(), QStringLiteral("你好？")); // kept
        const std::string file = text::GbkToUtf8(ReadFile(pet.home / "example/user.aiml"));
        QCOMPARE(QString::fromStdString(file).count(QStringLiteral("<category>")), 1);
        // Only the two non-empty answers become li items, and the pattern holds the spaced
        // question without its question mark.
        const QStringList expected = {
            QStringLiteral("Element \"aiml\""),         QStringLiteral("..Element \"category\""),
            QStringLiteral("....Element \"pattern\""),  QStringLiteral("......你 好"),
            QStringLiteral("....Element \"template\""), QStringLiteral("......Element \"random\""),
            QStringLiteral("........Element \"li\""),   QStringLiteral("..........嗨"),
            QStringLiteral("........Element \"li\""),   QStringLiteral("..........a&b"),
        };
        QCOMPARE(pet.TreeLines(), expected);
        QVERIFY(MessageBox::Shown().isEmpty());
    }

    void teachAndClearShowsTheMessageThenClears() {
        Pet pet;
        RecordingNavigator nav;
        pet.window->SetNavigator(&nav);
        pet.Fill(QStringLiteral("问"), {QString(), QStringLiteral("二")}, QStringLiteral("calc"));
        // Teach-and-clear records one message and then empties the question, answer and command
        // boxes.
        pet.Press("TeachAndClearButton");
        QCOMPARE(MessageBox::Shown(), QStringList{QStringLiteral("对话学习|输入信息")});
        QCOMPARE(pet.Box("QuestionEdit")->text(), QString());
        QCOMPARE(pet.Box("AnswerEdit2")->text(), QString());
        QCOMPARE(pet.Box("CommandEdit")->text(), QString());
    }

    void aBrokenFileKeepsTheBoxesAndSendsNothing() {
        Pet pet;
        RecordingNavigator nav;
        pet.window->SetNavigator(&nav);
        // A malformed user file makes teaching fail before anything changes. One message is
        // recorded, the boxes are kept, nothing is uploaded or loaded, and the file's bytes stay
        // as they were.
        WriteFile(pet.home / "example/user.aiml", "<aiml><category></aiml>");
        pet.Fill(QStringLiteral("问"), {QStringLiteral("答")});
        pet.Press("TeachAndClearButton");
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY(MessageBox::Shown()[0].contains(QStringLiteral("不是格式正确的 XML")));
        QCOMPARE(pet.Box("QuestionEdit")->text(), QStringLiteral("问"));
        QVERIFY(nav.Urls.isEmpty());
        QVERIFY(pet.Loaded.isEmpty());
        QCOMPARE(ReadFile(pet.home / "example/user.aiml"), std::string("<aiml><category></aiml>"));
    }

    // The upload box's enabled and checked states follow Online again at every show, not only at
    // construction.
    void everyShowingSetsTheUploadBoxFromTheConnection() {
        Pet pet;
        auto* box = pet.window->findChild<QCheckBox*>("UploadBox");
        pet.online = false;
        pet.window->show();
        QVERIFY(!box->isEnabled());
        QVERIFY(!box->isChecked());
        pet.window->hide();
        pet.online = true;
        pet.window->show();
        QVERIFY(box->isEnabled());
        QVERIFY(box->isChecked());
    }

    void chooseFileRebuildsTheTreeFromTheNameBox() {
        Pet pet;
        const auto other = pet.home / "example/other.aiml";
        WriteFile(other, "<aiml><category><pattern>X</pattern></category></aiml>");
        FileDialog::ClearAsked();
        FileDialog::SetNextFileName(QString::fromStdString(other.string()));
        pet.Press("ChooseFileButton");
        // The recorded request ends with the example folder and the AIML filter, joined by "|".
        QCOMPARE(FileDialog::Asked().size(), 1);
        QVERIFY(FileDialog::Asked()[0].endsWith(
            QStringLiteral("/example|知识库文件 (*.aiml);;All files (*)")));
        QCOMPARE(pet.window->TargetFile(), other);
        // The chosen file gives four lines: aiml, category, pattern and the text X.
        QCOMPARE(pet.TreeLines().size(), 4);
        // A cancel keeps the target and rebuilds from the box as edited.
        pet.Box("FileNameEdit")->setText(QStringLiteral("/no/such.aiml"));
        FileDialog::SetNextFileName(QString());
        pet.Press("ChooseFileButton");
        QCOMPARE(pet.window->TargetFile(), other);
        QVERIFY(pet.TreeLines().isEmpty());
    }

    // The whole round on loopback with the real server.
    void twoPetsShareAPairAndAThirdLearnsIt() {
        // ZUZU_SERVER_PROGRAM is empty when the server was not built, and then this test is
        // skipped.
        if (QStringLiteral(ZUZU_SERVER_PROGRAM).isEmpty()) {
            QSKIP("built without zuzu-server");
        }
        // Listening on port 0 makes the system pick a free port. The probe then closes so the
        // server can bind that port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QTemporaryDir serverDir;
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(ZUZU_SERVER_PROGRAM),
                     {QStringLiteral("--db"), serverDir.filePath(QStringLiteral("zuzu.db")),
                      QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
        QVERIFY(server.waitForStarted());
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // Connection attempts are repeated for up to 10 seconds until the server accepts, so no
        // teaching starts before it listens.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(200);
            },
            10'000));

        auto teachOnServer = [&](const QString& owner) {
            Pet pet(base);
            // The navigator is parented to the window and goes away with it. Its network access
            // manager also sends the registration, so the owner cookie it receives goes with the
            // upload.
            auto* nav = new TNetworkNavigator(pet.window.get());
            // Registering gives this pet's browser its owner cookie, so the
            // server counts the two pets as two teachers.
            QNetworkRequest reg(QUrl(base + QStringLiteral("/Zuzu/addrecord/logon.php")));
            reg.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
            QNetworkReply* r =
                nav->Network().post(reg, (QStringLiteral("Name=") + owner +
                                          QStringLiteral("&Petname=p&Exp=1&Angel=0&Devil=0&Age=1"))
                                             .toUtf8());
            // Waits for the registration reply, requires HTTP 200, and releases the reply through
            // the event loop.
            QVERIFY(QTest::qWaitFor([r] { return r->isFinished(); }, 10'000));
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            r->deleteLater();
            pet.window->SetNavigator(nav);
            pet.window->show();
            // The spy is made before the press so the Finished emission cannot be missed. Its
            // second argument is the upload's HTTP status.
            QSignalSpy finished(nav, &TNetworkNavigator::Finished);
            pet.Fill(QStringLiteral("你会飞吗？"), {QStringLiteral("当然会 & 飞得高")},
                     QStringLiteral("calc"));
            pet.Press("TeachAndKeepButton");
            QVERIFY(finished.wait(10'000));
            QCOMPARE(finished.at(0).at(1).toInt(), 200);
        };
        teachOnServer(QStringLiteral("a"));
        teachOnServer(QStringLiteral("b"));
        // A failed QVERIFY inside the lambda only returns from the lambda, so the test result is
        // checked here before going on.
        if (QTest::currentTestFailed()) {
            return;
        }

        Pet third(base);
        // The bot learns both the user file and the community file, so the downloaded pairs can be
        // answered once loaded.
        WriteFile(third.home / "startup.xml",
                  "<bots><bot id=\"t\"><learn>example/user.aiml</learn>"
                  "<learn>example/community.aiml</learn></bot><sentence-splitters>"
                  "<splitter value=\".?\"/></sentence-splitters></bots>");
        platform::FakeOpener opener{true};
        platform::FakeClock clock;
        platform::FixedDateTimeFormatter formatter;
        // A real chat engine is used. WaitForLoader makes the startup knowledge be in place before
        // the download adds to it.
        conversation::TCnChat chat(third.home, third.home, opener, nullptr, nullptr, clock,
                                   formatter);
        chat.Start();
        chat.WaitForLoader();
        TTeachServices s;
        s.HomeFolder = third.home.string();
        // Loading is forwarded to the engine, so the downloaded community file becomes part of its
        // answers.
        s.LoadKnowledgeFile = [&chat](const std::string& f) { chat.LoadKnowledgeFile(f); };
        s.Server = base;
        TFrmEdit window(std::move(s));
        QSignalSpy ended(&window, &TFrmEdit::DownloadEnded);
        // Yes is queued as the answer to the question the download asks.
        MessageBox::SetNextAnswer(QMessageBox::Yes);
        window.findChild<QPushButton*>("DownloadButton")->click();
        QVERIFY(ended.wait(10'000));
        QCOMPARE(MessageBox::Shown().size(), 1);
        // Both teachers taught the same pair, and the download counts it as one question, which is
        // new.
        QVERIFY2(MessageBox::Shown()[0].contains(
                     QStringLiteral("共享知识里有 1 个问题，其中 1 个是新的")),
                 qPrintable(MessageBox::Shown()[0]));
        const std::string kept = text::GbkToUtf8(ReadFile(third.home / "example/community.aiml"));
        // The & in the answer must be stored escaped as &amp; in the community file.
        QVERIFY2(kept.find("<li>当然会 &amp; 飞得高</li>") != std::string::npos, kept.c_str());
        QVERIFY2(kept.find("calc") == std::string::npos, kept.c_str()); // not a web address
        // The engine is asked in GBK without the question mark and has to give back the shared
        // answer.
        QCOMPARE(QString::fromStdString(text::GbkToUtf8(chat.Respond(text::Utf8ToGbk("你会飞吗")))),
                 QStringLiteral("当然会 & 飞得高"));

        // The server is stopped and waited for, so it does not outlive the test.
        server.terminate();
        QVERIFY(server.waitForFinished(10'000));
    }

    // With no server at port 1, the download has to end with one failure message and without
    // creating community.aiml.
    void aServerThatIsDownIsReported() {
        Pet pet(QStringLiteral("http://127.0.0.1:1"));
        QSignalSpy ended(pet.window.get(), &TFrmEdit::DownloadEnded);
        pet.Press("DownloadButton");
        QVERIFY(ended.wait(10'000));
        QCOMPARE(MessageBox::Shown().size(), 1);
        QVERIFY(MessageBox::Shown()[0].contains(QStringLiteral("无法下载共享知识")));
        QVERIFY(!std::filesystem::exists(pet.home / "example/community.aiml"));
    }
};

QTEST_MAIN(TeachWindowTest)
#include "TeachWindowTest.moc"
