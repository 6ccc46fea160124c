/*
 * Builds the pet's main window: a picture panel with a read-only memo, a one-line input, tip and
 * adoption buttons, picture buttons for the pet's own actions, and one popup menu shared by right
 * clicks, the menu button and the tray icon. The window owns the icon animation and the TPetLife,
 * and passes itself to TPetLife twice so it can receive the life thread's calls. PostAction,
 * ReportLifeError, RefillChart and SetNeedBars hand those calls to the UI thread through queued
 * invocations. The other windows and the conversation engine arrive later through Attach and may
 * stay null. Every way of ending goes through ExitSequence, which runs once and sets exited_;
 * after that, typed lines and actions are ignored.
 */
#include "gui/FrmZuzuMain.h"

#include "core/conversation/CnChat.h"
#include "core/conversation/TypedLine.h"
#include "core/pet/PetConfig.h"
#include "gui/Artwork.h"
#include "gui/FrmEdit.h"
#include "gui/FrmLoadAGT.h"
#include "gui/FrmReg.h"
#include "gui/FrmScan.h"
#include "gui/FrmView.h"
#include "gui/MessageBox.h"
#include "platform/Autostart.h"
#include "platform/Opener.h"
#include "text/Display.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>

namespace zuzu::gui {
namespace {

// Turns GBK bytes into a QString through UTF-16.
QString FromGbk(std::string_view gbk) {
    return QString::fromStdU16String(text::GbkToUtf16(gbk));
}

// Turns a QString back into GBK bytes, the form the engine, the player and lastInput_ use.
std::string ToGbk(const QString& s) {
    return text::Utf16ToGbk(s.toStdU16String());
}

// The picture panel: the pet's background, drawn once per size.
class TPicturePanel final : public QWidget {
public:
    explicit TPicturePanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("suiImagePanel1"));
    }

protected:
    // Renders the SVG again only when its pixmap does not match the size in device pixels. If the
    // SVG gives a null pixmap, a plain cream fill is used instead.
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        if (cache_.size() != size() * dpr) {
            cache_ = SvgPixmap(QStringLiteral(":/zuzu/panel.svg"), size(), dpr);
        }
        QPainter painter(this);
        if (cache_.isNull()) {
            painter.fillRect(rect(), QColor(255, 244, 222));
        } else {
            painter.drawPixmap(0, 0, cache_);
        }
    }

private:
    QPixmap cache_;
};

// The icon comes from :/zuzu/<picture>.svg and is 3 pixels smaller than the button each way, so
// 25x26 gives 22x23. NoFocus means a click does not take the keyboard focus.
QToolButton* PictureButton(QWidget* parent, const char* name, const char* picture, QRect place) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setGeometry(place);
    button->setIcon(SvgIcon(QStringLiteral(":/zuzu/%1.svg").arg(QLatin1String(picture))));
    button->setIconSize(place.size() - QSize(3, 3));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// "\r\n" is replaced first as one unit, so a Windows line break becomes one space, not two. Then
// lone CR and LF and the Unicode line and paragraph separators are replaced, so "a\r\nb\nc"
// becomes "a b c".
QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar breakChar : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)}) {
        text.replace(breakChar, QLatin1Char(' '));
    }
    return text;
}

