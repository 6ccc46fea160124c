#pragma once
// The leaderboard window: registers the pet on the leaderboard once, submits
// its scores and shows the chart and the forum in an embedded browser, which
// also carries the teach dialogue's uploads. The browser is made when first
// needed, so a pet that never goes online never starts a web engine.

#include "core/pet/ProfileFile.h"
#include "gui/Browser.h"
#include "gui/WebNavigator.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuzu::gui {

class TfrmReg final : public QWidget, public IWebNavigator {
    Q_OBJECT
public:
    // What the next completed page load means.
    enum class TPageState {
        Idle = 0,        // nothing to do
        Registering = 1, // the registration page is loading: fill it
        AwaitingId = 2,  // the owner sends the form; the answer carries the number
        Submitting = 3,  // a submission page is loading or shown: fill "_login"
    };

    // makeBrowser may be empty: the window then shows no pages at all.
    TfrmReg(const std::string& homeFolder, BrowserFactory makeBrowser = {},
            QWidget* parent = nullptr);
    ~TfrmReg() override;

    // Points the browser at address and shows the answer here, whether or
    // not the window is shown. While the owner is typing into a form of the
    // shown page, the request goes through a hidden page instead, so the
    // typing is not lost.
    void NavigateTo(const QString& address) override;
    // The first form element of the shown page named name (forms in order,
    // elements in order within each) gets value; nothing when there is none.
    void SetWebField(const QString& name, const QString& value);
    // Hands done that element's value, or empty text when there is none.
    void GetWebField(const QString& name, std::function<void(const QString&)> done);

    // "注册排行榜"
    void RegisterClick();
    // "提交"
    void SubmitClick();
    // "排行榜"
    void ShowChartClick();
    // "论坛"
    void ShowForumClick();

    TPageState PageState() const { return pageState_; }
    std::int32_t Id() const { return id_; }
    const QString& LeaderboardBase() const { return leaderboardBase_; }
    // The browser, once made (null before).
    TBrowser* Browser() const { return browser_.get(); }
    // Test seam: the link label's address goes here instead of the desktop.
    void SetLinkOpener(std::function<void(const QUrl&)> open) { openLink_ = std::move(open); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The browser, made on the first call; null when none can be made.
    TBrowser* EnsureBrowser();
    void PageCompleted(const QUrl& address, bool ok);
    void ShowUnreachable(const QUrl& address);
    void StoreId(const QString& field);
    void OpenForumLink(const QString& link);
    bool UnderBoard(const QUrl& address) const;
    bool UnderUpload(const QUrl& address) const;

    pet::TProfileFile config_;
    std::string homeFolder_;
    BrowserFactory makeBrowser_;
    std::unique_ptr<TBrowser> browser_;

    std::int32_t id_ = 0;
    std::int32_t experience_ = 0;
    std::int32_t angel_ = 0;
    std::int32_t devil_ = 0;
    std::int32_t age_ = 0;
    QString userName_;
    QString petName_;
    QString server_;
    QString leaderboardBase_;
    QString forumAddress_;
    QString forumServer_;
    TPageState pageState_ = TPageState::Idle;
    std::function<void(const QUrl&)> openLink_;

    QVBoxLayout* layout_;
    QWidget* placeholder_;
    QPushButton* registerButton_;
    QPushButton* submitButton_;
    QPushButton* chartButton_;
    QPushButton* forumButton_;
    QLabel* forumLink_;
};

} // namespace zuzu::gui
