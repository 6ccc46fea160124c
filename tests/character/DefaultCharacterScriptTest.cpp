// The shipped characters as the script player sees them: each description
// must yield every act list, and every action an act line names must exist in
// the file, or the pet would stand idle where it should eat or sleep.

#include "../core/pet/PetTestSupport.h"
#include "character/AgtFormat.h"
#include "core/pet/ScriptPlayer.h"

#include <gtest/gtest.h>

using namespace zuzu;
using namespace zuzu::pet::testing;

class ShippedCharacter : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedCharacter, EveryActListPlaysActionsTheFileHas) {
    std::string bytes, error;
    ASSERT_TRUE(character::ReadFileBounded(GetParam(), bytes, error)) << error;
    const character::AgtParseResult parsed = character::ParseAgt(bytes);
    ASSERT_TRUE(parsed.ok) << parsed.error;

    TempDir home;
    platform::FakeClock clock;
    QueueWait wait(clock);
    RecordingAgent agent;
    pet::TScriptPlayer player(agent, clock, wait, home.Path().string());
    const pet::TCharacterInfo info = player.LoadCharacter(GetParam());
    EXPECT_FALSE(info.intro.empty());
    EXPECT_FALSE(info.author.empty());

    for (auto list : {pet::ActList::Act1, pet::ActList::Act2, pet::ActList::Act3,
                      pet::ActList::Act4, pet::ActList::ActRandom}) {
        ASSERT_TRUE(player.List(list).has_value());
        EXPECT_FALSE(player.List(list)->empty());
        agent.calls.clear();
        player.PlayActList(list);
        bool acted = false;
        for (const std::string& call : agent.calls) {
            if (call.rfind("act:", 0) == 0) {
                acted = true;
                EXPECT_GE(character::FindAction(parsed.file, call.substr(4)), 0) << call;
            }
        }
        EXPECT_TRUE(acted) << "every list moves the figure";
    }
}

// The actions the desktop figure and the life model rely on beyond the act
// lists: a rest pose and a speaking one.
TEST_P(ShippedCharacter, HasARestPoseAndSpeaks) {
    std::string bytes, error;
    ASSERT_TRUE(character::ReadFileBounded(GetParam(), bytes, error)) << error;
    const character::AgtParseResult parsed = character::ParseAgt(bytes);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_GE(character::FindAction(parsed.file, "idle"), 0);
    EXPECT_GE(character::FindAction(parsed.file, "speak"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothCharacters, ShippedCharacter,
                         ::testing::Values(ZUZU_DEFAULT_CHARACTER, ZUZU_KITTEN_CHARACTER));