// Qt::Tool with stays-on-top keeps the pet floating above other windows.
TFrmZuzuMain::TFrmZuzuMain(const TMainWindowServices& services)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowContextHelpButtonHint),
      services_(services) {
    setObjectName(QStringLiteral("FrmZuzuMain"));
    setWindowTitle(tr("乐乐雀系列 3.21"));
    setFixedSize(406, 300);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::CustomContextMenu);

    // Each animation frame becomes both the window icon and, once it exists, the tray icon.
    animation_ = std::make_unique<TIconAnimation>(*services_.Clock);
    connect(animation_.get(), &TIconAnimation::IconChanged, this, [this](const QIcon& icon) {
        setWindowIcon(icon);
        if (tray_ != nullptr) {
            tray_->setIcon(icon);
        }
    });
    // Frame 1 is set before the animation starts, so the window has an icon from the start.
    setWindowIcon(animation_->Icon(1));

    // The pet's data lives in the config file in HomeFolder. This window is passed twice, once for
    // each of the callbacks TPetLife needs.
    life_ = std::make_unique<pet::TPetLife>(services_.HomeFolder + "/" +
                                                std::string(pet::config::kFileName),
                                            *services_.Player, *services_.Clock, *this, *this);

    // BuildMenu must run before BuildTray, because the tray uses popAction_ as its context menu.
    // animation_ must exist before BuildTray, which takes frame 1 from it.
    BuildControls();
    BuildMenu();
    BuildTray();
    if (tray_ == nullptr) {
        // Without a tray the window keeps its taskbar entry: the close box
        // then minimises it, and the taskbar is the way back.
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    }
    // Reads the two tip examples from config.ini once, when the window is built.
    FillTips();
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popAction_->popup(mapToGlobal(at)); });
}

// The animation is stopped before anything else, so no IconChanged signal arrives while the window
// is being torn down.
TFrmZuzuMain::~TFrmZuzuMain() {
    // The life thread posts to this window: it ends before the window goes.
    animation_->Stop();
    life_.reset();
}

QString TFrmZuzuMain::Title() const {
    return windowTitle();
}

// The panel covers the whole fixed 406x300 window, and every control is its child.
void TFrmZuzuMain::BuildControls() {
    auto* panel = new TPicturePanel(this);
    panel->setGeometry(0, 0, 406, 300);

    QFont memoFont = font();
    memoFont.setPixelSize(13);

    Memo1 = new QTextEdit(panel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(147, 61, 189, 80);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFont(memoFont);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: #5a3b1e; }"));
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->viewport()->setCursor(Qt::PointingHandCursor);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popAction_->popup(Memo1->mapToGlobal(at)); });

    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(144, 169, 190, 19);
    Edit1->setFrame(false);
    // Limits typed input to limits::kMaxTypedChars characters.
    Edit1->setMaxLength(limits::kMaxTypedChars);
    Edit1->setStyleSheet(
        QStringLiteral("QLineEdit { background: #fffdf6; color: #3d2a14; border-radius: 3px; "
                       "padding: 0 3px; }"));
    // Pressing Return sends the line; there is no send button.
    connect(Edit1, &QLineEdit::returnPressed, this, &TFrmZuzuMain::SendTypedLine);

    const QString buttonStyle = QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffd98a, "
        "stop:1 #f4a63c); color: #5a3210; border: 1px solid #c97d22; border-radius: 9px; "
        "padding: 1px 4px; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffe6ad, "
        "stop:1 #f7b457); }"
        "QPushButton:pressed { background: #e8952d; }");
    auto* tips = new QPushButton(tr("提示"), panel);
    tips->setObjectName(QStringLiteral("RzBitBtn1"));
    tips->setGeometry(288, 16, 57, 22);
    tips->setStyleSheet(buttonStyle);
    tips->setFocusPolicy(Qt::NoFocus);
    connect(tips, &QPushButton::clicked, this, &TFrmZuzuMain::ShowTip);

    auto* adopt = new QPushButton(tr("领养"), panel);
    adopt->setObjectName(QStringLiteral("RzBitBtn2"));
    adopt->setGeometry(232, 16, 57, 22);
    adopt->setStyleSheet(buttonStyle);
    adopt->setFocusPolicy(Qt::NoFocus);
    connect(adopt, &QPushButton::clicked, this, &TFrmZuzuMain::OpenAdoption);

    auto* teach = PictureButton(panel, "suiImageButton5", "teach", QRect(354, 164, 25, 26));
    teach->setToolTip(tr("教它回答问题"));
    connect(teach, &QToolButton::clicked, this, &TFrmZuzuMain::OpenTeachDialog);

    auto* menuButton = new QToolButton(panel);
    menuButton->setObjectName(QStringLiteral("RzMenuToolbarButton1"));
    menuButton->setGeometry(354, 253, 52, 28);
    menuButton->setToolTip(tr("用户功能"));
    menuButton->setIcon(SvgIcon(QStringLiteral(":/zuzu/menu.svg")));
    menuButton->setIconSize(QSize(46, 24));
    menuButton->setAutoRaise(true);
    menuButton->setFocusPolicy(Qt::NoFocus);
    connect(menuButton, &QToolButton::clicked, this, &TFrmZuzuMain::ShowUserMenu);

    auto* label = new QLabel(QStringLiteral("Vision:3.21    "), panel);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(264, 0);
    label->setStyleSheet(QStringLiteral("QLabel { color: navy; background: transparent; }"));
    label->adjustSize();

    // The pet's own actions; from here they run like the life thread's.
    struct Action {
        const char* name;
        const char* picture;
        QRect place;
        std::function<void(pet::TPetLife&)> run;
    };
    // Each entry gives an object name, an icon, a place and what the button does to the pet.
    const Action actions[] = {
        {"suiImageButton1", "feed", QRect(28, 20, 25, 26), [](pet::TPetLife& l) { l.FeedPet(); }},
        {"suiImageButton2", "sleep", QRect(60, 36, 25, 26),
         [](pet::TPetLife& l) { l.PutToSleep(); }},
        {"suiImageButton3", "fetch", QRect(88, 60, 25, 26),
         [](pet::TPetLife& l) { l.FetchFood(); }},
        {"suiImageButton4", "idle", QRect(23, 180, 25, 26), [](pet::TPetLife& l) { l.IdleAct(); }},
        {"suiImageButton8", "play", QRect(70, 156, 25, 26),
         [](pet::TPetLife& l) { l.PlayWithPet(pet::PlayForm::Button); }},
    };
    // run is copied out of the local array, because the array ends with this function while the
    // lambda lives on. Each click goes through RunAction, so it is ignored after exit and its
    // errors show as a warning.
    for (const Action& a : actions) {
        auto* button = PictureButton(panel, a.name, a.picture, a.place);
        auto run = a.run;
        connect(button, &QToolButton::clicked, this,
                [this, run] { RunAction([this, run] { run(*life_); }); });
    }
}

