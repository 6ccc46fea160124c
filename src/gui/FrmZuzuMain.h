#pragma once
// The pet's main window: a small always-on-top picture panel with the last
// reply, the input line, the action buttons and the action menu. It hosts
// the pet's life (needs, actions, life thread), animates the application
// icon, and takes every typed line down its road: open it, find it in the
// file index, or answer it.

#include "core/pet/PetLife.h"
#include "gui/IconAnimation.h"

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTextEdit;
class QToolButton;

namespace zuzu::conversation {
class IConversation;
}
namespace zuzu::fileindex {
class IFileFinder;
}
namespace zuzu::platform {
class Opener;
}

namespace zuzu::gui {

class TFrmView;
class TfrmLoadAGT;
class TfrmReg;
class TFrmEdit;
class TFrmScan;

inline constexpr int kTipCount = 11;

struct TMainWindowServices {
    std::string HomeFolder; // UTF-8; config.ini lies here
    platform::Opener* Opener = nullptr;
    // The one route to the file index; null: nothing is found.
    fileindex::IFileFinder* Files = nullptr;
    pet::TScriptPlayer* Player = nullptr;
    const platform::IClock* Clock = nullptr;
    // False: never make a tray icon (the close box then minimises).
    bool UseTray = true;
    // The session's autostart entry and the command it runs; no menu item
    // for it when the path is empty.
    std::filesystem::path AutostartEntry;
    std::vector<std::string> AutostartCommand;
};

class TFrmZuzuMain final : public QWidget, public pet::IPetWindow, public pet::IStatusView {
    Q_OBJECT
public:
    explicit TFrmZuzuMain(const TMainWindowServices& services);
    ~TFrmZuzuMain() override;

    // The window's creation: starts the icon animation, opens config.ini,
    // loads the needs and starts the life thread. Reports "Load Error !".
    void StartLife();
    // The windows made after this one and the conversation; any may be null
    // (tests, or a conversation that could not start).
    void Attach(TFrmView* view, TfrmLoadAGT* adopt, TfrmReg* board,
                conversation::IConversation* conversation, TFrmEdit* teach, TFrmScan* scan);
    // Picks the tip to show (0 to 10); a random one by default.
    void SetTipPicker(std::function<int()> picker) { tipPicker_ = std::move(picker); }

    // Enter in the input line (Edit1): the typed line goes down its road.
    void SendTypedLine();
    // The tips button (提示, RzBitBtn1).
    void ShowTip();
    // The adoption button (领养, RzBitBtn2).
    void OpenAdoption();
    // The menu item 教它对话 (Hide1) and the teach picture button.
    void OpenTeachDialog();
    // The menu item 扫描文件 (N3).
    void OpenDiskScan();
    // The menu item 排行榜 & 论坛 (N2).
    void OpenLeaderboard();
    // The menu item 卡通的属性 (Advance1).
    void OpenPetStatus();
    // The menu item 关于.. (N8).
    void ShowAboutBox();
    // The menu item 退出 (EXIT1): the only way the pet ends.
    void ExitProgram();
    // The menu button 用户功能 (RzMenuToolbarButton1).
    void ShowUserMenu();
    // The menu item 开机时启动乐乐雀 (checkable): writes or removes the
    // autostart entry; the check follows the file, not the click.
    void SetStartWithSession(bool on);

    // The action message; from other threads use PostAction.
    void SXActionMessage(std::int32_t code);

    // The session is ending (logout): save the bot's variables and the needs
    // now, in case the program gets no further chance.
    void SaveForSessionEnd();
    // The program ends by other means than the menu (the application quits,
    // the program object goes): run the exit sequence without asking the
    // application to quit a second time. Nothing waits for a user.
    void EndOfRun();
    // SIGTERM or SIGHUP (logout, shutdown, a closed terminal): the exit
    // sequence, then the application quits. Nobody may be there to answer a
    // box, so failures are only logged.
    void EndSession();
    bool Exited() const { return exited_; }

    pet::TPetLife& Life() { return *life_; }
    TIconAnimation& Animation() { return *animation_; }
    const std::string& LastInput() const { return lastInput_; }
    // The teach dialogue puts a taught question here to be tried at once.
    void SetInputLine(const QString& text);
    QString Tip(int i) const { return tips_.at(i); }
    QString TipExample(int i) const { return tipExamples_.at(i); }
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QMenu* PopAction() const { return popAction_; }

    // IPetWindow, IStatusView: safe from any thread, never blocking.
    void PostAction(std::int32_t code) override;
    void ReportLifeError(const std::string& message) override;
    void ShowActionMenu() override;
    void RefillChart(const std::array<pet::TChartBar, 3>& bars) override;
    void SetNeedBars(const pet::TNeedIndices& indices) override;

    // Shows the window again (tray icon, end of adoption).
    void ShowAgain();

protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery

private:
    void BuildControls();
    void BuildMenu();
    void BuildTray();
    void FillTips();
    void ShowMemo(const std::string& gbk);
    void RunAction(const std::function<void()>& action);
    // userPresent false: failures are logged, never put in a box.
    void ExitSequence(bool quitApplication, bool userPresent);
    QString Title() const;

    TMainWindowServices services_;
    std::unique_ptr<TIconAnimation> animation_;
    std::unique_ptr<pet::TPetLife> life_;

    QTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QMenu* popAction_ = nullptr;
    QAction* startWithSession_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;

    QPointer<TFrmView> view_;
    QPointer<TfrmLoadAGT> adopt_;
    QPointer<TfrmReg> board_;
    QPointer<TFrmEdit> teach_;
    QPointer<TFrmScan> scan_;
    conversation::IConversation* conversation_ = nullptr;

    std::function<int()> tipPicker_;
    QStringList tips_;
    QStringList tipExamples_;
    std::string lastInput_;
    bool exited_ = false;
    // The needs and experience could not be saved after a reply; said once.
    bool replySaveReported_ = false;
};

// Text of the input line as a line to handle: line breaks become spaces.
QString OneLine(QString text);

} // namespace zuzu::gui
