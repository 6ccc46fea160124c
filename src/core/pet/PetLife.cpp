#include "core/pet/PetLife.h"

#include "core/pet/LifeThread.h"
#include "core/pet/PetConfig.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace zuzu::pet {
namespace {

std::int32_t ChangeClamped(std::atomic<std::int32_t>& field, std::int32_t delta, std::int64_t lo,
                           std::int64_t hi) {
    std::int32_t old = field.load();
    std::int32_t next;
    do {
        next =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{old} + delta, lo, hi));
    } while (!field.compare_exchange_weak(old, next));
    return next;
}

// Sets the action's weight and marker at its start and the marker back to
// idle at its end, also when the act list throws: otherwise that need would
// never be signalled again for the rest of the run.
class ActionScope {
public:
    ActionScope(PetNeeds& needs, std::int32_t weight, std::int32_t action) : needs_(needs) {
        needs_.NeedWeight = weight;
        needs_.CurrentAction = action;
    }
    ~ActionScope() { needs_.CurrentAction = kIdle; }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

private:
    PetNeeds& needs_;
};

constexpr std::int64_t kSleepSeconds = 210;
constexpr std::int64_t kReplyPauseSeconds = 10;

} // namespace

std::int32_t ChangeNeed(std::atomic<std::int32_t>& need, std::int32_t delta) {
    return ChangeClamped(need, delta, kNeedMin, kNeedMax);
}