void TFrmZuzuMain::BuildMenu() {
    popAction_ = new QMenu(this);
    popAction_->setObjectName(QStringLiteral("popAction"));
    popAction_->setToolTipsVisible(true);
    popAction_->setStyleSheet(
        QStringLiteral("QMenu { background: #fff8ec; border: 1px solid #e0a95c; padding: 4px; }"
                       "QMenu::item { padding: 4px 26px 4px 20px; color: #4a2f12; }"
                       "QMenu::item:selected { background: #f6c98a; border-radius: 4px; }"
                       "QMenu::separator { height: 1px; background: #ecc58f; margin: 3px 8px; }"));
    // A tooltip and a status tip are set only when the hint is not empty.
    auto add = [this](const char* name, const QString& caption, const QString& hint,
                      void (TFrmZuzuMain::*handler)()) {
        QAction* action = popAction_->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) {
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        connect(action, &QAction::triggered, this, handler);
    };
    auto separator = [this](const char* name) {
        popAction_->addSeparator()->setObjectName(QLatin1String(name));
    };
    add("Advance1", tr("卡通的属性"), {}, &TFrmZuzuMain::OpenPetStatus);
    separator("N1");
    add("N3", tr("扫描文件"), tr("扫描后它就知道各种文件的存放位置"), &TFrmZuzuMain::OpenDiskScan);
    add("Hide1", tr("教它对话"), tr("如果它不会回答，在这里教它"), &TFrmZuzuMain::OpenTeachDialog);
    // "&&" shows one "&".
    add("N2", tr("排行榜  &&  论坛"), {}, &TFrmZuzuMain::OpenLeaderboard);
    separator("N5");
    // The autostart item exists only when an autostart entry is configured. Its check mark is read
    // from the platform, not kept by the window.
    if (!services_.AutostartEntry.empty()) {
        startWithSession_ = popAction_->addAction(tr("开机时启动乐乐雀"));
        startWithSession_->setObjectName(QStringLiteral("StartWithSession"));
        startWithSession_->setCheckable(true);
        startWithSession_->setChecked(platform::AutostartEnabled(services_.AutostartEntry));
        connect(startWithSession_, &QAction::triggered, this, &TFrmZuzuMain::SetStartWithSession);
    }
    add("N8", tr("关于.."), {}, &TFrmZuzuMain::ShowAboutBox);
    separator("N6");
    add("EXIT1", tr("退出"), {}, &TFrmZuzuMain::ExitProgram);
}

