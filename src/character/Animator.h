#pragma once
// Which frame the figure shows and for how long, driven by the window's one
// single-shot timer. Kept apart from the window so the timing is tested
// without waiting: a test calls Advance() where the timer would fire.

#include "character/AgtFormat.h"

#include <string>
#include <string_view>

namespace zuzu::character {

class Animator {
public:
    // The file must outlive the animator (the window owns both).
    explicit Animator(const AgtFile& file);

    // Starts the named action from its first step. An unknown name, or the
    // name "idle", returns to the idle animation. True when the name was known.
    bool Play(std::string_view name);
    void PlayIdle();

    // Called when the current frame's time is up: moves to the next step;
    // at the end of an action, back to idle.
    void Advance();

    int Frame() const;
    // How long the current frame stays, or -1 when nothing will change (a
    // still figure needs no timer at all).
    int DelayMs() const;
    // Name of the playing action ("idle" at rest, also for a still figure).
    const std::string& ActionName() const { return name_; }
    bool Idle() const { return action_ == idle_; }

private:
    const AgtFile& file_;
    int idle_ = -1;   // index of the idle action, -1 for a still first frame
    int action_ = -1; // playing action, -1 for the still first frame
    int step_ = 0;
    int round_ = 0;
    std::string name_ = "idle";
};

} // namespace zuzu::character
