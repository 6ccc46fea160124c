/*
 * Builds the teach window and connects its boxes to conversation::TTeacher and to the community
 * server. The two teach buttons turn the boxes into a GBK TTeachForm and hand it to teacher_,
 * along with target_, the upload consent and the server. The teacher then reports back through the
 * ITeachSite overrides. These forward to services_ callbacks or to navigator_, and redraw the
 * element tree. The download button fetches the shared knowledge with network_, stopping at a size
 * cap. It merges that knowledge with the local community file, asks the owner, replaces the file
 * atomically and has the engine learn it.
 */
#include "gui/FrmEdit.h"

#include "core/conversation/CommunityKnowledge.h"
#include "gui/FileDialog.h"
#include "gui/MessageBox.h"
#include "gui/WebNavigator.h"
#include "text/FileIo.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zuzu::gui {
namespace {

// The widgets hold UTF-16, while the knowledge file and teach code work in GBK bytes. GBK text
// crosses over through these two helpers.
QString FromGbk(std::string_view gbk) {
    return QString::fromStdU16String(text::GbkToUtf16(gbk));
}

std::string ToGbk(const QString& s) {
    return text::Utf16ToGbk(s.toStdU16String());
}

// Each entry is one display line of the help box, broken by hand. The box below is sized to show
// exactly these eleven lines, with no wrapping.
const char* const kHelpLines[] = {
    "     输入问题和回答，精",
    "灵就可以学习到新的知",
    "识了。",
    "    如果您的电脑可以上",
    "网，就可以将您教它的",
    "知识上传到服务器。同",
    "样您也可以下载这些知",
    "识数据。",
    "    希望通过大家共同努",
    "力，让精灵变得更聪明",
    "。",
};

// Trees up to this size open fully; larger ones open as the owner clicks.
constexpr std::size_t kExpandedTreeNodes = 2'000;

// The download is read no further than this, whatever the server says.
constexpr int kDownloadTimeoutMs = 60'000;

} // namespace

