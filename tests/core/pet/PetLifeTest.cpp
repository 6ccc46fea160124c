/*
 * Tests the need arithmetic and each TPetLife action on a fresh LifeRig. The pure functions
 * compute need indices and clamp changes. Each action plays its list through the script player on
 * the simulated clock, and the recording agent, the window and config.ini show what was played,
 * posted and saved. Because QueueWait runs one queued item at each wait step, a test can deliver
 * messages while an action is still under way.
 */
#include "core/pet/PetLife.h"

#include "PetTestSupport.h"

#include <climits>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace zuzu::pet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LifeRig;

// A need's index is (1000 - need) × weight and the store's is (100 - store) × weight: weight 9
// with need 112 gives 888 × 9 = 7992.
TEST(NeedsTest, WeightsDecideWhatCanBecomePressing) {
    struct Case {
        std::int32_t weight;
        std::int32_t need; // food, sleepy and happy alike
        std::int32_t store;
        bool needPressing;
        bool storePressing;
    };
    // The cases bracket the thresholds. A need index of 7992 or 6000 does not press, while 8001
    // and 9000 do. A store index of 800 (weight 4, store -100) does not press, while 801 and 804
    // do. So at weight 6 even a need of 0 does not press.
    const Case cases[] = {
        {9, 112, 12, false, false},                            // 7992, 792
        {9, 111, 11, true, true},                              // 8001, 801
        {9, 0, 100, true, false},   {6, 0, -33, false, false}, // 6000, 798
        {6, 0, -34, false, true},                              // 804
        {4, 0, -100, false, false}, {4, 0, -101, false, true},
        {3, 0, -166, false, false}, {3, 0, -167, false, true},
    };
    for (const Case& c : cases) {
        const TNeedIndices idx = ComputeIndices(c.need, c.need, c.need, c.store, c.weight);
        for (std::int64_t v : {idx.hunger, idx.sleepiness, idx.unhappiness}) {
            EXPECT_EQ(v > kNeedPressing, c.needPressing) << c.weight << " " << c.need;
        }
        EXPECT_EQ(idx.work > kWorkPressing, c.storePressing) << c.weight << " " << c.store;
    }
    EXPECT_EQ(ComputeIndices(112, 0, 0, 12, 9).hunger, 7992);
    // (100 - 120) × 9 = -180: a store above 100 gives a negative work index.
    EXPECT_EQ(ComputeIndices(0, 0, 0, 120, 9).work, -180);
    // Stored values far outside 0..1000 do not overflow the indices.
    const TNeedIndices far = ComputeIndices(INT_MIN, INT_MAX, 0, INT_MIN, INT_MAX);
    // The products are formed in 64 bits, since (1000 - INT_MIN) × INT_MAX needs about 62 bits.
    EXPECT_EQ(far.hunger, (1000 - std::int64_t{INT_MIN}) * INT_MAX);
    EXPECT_EQ(far.sleepiness, (1000 - std::int64_t{INT_MAX}) * INT_MAX);
    EXPECT_EQ(far.work, (100 - std::int64_t{INT_MIN}) * INT_MAX);
}

// ChangeNeed returns the new value and pulls it into 0..1000 even when the stored value was
// already outside that range: 1500 - 5 gives 1000 and -50 + 300 gives 250. Extreme inputs saturate
// instead of wrapping.
TEST(NeedsTest, ChangesClampNeedsButNotTheStore) {
    struct Case {
        std::int32_t before, delta, after;
    };
    for (const Case& c : {Case{2, -3, 0}, Case{1500, -5, 1000}, Case{-50, 300, 250},
                          Case{900, 300, 1000}, Case{INT_MIN, -5, 0}, Case{INT_MAX, 100, 1000}}) {
        std::atomic<std::int32_t> need{c.before};
        EXPECT_EQ(ChangeNeed(need, c.delta), c.after) << c.before << " " << c.delta;
        EXPECT_EQ(need.load(), c.after);
    }
    std::atomic<std::int32_t> store{0};
    // The store may go below zero, but a decrease at INT_MIN stays at INT_MIN.
    EXPECT_EQ(ChangeStore(store, -1), -1);
    store = INT_MIN;
    EXPECT_EQ(ChangeStore(store, -1), INT_MIN);
}

TEST(NeedsTest, ConcurrentDecreasesAndIncreasesAreNeverLost) {
    std::atomic<std::int32_t> happy{500};
    constexpr int kEach = 400;
    // From 500, 400 steps each way can never reach 0 or 1000, so no clamp can hide a lost update.
    // Any ending other than 500 means two changes collided.
    std::thread life([&] {
        for (int i = 0; i < kEach; ++i) {
            ChangeNeed(happy, -1);
        }
    });
    for (int i = 0; i < kEach; ++i) {
        ChangeNeed(happy, 1);
    }
    life.join();
    EXPECT_EQ(happy.load(), 500);
}