std::int32_t ChangeStore(std::atomic<std::int32_t>& store, std::int32_t delta) {
    return ChangeClamped(store, delta, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
}

TNeedIndices ComputeIndices(std::int32_t food, std::int32_t sleepy, std::int32_t happy,
                            std::int32_t store, std::int32_t weight) {
    const std::int64_t w = weight;
    return TNeedIndices{(1000 - std::int64_t{food}) * w, (1000 - std::int64_t{sleepy}) * w,
                        (1000 - std::int64_t{happy}) * w, (100 - std::int64_t{store}) * w};
}

TPetLife::TPetLife(std::string configPath, TScriptPlayer& player, const platform::IClock& clock,
                   IPetWindow& window, IStatusView& status)
    : config_(std::move(configPath)), player_(player), clock_(clock), window_(window),
      status_(status) {}

TPetLife::~TPetLife() {
    thread_.reset();
}

void TPetLife::StartLife() {
    GetIniFun();
    needs_.NeedWeight = 9;
    needs_.CurrentAction = kIdle;
    RestartLife();
}

void TPetLife::GetIniFun() {
    needs_.food = config::Read(config_, config::kFood);
    needs_.sleepy = config::Read(config_, config::kSleepy);
    needs_.happy = config::Read(config_, config::kHappy);
    needs_.FoodInStore = config::Read(config_, config::kFoodInStore);
}

template <typename Write>
void TPetLife::Save(Write write) {
    try {
        write();
    } catch (const TProfileReadOnly& e) {
        // The user keeps config.ini as it is: said once, and the pet lives
        // on in memory rather than failing every save and every reply.
        if (!readOnlyReported_.exchange(true)) {
            window_.ReportLifeError(e.what());
        }
    }
}

void TPetLife::WriteIniFun() {
    Save([this] {
        config_.WriteIntegers(config::kInfomation,
                              {{config::kFood.key, needs_.food.load()},
                               {config::kSleepy.key, needs_.sleepy.load()},
                               {config::kHappy.key, needs_.happy.load()},
                               {config::kFoodInStore.key, needs_.FoodInStore.load()}});
    });
}

void TPetLife::increaseHappy() {
    ChangeNeed(needs_.happy, 100);
    WriteIniFun();
}

void TPetLife::increaseExp(std::int32_t n) {
    Save([&] {
        config_.IncrementInteger(config::kExperience.section, config::kExperience.key,
                                 config::kExperience.def, n);
    });
}

void TPetLife::GrowOlder() {
    Save([this] {
        config_.IncrementInteger(config::kAge.section, config::kAge.key, config::kAge.def, 1);
    });
}

void TPetLife::FeedPet() {
    ActionScope scope(needs_, 3, kEating);
    player_.PlayActList(ActList::Act1);
    // Feeding takes the saved values: what the life thread took off since
    // the last save is forgotten, and an adoption's new store is seen.
    needs_.food = config::Read(config_, config::kFeedFood);
    needs_.FoodInStore = config::Read(config_, config::kFeedStore);
    if (needs_.FoodInStore == 0) {
        player_.PlayActList(ActList::Act3);
    }
    ChangeStore(needs_.FoodInStore, -1);
    ChangeNeed(needs_.food, 300);
    WriteIniFun();
}

void TPetLife::PutToSleep() {
    ActionScope scope(needs_, 3, kSleeping);
    player_.PlayActList(ActList::Act2);
    WaitSeconds(kSleepSeconds);
    ChangeNeed(needs_.sleepy, 500);
    WriteIniFun();
}

void TPetLife::PlayWithPet(PlayForm form) {
    if (form == PlayForm::Button) {
        ChangeNeed(needs_.happy, 100);
        ActionScope scope(needs_, 6, kPlaying);
        player_.PlayActList(ActList::Act4);
        return;
    }
    ActionScope scope(needs_, 6, kPlaying);
    player_.PlayActList(ActList::Act4);
    ChangeNeed(needs_.happy, 100);
    WriteIniFun();
}

void TPetLife::FetchFood() {
    ActionScope scope(needs_, 4, kFetchingFood);
    player_.PlayActList(ActList::Act3);
    ChangeStore(needs_.FoodInStore, 1);
    WriteIniFun();
}

void TPetLife::IdleAct() {
    ActionScope scope(needs_, 9, kIdleAct);
    player_.PlayActList(ActList::ActRandom);
}

void TPetLife::AfterReply(std::int32_t experience) {
    ChangeNeed(needs_.happy, 100);
    // A save that fails still ends the reply: the pause, and the pet idle
    // again, or it would stay in its replying action for good.
    std::exception_ptr failedSave;
    try {
        config_.WriteIntegersAndAdd(config::kInfomation,
                                    {{config::kFood.key, needs_.food.load()},
                                     {config::kSleepy.key, needs_.sleepy.load()},
                                     {config::kHappy.key, needs_.happy.load()},
                                     {config::kFoodInStore.key, needs_.FoodInStore.load()}},
                                    {config::kExperience.key, config::kExperience.def, experience});
    } catch (const TProfileError&) {
        failedSave = std::current_exception();
    }
    WaitSeconds(kReplyPauseSeconds);
    needs_.CurrentAction = kIdle;
    if (failedSave) {
        std::rethrow_exception(failedSave);
    }
}

void TPetLife::PauseLife() {
    paused_ = true;
    // The thread is halted before the flag is set: a thread that saw the
    // flag first would race through its waits until the halt reached it.
    if (thread_) {
        thread_->Halt();
    }
    lifeWaitAbort_.Set();
}

void TPetLife::ResumeLife() {
    paused_ = false;
    lifeWaitAbort_.Clear();
    if (thread_) {
        thread_->Release();
    }
}

void TPetLife::EndLife() {
    ended_ = true;
    // Stop before abort: with the waits cut short but the stop not yet
    // seen, the thread would race through passes, lowering the needs.
    lifeStop_.Set();
    lifeWaitAbort_.Set();
    if (thread_) {
        thread_->Release();
        thread_->Join();
    }
}

void TPetLife::RestartLife() {
    if (ended_) {
        return;
    }
    // One thread at a time: two would lower the needs twice as fast. A
    // thread started during a pause waits for the resume like the old one.
    if (thread_) {
        thread_->Stop();
    }
    thread_ = std::make_unique<TLifeThread>(*this, paused_);
}

void TPetLife::SXActionMessage(std::int32_t code) {
    if (ended_) {
        return;
    }
    switch (code) {
    case 0:
        IdleAct();
        break;
    case 1:
        FeedPet();
        break;
    case 2:
        PutToSleep();
        break;
    case 3:
        PlayWithPet(PlayForm::Saving);
        break;
    case 4:
        FetchFood();
        break;
    case kCodeRestartLife:
        IdleAct();
        RestartLife();
        break;
    case kCodeShowMenu:
        window_.ShowActionMenu();
        break;
    default: // kCodeNone and unknown codes
        break;
    }
}

void TPetLife::WaitSeconds(std::int64_t seconds) {
    player_.WaitSeconds(seconds, lifeWaitAbort_);
}

} // namespace zuzu::pet
