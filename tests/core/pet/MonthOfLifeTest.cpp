// A month of the pet's life on the simulated clock: the life thread lowers
// the needs and saves, the actions it asks for play their scripts, and a
// line is typed through the conversation engine every few minutes. Nothing
// sleeps on real time. The state files must stay well-formed and small, the
// needs in range, and the process must not keep growing after the first day.

#include "PetTestSupport.h"
#include "core/conversation/CnChat.h"
#include "core/pet/LifeThread.h"
#include "core/pet/PetLife.h"
#include "core/pet/ProfileFile.h"
#include "platform/FakeOpener.h"
#include "text/Gbk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace zuzu::pet {
namespace {

using testing::LifeRig;
using testing::WriteFile;

std::int64_t ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

constexpr int kDays = 30;

// The sanitizers keep freed memory aside for a while to catch late uses, so
// under them the resident size grows whatever the program does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeTellsGrowth = false;
#else
constexpr bool kResidentSizeTellsGrowth = true;
#endif
constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;
// A line every few minutes: 288 a day.
constexpr std::int64_t kLineEveryMs = 5 * kMinuteMs;

TEST(MonthOfLife, ThirtyDaysKeepTheFilesSmallTheNeedsInRangeAndMemoryFlat) {
    LifeRig rig;
    const auto home = rig.home.Path();
    WriteFile(home / "startup.xml",
              "<bots><bot id=\"kiki\"><property name=\"name\" value=\"Kiki\"/>"
              "<learn>talk.aiml</learn></bot></bots>");
    WriteFile(home / "talk.aiml",
              "<aiml><category><pattern>HELLO</pattern><template>Hi <get name=\"name\"/>"
              "</template></category><category><pattern>CALL ME *</pattern><template>OK "
              "<set name=\"name\"><star/></set></template></category><category><pattern>*"
              "</pattern><template><think><set name=\"topic\"><star/></set></think><srai>HELLO"
              "</srai></template></category></aiml>");
    platform::FakeOpener opener{true};
    platform::FixedDateTimeFormatter formatter;
    conversation::TCnChat chat(home, home, opener, nullptr, nullptr, rig.clock, formatter);
    chat.Start();
    chat.WaitForLoader();
    ASSERT_EQ(chat.StartupProblem(), "");

    rig.life->StartLife();
    const std::vector<std::string> lines = {"hello", "call me Bob", "what time is it",
                                            "call me 小明", "I dont know <cmd>x</cmd>"};
    std::int64_t nextLine = rig.clock.SteadyMs() + kLineEveryMs;
    std::size_t typed = 0;
    std::size_t handled = 0; // posted action codes delivered today
    std::size_t delivered = 0;
    std::int64_t residentAfterDayOne = 0;
    std::int64_t residentMax = 0;
    std::vector<double> residentMiB;
    const std::int64_t start = rig.clock.SteadyMs();

    for (int day = 1; day <= kDays; ++day) {
        const std::int64_t dayEnd = start + day * kDayMs;
        while (rig.clock.SteadyMs() < dayEnd) {
            ASSERT_TRUE(rig.clock.AwaitSettled(1)) << "the life thread did not come to a wait";
            if (rig.clock.SteadyMs() >= nextLine) {
                nextLine += kLineEveryMs;
                const std::string reply =
                    chat.Respond(text::Utf8ToGbk(lines[typed++ % lines.size()]));
                EXPECT_FALSE(reply.empty());
                rig.life->AfterReply();
                // The main window delivers what the life thread posted.
                const auto codes = rig.window.Codes();
                for (; handled < codes.size(); ++handled) {
                    rig.life->SXActionMessage(codes[handled]);
                }
                continue;
            }
            rig.clock.AdvanceToNextDeadline();
        }
        ASSERT_TRUE(rig.clock.AwaitSettled(1));
        chat.Engine().Memory->SaveVars();
        // The fakes' records would grow the test itself; the life thread is
        // at its wait, so nothing is posted meanwhile.
        std::vector<std::string>().swap(rig.agent.calls);
        rig.window.ClearPosts();
        delivered += handled;
        handled = 0;

        SCOPED_TRACE("day " + std::to_string(day));
        const PetNeeds& needs = rig.life->Needs();
        for (const std::int32_t need :
             {needs.food.load(), needs.sleepy.load(), needs.happy.load()}) {
            EXPECT_GE(need, kNeedMin);
            EXPECT_LE(need, kNeedMax);
        }
        const std::string config = zuzu::testing::ReadFile(rig.configPath);
        EXPECT_LT(config.size(), 4096u);
        const TProfileText parsed(config);
        EXPECT_TRUE(parsed.SectionExists("infomation"));
        EXPECT_GE(parsed.ReadInteger("infomation", "age", -1), 0);
        const std::string vars = zuzu::testing::ReadFile(home / "kiki.variables");
        EXPECT_LT(vars.size(), 16u * 1024u);
        EXPECT_EQ(vars.rfind("input[0]=", 0), 0u) << vars;
        for (std::size_t at = 0; at < vars.size();) {
            const std::size_t end = vars.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "a line without its end";
            const std::string line = vars.substr(at, end - at);
            EXPECT_NE(line.find("]="), std::string::npos) << line;
            at = end + 2;
        }
        const std::int64_t resident = ResidentBytes();
        residentMiB.push_back(static_cast<double>(resident) / (1 << 20));
        if (day == 1) {
            residentAfterDayOne = resident;
        }
        residentMax = std::max(residentMax, resident);
    }
    rig.life->EndLife();
    chat.FreeEngine();

    std::printf("month of life: %zu lines typed, %zu actions delivered, resident MiB by day:",
                typed, delivered);
    for (double m : residentMiB) {
        std::printf(" %.1f", m);
    }
    std::printf("\n");
    EXPECT_GE(typed, static_cast<std::size_t>(kDays * 200));
    if (kResidentSizeTellsGrowth) {
        EXPECT_LT(residentMax - residentAfterDayOne, 1 << 20);
    }
}

} // namespace
} // namespace zuzu::pet
