#include "core/pet/LifeThread.h"

#include "PetTestSupport.h"
#include "core/pet/PetLife.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zuzu::pet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LifeRig;

// Drives the life thread wait by wait on the simulated clock.
class LifeThreadTest : public ::testing::Test {
protected:
    LifeRig rig;

    void Start(const std::string& config) {
        if (!config.empty()) {
            rig.SetConfig(config);
        }
        rig.life->StartLife();
    }
    // Lets the thread run to its next wait and returns that wait's seconds.
    std::int64_t NextWait() {
        EXPECT_TRUE(rig.clock.AwaitSettled(1)) << "the life thread did not come to a wait";
        return (*rig.clock.NextDeadline() - rig.clock.SteadyMs()) / 1000;
    }
    // Ends the current wait and returns the length of the next one.
    std::int64_t Step() {
        NextWait();
        rig.clock.AdvanceToNextDeadline();
        return NextWait();
    }
    // Steps on through the one-second waits of `passes` further passes.
    void RunPasses(int passes) {
        int seen = 0;
        while (seen < passes) {
            if (Step() == 1) {
                ++seen;
            }
        }
    }
    PetNeeds& Needs() { return rig.life->Needs(); }
};

TEST_F(LifeThreadTest, FirstCycleOnTheThirdPassThenEverySecondPassWhileIdle) {
    Start("[infomation]\nfood=500\nsleepy=500\nhappy=500\nFoodInStore=50\n");
    std::vector<std::int64_t> waits{NextWait()};
    for (int i = 0; i < 9; ++i) {
        waits.push_back(Step());
    }
    EXPECT_THAT(waits, ElementsAre(1, 1, 10, 20, 1, 1, 10, 20, 1, 1));
    // Two cycles: each lowered the needs and posted the idle act at its end.
    EXPECT_EQ(Needs().food, 490);
    EXPECT_EQ(Needs().sleepy, 494);
    EXPECT_EQ(Needs().happy, 490);
    EXPECT_THAT(rig.window.Codes(), ElementsAre(0, 0));
    EXPECT_EQ(rig.window.Refills(), 2);
    const auto chart = rig.window.Chart();
    EXPECT_STREQ(chart[0].label, "food");
    EXPECT_EQ(chart[0].value, 490);
    EXPECT_EQ(chart[1].value, 494);
    EXPECT_EQ(std::make_tuple(chart[2].red, chart[2].green, chart[2].blue),
              std::make_tuple(252, 111, 88));
    const TNeedIndices bars = rig.window.Bars();
    EXPECT_EQ(bars.hunger, 510 * 9);
    EXPECT_EQ(bars.sleepiness, 506 * 9);
    EXPECT_EQ(bars.work, 50 * 9);
}

TEST_F(LifeThreadTest, PressingNeedsArePostedInTheirPlaceInTheCycle) {
    // After the first decrease: food 111, sleepy 111, happy 112, store 11.
    Start("[infomation]\nfood=116\nsleepy=114\nhappy=117\nFoodInStore=11\n");
    Step(); // into pass 2
    EXPECT_EQ(Step(), 10);
    const std::int64_t cycleStart = rig.clock.SteadyMs();
    EXPECT_THAT(rig.window.Codes(), ElementsAre(1));
    EXPECT_EQ(Step(), 20);
    EXPECT_THAT(rig.window.Codes(), ElementsAre(1, 2));
    EXPECT_EQ(Step(), 1);
    const auto posts = rig.window.Posts();
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[2].code, 4); // happiness 112 gives 7992: not pressing
    EXPECT_EQ(posts[3].code, 0);
    EXPECT_EQ(posts[0].atMs, cycleStart);
    EXPECT_EQ(posts[1].atMs, cycleStart + 10'000);
    EXPECT_EQ(posts[3].atMs, cycleStart + 30'000);
}

TEST_F(LifeThreadTest, NoSignalOfTheRunningActionAndACycleOnEveryPass) {
    Start("[infomation]\nfood=100\nsleepy=900\nhappy=900\nFoodInStore=50\n");
    Needs().CurrentAction = kEating; // a feeding runs on the user-interface thread
    std::vector<std::int64_t> waits{NextWait()};
    for (int i = 0; i < 8; ++i) {
        waits.push_back(Step());
    }
    EXPECT_THAT(waits, ElementsAre(1, 1, 10, 20, 1, 10, 20, 1, 10));
    EXPECT_THAT(rig.window.Codes(), IsEmpty());

    // Once it ends, the cycle under way posts the idle act, and after the
    // next pass the hunger is signalled again.
    Needs().CurrentAction = kIdle;
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(Step(), 1);
    EXPECT_THAT(rig.window.Codes(), ElementsAre(0));
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Step(), 10);
    EXPECT_THAT(rig.window.Codes(), ElementsAre(0, 1));
}

