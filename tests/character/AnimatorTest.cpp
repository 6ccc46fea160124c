/*
 * Steps an Animator over a two-action character with Advance and checks its Frame, DelayMs,
 * ActionName and Idle. Playing an action runs it for its repeat count and falls back to idle, and
 * an unknown name goes straight to idle.
 */
#include "character/Animator.h"

#include <gtest/gtest.h>

namespace zuzu::character {
namespace {

// Idle has repeat 0 and loops; wave has repeat 2, so it plays its two steps twice.
AgtFile TwoActions() {
    AgtFile f;
    f.width = f.height = 10;
    f.frames.resize(4);
    f.actions = {{"idle", 0, {{0, 3000}, {1, 100}}}, {"wave", 2, {{2, 50}, {3, 60}}}};
    return f;
}

TEST(Animator, IdleLoopsForever) {
    const AgtFile f = TwoActions();
    Animator a(f);
    EXPECT_EQ(a.ActionName(), "idle");
    int frames[6];
    for (int& fr : frames) {
        fr = a.Frame();
        a.Advance();
    }
    // Idle's two steps alternate with no end.
    EXPECT_EQ(std::vector<int>(frames, frames + 6), (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(a.Idle());
}

TEST(Animator, ActionPlaysItsRoundsThenReturnsToIdle) {
    const AgtFile f = TwoActions();
    Animator a(f);
    EXPECT_TRUE(a.Play("WAVE"));
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 4; ++i) {
        seen.emplace_back(a.Frame(), a.DelayMs());
        EXPECT_EQ(a.ActionName(), "wave");
        a.Advance();
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 50}, {3, 60}, {2, 50}, {3, 60}}));
    EXPECT_TRUE(a.Idle());
    EXPECT_EQ(a.ActionName(), "idle");
    EXPECT_EQ(a.Frame(), 0);
    // After the last wave step, idle restarts at its first step with that step's 3000 ms delay.
    EXPECT_EQ(a.DelayMs(), 3000);
}

TEST(Animator, UnknownActionPlaysIdle) {
    const AgtFile f = TwoActions();
    Animator a(f);
    // Wave is mid-action here, so the failed Play below also cuts it short.
    a.Play("wave");
    a.Advance();
    EXPECT_FALSE(a.Play("fly"));
    EXPECT_TRUE(a.Idle());
    EXPECT_EQ(a.Frame(), 0);
    EXPECT_TRUE(a.Play("idle"));
    EXPECT_TRUE(a.Idle());
}

TEST(Animator, ANewActionRestartsFromItsFirstStep) {
    const AgtFile f = TwoActions();
    Animator a(f);
    a.Play("wave");
    a.Advance();
    a.Play("wave");
    EXPECT_EQ(a.Frame(), 2);
}

TEST(Animator, StillFiguresNeedNoTimer) {
    AgtFile none; // no actions at all: the first frame stands still
    none.frames.resize(1);
    Animator still(none);
    // A delay of -1 means the frame never changes, so no timer is needed.
    EXPECT_EQ(still.DelayMs(), -1);
    EXPECT_EQ(still.Frame(), 0);
    still.Advance();
    EXPECT_EQ(still.Frame(), 0);
    EXPECT_EQ(still.ActionName(), "idle");

    AgtFile single = TwoActions();
    // One looping step gives -1 too, but a played action still reports its own step delay.
    single.actions[0].steps.resize(1); // a looping idle of one frame
    Animator one(single);
    EXPECT_EQ(one.DelayMs(), -1);
    one.Play("wave");
    EXPECT_EQ(one.DelayMs(), 50);
}

} // namespace
} // namespace zuzu::character