TEST(PetLifeTest, GetIniFunTakesStoredValuesAsTheyStand) {
    LifeRig rig;
    // With no config file yet, each need comes out as 200 and the store as 10.
    rig.life->GetIniFun();
    EXPECT_EQ(rig.life->Needs().food, 200);
    EXPECT_EQ(rig.life->Needs().sleepy, 200);
    EXPECT_EQ(rig.life->Needs().happy, 200);
    EXPECT_EQ(rig.life->Needs().FoodInStore, 10);
    // 5000 and -7 are kept unclamped, and the unreadable happy value leaves happy at 200.
    rig.SetConfig("[infomation]\nfood=5000\nsleepy=-7\nhappy=zz\nFoodInStore=-40\n");
    rig.life->GetIniFun();
    EXPECT_EQ(rig.life->Needs().food, 5000);
    EXPECT_EQ(rig.life->Needs().sleepy, -7);
    EXPECT_EQ(rig.life->Needs().happy, 200);
    EXPECT_EQ(rig.life->Needs().FoodInStore, -40);
    // The values are written back as held, in the order food, sleepy, happy, FoodInStore.
    rig.life->WriteIniFun();
    EXPECT_EQ(testing::ReadFile(rig.configPath),
              "[infomation]\nfood=5000\nsleepy=-7\nhappy=200\nFoodInStore=-40\n");
}

// Each action: the list it plays, the weight it leaves, what it changes and
// whether it saves.
TEST(PetLifeTest, ActionsPlayTheirListChangeTheNeedsAndSave) {
    struct Case {
        const char* name;
        std::function<void(TPetLife&)> run;
        const char* said;
        std::int32_t weight;
        std::int32_t food, sleepy, happy, store;
        bool saves;
    };
    // Memory holds 500/500/500 and a store of 7; the file holds food 900 and a store of 3.
    const Case cases[] = {
        {"feed", [](TPetLife& l) { l.FeedPet(); }, "say:eat", 3, 1000, 500, 500, 2, true},
        {"sleep", [](TPetLife& l) { l.PutToSleep(); }, "say:sleep", 3, 500, 1000, 500, 7, true},
        {"play", [](TPetLife& l) { l.PlayWithPet(); }, "say:play", 6, 500, 500, 600, 7, true},
        {"play button", [](TPetLife& l) { l.PlayWithPet(PlayForm::Button); }, "say:play", 6, 500,
         500, 600, 7, false},
        {"fetch", [](TPetLife& l) { l.FetchFood(); }, "say:fetch", 4, 500, 500, 500, 8, true},
        {"idle", [](TPetLife& l) { l.IdleAct(); }, "say:idle", 9, 500, 500, 500, 7, false},
    };
    for (const Case& c : cases) {
        LifeRig rig;
        // Feeding takes food and the store from the file, lower-case foodInStore key included, not
        // from memory. So 900 + 300 clamps to 1000 and 3 - 1 leaves 2.
        rig.SetConfig("[infomation]\nfood=900\nfoodInStore=3\n");
        PetNeeds& n = rig.life->Needs();
        n.food = 500, n.sleepy = 500, n.happy = 500, n.FoodInStore = 7, n.CurrentAction = 0;
        c.run(*rig.life);
        EXPECT_THAT(rig.agent.calls, ElementsAre(c.said)) << c.name;
        EXPECT_EQ(n.NeedWeight, c.weight) << c.name;
        EXPECT_EQ(n.CurrentAction, kIdle) << c.name;
        EXPECT_EQ(n.food, c.food) << c.name;
        EXPECT_EQ(n.sleepy, c.sleepy) << c.name;
        EXPECT_EQ(n.happy, c.happy) << c.name;
        EXPECT_EQ(n.FoodInStore, c.store) << c.name;
        // The file starts at food 900 and store 3, so both keys match only when the action wrote
        // its memory values back.
        EXPECT_EQ(rig.Saved("food") == c.food && rig.Saved("FoodInStore") == c.store, c.saves)
            << c.name;
    }
}

