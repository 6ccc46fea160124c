/*
 * Steps through the frames of one action at a time on an AgtFile held by reference, with idle as
 * the resting state. Play and PlayIdle reset the step and round counters, Advance moves one step
 * per timer tick, and Frame and DelayMs read the current step. An action_ of -1 is the still first
 * frame.
 */
#include "character/Animator.h"

namespace zuzu::character {

Animator::Animator(const AgtFile& file) : file_(file) {
    idle_ = FindAction(file_, "idle");
    PlayIdle();
}

void Animator::PlayIdle() {
    action_ = idle_;
    step_ = 0;
    round_ = 0;
    name_ = "idle";
}

bool Animator::Play(std::string_view name) {
    const int found = FindAction(file_, name);
    if (found < 0 || found == idle_) {
        PlayIdle();
        return found >= 0;
    }
    action_ = found;
    step_ = 0;
    round_ = 0;
    name_ = file_.actions[static_cast<std::size_t>(found)].name;
    return true;
}

void Animator::Advance() {
    if (action_ < 0)
        return;
    const AgtAction& a = file_.actions[static_cast<std::size_t>(action_)];
    if (++step_ < static_cast<int>(a.steps.size()))
        return;
    step_ = 0;
    if (a.repeat == 0)
        return;
    // Each pass over the steps is one round; with repeat 2 and three steps, the sixth Advance
    // returns to idle.
    if (++round_ >= a.repeat)
        PlayIdle();
}

int Animator::Frame() const {
    if (action_ < 0)
        return 0;
    return file_.actions[static_cast<std::size_t>(action_)]
        .steps[static_cast<std::size_t>(step_)]
        .frame;
}

int Animator::DelayMs() const {
    if (action_ < 0)
        return -1;
    const AgtAction& a = file_.actions[static_cast<std::size_t>(action_)];
    // A looping action of one frame never changes.
    if (a.repeat == 0 && a.steps.size() == 1)
        return -1;
    return a.steps[static_cast<std::size_t>(step_)].durationMs;
}

} // namespace zuzu::character
