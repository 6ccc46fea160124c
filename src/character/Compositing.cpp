/*
 * Tells whether the desktop composites, and keeps the character window fully opaque on X11.
 * DesktopComposites asks the X server who owns the compositing-manager selection for screen 0; on
 * other platforms it decides from the platform name. KeepFullyOpaque sets the window's opacity
 * property to full and installs a native event filter that writes full opacity back whenever the
 * property gets a new value that is not full. Without ZUZU_HAVE_XCB only the platform-name check
 * remains, and KeepFullyOpaque does nothing.
 */
#include "character/Compositing.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#ifdef ZUZU_HAVE_XCB
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace zuzu::character {

bool DesktopComposites() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application this returns false, so a window would use masking.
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

#ifdef ZUZU_HAVE_XCB
namespace {

xcb_atom_t OpacityAtom(xcb_connection_t* c) {
    static const char kName[] = "_NET_WM_WINDOW_OPACITY";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    // A failed request yields XCB_ATOM_NONE, and KeepFullyOpaque then installs nothing.
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void SetOpaque(xcb_connection_t* c, xcb_atom_t atom, xcb_window_t w) {
    // The largest 32-bit value is full opacity for this property.
    const std::uint32_t opaque = 0xFFFFFFFFu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom, XCB_ATOM_CARDINAL, 32, 1, &opaque);
}

// Window managers write the opacity onto the window itself when they map it
// (jwm does); the filter writes "opaque" back whenever it changes.
class OpacityGuard final : public QAbstractNativeEventFilter {
public:
    OpacityGuard(xcb_connection_t* c, xcb_atom_t atom) : c_(c), atom_(atom) {}

    void Watch(QWidget* w) { windows_.push_back(w); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        // The high bit of response_type marks events sent by another client; masking it lets those
        // notifications through as well.
        if ((ev->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
        if (pn->atom != atom_ || pn->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        for (const QPointer<QWidget>& guarded : windows_) {
            const QWidget* w = guarded.data();
            // Only watched windows whose value is not already full are rewritten, so the notify
            // caused by the filter's own write stops here.
            if (w && w->internalWinId() == pn->window && !IsOpaque(pn->window))
                SetOpaque(c_, atom_, pn->window);
        }
        // Returning false lets Qt handle the event as usual.
        return false;
    }

private:
    bool IsOpaque(xcb_window_t w) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool opaque = false;
        // Only a single 32-bit value of all ones counts as opaque; a missing property does not.
        if (reply && xcb_get_property_value_length(reply) == 4)
            opaque = *static_cast<std::uint32_t*>(xcb_get_property_value(reply)) == 0xFFFFFFFFu;
        std::free(reply);
        return opaque;
    }

    xcb_connection_t* c_;
    xcb_atom_t atom_;
    std::vector<QPointer<QWidget>> windows_;
};

} // namespace
#endif

void KeepFullyOpaque(QWidget* window) {
#ifdef ZUZU_HAVE_XCB
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t atom = OpacityAtom(c);
    if (atom == XCB_ATOM_NONE)
        return;
    // One guard per window, owned by the window.
    auto* holder = new QObject(window);
    auto guard = std::make_shared<OpacityGuard>(c, atom);
    guard->Watch(window);
    app->installNativeEventFilter(guard.get());
    QObject::connect(holder, &QObject::destroyed, [guard] {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(guard.get());
    });
    // winId() creates the native window if there is none yet, so the property is set before the
    // window is first shown.
    SetOpaque(c, atom, static_cast<xcb_window_t>(window->winId()));
#else
    (void)window;
#endif
}

} // namespace zuzu::character
