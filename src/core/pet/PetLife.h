#pragma once
// The pet's life: its needs in memory, the five actions, the action message
// and the life thread that lowers the needs. The main window hosts one
// TPetLife for the whole run; everything here runs on the user-interface
// thread except what TLifeThread does, which touches only the atomic needs,
// the flags, config.ini (under its lock) and the non-blocking interfaces.

#include "core/pet/ProfileFile.h"
#include "core/pet/ScriptPlayer.h"
#include "platform/Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zuzu::pet {

class TLifeThread;

// Shared by the user-interface thread and the life thread without a lock;
// each change is indivisible, so the thread's decrease and an action's
// increase never lose each other.
struct PetNeeds {
    std::atomic<std::int32_t> food{0};
    std::atomic<std::int32_t> sleepy{0};
    std::atomic<std::int32_t> happy{0};
    std::atomic<std::int32_t> FoodInStore{0};
    std::atomic<std::int32_t> NeedWeight{9};
    std::atomic<std::int32_t> CurrentAction{0};
};

inline constexpr std::int32_t kNeedMin = 0;
inline constexpr std::int32_t kNeedMax = 1000;

// need := clamp(need + delta, 0, 1000), in one step; returns the new value.
// A value loaded outside the range comes back into it here.
std::int32_t ChangeNeed(std::atomic<std::int32_t>& need, std::int32_t delta);
// The store has no bounds but the 32-bit ones.
std::int32_t ChangeStore(std::atomic<std::int32_t>& store, std::int32_t delta);

enum ActionCode : std::int32_t {
    kIdle = 0,
    kEating = 1,
    kSleeping = 2,
    kPlaying = 3,
    kFetchingFood = 4,
    kIdleAct = 5,
};

// Message codes beyond the five actions.
inline constexpr std::int32_t kCodeNone = 20;
inline constexpr std::int32_t kCodeRestartLife = 40;
inline constexpr std::int32_t kCodeShowMenu = 41;

// Computed in 64 bits: a stored need far outside 0..1000 cannot overflow them.
struct TNeedIndices {
    std::int64_t hunger;
    std::int64_t sleepiness;
    std::int64_t unhappiness;
    std::int64_t work;
};
inline constexpr std::int64_t kNeedPressing = 8000;
inline constexpr std::int64_t kWorkPressing = 800;

TNeedIndices ComputeIndices(std::int32_t food, std::int32_t sleepy, std::int32_t happy,
                            std::int32_t store, std::int32_t weight);

struct TChartBar {
    const char* label;
    std::int32_t value;
    std::uint8_t red, green, blue;
};

// The main window, as the life model sees it.
class IPetWindow {
public:
    virtual ~IPetWindow() = default;
    // From the life thread: queue SXActionMessage(code) to the UI thread.
    // Must not block.
    virtual void PostAction(std::int32_t code) = 0;
    // From the life thread, once per run of failing saves: show the message
    // (UTF-8; it names config.ini) on the UI thread. Must not block.
    virtual void ReportLifeError(const std::string& message) = 0;
    // Code 41, on the UI thread: show the window and pop up its action menu
    // at the mouse.
    virtual void ShowActionMenu() = 0;
};

// The status window's chart and need bars, refilled by the life thread in
// each cycle whether the window shows or not. Called from the life thread:
// carry the values to the UI thread without blocking.
class IStatusView {
public:
    virtual ~IStatusView() = default;
    virtual void RefillChart(const std::array<TChartBar, 3>& bars) = 0;
    virtual void SetNeedBars(const TNeedIndices& indices) = 0;
};

enum class PlayForm {
    Saving, // code 3: plays, then saves
    Button, // the picture button: happiness first, no save
};

class TPetLife {
public:
    // configPath is config.ini in the home folder. The player, the clock
    // and both views outlive this object.
    TPetLife(std::string configPath, TScriptPlayer& player, const platform::IClock& clock,
             IPetWindow& window, IStatusView& status);
    ~TPetLife(); // ends the life thread if EndLife has not

    PetNeeds& Needs() { return needs_; }
    const PetNeeds& Needs() const { return needs_; }
    platform::WaitFlag& LifeWaitAbort() { return lifeWaitAbort_; }
    platform::WaitFlag& LifeStop() { return lifeStop_; }
    TProfileFile& Config() { return config_; }
    const platform::IClock& Clock() const { return clock_; }
    IPetWindow& Window() { return window_; }
    IStatusView& Status() { return status_; }

    // Creation of the main window: GetIniFun, NeedWeight 9, idle, and the
    // life thread started.
    void StartLife();

    void GetIniFun();
    void WriteIniFun(); // either thread; throws TProfileError
    void increaseHappy();
    void increaseExp(std::int32_t n);
    // One unit of age, read, added and written under the file's lock.
    void GrowOlder();

    // The actions. Each sets NeedWeight and CurrentAction first and sets
    // CurrentAction back to 0 at its end, also when its act list throws
    // (TScriptError propagates; the steps after the list are skipped).
    void FeedPet();
    void PutToSleep();
    void PlayWithPet(PlayForm form = PlayForm::Saving);
    void FetchFood();
    void IdleAct();

    // After a reply has been spoken: happiness, saved with the experience
    // the line earned in one write of config.ini, then the 10-second
    // responsive pause, idle again.
    void AfterReply(std::int32_t experience = 0);

    // Halts the life thread at its wait (never inside a save) and returns
    // once it is halted; waits of the life model return at once meanwhile.
    void PauseLife();
    void ResumeLife();
    bool LifePaused() const { return paused_; }

    // End of the run: sets LifeWaitAbort and LifeStop, releases a paused
    // thread and waits for it to end. Later action messages are ignored.
    // The caller then saves with WriteIniFun and frees the character.
    void EndLife();

    void SXActionMessage(std::int32_t code);

    // The responsive wait of the life model, cut short by LifeWaitAbort.
    void WaitSeconds(std::int64_t seconds);

    TLifeThread* LifeThread() { return thread_.get(); }

private:
    void RestartLife();
    // Runs a write of config.ini; a file the user made read-only is
    // reported once and not written. Other errors propagate.
    template <typename Write>
    void Save(Write write);

    TProfileFile config_;
    TScriptPlayer& player_;
    const platform::IClock& clock_;
    IPetWindow& window_;
    IStatusView& status_;
    PetNeeds needs_;
    platform::WaitFlag lifeWaitAbort_;
    platform::WaitFlag lifeStop_;
    std::unique_ptr<TLifeThread> thread_;
    bool paused_ = false;
    bool ended_ = false;
    std::atomic<bool> readOnlyReported_{false};
};

} // namespace zuzu::pet