// With no tray, tray_ stays null, and the constructor then turns the window into a normal window.
void TFrmZuzuMain::BuildTray() {
    if (!services_.UseTray || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    tray_ = new QSystemTrayIcon(animation_->Icon(1), this);
    tray_->setObjectName(QStringLiteral("RxTrayIcon1"));
    tray_->setToolTip(windowTitle());
    tray_->setContextMenu(popAction_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // RxTrayIcon1Click, RxTrayIcon1DblClick
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    ShowAgain();
                }
            });
    tray_->show();
}

// tips_ and tipExamples_ are parallel lists of 11 entries, and the same index picks a tip and its
// example. The forum and search entries are whatever config.ini held at start-up. Tip 1 has an
// empty example, so showing it clears the input line.
void TFrmZuzuMain::FillTips() {
    const pet::TProfileFile config(services_.HomeFolder + "/" +
                                   std::string(pet::config::kFileName));
    const QString forum = FromGbk(pet::config::Read(config, pet::config::kForumAddress));
    const QString search = FromGbk(pet::config::Read(config, pet::config::kSearchSite));
    const QChar q = QLatin1Char('"');
    tips_ = {
        QStringLiteral("到论坛可以看看大家怎么说，可以对我有更多的了解。论坛地址是："),
        QStringLiteral("你可以教我更多的知识，那样我就会越来越聪明了。还可以获得更多经验值。"),
        QStringLiteral("通过扫描文件，我就可以帮助你管理各种文件，你可以说") + q +
            QStringLiteral("我要看看测试用文件。") + q,
        QStringLiteral("直接输入命令可以执行相应的操作，来试一下，进入dos模式的cmd命令"),
        QStringLiteral("可以直接输入文件名来打开文件，比如") + q + QStringLiteral("测试用音乐") +
            q + QStringLiteral("。别忘了，对于我还不了解的文件是需要扫描的。"),
        QStringLiteral("可以直接输入网址，访问网站，试试吧？"),
        QStringLiteral("这里输入文字和我聊天。"),
        QStringLiteral("我会和你用英语对话，练习英语口语。try!"),
        QStringLiteral("我可以做向导，我们一起上网漫游，试试输入") + q +
            QStringLiteral("看看体育新闻。") + q,
        QStringLiteral("我能帮你进行一些设置，") + q + QStringLiteral("我想设置日期") + q +
            QStringLiteral("、") + q + QStringLiteral("添加删除程序") + q + QStringLiteral("等"),
        QStringLiteral("我能帮你打开一些常用的工具，") + q + QStringLiteral("我要画画") + q +
            QLatin1Char(',') + q + QStringLiteral("编辑文件") + q,
    };
    tipExamples_ = {
        forum,
        QString(),
        QStringLiteral("我要看看测试用文件。"),
        QStringLiteral("cmd"),
        QStringLiteral("测试用音乐"),
        search,
        QStringLiteral("你叫什么名字？"),
        QStringLiteral("hi,nice to meet you!"),
        QStringLiteral("看看体育新闻。"),
        QStringLiteral("添加删除程序"),
        QStringLiteral("我想收邮件"),
    };
}

// Any std::exception from starting is logged and shown as a warning, and is not thrown on, so the
// window stays up without a running life.
void TFrmZuzuMain::StartLife() {
    try {
        animation_->Start();
        life_->StartLife();
    } catch (const std::exception& e) {
        LogError("Load Error !", e.what());
        MessageBox::Warning(this, Title(), QStringLiteral("Load Error !"));
    }
}

