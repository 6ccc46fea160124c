#pragma once
// The server reads time only through this, so tests step it by minutes in
// an instant instead of sleeping.

#include <chrono>
#include <cstdint>

namespace zuzu::server {

class Clock {
public:
    virtual ~Clock() = default;
    // For waits and windows: never goes back.
    virtual std::chrono::steady_clock::time_point Monotonic() = 0;
    // For what is stored: seconds since 1970.
    virtual std::int64_t UnixSeconds() = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point Monotonic() override {
        return std::chrono::steady_clock::now();
    }
    std::int64_t UnixSeconds() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace zuzu::server
