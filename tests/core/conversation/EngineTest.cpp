/*
 * Checks that FreeEngine saves the bot's variables into a "<bot id>.variables" file while the log
 * still exists, so the saving message reaches stderr. It also checks that FreeEngine then sets
 * Memory and Log to null.
 */
#include "core/conversation/Engine.h"

#include "../engine/CapturingLog.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace zuzu::conversation;
using zuzu::testing::FixedFormats;
using zuzu::testing::StillClock;
using zuzu::testing::TempDir;

namespace {

TEST(Engine, FreeEngineSavesTheVariablesWhileTheLogStillLives) {
    TempDir dir;
    ::setenv("ZUZU_LOG", "1", 1);
    ::testing::internal::CaptureStderr();
    {
        TEngine engine(StillClock(), FixedFormats(), TEngineOptions{dir.Path()});
        engine.Memory->BotId = "mybot";
        engine.Memory->SetVar("topic", "music");
        engine.Log->OpenChatLog("mybot");
        engine.PatternMatcher->AddCategory("HI <that> * <topic> *", "hello");
        engine.FreeEngine();
        EXPECT_EQ(engine.Memory, nullptr);
        EXPECT_EQ(engine.Log, nullptr);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("ZUZU_LOG");
    EXPECT_NE(err.find("variables: Saving variables for the bot mybot"), std::string::npos);
    // One line per variable in the form name[index]=value, ended by CR LF.
    EXPECT_EQ(dir.Read("mybot.variables"), "topic[0]=music\r\n");
}

} // namespace
