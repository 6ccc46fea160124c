// The default character as the script player sees it: its description must
// yield every act list, and every action an act line names must exist in the
// file, or the pet would stand idle where it should eat or sleep.

#include "../core/pet/PetTestSupport.h"
#include "character/AgtFormat.h"
#include "core/pet/ScriptPlayer.h"

#include <gtest/gtest.h>

using namespace zuzu;
using namespace zuzu::pet::testing;

TEST(DefaultCharacter, EveryActListPlaysActionsTheFileHas) {
    std::string bytes, error;
    ASSERT_TRUE(character::ReadFileBounded(ZUZU_DEFAULT_CHARACTER, bytes, error)) << error;
    const character::AgtParseResult parsed = character::ParseAgt(bytes);
    ASSERT_TRUE(parsed.ok) << parsed.error;

    TempDir home;
    platform::FakeClock clock;
    QueueWait wait(clock);
    RecordingAgent agent;
    pet::TScriptPlayer player(agent, clock, wait, home.Path().string());
    const pet::TCharacterInfo info = player.LoadCharacter(ZUZU_DEFAULT_CHARACTER);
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
