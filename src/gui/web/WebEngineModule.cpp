// The web engine as a module of its own, loaded when the leaderboard window
// first needs its browser: linked into the program, the engine and the
// OpenGL stack it asks for at start-up would double the resident memory of
// a pet that never goes online. The module takes the window's classes
// (TBrowser) from the program, which exports them.

#include "gui/web/WebEngineBrowser.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Qt's global share context, exported by Qt GUI (declared in a private
// header only).
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The engine shares its OpenGL resources through Qt's global share context.
// Qt makes that context at start only when asked before the application
// exists, which would load the OpenGL stack into every pet; so it is made
// here, before the engine's first page, and lives as long as the
// application.
void EnsureShareContext() {
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

extern "C" __attribute__((visibility("default"))) zuzu::gui::TBrowser*
ZuzuMakeWebBrowser(const QString& storageFolder, QWidget* parent) {
    EnsureShareContext();
    return new zuzu::gui::TWebEngineBrowser(storageFolder, parent);
}
