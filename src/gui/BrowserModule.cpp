#include "gui/BrowserModule.h"

#include <QLibrary>
#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace zuzu::gui {
namespace {

// The web engine will not start as root with its sandbox on, and it ends the
// whole process when it refuses. Switching the sandbox off is the user's
// decision, never ours: without it, as root, no browser is made.
bool RootWithSandboxOn() {
    return geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") &&
           !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                .contains(QStringLiteral("--no-sandbox"));
}

} // namespace

BrowserFactory ModuleBrowserFactory(const QString& moduleFile, const QString& homeFolder) {
    using Make = TBrowser* (*)(const QString&, QWidget*);
    struct Loaded {
        bool tried = false;
        Make make = nullptr;
    };
    auto loaded = std::make_shared<Loaded>();
    const QString folder = homeFolder + QStringLiteral("/browser");
    return [loaded, moduleFile, folder](QWidget* parent) -> std::unique_ptr<TBrowser> {
        if (!loaded->tried && RootWithSandboxOn()) {
            loaded->tried = true;
            std::fprintf(stderr,
                         "zuzu: no web browser: the web engine does not run as root with "
                         "its sandbox on (QTWEBENGINE_DISABLE_SANDBOX=1 switches it off)\n");
        }
        if (!loaded->tried) {
            loaded->tried = true;
            // Stays loaded until the program ends, as the engine must.
            QLibrary module(moduleFile);
            loaded->make = reinterpret_cast<Make>(module.resolve("ZuzuMakeWebBrowser"));
            if (loaded->make == nullptr) {
                std::fprintf(stderr, "zuzu: no web browser: %s\n",
                             module.errorString().toLocal8Bit().constData());
            }
        }
        return std::unique_ptr<TBrowser>(loaded->make != nullptr ? loaded->make(folder, parent)
                                                                 : nullptr);
    };
}

} // namespace zuzu::gui
