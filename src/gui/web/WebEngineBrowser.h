#pragma once
// The leaderboard window's browser on Qt WebEngine, with a persistent
// profile: cookies and cache survive restarts, and the leaderboard server
// knows the pet's owner by a cookie.

#include "gui/Browser.h"

#include <QPointer>
#include <QString>

class QWebEngineProfile;
class QWebEnginePage;
class QWebEngineView;

namespace zuzu::gui {

class TWebEngineBrowser final : public TBrowser {
    Q_OBJECT
public:
    // storageFolder holds the profile (cookies, local storage, cache).
    TWebEngineBrowser(const QString& storageFolder, QWidget* parent);
    ~TWebEngineBrowser() override;

    QWidget* View() override;
    void Load(const QUrl& address) override;
    void LoadHidden(const QUrl& address) override;
    void ShowHtml(const QString& html) override;
    QUrl Url() const override;
    void RunScript(const QString& script, ScriptResult done) override;

    // The address the hidden page last loaded (empty until it has one).
    QUrl HiddenUrl() const;

private:
    QWebEngineProfile* profile_;
    QPointer<QWebEngineView> view_;
    QWebEnginePage* hidden_ = nullptr;
};

// The factory main() hands to the program: a profile in
// homeFolder/browser.
BrowserFactory WebEngineBrowserFactory(const QString& homeFolder);

} // namespace zuzu::gui
