/*
 * Tests how TLog builds lines, drops suppressed categories, echoes to standard error only when
 * ZUZU_LOG is set, and writes stamped chat log files, with a fake clock and formatter so the
 * stamps are fixed.
 */
#include "CapturingLog.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zuzu::engine;
using ::testing::ElementsAre;
using zuzu::testing::CapturingLog;
using zuzu::testing::FixedFormats;
using zuzu::testing::StillClock;
using zuzu::testing::TempDir;

namespace {

// Only WallNow matters here, and it returns whatever time the test sets; the other members are
// inert.
class FakeClock : public zuzu::platform::IClock {
public:
    std::int64_t SteadyMs() const override { return 0; }
    std::chrono::system_clock::time_point WallNow() const override { return now; }
    bool WaitUntil(std::int64_t, const std::function<bool()>&) const override { return true; }
    std::chrono::system_clock::time_point now;
};

// Returns fixed strings whatever the time, so the file text does not depend on the locale; the
// clock decides only whether the time part is written.
class FakeFormatter : public zuzu::platform::IDateTimeFormatter {
public:
    std::string ShortDate(std::chrono::system_clock::time_point) const override {
        return "2026-12-5";
    }
    std::string LongTime(std::chrono::system_clock::time_point) const override { return "9:05:03"; }
};

// Builds a local time on one fixed day; tm_isdst of -1 lets mktime work out daylight saving time,
// so the hour given is the hour on the local clock.
std::chrono::system_clock::time_point LocalTime(int hour, int min, int sec) {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 5;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(Log, BuildsLinesAndDropsSuppressedCategories) {
    CapturingLog log;
    log.Log("botloader", "Done.");
    log.SuppressedCategories.push_back("Noisy");
    // "Noisy" suppresses "NOISY", so categories are compared without regard to case.
    log.Log("NOISY", "dropped");
    // An empty message is still logged, as the category followed by ": ".
    log.Log("aimlloader", "");
    EXPECT_THAT(log.Lines, ElementsAre("botloader: Done.", "aimlloader: "));
}

TEST(Log, WritesToStandardErrorOnlyWhenAsked) {
    ::unsetenv("ZUZU_LOG");
    ::testing::internal::CaptureStderr();
    TLog quiet(StillClock(), FixedFormats());
    quiet.Log("botloader", "Done.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::setenv("ZUZU_LOG", "1", 1);
    ::testing::internal::CaptureStderr();
    TLog loud(StillClock(), FixedFormats());
    loud.Log("botloader", "\xC4\xE3"); // GBK, shown as UTF-8
    // The GBK bytes logged come out on standard error converted to UTF-8, with a newline added.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "botloader: \xE4\xBD\xA0\n");
    ::unsetenv("ZUZU_LOG");
}

TEST(Log, EachOpeningOfTheChatLogAddsABlankLineAndAStamp) {
    TempDir dir;
    FakeClock clock;
    FakeFormatter formatter;
    clock.now = LocalTime(9, 5, 3);
    {
        CapturingLog log(clock, formatter, dir.Path());
        log.OpenChatLog("mybot");
        EXPECT_TRUE(log.ChatLogOpen());
        EXPECT_THAT(log.Lines,
                    ElementsAre("log: Chatlog will be stored in the file mybot.chatlog"));
    }
    clock.now = LocalTime(0, 0, 0); // exactly midnight: the time is left out
    {
        CapturingLog log(clock, formatter, dir.Path());
        log.OpenChatLog("other");
        // Each file is appended to, not replaced: mybot.chatlog ends up with both openings, each
        // as a blank line followed by its stamp.
        log.OpenChatLog("mybot"); // a second bot: the first file is closed properly
    }
    EXPECT_EQ(dir.Read("mybot.chatlog"), "\r\n2026-12-5 9:05:03\r\n\r\n2026-12-5\r\n");
    EXPECT_EQ(dir.Read("other.chatlog"), "\r\n2026-12-5\r\n");
}

TEST(Log, UnwritableChatLogDisablesItQuietly) {
    TempDir dir;
    // A folder with the chat log's name makes the file unopenable; the second pass uses a folder
    // that does not exist.
    std::filesystem::create_directory(dir / "mybot.chatlog");
    for (const auto& folder : {dir.Path(), dir / "missing"}) {
        CapturingLog log(folder);
        log.OpenChatLog("mybot");
        EXPECT_FALSE(log.ChatLogOpen());
        EXPECT_THAT(log.Lines,
                    ElementsAre("log: Unable to write chatlog file, logging will be disabled"));
    }
}

} // namespace
