#include "core/pet/Placeholders.h"

#include "core/pet/PetConfig.h"
#include "core/pet/ProfileFile.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/NoCase.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

namespace zuzu::pet {

namespace {

std::tm LocalTm(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// 0 to 59 as read aloud: 零, 五, 十, 十二, 二十, 三十五.
std::string ChineseNumber(int n) {
    static constexpr std::array<const char*, 10> kDigit = {"零", "一", "二", "三", "四",
                                                           "五", "六", "七", "八", "九"};
    if (n < 10) {
        return kDigit[static_cast<std::size_t>(n)];
    }
    std::string out = n >= 20 ? kDigit[static_cast<std::size_t>(n / 10)] : "";
    out += "十";
    if (n % 10 != 0) {
        out += kDigit[static_cast<std::size_t>(n % 10)];
    }
    return out;
}

// 下午三点零五分, 中午十二点整, 凌晨两点十分.
std::string ChineseTime(const std::tm& tm) {
    const int h = tm.tm_hour;
    const char* part = h < 6    ? "凌晨"
                       : h < 12 ? "上午"
                       : h < 13 ? "中午"
                       : h < 18 ? "下午"
                                : "晚上";
    const int h12 = h == 0 ? 0 : h > 12 ? h - 12 : h;
    std::string out = part;
    out += h12 == 2 ? "两" : ChineseNumber(h12);
    out += "点";
    const int m = tm.tm_min;
    if (m == 0) {
        out += "整";
    } else {
        out += (m < 10 ? "零" : "") + ChineseNumber(m) + "分";
    }
    return out;
}

// 12月13日，星期日
std::string ChineseDate(const std::tm& tm) {
    static constexpr std::array<const char*, 7> kDay = {"日", "一", "二", "三", "四", "五", "六"};
    return std::to_string(tm.tm_mon + 1) + "月" + std::to_string(tm.tm_mday) + "日，星期" +
           kDay[static_cast<std::size_t>(tm.tm_wday % 7)];
}

constexpr std::array<const char*, 12> kMonth = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};

// 3:05 pm
std::string EnglishTime(const std::tm& tm) {
    const int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, tm.tm_min, tm.tm_hour < 12 ? "am" : "pm");
    return buf;
}

// Sunday, December 13
std::string EnglishDate(const std::tm& tm) {
    static constexpr std::array<const char*, 7> kDay = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return std::string(kDay[static_cast<std::size_t>(tm.tm_wday % 7)]) + ", " +
           kMonth[static_cast<std::size_t>(tm.tm_mon % 12)] + " " + std::to_string(tm.tm_mday);
}

// The time and date as the pet says them, for the values zhtime, zhdate,
// entime, endate, and zhtomorrow, entomorrow (tomorrow's date); nothing for
// any other value.
std::optional<std::string> SpokenTimeOrDate(std::string_view value,
                                            std::chrono::system_clock::time_point now) {
    if (value == "zhtime") {
        return text::Utf8ToGbk(ChineseTime(LocalTm(now)));
    }
    if (value == "zhdate") {
        return text::Utf8ToGbk(ChineseDate(LocalTm(now)));
    }
    if (value == "entime") {
        return EnglishTime(LocalTm(now));
    }
    if (value == "endate") {
        return EnglishDate(LocalTm(now));
    }
    if (value == "zhtomorrow" || value == "entomorrow") {
        // Noon, so a change of daylight saving time cannot land on a wrong day.
        std::tm tm = LocalTm(now);
        tm.tm_mday += 1;
        tm.tm_hour = 12;
        tm.tm_min = tm.tm_sec = 0;
        tm.tm_isdst = -1;
        (void)std::mktime(&tm);
        return value == "entomorrow" ? EnglishDate(tm) : text::Utf8ToGbk(ChineseDate(tm));
    }
    return std::nullopt;
}

// A date as the owner types one when adopting (2026-12-13, 2026/12/13,
// 2026.12.13); nothing for any other text.
std::optional<std::tm> ParseDate(std::string_view text) {
    int parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || (text[at] != '-' && text[at] != '/' && text[at] != '.')) {
                return std::nullopt;
            }
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9') {
            parts[i] = parts[i] * 10 + (text[at++] - '0');
        }
        if (at == start) {
            return std::nullopt;
        }
    }
    if (at != text.size() || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = parts[0] - 1900;
    tm.tm_mon = parts[1] - 1;
    tm.tm_mday = parts[2];
    return tm;
}

// The pet's birthday and age as it says them, for the values zhbirthday,
// enbirthday (2026年12月13日, December 13, 2026: the birthday of config.ini
// as it stands when it reads as no date) and zhage, enage (3岁, 3 years; 不到一岁,
// not even one year: whole years of life as the status window counts them).
std::optional<std::string> SpokenBirthdayOrAge(std::string_view value,
                                               const TProfileText& profile) {
    if (value == "zhbirthday" || value == "enbirthday") {
        const std::string raw = profile.ReadString(config::kBirthday.section, config::kBirthday.key,
                                                   config::kBirthday.def);
        const std::optional<std::tm> date = ParseDate(text::Trim(raw));
        if (!date) {
            return raw;
        }
        const std::string year = std::to_string(date->tm_year + 1900);
        const std::string day = std::to_string(date->tm_mday);
        if (value == "enbirthday") {
            return std::string(kMonth[static_cast<std::size_t>(date->tm_mon)]) + " " + day + ", " +
                   year;
        }
        return text::Utf8ToGbk(year + "年" + std::to_string(date->tm_mon + 1) + "月" + day + "日");
    }
    if (value == "zhage" || value == "enage") {
        const std::int64_t years = config::WholeYears(
            profile.ReadInteger(config::kAge.section, config::kAge.key, config::kAge.def));
        if (value == "enage") {
            return years <= 0   ? std::string("not even one year")
                   : years == 1 ? std::string("1 year")
                                : std::to_string(years) + " years";
        }
        return text::Utf8ToGbk(years <= 0 ? std::string("不到一岁") : std::to_string(years) + "岁");
    }
    return std::nullopt;
}

} // namespace

std::string FillPlaceholders(std::string_view reply, const TProfileFile& config,
                             const platform::IClock& clock,
                             const platform::IDateTimeFormatter& formatter) {
    std::string text(reply);
    // Read once per reply, at the first placeholder: every value written
    // before this call is seen, and a reply full of markup does not read the
    // file hundreds of times.
    std::optional<TProfileText> profile;
    for (int done = 0; done < limits::kMaxPlaceholderReplacements; ++done) {
        const std::size_t open = text.find('<');
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) {
            break;
        }
        if (!profile) {
            profile = config.Snapshot();
        }
        const std::string key = text.substr(open + 1, close - open - 1);
        std::string value = profile->ReadString(config::kParameter, key, key);
        const std::string_view trimmed = text::Trim(value);
        if (trimmed == "time") {
            value = formatter.LongTime(clock.WallNow());
        } else if (trimmed == "date") {
            value = formatter.ShortDate(clock.WallNow());
        } else if (auto spoken = SpokenTimeOrDate(trimmed, clock.WallNow())) {
            value = std::move(*spoken);
        } else if (auto own = SpokenBirthdayOrAge(trimmed, *profile)) {
            value = std::move(*own);
        }
        if (text.size() - (close - open + 1) + value.size() > limits::kMaxFilledReplyBytes) {
            break;
        }
        text.replace(open, close - open + 1, value);
    }
    return text;
}

} // namespace zuzu::pet
