#pragma once
// Whether the desktop blends translucent windows. Without a compositor the
// transparent parts of a window show black, so the windows then cut
// themselves to their visible pixels instead.

namespace zuzu::character {

bool DesktopComposites();

} // namespace zuzu::character