TFrmEdit::TFrmEdit(TTeachServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("FrmEdit"));
    setWindowTitle(tr("对话学习"));
    // The window's own navigator is kept in ownNavigator_ so that SetNavigator(nullptr) can return
    // to it. Both it and network_ are children of the window, so Qt deletes them with it.
    ownNavigator_ = new TNetworkNavigator(this);
    navigator_ = ownNavigator_;
    network_ = new QNetworkAccessManager(this);

    auto* add = new QGroupBox(tr("增加"), this);
    auto* grid = new QGridLayout;
    // Puts a label in column 0 and a new line edit in column 1 of grid row r. The edit is stored
    // through the reference, so the member pointer passed in is set.
    auto row = [&](int r, const QString& label, QLineEdit*& edit, const char* name) {
        grid->addWidget(new QLabel(label, add), r, 0);
        edit = new QLineEdit(add);
        edit->setObjectName(QString::fromLatin1(name));
        grid->addWidget(edit, r, 1);
    };
    row(0, tr("问题"), question_, "QuestionEdit");
    // Builds rows 1 to 5. For example, i = 0 gives grid row 1, caption "回答1", object name
    // "AnswerEdit1" and answers_[0].
    for (int i = 0; i < 5; ++i) {
        const std::string name = "AnswerEdit" + std::to_string(i + 1);
        row(i + 1, tr("回答%1").arg(i + 1), answers_[static_cast<std::size_t>(i)], name.c_str());
    }
    grid->addWidget(new QLabel(tr("至少要有一个备选答案。"), add), 6, 1);
    row(7, tr("附加命令行"), command_, "CommandEdit");
    grid->addWidget(
        new QLabel(tr("附加命令是执行此对话时的操作，可以是命令也可以是网址        "), add), 8, 1);
    grid->addWidget(new QLabel(tr("例如 mspaint  或  http://www.zuzu-pet.example  "), add), 9, 1);

    auto* buttons = new QVBoxLayout;
    // Connects the new button's click to the given member handler and stacks it in the button
    // column. It returns the button so that download_ can be kept.
    auto button = [&](const QString& caption, const char* name, void (TFrmEdit::*handler)()) {
        auto* b = new QPushButton(caption, add);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    // "&D" and friends: the letter is the accelerator, as the captions say.
    button(tr("&D加入并重置"), "TeachAndClearButton", &TFrmEdit::TeachAndClear);
    button(tr("&S加入并保留"), "TeachAndKeepButton", &TFrmEdit::TeachAndKeep);
    button(tr("&C重置"), "ClearButton", &TFrmEdit::ClearBoxes);
    upload_ = new QCheckBox(tr("我同意上传"), add);
    upload_->setObjectName(QStringLiteral("UploadBox"));
    // The box starts checked, but showEvent resets it from the connection every time the window is
    // shown.
    upload_->setChecked(true);
    upload_->setStyleSheet(QStringLiteral("QCheckBox { color: blue; }"));
    buttons->addWidget(upload_);
    download_ = button(tr("下载知识"), "DownloadButton", &TFrmEdit::DownloadShared);
    buttons->addStretch();

    auto* help = new QPlainTextEdit(add);
    help->setObjectName(QStringLiteral("HelpBox"));
    help->setReadOnly(true);
    QStringList lines;
    for (const char* line : kHelpLines) {
        lines.append(QString::fromUtf8(line));
    }
    help->setPlainText(lines.join(QLatin1Char('\n')));
    // The eleven lines are the box's own lines: all of them show, unwrapped.
    help->setLineWrapMode(QPlainTextEdit::NoWrap);
    help->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    help->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is eleven line spacings plus 16 pixels for the frame. The width is measured on
    // one full help line, plus 32 pixels.
    help->setFixedHeight(help->fontMetrics().lineSpacing() * 11 + 16);
    help->setFixedWidth(
        help->fontMetrics().horizontalAdvance(QStringLiteral("力，让精灵变得更聪明")) + 32);

    auto* lower = new QHBoxLayout;
    lower->addLayout(buttons);
    lower->addWidget(help);
    auto* addLayout = new QVBoxLayout(add);
    addLayout->addLayout(grid);
    addLayout->addLayout(lower);

    auto* browse = new QGroupBox(tr("浏览"), this);
    auto* browseLayout = new QVBoxLayout(browse);
    browseLayout->addWidget(new QLabel(tr("选择要编辑的知识库文件"), browse));
    auto* fileRow = new QHBoxLayout;
    fileName_ = new QLineEdit(browse);
    fileName_->setObjectName(QStringLiteral("FileNameEdit"));
    auto* choose = new QPushButton(QStringLiteral("..."), browse);
    choose->setObjectName(QStringLiteral("ChooseFileButton"));
    choose->setFixedWidth(32);
    connect(choose, &QPushButton::clicked, this, &TFrmEdit::ChooseFile);
    fileRow->addWidget(fileName_);
    fileRow->addWidget(choose);
    browseLayout->addLayout(fileRow);
    tree_ = new QTreeWidget(browse);
    tree_->setObjectName(QStringLiteral("ElementTree"));
    tree_->setHeaderHidden(true);
    tree_->setMinimumHeight(180);
    browseLayout->addWidget(tree_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(add);
    layout->addWidget(browse, 1);
    resize(560, 660);

    // Until a file is chosen, categories go into example/user.aiml under the home folder, and its
    // tree is shown at once.
    target_ = std::filesystem::path(services_.HomeFolder) / "example" / "user.aiml";
    RebuildTree(QString::fromStdString(target_.string()));
}

TFrmEdit::~TFrmEdit() = default;

void TFrmEdit::SetQuestion(const QString& question) {
    question_->setText(question);
}

QString TFrmEdit::Question() const {
    return question_->text();
}

void TFrmEdit::SetNavigator(IWebNavigator* navigator) {
    // A null argument falls back to the window's own navigator, so navigator_ is never null.
    navigator_ = navigator != nullptr ? navigator : ownNavigator_;
}

IWebNavigator& TFrmEdit::Navigator() {
    return *navigator_;
}

void TFrmEdit::showEvent(QShowEvent* event) {
    // At every showing the connection decides, whatever the owner chose last.
    const bool online = services_.Online ? services_.Online() : IsOnline();
    upload_->setEnabled(online);
    upload_->setChecked(online);
    QWidget::showEvent(event);
}

// Each box is converted to GBK. answers_[i] fills form.Answers[i], so AnswerEdit1 becomes
// Answers[0].
conversation::TTeachForm TFrmEdit::Form() const {
    conversation::TTeachForm form;
    form.Question = ToGbk(question_->text());
    for (std::size_t i = 0; i < answers_.size(); ++i) {
        form.Answers[i] = ToGbk(answers_[i]->text());
    }
    form.Command = ToGbk(command_->text());
    return form;
}

conversation::TTeachOutcome TFrmEdit::TeachCategory() {
    // *this is passed as the teach site, so the teacher's messages, file changes, reloads and
    // uploads come back through the ITeachSite overrides below.
    return teacher_.Teach(Form(), target_, upload_->isChecked(), services_.Server.toStdString(),
                          *this);
}

void TFrmEdit::TeachAndClear() {
    // Whatever happened but a failed write, the boxes are cleared.
    if (TeachCategory() != conversation::TTeachOutcome::WriteFailed) {
        ClearBoxes();
    }
}

void TFrmEdit::TeachAndKeep() {
    TeachCategory();
}

void TFrmEdit::ClearBoxes() {
    question_->clear();
    for (QLineEdit* a : answers_) {
        a->clear();
    }
    command_->clear();
}

void TFrmEdit::ChooseFile() {
    const QString folder =
        QString::fromStdString((std::filesystem::path(services_.HomeFolder) / "example").string());
    // The dialog opens in example/ under the home folder. An empty result means the owner
    // cancelled, and target_ is left as it was.
    const QString chosen = FileDialog::GetOpenFileName(this, tr("选择知识库文件"), folder,
                                                       tr("知识库文件 (*.aiml);;All files (*)"));
    if (!chosen.isEmpty()) {
        target_ = std::filesystem::path(chosen.toStdString());
        fileName_->setText(chosen);
    }
    // The tree is rebuilt from the field's text in either case. Before any choice that text is
    // empty, and RebuildTree then just clears the tree.
    RebuildTree(fileName_->text());
}

// nodes is a flat list in which Parent is the index of an earlier node, or negative for a
// top-level node. items grows in step with nodes, so items[n.Parent] is already the parent item.
// For example, Parents -1, 0, 0 give one root with two children. Repainting is off while the items
// are built.
void TFrmEdit::RebuildTree(const QString& file) {
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    std::vector<QTreeWidgetItem*> items;
    const std::vector<conversation::TTreeNode> nodes =
        file.isEmpty() ? std::vector<conversation::TTreeNode>()
                       : conversation::ElementTreeOfFile(std::filesystem::path(file.toStdString()));
    items.reserve(nodes.size());
    for (const conversation::TTreeNode& n : nodes) {
        QTreeWidgetItem* item =
            n.Parent < 0 ? new QTreeWidgetItem(tree_)
                         : new QTreeWidgetItem(items[static_cast<std::size_t>(n.Parent)]);
        item->setText(0, FromGbk(n.Text));
        items.push_back(item);
    }
    // A knowledge file is small enough to be read whole at a glance.
    if (nodes.size() <= kExpandedTreeNodes) {
        tree_->expandAll();
    }
    tree_->setUpdatesEnabled(true);
}

void TFrmEdit::ShowMessage(const std::string& utf8) {
    // The text arrives as UTF-8, so fromStdString decodes it directly.
    MessageBox::Information(this, windowTitle(), QString::fromStdString(utf8));
}

void TFrmEdit::FileChanged(const std::filesystem::path& file) {
    // Called after the teacher writes a file. The tree shows the new content, and focus returns to
    // the question box for the next category.
    RebuildTree(QString::fromStdString(file.string()));
    question_->setFocus();
}

void TFrmEdit::LoadKnowledgeFile(const std::filesystem::path& file) {
    // This does nothing when no reload callback was given.
    if (services_.LoadKnowledgeFile) {
        services_.LoadKnowledgeFile(file.string());
    }
}

void TFrmEdit::PutIntoInputLine(const std::string& gbkQuestion) {
    if (services_.PutIntoInputLine) {
        // The teacher's question is GBK, and the main window's input line takes it as QString.
        services_.PutIntoInputLine(FromGbk(gbkQuestion));
    }
}

void TFrmEdit::Upload(const std::string& address) {
    // The upload is a navigation to the address. Each upload then earns 5 experience points when
    // the callback is set, whatever the navigation's outcome.
    navigator_->NavigateTo(QString::fromStdString(address));
    if (services_.IncreaseExp) {
        services_.IncreaseExp(5);
    }
}

void TFrmEdit::DownloadShared() {
    const QString address =
        QString::fromStdString(conversation::KnowledgeAddress(services_.Server.toStdString()));
    QNetworkRequest request{QUrl(address)};
    // The transfer is given up after 60 seconds without data.
    request.setTransferTimeout(kDownloadTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    // The button stays disabled until finished fires, so this button cannot start a second request
    // meanwhile.
    download_->setEnabled(false);
    // This flag is shared by both handlers. The progress handler sets it before aborting, so
    // finished can tell a size abort from a network error.
    auto tooLarge = std::make_shared<bool>(false);
    connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
            // The check is against the bytes received so far. A reply one byte over the cap is
            // aborted, and the flag makes the abort happen only once.
            if (received > static_cast<qint64>(limits::kMaxCommunityKnowledgeBytes) && !*tooLarge) {
                *tooLarge = true;
                reply->abort();
            }
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge] {
        // The reply is released with deleteLater because this code runs inside the reply's own
        // signal.
        reply->deleteLater();
        download_->setEnabled(true);
        // An abort for size also ends with an error, so the flag is tested first to show the size
        // message instead of the error string.
        if (*tooLarge) {
            ShowMessage("下载的知识文件太大，没有保存。");
        } else if (reply->error() != QNetworkReply::NoError) {
            ShowMessage("无法下载共享知识：" + reply->errorString().toStdString());
        } else {
            SharedKnowledgeArrived(reply->readAll());
        }
        // The signal is emitted after every outcome: too large, failed or arrived.
        emit DownloadEnded();
    });
}

