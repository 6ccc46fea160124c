#pragma once
// The one clock every wait and every date goes through. Waits and deadlines
// use the steady time, so setting the system clock back never stalls the
// pet; the wall time is for dates and stamps only. Tests substitute a
// simulated clock and advance it by hours in microseconds.

#include <chrono>
#include <cstdint>

namespace zuzu::platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::int64_t SteadyMs() const = 0;
    // Local wall time, for dates only.
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
};

// The real clocks of the system.
class SystemClock final : public IClock {
public:
    std::int64_t SteadyMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::chrono::system_clock::time_point WallNow() const override {
        return std::chrono::system_clock::now();
    }
};

} // namespace zuzu::platform
