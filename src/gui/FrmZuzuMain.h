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
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTextEdit;
class QToolButton;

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
class TFrmCnChat;
class TFrmEdit;
class TFrmScan;

inline constexpr int kTipCount = 11;

struct TMainWindowServices {
    std::string HomeFolder; // UTF-8; config.ini lies here
    platform::Opener* Opener = nullptr;
    pet::TScriptPlayer* Player = nullptr;
    const platform::IClock* Clock = nullptr;
    // False: never make a tray icon (the close box then minimises).
    bool UseTray = true;
};

class TFrmZuzuMain final : public QWidget, public pet::IPetWindow, public pet::IStatusView {
    Q_OBJECT
public:
    explicit TFrmZuzuMain(const TMainWindowServices& services);
    ~TFrmZuzuMain() override;

    // Creation: starts the icon animation, opens config.ini, loads the needs
    // and starts the life thread. Reports "Load Error !" on failure.
    void FormCreate();
    // The windows made after this one; any may be null (tests).
    void Attach(TFrmView* view, TfrmLoadAGT* adopt, TfrmReg* board, TFrmCnChat* chat,
                TFrmEdit* teach, TFrmScan* scan);
    // Where typed names are looked up; the scan window's index by default.
    void SetFileFinder(fileindex::IFileFinder* finder) { finder_ = finder; }
    // Picks the tip to show (0 to 10); a random one by default.
    void SetTipPicker(std::function<int()> picker) { tipPicker_ = std::move(picker); }

    // Handlers, named after their controls.
    void Edit1KeyPress();
    std::string getResponse(const std::string& gbkLine);
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void Hide1Click();
    void N3Click();
    void N2Click();
    void Advance12Click();
    void N8Click();
    void EXIT12Click();
    void RzMenuToolbarButton1Click();

    // The action message; from other threads use PostAction.
    void SXActionMessage(std::int32_t code);

    // The session is ending (logout): save the bot's variables and the needs
    // now, in case the program gets no further chance.
    void SaveForSessionEnd();
    // The program ends by other means than the menu (SIGTERM, the session
    // manager): run the exit sequence without asking the application to quit
    // a second time.
    void EndOfRun();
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
    void ExitSequence(bool quitApplication);
    QString Title() const;

    TMainWindowServices services_;
    std::unique_ptr<TIconAnimation> animation_;
    std::unique_ptr<pet::TPetLife> life_;

    QTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QMenu* popAction_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;

    QPointer<TFrmView> view_;
    QPointer<TfrmLoadAGT> adopt_;
    QPointer<TfrmReg> board_;
    QPointer<TFrmCnChat> chat_;
    QPointer<TFrmEdit> teach_;
    QPointer<TFrmScan> scan_;
    fileindex::IFileFinder* finder_ = nullptr;

    std::function<int()> tipPicker_;
    QStringList tips_;
    QStringList tipExamples_;
    std::string lastInput_;
    bool exited_ = false;
};

// Text of the input line as a line to handle: line breaks become spaces.
QString OneLine(QString text);

} // namespace zuzu::gui