TEST(PetLifeTest, FeedingFromAnEmptyStoreFetchesAndStillFeeds) {
    LifeRig rig;
    rig.SetConfig("[infomation]\nfood=100\nFoodInStore=0\n");
    rig.life->Needs().food = 40; // the decrease since the last save is forgotten
    rig.life->FeedPet();
    // An empty store also plays the fetch list and drops the store to -1. Food is 100 from the
    // file plus 300.
    EXPECT_THAT(rig.agent.calls, ElementsAre("say:eat", "say:fetch"));
    EXPECT_EQ(rig.life->Needs().FoodInStore, -1);
    EXPECT_EQ(rig.life->Needs().food, 400);
    EXPECT_EQ(rig.Saved("FoodInStore"), -1);

    // A store already below zero plays no fetching and goes lower.
    rig.agent.calls.clear();
    rig.life->FeedPet();
    EXPECT_THAT(rig.agent.calls, ElementsAre("say:eat"));
    EXPECT_EQ(rig.Saved("FoodInStore"), -2);
    // 400 + 300 = 700, so the second feeding starts from what the first one saved.
    EXPECT_EQ(rig.Saved("food"), 700);
}

TEST(PetLifeTest, SleepWaitsItsTimeUnlessTheLifeIsPaused) {
    LifeRig rig;
    rig.life->Needs().sleepy = 100;
    const std::int64_t t0 = rig.clock.SteadyMs();
    rig.life->PutToSleep();
    // The sleep spends 210 s on the simulated clock, within 100 ms, and adds 500 to sleepy.
    EXPECT_GE(rig.clock.SteadyMs() - t0, 210'000);
    EXPECT_LE(rig.clock.SteadyMs() - t0, 210'100);
    EXPECT_EQ(rig.life->Needs().sleepy, 600);

    // A sleep begun while paused adds its 500 at once.
    rig.life->PauseLife();
    const std::int64_t t1 = rig.clock.SteadyMs();
    rig.life->PutToSleep();
    EXPECT_EQ(rig.clock.SteadyMs(), t1);
    EXPECT_EQ(rig.life->Needs().sleepy, 1000);
    rig.life->ResumeLife();
    // After the resume, the life-wait abort is no longer set.
    EXPECT_FALSE(rig.life->LifeWaitAbort().IsSet());
}

TEST(PetLifeTest, ActionsNestInsideWaitsAndTheLastBegunSetsTheWeight) {
    LifeRig rig("[act1]\nActNum=2\nline0=<act>chew#2\nline1=<say>full\n"
                "[actRandom]\nActNum=1\nline0=<say>idle\n");
    PetNeeds& n = rig.life->Needs();
    std::vector<std::int32_t> seen;
    // One queued item runs per wait step. The first looks during the chew#2 wait of the feeding.
    // The second delivers code 0, so the idle act plays nested inside that wait. The third looks
    // after the idle act has ended.
    rig.wait.queue.push_back([&] { seen.push_back(n.CurrentAction); });
    rig.wait.queue.push_back([&] { rig.life->SXActionMessage(0); });
    rig.wait.queue.push_back([&] {
        seen.push_back(n.CurrentAction);
        seen.push_back(n.NeedWeight);
    });
    rig.life->FeedPet();
    // The nested idle list speaks before the feeding's own say, which follows the outer wait.
    EXPECT_THAT(rig.agent.calls, ElementsAre("act:chew", "say:idle", "say:full"));
    // Eating, then idle once the nested idle act ended, with its weight of 9.
    EXPECT_THAT(seen, ElementsAre(kEating, kIdle, 9));
    EXPECT_EQ(n.CurrentAction, kIdle);
    // The feeding set weight 3 first, the idle act begun inside it set 9, and the feeding's end
    // left the 9 in place.
    EXPECT_EQ(n.NeedWeight, 9);
}

TEST(PetLifeTest, AFailingListStopsTheActionButLeavesItIdle) {
    LifeRig rig("[act1]\nActNum=1\nline0=<act>chew#soon\n");
    PetNeeds& n = rig.life->Needs();
    n.food = 100;
    // Code 1 starts the feeding, and the non-numeric wait in chew#soon makes its list throw out of
    // SXActionMessage.
    EXPECT_THROW(rig.life->SXActionMessage(1), TScriptError);
    EXPECT_EQ(n.CurrentAction, kIdle);
    EXPECT_EQ(n.NeedWeight, 3); // what it changed before the list stays changed
    EXPECT_EQ(n.food, 100);
    EXPECT_FALSE(testing::fs::exists(rig.configPath)); // nothing saved
}

TEST(PetLifeTest, TheMessageDispatchesByCode) {
    struct Case {
        std::int32_t code;
        std::vector<std::string> calls;
        int menus;
    };
    // Codes 0 to 4 start idle, eat, sleep, play and fetch. Code 41 opens the action menu, and the
    // other codes listed play nothing.
    const Case cases[] = {
        {0, {"say:idle"}, 0},  {1, {"say:eat"}, 0}, {2, {"say:sleep"}, 0}, {3, {"say:play"}, 0},
        {4, {"say:fetch"}, 0}, {20, {}, 0},         {41, {}, 1},           {5, {}, 0},
        {-1, {}, 0},           {1124, {}, 0},
    };
    for (const Case& c : cases) {
        LifeRig rig;
        rig.life->Needs().happy = 100;
        rig.life->SXActionMessage(c.code);
        EXPECT_EQ(rig.agent.calls, c.calls) << c.code;
        EXPECT_EQ(rig.window.menus, c.menus) << c.code;
        // A code that plays nothing must also leave happiness and the config file untouched.
        if (c.calls.empty()) {
            EXPECT_EQ(rig.life->Needs().happy, 100) << c.code;
            EXPECT_FALSE(testing::fs::exists(rig.configPath)) << c.code;
        }
    }
}

TEST(PetLifeTest, ChattingAddsHappinessAndExperience) {
    LifeRig rig;
    rig.SetConfig("[infomation]\nExperience=7\n");
    rig.life->Needs().happy = 950;
    const std::int64_t t0 = rig.clock.SteadyMs();
    // 950 + 100 clamps to 1000, and the reply takes 10,100 ms on the simulated clock before it is
    // saved.
    rig.life->AfterReply();
    EXPECT_EQ(rig.life->Needs().happy, 1000);
    EXPECT_EQ(rig.Saved("happy"), 1000);
    EXPECT_EQ(rig.clock.SteadyMs() - t0, 10'100);
    rig.life->increaseExp(1);
    rig.life->increaseExp(5);
    // 7 + 1 + 5 = 13, so the reply above, given no argument, added no experience.
    EXPECT_EQ(rig.Saved("Experience"), 13);
    EXPECT_EQ(rig.life->Needs().happy, 1000);
}

// The experience an answered line earns is saved with the needs in one
// write, the experience first, as two writes used to leave the file.
TEST(PetLifeTest, AnAnsweredLineSavesItsExperienceWithTheNeeds) {
    LifeRig rig;
    rig.life->Needs().food = 11;
    rig.life->Needs().sleepy = 22;
    rig.life->Needs().happy = 33;
    rig.life->Needs().FoodInStore = 4;
    // 33 + 100 = 133 for happiness. No config existed before, so the file holds exactly this one
    // save.
    rig.life->AfterReply(1);
    EXPECT_EQ(testing::ReadFile(rig.configPath), "[infomation]\nExperience=1\nfood=11\nsleepy=22\n"
                                                 "happy=133\nFoodInStore=4\n");
    rig.life->AfterReply(0); // a line that failed to answer earns nothing
    EXPECT_EQ(rig.Saved("Experience"), 1);
    // The unanswered line still adds its 100 happiness: 133 + 100 = 233.
    EXPECT_EQ(rig.Saved("happy"), 233);
}

TEST(PetLifeTest, AFailedSaveRaisesAnErrorNamingTheFileAndTheActionEnds) {
    LifeRig rig;
    // The config lies in a folder that does not exist, so every save fails.
    rig.MakeLife(rig.home / "gone/config.ini");
    try {
        rig.life->FetchFood();
        FAIL() << "no error";
    } catch (const TProfileError& e) {
        EXPECT_NE(std::string(e.what()).find("gone/config.ini"), std::string::npos);
    }
    EXPECT_EQ(rig.life->Needs().CurrentAction, kIdle);
}

TEST(PetLifeTest, AConfigTheUserMadeReadOnlyIsKeptAndReportedOnce) {
    LifeRig rig;
    rig.SetConfig("[infomation]\nExperience=7\nhappy=100\n");
    // Without the owner's write bit, each of the three saves below fails.
    testing::fs::permissions(rig.configPath, testing::fs::perms::owner_write,
                             testing::fs::perm_options::remove);
    rig.life->increaseExp(1);
    rig.life->increaseHappy();
    rig.life->GrowOlder();
    // The file stays as it was, and the failures yield one report through the window rather than
    // an exception.
    EXPECT_EQ(testing::ReadFile(rig.configPath), "[infomation]\nExperience=7\nhappy=100\n");
    ASSERT_EQ(rig.window.Errors().size(), 1u);
    EXPECT_NE(rig.window.Errors()[0].find("config.ini"), std::string::npos);
}

} // namespace
} // namespace zuzu::pet