void TFrmEdit::SharedKnowledgeArrived(const QByteArray& body) {
    const std::filesystem::path file =
        std::filesystem::path(services_.HomeFolder) / std::string(conversation::kCommunityFile);
    // The local community file is read with the same cap. If the read fails, the import gets an
    // empty view and works as if there were no local copy.
    const text::TReadResult current =
        text::ReadWholeFile(file, limits::kMaxCommunityKnowledgeBytes);
    const conversation::TCommunityImport shared = conversation::ImportCommunityKnowledge(
        std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
        current.Ok() ? std::string_view(current.bytes) : std::string_view());
    if (!shared.Ok) {
        ShowMessage(shared.Error);
        return;
    }
    QString question = tr("共享知识里有 %1 个问题，其中 %2 个是新的。")
                           .arg(shared.Categories)
                           .arg(shared.NewQuestions);
    // Only when commands were dropped does the question mention them.
    if (shared.DroppedCommands > 0) {
        question += tr("有 %1 个不是网址的附加命令已经去掉。").arg(shared.DroppedCommands);
    }
    question +=
        tr("\n要把它们保存到 %1 并马上学会吗？")
            .arg(QString::fromUtf8(conversation::kCommunityFile.data(),
                                   static_cast<qsizetype>(conversation::kCommunityFile.size())));
    // Nothing is written unless the owner answers Yes.
    if (MessageBox::Question(this, windowTitle(), question) != QMessageBox::Yes) {
        return;
    }
    std::error_code ec;
    // The error_code overload keeps a failure from throwing. The write below then reports the
    // problem.
    std::filesystem::create_directories(file.parent_path(), ec);
    const text::TWriteResult written = text::ReplaceFileAtomically(file, shared.Document);
    if (!written.Ok()) {
        // A read-only file gets its own text. Any other failure is described by strerror of the
        // saved errno value.
        ShowMessage("无法保存 " + file.string() + "：" +
                    (written.status == text::TWriteStatus::ReadOnly
                         ? std::string("文件是只读的")
                         : std::string(std::strerror(written.error))));
        return;
    }
    // The file is written before the engine is asked to learn it, so the engine reads the new
    // content.
    LoadKnowledgeFile(file);
}

} // namespace zuzu::gui
