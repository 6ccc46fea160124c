#pragma once
// The one clock every wait and every date goes through. Waits and deadlines
// use the steady time, so setting the system clock back never stalls the
// pet; the wall time is for dates and stamps only. Tests substitute a
// simulated clock (FakeClock.h) and advance it by hours in microseconds.

#include "platform/WaitFlag.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace zuzu::platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::int64_t SteadyMs() const = 0;
    // Local wall time, for dates only.
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
    // Blocks the calling thread until SteadyMs() >= deadlineMs or stop()
    // holds, whichever comes first; returns true when the deadline was
    // reached. stop() is evaluated under WaitBoard's lock, so it must only
    // read flags and atomics; whoever changes what it reads rings the board
    // (WaitFlag does). An empty stop never ends the wait early.
    virtual bool WaitUntil(std::int64_t deadlineMs, const std::function<bool()>& stop) const = 0;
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
    bool WaitUntil(std::int64_t deadlineMs, const std::function<bool()>& stop) const override {
        // Waited in slices of at most an hour, so a far deadline never
        // overflows the conversion to the condition variable's time unit.
        constexpr std::int64_t kSliceMs = 3'600'000;
        std::unique_lock<std::mutex> lock(WaitBoard::Mutex());
        for (;;) {
            if (stop && stop()) {
                return false;
            }
            const std::int64_t now = SteadyMs();
            if (now >= deadlineMs) {
                return true;
            }
            const std::int64_t left = deadlineMs - now < kSliceMs ? deadlineMs - now : kSliceMs;
            // wait_for measures on steady_clock, never on the wall time.
            WaitBoard::Cv().wait_for(lock, std::chrono::milliseconds(left));
        }
    }
};

} // namespace zuzu::platform
