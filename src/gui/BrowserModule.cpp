#include "gui/BrowserModule.h"

#include <QLibrary>
#include <cstdio>
#include <memory>

namespace zuzu::gui {

BrowserFactory ModuleBrowserFactory(const QString& moduleFile, const QString& homeFolder) {
    using Make = TBrowser* (*)(const QString&, QWidget*);
    struct Loaded {
        bool tried = false;
        Make make = nullptr;
    };
    auto loaded = std::make_shared<Loaded>();
    const QString folder = homeFolder + QStringLiteral("/browser");
    return [loaded, moduleFile, folder](QWidget* parent) -> std::unique_ptr<TBrowser> {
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
