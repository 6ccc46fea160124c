#include "character/Compositing.h"

#include <QGuiApplication>

#ifdef ZUZU_HAVE_XCB
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace zuzu::character {

bool DesktopComposites() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
#ifdef ZUZU_HAVE_XCB
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* c = x11->connection();
        if (!c)
            return false;
        // A compositing manager owns the selection _NET_WM_CM_S<screen>.
        static const char kName[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
        if (!atom)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        const bool composited = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return composited;
    }
#endif
    // Wayland always composites; the offscreen platform has nothing to show.
    return QGuiApplication::platformName() != QLatin1String("xcb");
}

} // namespace zuzu::character
