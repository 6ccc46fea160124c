#pragma once
// The user's short date and long time formats. The desktop program supplies
// one built on the system locale; the console and tests pass the fixed
// formats below, which are those of a Chinese desktop. The core always takes
// one from its caller.

#include <chrono>
#include <string>

namespace zuzu::platform {

class IDateTimeFormatter {
public:
    virtual ~IDateTimeFormatter() = default;
    // Both return GBK text.
    virtual std::string ShortDate(std::chrono::system_clock::time_point t) const = 0;
    virtual std::string LongTime(std::chrono::system_clock::time_point t) const = 0;
};

// "2026-12-5" and "9:05:03" in local time.
class FixedDateTimeFormatter final : public IDateTimeFormatter {
public:
    std::string ShortDate(std::chrono::system_clock::time_point t) const override;
    std::string LongTime(std::chrono::system_clock::time_point t) const override;
};

} // namespace zuzu::platform
