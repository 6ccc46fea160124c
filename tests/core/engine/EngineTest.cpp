/*
 * Tests TEngine teardown and the current-engine pointer: freeing must save the variables while the
 * log can still report it, and an engine must no longer be current once it is destroyed.
 */
#include "core/engine/Engine.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace zuzu::engine;
using zuzu::testing::TempDir;

namespace {

TEST(Engine, FreeEngineSavesTheVariablesWhileTheLogStillLives) {
    TempDir dir;
    ::setenv("ZUZU_LOG", "1", 1);
    ::testing::internal::CaptureStderr();
    {
        TEngine engine(TEngineOptions{dir.Path()});
        engine.Memory->BotId = "mybot";
        engine.Memory->SetVar("topic", "music");
        engine.Log->OpenChatLog("mybot");
        engine.PatternMatcher->AddCategory("HI <that> * <topic> *", "hello");
        // FreeEngine releases both Memory and Log; the save message and the file show that the
        // variables were written before the log went away.
        engine.FreeEngine();
        EXPECT_EQ(engine.Memory, nullptr);
        EXPECT_EQ(engine.Log, nullptr);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("ZUZU_LOG");
    EXPECT_NE(err.find("variables: Saving variables for the bot mybot"), std::string::npos);
    EXPECT_EQ(dir.Read("mybot.variables"), "topic[0]=music\r\n");
}

TEST(Engine, CurrentEngineIsSetByItsOwner) {
    TempDir dir;
    // No engine has been made current yet, so Engine() throws instead of returning a null
    // reference.
    EXPECT_THROW(Engine(), std::logic_error);
    {
        TEngine engine(TEngineOptions{dir.Path()});
        SetCurrentEngine(&engine);
        EXPECT_EQ(&Engine(), &engine);
        EXPECT_TRUE(Engine().SentenceSplitters.empty());
        // A new engine starts with no sentence splitters and no input substitutions.
        EXPECT_EQ(Engine().InputSubstituter->Count(), 0u);
    }
    EXPECT_EQ(CurrentEngine(), nullptr); // an engine released is no longer current
}

} // namespace
