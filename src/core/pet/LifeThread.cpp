/*
 * Execute loops once per kPassSeconds wait: from its third pass on it runs a Cycle, and every
 * kPassesPerSave passes it saves and ages the pet. Halt, Release and Stop take effect only inside
 * Wait, through atomic flags, and WaitBoard::Ring wakes whichever side waits on them.
 */
#include "core/pet/LifeThread.h"

#include "core/pet/PetLife.h"

#include <exception>
#include <limits>

namespace zuzu::pet {
namespace {
// The deadline while halted, so only the released predicate ends that wait.
constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
}

// thread_ is the last member, so every flag is set before Execute starts.
TLifeThread::TLifeThread(TPetLife& life, bool startHalted)
    : life_(life), haltRequested_(startHalted), thread_([this] { Execute(); }) {}

TLifeThread::~TLifeThread() {
    Stop();
}

void TLifeThread::Halt() {
    haltRequested_ = true;
    platform::WaitBoard::Ring();
    // finished_ also ends the wait, so Halt returns even when the thread ends without reaching a
    // wait.
    platform::WaitBoard::WaitFor([this] { return halted_.load() || finished_.load(); });
}

void TLifeThread::Release() {
    haltRequested_ = false;
    platform::WaitBoard::Ring();
}

void TLifeThread::Stop() {
    stopRequested_ = true;
    platform::WaitBoard::Ring();
    Join();
}

void TLifeThread::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TLifeThread::Wait(std::int64_t seconds) {
    const platform::IClock& clock = life_.Clock();
    const platform::WaitFlag& abort = life_.LifeWaitAbort();
    // The deadline is fixed once: Wait(10) halted at 3 s and released a minute later returns at
    // once.
    const std::int64_t deadline = clock.SteadyMs() + seconds * 1000;
    const std::function<bool()> interrupted = [&] {
        return stopRequested_.load() || haltRequested_.load() || abort.IsSet();
    };
    const std::function<bool()> released = [&] {
        return !haltRequested_.load() || stopRequested_.load();
    };
    for (;;) {
        clock.WaitUntil(deadline, interrupted);
        // Stop wins over both halt and abort.
        if (stopRequested_) {
            return false;
        }
        if (!haltRequested_) {
            // While LifeWaitAbort stays set, every wait returns at once, so passes run back to
            // back until LifeStop is seen.
            return true; // the deadline, or LifeWaitAbort
        }
        // Halted here, between passes' work, never inside a save. After a
        // resume the wait goes on to its deadline, as if never paused.
        halted_ = true;
        platform::WaitBoard::Ring();
        // released is also true on stop, so Stop ends a halted thread.
        clock.WaitUntil(kForever, released);
        halted_ = false;
    }
}

void TLifeThread::Save() {
    try {
        life_.WriteIniFun();
        life_.GrowOlder();
        // Cleared on success, so a later failure is reported again.
        saveFailing_ = false;
    } catch (const std::exception& e) {
        // Reported once, not every save; the pet lives on in memory.
        if (!saveFailing_) {
            saveFailing_ = true;
            life_.Window().ReportLifeError(e.what());
        }
    }
}

void TLifeThread::Cycle(int& cycles) {
    PetNeeds& n = life_.Needs();
    ChangeNeed(n.food, -5);
    ChangeNeed(n.sleepy, -3);
    ChangeNeed(n.happy, -5);
    // One snapshot feeds both chart and indices: food 100 with weight 9 gives hunger (1000-100)*9
    // = 8100, above kNeedPressing.
    const std::int32_t food = n.food, sleepy = n.sleepy, happy = n.happy;
    life_.Status().RefillChart({TChartBar{"food", food, 253, 236, 92},
                                TChartBar{"sleep", sleepy, 79, 224, 73},
                                TChartBar{"happy", happy, 252, 111, 88}});
    const TNeedIndices idx = ComputeIndices(food, sleepy, happy, n.FoodInStore, n.NeedWeight);
    life_.Status().SetNeedBars(idx);

    IPetWindow& window = life_.Window();
    if (idx.hunger > kNeedPressing && n.CurrentAction != kEating) {
        window.PostAction(kEating);
    }
    if (!Wait(kFirstCycleWaitSeconds)) {
        // Stopped: the remaining signals are skipped and cycles keeps its value.
        return;
    }
    if (idx.sleepiness > kNeedPressing && n.CurrentAction != kSleeping) {
        window.PostAction(kSleeping);
    }
    if (!Wait(kSecondCycleWaitSeconds)) {
        return;
    }
    if (idx.unhappiness > kNeedPressing && n.CurrentAction != kPlaying) {
        window.PostAction(kPlaying);
    }
    if (idx.work > kWorkPressing && n.CurrentAction != kFetchingFood) {
        window.PostAction(kFetchingFood);
    }
    if (n.CurrentAction == kIdle) {
        window.PostAction(kIdle);
        // Only when idle: Execute then runs two plain passes before the next Cycle, otherwise
        // Cycle runs every pass.
        cycles = 0;
    }
}

void TLifeThread::Execute() {
    try {
        int cycles = 0; // C: only "2 or more" matters, so it stops counting there
        int passes = 0; // K
        for (;;) {
            if (cycles >= 2) {
                Cycle(cycles);
                if (stopRequested_) {
                    break;
                }
            }
            if (cycles < 2) {
                ++cycles;
            }
            // passes reaches 60 after 60 passes, so the first save comes at the top of the 61st.
            if (passes >= kPassesPerSave) {
                Save();
                passes = 0;
            }
            ++passes;
            if (!Wait(kPassSeconds) || life_.LifeStop().IsSet()) {
                break;
            }
        }
    } catch (const std::exception& e) {
        life_.Window().ReportLifeError(e.what());
    } catch (...) {
        life_.Window().ReportLifeError("The pet's life stopped on an unknown error.");
    }
    // Set on every way out, exceptions included, so Halt never waits on an ended thread.
    finished_ = true;
    platform::WaitBoard::Ring();
}

} // namespace zuzu::pet
