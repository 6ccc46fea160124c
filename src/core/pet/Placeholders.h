#pragma once
// Reply placeholders: "<key>" in a reply becomes the value of key in the
// section "parameter" of config.ini, or the key itself when the section does
// not hold it. A value that reads "time" or "date" stands for the current
// local time or date in the user's formats; "zhtime", "zhdate", "entime" and
// "endate" for the time and date as the pet says them (下午三点零五分,
// 12月13日，星期日, 3:05 pm, Sunday, December 13), "zhtomorrow" and
// "entomorrow" for tomorrow's date said so; "zhbirthday",
// "enbirthday", "zhage" and "enage" for the pet's birthday and age as it says
// them (2026年12月13日, December 13, 2026, 3岁, 3 years).

#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"

#include <string>
#include <string_view>

namespace zuzu::pet {

class TProfileFile;

// Replaces the leftmost placeholder (a "<" and the first ">" after it) again
// and again, each time searching from the beginning, so a value holding
// markup is examined in turn. A "<" with no ">" after it ends the filling.
// At most limits::kMaxPlaceholderReplacements replacements are made, and
// none that would make the text longer than limits::kMaxFilledReplyBytes;
// the rest of the text is then returned as it stands. Reads config.ini afresh on
// every call and writes nothing. GBK in, GBK out.
std::string FillPlaceholders(std::string_view reply, const TProfileFile& config,
                             const platform::IClock& clock,
                             const platform::IDateTimeFormatter& formatter);

} // namespace zuzu::pet