// Any of these may be null; each Open method checks for that before showing its window.
void TFrmZuzuMain::Attach(TFrmView* view, TfrmLoadAGT* adopt, TfrmReg* board,
                          conversation::IConversation* conversation, TFrmEdit* teach,
                          TFrmScan* scan) {
    view_ = view;
    adopt_ = adopt;
    board_ = board;
    conversation_ = conversation;
    teach_ = teach;
    scan_ = scan;
}

void TFrmZuzuMain::ShowMemo(const std::string& gbk) {
    Memo1->setPlainText(FromGbk(gbk));
}

// The line is flattened with OneLine, trimmed, and sent as GBK to HandleTypedLine. That call may
// ignore the line and keep the input, open something and clear the input, or answer through the
// engine callback. The callback throws when no engine is attached, and the outer catch reports
// that as a speak error. lastInput_ is set only on an answered line and keeps the untrimmed text.
void TFrmZuzuMain::SendTypedLine() {
    if (exited_) {
        return;
    }
    const QString typed = OneLine(Edit1->text());
    // Counted by the save after the reply, or here if speaking fails first.
    std::int32_t experience = 0;
    try {
        const conversation::TTypedLineResult result = conversation::HandleTypedLine(
            ToGbk(typed.trimmed()), *services_.Opener, services_.Files,
            [this](std::string_view line) {
                if (conversation_ == nullptr) {
                    throw std::logic_error("the conversation engine is not running");
                }
                return conversation_->Answer(line);
            });
        switch (result.Outcome) {
        case conversation::TLineOutcome::Ignored:
            return;
        case conversation::TLineOutcome::Opened:
        case conversation::TLineOutcome::OpenedFromIndex:
            Edit1->clear();
            return;
        case conversation::TLineOutcome::Answered:
            break;
        }
        // Shown and spoken as Chinese is written; the engine keeps its spaced form.
        const std::string shown = text::DisplayForm(result.Reply);
        // With an error, the memo keeps its old text, but the reply is still spoken, the input is
        // cleared, and AfterReply gets 0.
        if (result.Error.empty()) {
            // Every answered line counts, even one without a reply.
            experience = 1;
            ShowMemo(shown);
        } else {
            LogError("Date Error !", result.Error);
            MessageBox::Warning(this, Title(), QStringLiteral("Date Error !"));
        }
        services_.Player->SpeakText(shown);
        lastInput_ = ToGbk(typed);
        Edit1->clear();
        try {
            // std::exchange hands the point to AfterReply and sets experience to 0 first. If
            // AfterReply throws something other than TProfileError, the outer catch does not count
            // the point a second time.
            life_->AfterReply(std::exchange(experience, 0));
        } catch (const pet::TProfileError& e) {
            // config.ini cannot be written (unreadable, a folder, read-only):
            // the reply was shown and spoken; the user hears of it once, not
            // at every line.
            LogError("Saving the needs after a reply failed", e.what());
            // exchange returns the old flag, so only the first failure shows a message box; every
            // failure is logged.
            if (!std::exchange(replySaveReported_, true)) {
                MessageBox::Warning(this, Title(), QString::fromUtf8(e.what()));
            }
        }
    } catch (const std::exception& e) {
        LogError("Speak Error !", e.what());
        // Only set when SpeakText failed after a good answer. The point is saved here instead, and
        // a failure to save it is only logged.
        if (experience != 0) {
            try {
                life_->increaseExp(experience);
            } catch (const std::exception& saving) {
                LogError("Saving the experience failed", saving.what());
            }
        }
        MessageBox::Warning(this, Title(), QStringLiteral("Speak Error !"));
    }
}

