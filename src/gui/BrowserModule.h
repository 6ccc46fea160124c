#pragma once
// The leaderboard window's browser from the web engine module
// (libzuzu-web.so in the home folder), loaded on the first call.

#include "gui/Browser.h"

#include <QString>

namespace zuzu::gui {

inline constexpr const char* kBrowserModuleName = "libzuzu-web.so";

// A factory that loads moduleFile when first called and makes browsers whose
// profile lies in homeFolder/browser. Without the module, or as root with the
// engine's sandbox on (which the engine would answer by ending the process),
// the factory makes nothing and says why on standard error, once.
BrowserFactory ModuleBrowserFactory(const QString& moduleFile, const QString& homeFolder);

} // namespace zuzu::gui
