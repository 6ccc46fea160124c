#pragma once
// The user-interface thread's responsive wait step and the user's date and
// time formats, as the core asks for them.

#include "core/pet/ScriptPlayer.h"
#include "platform/DateTimeFormat.h"

namespace zuzu::gui {

// Handles events for one step on the UI thread, so handlers (actions, typed
// lines, buttons) can run and nest inside a wait.
class TQtResponsiveWait final : public pet::IResponsiveWait {
public:
    void Step(std::int64_t stepMs, const platform::WaitFlag& abort) override;
};

// Short date and long time in the system locale's formats, as GBK.
class TLocaleDateTimeFormatter final : public platform::IDateTimeFormatter {
public:
    std::string ShortDate(std::chrono::system_clock::time_point t) const override;
    std::string LongTime(std::chrono::system_clock::time_point t) const override;
};

} // namespace zuzu::gui