// tipPicker_, when set, picks the tip and is clamped into 0..kTipCount-1; otherwise the choice is
// random in that range. The tip is spoken and shown, and its example goes into the input, so
// Return sends it.
void TFrmZuzuMain::ShowTip() {
    const int i = tipPicker_ ? std::clamp(tipPicker_(), 0, kTipCount - 1)
                             : static_cast<int>(QRandomGenerator::global()->bounded(kTipCount));
    services_.Player->SpeakText(ToGbk(tips_.at(i)));
    Memo1->setPlainText(tips_.at(i));
    Edit1->setText(tipExamples_.at(i));
}

// The life is paused while the adoption window is open, and the main window hides behind it.
void TFrmZuzuMain::OpenAdoption() {
    if (adopt_ == nullptr) {
        return;
    }
    life_->PauseLife();
    adopt_->show();
    adopt_->raise();
    hide();
}

// The window is shown first, then given the last line that got an answer, converted from GBK.
void TFrmZuzuMain::OpenTeachDialog() {
    if (teach_ == nullptr) {
        return;
    }
    teach_->show();
    teach_->raise();
    teach_->SetQuestion(FromGbk(lastInput_));
}

void TFrmZuzuMain::SetInputLine(const QString& text) {
    Edit1->setText(text);
}

void TFrmZuzuMain::OpenDiskScan() {
    if (scan_ != nullptr) {
        scan_->show();
        scan_->raise();
    }
}

void TFrmZuzuMain::OpenLeaderboard() {
    if (board_ != nullptr) {
        board_->show();
        board_->raise();
    }
}

void TFrmZuzuMain::OpenPetStatus() {
    if (view_ != nullptr) {
        view_->show();
        view_->raise();
    }
}

void TFrmZuzuMain::ShowAboutBox() {
    const QString credits = tr("程序制作：    乐乐雀工作室    zuzu-dev@example.org\t\n"
                               "美工设计：    乐乐雀画室    zuzu-art@example.org\t\n"
                               "\t\n"
                               "有问题就给我们来信吧！");
    MessageBox::Information(this, tr("关于"), credits);
}

// The menu appears at a fixed offset from the window frame's top-left corner, wherever the mouse
// is.
void TFrmZuzuMain::ShowUserMenu() {
    const QRect frame = frameGeometry();
    popAction_->popup(QPoint(frame.left() + 348, frame.top() + 115));
}

// Whether or not the change worked, the check mark is read back from the platform, so after a
// failed attempt to switch on it shows unchecked.
void TFrmZuzuMain::SetStartWithSession(bool on) {
    std::string error;
    if (!platform::SetAutostart(services_.AutostartEntry, on, services_.AutostartCommand, error)) {
        LogError("The autostart entry could not be changed", error);
        MessageBox::Warning(this, windowTitle(), QString::fromStdString(error));
    }
    startWithSession_->setChecked(platform::AutostartEnabled(services_.AutostartEntry));
}

// Once exited_ is set, the close is accepted so the window can go away at the end.
void TFrmZuzuMain::closeEvent(QCloseEvent* event) {
    if (exited_) {
        event->accept();
        return;
    }
    // FormCloseQuery: the close box never ends the pet. Without a tray the
    // window is minimised instead, so it can always come back.
    event->ignore();
    // Hides only when the tray icon can be seen, so the tray offers a way back; otherwise the
    // window is minimised.
    if (tray_ != nullptr && tray_->isVisible()) {
        hide();
    } else {
        showMinimized();
    }
}

// A minimised window is restored before it is shown, raised and activated.
void TFrmZuzuMain::ShowAgain() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

// A TScriptError's message is GBK and others are UTF-8, so each is converted its own way before
// the warning. Nothing runs after exit.
void TFrmZuzuMain::RunAction(const std::function<void()>& action) {
    if (exited_) {
        return;
    }
    try {
        action();
    } catch (const pet::TScriptError& e) {
        MessageBox::Warning(this, Title(), FromGbk(e.what()));
    } catch (const std::exception& e) {
        MessageBox::Warning(this, Title(), QString::fromUtf8(e.what()));
    }
}

void TFrmZuzuMain::SXActionMessage(std::int32_t code) {
    RunAction([this, code] { life_->SXActionMessage(code); });
}

