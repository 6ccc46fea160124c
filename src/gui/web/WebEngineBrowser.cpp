/*
 * Implements the leaderboard browser on Qt WebEngine. The constructor builds a named profile with
 * persistent cookies, keeping its storage and cache under the given folder, and a visible view
 * whose page uses that profile and forwards load results as signals. A hidden page is made on the
 * first LoadHidden and shares the same profile, and so its cookie store. The factory binds
 * homeFolder/browser into a closure that makes a new browser on each call.
 */
#include "gui/web/WebEngineBrowser.h"

#include <QDir>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zuzu::gui {

TWebEngineBrowser::TWebEngineBrowser(const QString& storageFolder, QWidget* parent)
    : profile_(new QWebEngineProfile(QStringLiteral("zuzu"), this)) {
    // The folder is created first so the profile has somewhere to write its storage and cache.
    QDir().mkpath(storageFolder);
    profile_->setPersistentStoragePath(storageFolder);
    profile_->setCachePath(storageFolder + QStringLiteral("/cache"));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

    view_ = new QWebEngineView(parent);
    view_->setObjectName(QStringLiteral("WebBrowser1"));
    auto* page = new QWebEnginePage(profile_, view_);
    view_->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this,
            [this, page](bool ok) { emit LoadCompleted(page->url(), ok); });
    // Only failed loads in the connection or DNS domains count as unreachable; other failures are
    // reported only through LoadCompleted.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) {
            return;
        }
        const auto domain = info.errorDomain();
        if (domain == QWebEngineLoadingInfo::ConnectionErrorDomain ||
            domain == QWebEngineLoadingInfo::DnsErrorDomain) {
            emit Unreachable(info.url());
        }
    });
}

TWebEngineBrowser::~TWebEngineBrowser() {
    // Pages go before their profile, or the engine keeps the profile alive
    // and complains at exit.
    delete view_;
    // hidden_ has no Qt parent, so it is deleted by hand here. view_ is a QPointer, so it is null
    // if the parent already destroyed the view.
    delete hidden_;
}

QWidget* TWebEngineBrowser::View() {
    return view_;
}

void TWebEngineBrowser::Load(const QUrl& address) {
    view_->load(address);
}

void TWebEngineBrowser::LoadHidden(const QUrl& address) {
    if (hidden_ == nullptr) {
        // The page is made without a parent on first use and then reused for every later hidden
        // load.
        hidden_ = new QWebEnginePage(profile_);
    }
    hidden_->load(address);
}

void TWebEngineBrowser::ShowHtml(const QString& html) {
    view_->setHtml(html);
}

QUrl TWebEngineBrowser::Url() const {
    return view_->url();
}

QUrl TWebEngineBrowser::HiddenUrl() const {
    return hidden_ != nullptr ? hidden_->url() : QUrl();
}

void TWebEngineBrowser::RunScript(const QString& script, ScriptResult done) {
    // ApplicationWorld runs the script apart from the page's own scripts. An empty callback simply
    // drops the result.
    view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                 [done = std::move(done)](const QVariant& value) {
                                     if (done) {
                                         done(value);
                                     }
                                 });
}

BrowserFactory WebEngineBrowserFactory(const QString& homeFolder) {
    const QString folder = homeFolder + QStringLiteral("/browser");
    return [folder](QWidget* parent) -> std::unique_ptr<TBrowser> {
        return std::make_unique<TWebEngineBrowser>(folder, parent);
    };
}

} // namespace zuzu::gui
