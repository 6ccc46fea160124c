#pragma once
// Whether the desktop blends translucent windows. Without a compositor the
// transparent parts of a window show black, so the windows then cut
// themselves to their visible pixels instead.

class QWidget;

namespace zuzu::character {

bool DesktopComposites();

// Asks the window manager to draw the window fully opaque even while it is
// inactive: the pet never takes the focus, and some window managers (jwm by
// default) fade inactive windows to half. Call before the window is shown.
void KeepFullyOpaque(QWidget* window);

} // namespace zuzu::character