TEST_F(LifeThreadTest, SavesAndAgesOnPass61AndEvery60After) {
    Start("[infomation]\nAge=5\nfood=900\n");
    ASSERT_EQ(NextWait(), 1); // pass 1
    RunPasses(59);
    EXPECT_EQ(rig.Saved("age"), 5);
    RunPasses(1);                   // pass 61
    EXPECT_EQ(rig.Saved("AGE"), 6); // the adoption's spelling, one key
    EXPECT_EQ(rig.Saved("food"), Needs().food);
    RunPasses(59);
    EXPECT_EQ(rig.Saved("age"), 6);
    RunPasses(1); // pass 121
    EXPECT_EQ(rig.Saved("age"), 7);
}

TEST_F(LifeThreadTest, AWholeDayOfIdleLifeInSimulatedTime) {
    Start("");
    const std::int64_t dayEnd = rig.clock.SteadyMs() + 24LL * 3600 * 1000;
    int passes = NextWait() == 1 ? 1 : 0;
    while (rig.clock.SteadyMs() < dayEnd) {
        if (Step() == 1) {
            ++passes;
        }
    }
    // About 32 seconds for each pair of passes.
    EXPECT_NEAR(passes, 24 * 3600 / 16, 10);
    EXPECT_EQ(rig.Saved("age"), (passes - 1) / 60);
    EXPECT_EQ(Needs().food, 0);
    EXPECT_EQ(Needs().sleepy, 0);
    // Every cycle ends idle; from 200, food and happiness press from the
    // 18th cycle on, rest from the 30th; the store of 10 presses always.
    const auto codes = rig.window.Codes();
    const auto cycles = std::count(codes.begin(), codes.end(), 0);
    EXPECT_EQ(cycles, passes / 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), cycles - 17);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), cycles - 29);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 3), cycles - 17);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), cycles);
}

TEST_F(LifeThreadTest, PauseHaltsAtTheWaitAndResumeGoesOn) {
    Start("[infomation]\nfood=500\nsleepy=500\nhappy=500\nFoodInStore=50\n");
    Step();
    EXPECT_EQ(Step(), 10); // inside the first cycle
    rig.life->PauseLife();
    const std::string saved = testing::ReadFile(rig.configPath);
    rig.clock.Advance(3'600'000);
    ASSERT_TRUE(rig.clock.AwaitSettled(1));
    EXPECT_EQ(Needs().food, 495);
    EXPECT_THAT(rig.window.Codes(), IsEmpty());
    EXPECT_EQ(testing::ReadFile(rig.configPath), saved);

    rig.life->ResumeLife();
    // The wait begun before the pause is long over: the cycle goes on.
    EXPECT_EQ(NextWait(), 20);
    rig.clock.AdvanceToNextDeadline();
    EXPECT_EQ(NextWait(), 1);
    EXPECT_THAT(rig.window.Codes(), ElementsAre(0));
}

TEST_F(LifeThreadTest, CodeFortyReplacesTheLifeThread) {
    Start("[infomation]\nfood=500\nsleepy=500\nhappy=500\n");
    Step();
    Step(); // the old thread is in its first cycle
    rig.life->SXActionMessage(kCodeRestartLife);
    EXPECT_THAT(rig.agent.calls, ElementsAre("say:idle"));
    // One thread only, and it starts at its first pass.
    EXPECT_EQ(NextWait(), 1);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Step(), 10);
    EXPECT_EQ(Needs().food, 490);

    // Begun during a pause, the new thread waits for the resume too.
    rig.life->PauseLife();
    rig.life->SXActionMessage(kCodeRestartLife);
    const auto before = rig.window.Posts().size();
    rig.clock.Advance(3'600'000);
    ASSERT_TRUE(rig.clock.AwaitSettled(1));
    EXPECT_EQ(rig.window.Posts().size(), before);
    EXPECT_EQ(Needs().food, 490);
    rig.life->ResumeLife();
    EXPECT_EQ(NextWait(), 1);
}

TEST_F(LifeThreadTest, TheEndOfTheRunStopsTheThreadEvenWhenPaused) {
    Start("");
    Step();
    rig.life->PauseLife();
    rig.life->EndLife();
    EXPECT_TRUE(rig.life->LifeThread()->Finished());
    EXPECT_TRUE(rig.clock.AwaitSettled(0));
    // Messages that arrive after the end are not acted on.
    rig.agent.calls.clear();
    rig.life->SXActionMessage(0);
    rig.life->SXActionMessage(kCodeRestartLife);
    EXPECT_THAT(rig.agent.calls, IsEmpty());
    EXPECT_TRUE(rig.life->LifeThread()->Finished());
}

TEST_F(LifeThreadTest, AFailingSaveIsReportedOnceAndLifeGoesOn) {
    rig.MakeLife(rig.home / "gone/config.ini");
    rig.life->StartLife();
    RunPasses(61 + 120);
    const auto errors = rig.window.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("gone/config.ini"), std::string::npos);
    EXPECT_EQ(rig.window.Refills(), 90); // a cycle on every second pass throughout
}

} // namespace
} // namespace zuzu::pet
