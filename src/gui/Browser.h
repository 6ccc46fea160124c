#pragma once
// The leaderboard window's web browser, seen through what the window needs:
// load an address, show a page of our own, run a script in the shown page,
// and hear when the shown page's main frame has finished loading. The real
// one (Qt WebEngine) lives in a library of its own, so only the program
// that shows web pages loads the engine; windows and tests that never
// browse do without it.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

namespace zuzu::gui {

class TBrowser : public QObject {
    Q_OBJECT
public:
    using ScriptResult = std::function<void(const QVariant&)>;

    // The widget that shows the page, owned by the browser.
    virtual QWidget* View() = 0;
    // Loads the address into the shown page.
    virtual void Load(const QUrl& address) = 0;
    // Loads the address into a page of the same profile that is never
    // shown, leaving the shown page as it is.
    virtual void LoadHidden(const QUrl& address) = 0;
    // Shows HTML of our own, with no address of any site.
    virtual void ShowHtml(const QString& html) = 0;
    virtual QUrl Url() const = 0;
    // Runs the script in the shown page's main frame, in a world of its own
    // (the page's scripts cannot see or change ours; the document is shared),
    // and hands its value to done on the UI thread.
    virtual void RunScript(const QString& script, ScriptResult done) = 0;

signals:
    // The main frame of the shown page finished loading address.
    void LoadCompleted(const QUrl& address, bool ok);
    // The shown page's load of address failed because the server could not
    // be reached (refused, unknown host, no route, timed out).
    void Unreachable(const QUrl& address);
};

// Makes the browser when it is first needed; parent holds its view.
using BrowserFactory = std::function<std::unique_ptr<TBrowser>(QWidget* parent)>;

} // namespace zuzu::gui
