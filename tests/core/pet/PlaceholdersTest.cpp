#include "core/pet/Placeholders.h"

#include "PetTestSupport.h"
#include "core/pet/ProfileFile.h"
#include "platform/FakeClock.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <gtest/gtest.h>

namespace zuzu::pet {
namespace {

using testing::TempDir;
using testing::WriteFile;
using text::GbkToUtf8;
using text::Utf8ToGbk;

// Formats that show which of the two was asked for and for which moment.
class StubFormatter final : public platform::IDateTimeFormatter {
public:
    std::string ShortDate(std::chrono::system_clock::time_point t) const override {
        return "D" + std::to_string(Seconds(t));
    }
    std::string LongTime(std::chrono::system_clock::time_point t) const override {
        return "T" + std::to_string(Seconds(t));
    }
    static long long Seconds(std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    }
};

class PlaceholdersTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "config.ini",
                  Utf8ToGbk("[infomation]\nfood=1\n"
                            "[parameter]\nhalname=乐乐\nusername=小明\ntoday=date\n"
                            "spaced=  date \nclock=time\nupper=Time\nnested=<halname>!\n"
                            "loop=<loop>\ngrow=<grow><grow>\nb=bold\ntwin=<\n"));
    }
    std::string Fill(const std::string& utf8, const std::string& file = "config.ini") {
        TProfileFile config(dir / file);
        return GbkToUtf8(FillPlaceholders(Utf8ToGbk(utf8), config, clock, formatter));
    }

    TempDir dir;
    platform::FakeClock clock;
    StubFormatter formatter;
    const std::string now = std::to_string(StubFormatter::Seconds(clock.WallNow()));
};

TEST_F(PlaceholdersTest, FillsFromTheParameterSection) {
    struct Case {
        const char* reply;
        std::string want;
    };
    const Case cases[] = {
        {"你好，<halname>", "你好，乐乐"},
        {"<username>和<halname>", "小明和乐乐"},
        {"<HALNAME>", "乐乐"},             // keys without regard to case
        {"<abc>", "abc"},                  // a missing key is its own value
        {"<food>", "food"},                // other sections do not count
        {"<>", ""},                        // an empty key
        {"<my key>", "my key"},            // keys may hold spaces
        {"现在是<time>", "现在是T" + now}, // the key itself may be time
        {"<clock>", "T" + now},
        {"<today>", "D" + now},
        {"<spaced>", "D" + now}, // compared trimmed
        {"<upper>", "Time"},     // letter case counts
        {"<date>", "D" + now},
        {"a>b<c", "a>b<c"},         // no ">" after the "<"
        {"a>b<c>d", "a>bcd"},       //
        {"x<b>y<c", "xboldy<c"},    // filling stops at the lone "<"
        {"<cmd></cmd>", "cmd/cmd"}, // tags left in a reply
        {"<b>hi</b>", "boldhi/b"},  // markup is filled like any placeholder
        {"<nested>", "乐乐!"},      // a value is examined again
        {"<twin>x>", "x"},          // ... and joins a later ">"
        {"<<b>>", "bold"},          // the key "<b" is its own value, which is examined again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fill(c.reply), c.want) << c.reply;
    }
}

TEST_F(PlaceholdersTest, WithoutAUsableConfigEveryKeyIsItsOwnValue) {
    EXPECT_EQ(Fill("<halname>说<time>", "missing.ini"), "halname说T" + now);
    // A folder, a link to itself, a file past any real profile's size: read
    // as missing, never an error that would cost the reply.
    std::filesystem::create_directory(dir / "folder.ini");
    std::filesystem::create_symlink("loop.ini", dir / "loop.ini");
    WriteFile(dir / "huge.ini",
              "[parameter]\nhalname=" + std::string(limits::kMaxProfileFileBytes, 'x') + "\n");
    for (const char* file : {"folder.ini", "loop.ini", "huge.ini"}) {
        EXPECT_EQ(Fill("<halname>说", file), "halname说") << file;
    }
}

TEST_F(PlaceholdersTest, SeesValuesWrittenBetweenCalls) {
    TProfileFile writer(dir / "config.ini");
    EXPECT_EQ(Fill("<halname>"), "乐乐");
    writer.WriteString("parameter", "halname", Utf8ToGbk("豆豆"));
    EXPECT_EQ(Fill("<halname>"), "豆豆");
}

TEST_F(PlaceholdersTest, ValuesThatBringBackTheirPlaceholderEndAtTheBound) {
    // The leftmost placeholder comes back every time, so <b> is never reached.
    EXPECT_EQ(Fill("<loop> and <b>"), "<loop> and <b>");

    const std::string grown = Fill("<grow>");
    EXPECT_EQ(grown.size(),
              (limits::kMaxPlaceholderReplacements + 1) * std::string("<grow>").size());

    // Exactly the bound is filled, the rest stays as typed.
    std::string many;
    for (int i = 0; i < limits::kMaxPlaceholderReplacements + 3; ++i) {
        many += "<b>";
    }
    std::string want;
    for (int i = 0; i < limits::kMaxPlaceholderReplacements; ++i) {
        want += "bold";
    }
    want += "<b><b><b>";
    EXPECT_EQ(Fill(many), want);
}