// May be called from the life thread. The queued call runs SXActionMessage on this window's
// thread.
void TFrmZuzuMain::PostAction(std::int32_t code) {
    QMetaObject::invokeMethod(
        this, [this, code] { SXActionMessage(code); }, Qt::QueuedConnection);
}

// The message is turned into a QString before posting, so the queued lambda owns its own copy.
void TFrmZuzuMain::ReportLifeError(const std::string& message) {
    const QString text = QString::fromUtf8(message);
    QMetaObject::invokeMethod(
        this, [this, text] { MessageBox::Warning(this, Title(), text); }, Qt::QueuedConnection);
}

// Brings the window back first, then opens the menu at the mouse pointer.
void TFrmZuzuMain::ShowActionMenu() {
    ShowAgain();
    popAction_->popup(QCursor::pos());
}

// bars is captured by value for the queued call. view_ is checked when the call runs, so chart
// data sent before Attach is dropped.
void TFrmZuzuMain::RefillChart(const std::array<pet::TChartBar, 3>& bars) {
    QMetaObject::invokeMethod(
        this,
        [this, bars] {
            if (view_ != nullptr) {
                view_->RefillChart(bars);
            }
        },
        Qt::QueuedConnection);
}

void TFrmZuzuMain::SetNeedBars(const pet::TNeedIndices& indices) {
    QMetaObject::invokeMethod(
        this,
        [this, indices] {
            if (view_ != nullptr) {
                view_->SetNeedBars(indices);
            }
        },
        Qt::QueuedConnection);
}

// Saves the engine's variables and the pet without ending anything. Errors are only logged, with
// no box, because the session is ending. After exit nothing is saved here, since ExitSequence
// already saved.
void TFrmZuzuMain::SaveForSessionEnd() {
    if (exited_) {
        return;
    }
    try {
        if (conversation_ != nullptr) {
            conversation_->SaveVars();
        }
        life_->WriteIniFun();
    } catch (const std::exception& e) {
        LogError("Saving at the end of the session failed", e.what());
    }
}

// Quits the application and shows a warning if the final save fails.
void TFrmZuzuMain::ExitProgram() {
    ExitSequence(true, true);
}

// Ends without quitting and shows no boxes.
void TFrmZuzuMain::EndOfRun() {
    ExitSequence(false, false);
}

// Quits, but a failed save is only logged, because no user is assumed to be present.
void TFrmZuzuMain::EndSession() {
    ExitSequence(true, false);
}

// exited_ is set first, so a second call, and any input or action that arrives during the steps
// below, returns at once. The order is: scan, engine, animation, life, final save, tray,
// character, then quitting if asked.
void TFrmZuzuMain::ExitSequence(bool quitApplication, bool userPresent) {
    if (exited_) {
        return;
    }
    exited_ = true;
    // A folder walk reports to this thread; it is stopped and joined first,
    // so nothing it found is lost and nothing waits on us while we end.
    if (scan_ != nullptr) {
        scan_->CancelScan();
    }
    // FreeEngine saves the bot's variables and closes the chat log.
    if (conversation_ != nullptr) {
        try {
            conversation_->FreeEngine();
        } catch (const std::exception& e) {
            LogError("Releasing the engine failed", e.what());
        }
    }
    animation_->Stop();
    // The life is ended before the final WriteIniFun writes the pet's state.
    life_->EndLife();
    try {
        life_->WriteIniFun();
    } catch (const std::exception& e) {
        LogError("Saving the pet at the end failed", e.what());
        if (userPresent) {
            MessageBox::Warning(this, Title(), QString::fromUtf8(e.what()));
        }
    }
    if (tray_ != nullptr) {
        tray_->hide();
        // deleteLater defers the deletion to the event loop; tray_ is set to null so closeEvent
        // and the icon updates no longer use it.
        tray_->deleteLater();
        tray_ = nullptr;
    }
    services_.Player->FreeCharacter();
    if (quitApplication) {
        QCoreApplication::quit();
    }
}

} // namespace zuzu::gui