TEST_F(PlaceholdersTest, ValuesCannotGrowTheReplyWithoutBound) {
    WriteFile(dir / "big.ini", "[parameter]\nbig=" + std::string(600 * 1024, 'x') + "\n");
    const std::string out = Fill("<big><big><big>", "big.ini");
    EXPECT_LE(out.size(), limits::kMaxFilledReplyBytes);
    EXPECT_EQ(out, std::string(600 * 1024, 'x') + "<big><big>");
}

// The time and date as the pet says them, at a few local moments.
TEST_F(PlaceholdersTest, SpokenTimeAndDate) {
    struct Case {
        int hour, minute;
        const char* zhtime;
        const char* entime;
    };
    const Case cases[] = {
        {15, 5, "下午三点零五分", "3:05 pm"},    {12, 0, "中午十二点整", "12:00 pm"},
        {0, 10, "凌晨零点十分", "12:10 am"},     {2, 30, "凌晨两点三十分", "2:30 am"},
        {9, 45, "上午九点四十五分", "9:45 am"},  {21, 19, "晚上九点十九分", "9:19 pm"},
        {18, 59, "晚上六点五十九分", "6:59 pm"},
    };
    for (const Case& c : cases) {
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 13;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_isdst = -1;
        platform::FakeClock at(0, std::chrono::system_clock::from_time_t(std::mktime(&tm)));
        TProfileFile config(dir / "config.ini");
        const auto fill = [&](const char* reply) {
            return GbkToUtf8(FillPlaceholders(Utf8ToGbk(reply), config, at, formatter));
        };
        EXPECT_EQ(fill("现在是<zhtime>"), std::string("现在是") + c.zhtime);
        EXPECT_EQ(fill("It is <entime>."), std::string("It is ") + c.entime + ".");
        EXPECT_EQ(fill("<zhdate> / <endate>"), "12月13日，星期日 / Sunday, December 13");
    }
}

// Tomorrow across the ends of a month and a year, late in the evening.
TEST_F(PlaceholdersTest, SpokenTomorrow) {
    struct Case {
        int year, month, day;
        const char* zh;
        const char* en;
    };
    const Case cases[] = {
        {2026, 12, 13, "12月14日，星期一", "Monday, December 14"},
        {2026, 12, 31, "1月1日，星期五", "Friday, January 1"},
        {2027, 2, 28, "3月1日，星期一", "Monday, March 1"},
    };
    TProfileFile config(dir / "config.ini");
    for (const Case& c : cases) {
        std::tm tm{};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = 23;
        tm.tm_min = 50;
        tm.tm_isdst = -1;
        platform::FakeClock at(0, std::chrono::system_clock::from_time_t(std::mktime(&tm)));
        EXPECT_EQ(GbkToUtf8(FillPlaceholders(Utf8ToGbk("<zhtomorrow> / <entomorrow>"), config, at,
                                             formatter)),
                  std::string(c.zh) + " / " + c.en);
    }
}

// The pet's birthday and age as it says them: a raw date read aloud
// would show as 2026-12-13 in the middle of a Chinese sentence.
TEST_F(PlaceholdersTest, SpokenBirthdayAndAge) {
    struct Case {
        const char* file;
        const char* zh;
        const char* en;
    };
    const Case cases[] = {
        {"[parameter]\nbirthday=2026-12-13\n[infomation]\nage=5\n", "2026年12月13日，不到一岁",
         "December 13, 2026, not even one year"},
        {"[parameter]\nbirthday= 2024/1/2 \n[infomation]\nage=400\n", "2024年1月2日，1岁",
         "January 2, 2024, 1 year"},
        {"[parameter]\nbirthday=2020.02.29\n[infomation]\nAge=1100\n", "2020年2月29日，3岁",
         "February 29, 2020, 3 years"},
        // What reads as no date is said as written; no age is no year.
        {"[parameter]\nbirthday=去年冬天\n[infomation]\nage=-9\n", "去年冬天，不到一岁",
         "去年冬天, not even one year"},
        {"[parameter]\nbirthday=2026-13-01\n", "2026-13-01，不到一岁",
         "2026-13-01, not even one year"},
        {"[parameter]\nbirthday=2026-12-13x\n", "2026-12-13x，不到一岁",
         "2026-12-13x, not even one year"},
        {"[infomation]\nage=730\n", "birthday，2岁", "birthday, 2 years"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "own.ini", Utf8ToGbk(c.file));
        EXPECT_EQ(Fill("<zhbirthday>，<zhage>", "own.ini"), c.zh) << c.file;
        EXPECT_EQ(Fill("<enbirthday>, <enage>", "own.ini"), c.en) << c.file;
    }
}

} // namespace
} // namespace zuzu::pet
