#pragma once
// A simulated clock for tests. Time stands still until the test moves it;
// threads waiting on the clock wake as it passes their deadlines. Tests step
// a background thread wait by wait: AwaitSettled() until it sleeps again,
// then AdvanceToNextDeadline(). A whole day of the pet's life runs in
// milliseconds and nothing sleeps on real time.

#include "platform/Clock.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace zuzu::platform {

class FakeClock final : public IClock {
public:
    explicit FakeClock(
        std::int64_t startMs = 1'000'000,
        std::chrono::system_clock::time_point wallStart =
            std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)))
        : start_(startMs), now_(startMs), wallStart_(wallStart) {}

    std::int64_t SteadyMs() const override { return now_.load(); }

    std::chrono::system_clock::time_point WallNow() const override {
        std::lock_guard<std::mutex> lock(WaitBoard::Mutex());
        return wallStart_ + std::chrono::milliseconds(now_.load() - start_);
    }

    bool WaitUntil(std::int64_t deadlineMs, const std::function<bool()>& stop) const override {
        std::unique_lock<std::mutex> lock(WaitBoard::Mutex());
        Waiter self{deadlineMs, &stop};
        waiters_.push_back(&self);
        WaitBoard::Cv().notify_all(); // a test may be waiting for this thread to settle
        bool reached = false;
        for (;;) {
            if (stop && stop()) {
                break;
            }
            if (now_.load() >= deadlineMs) {
                reached = true;
                break;
            }
            WaitBoard::Cv().wait(lock);
        }
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
        WaitBoard::Cv().notify_all();
        return reached;
    }

    void Advance(std::int64_t ms) {
        now_.fetch_add(ms);
        WaitBoard::Ring();
    }

    // Moves the wall time alone, as a user setting the system clock does.
    void ShiftWall(std::chrono::milliseconds by) {
        {
            std::lock_guard<std::mutex> lock(WaitBoard::Mutex());
            wallStart_ += by;
        }
        WaitBoard::Ring();
    }

    // Blocks until exactly `waiters` threads wait on this clock and none of
    // them is due to wake. Real time bounds it only so a broken test fails
    // instead of hanging; it returns false then.
    bool AwaitSettled(std::size_t waiters) const {
        std::unique_lock<std::mutex> lock(WaitBoard::Mutex());
        return WaitBoard::Cv().wait_for(lock, std::chrono::seconds(20), [&] {
            if (waiters_.size() != waiters) {
                return false;
            }
            return std::none_of(waiters_.begin(), waiters_.end(), [&](const Waiter* w) {
                return now_.load() >= w->deadline || (*w->stop && (*w->stop)());
            });
        });
    }

    // The earliest deadline of a waiting thread.
    std::optional<std::int64_t> NextDeadline() const {
        std::lock_guard<std::mutex> lock(WaitBoard::Mutex());
        std::optional<std::int64_t> next;
        for (const Waiter* w : waiters_) {
            if (!next || w->deadline < *next) {
                next = w->deadline;
            }
        }
        return next;
    }

    // Moves the clock to the earliest deadline of a waiting thread; false if
    // no thread waits.
    bool AdvanceToNextDeadline() {
        auto next = NextDeadline();
        if (!next) {
            return false;
        }
        if (*next > now_.load()) {
            Advance(*next - now_.load());
        }
        return true;
    }

private:
    struct Waiter {
        std::int64_t deadline;
        const std::function<bool()>* stop;
    };
    const std::int64_t start_;
    std::atomic<std::int64_t> now_;
    std::chrono::system_clock::time_point wallStart_;
    mutable std::vector<Waiter*> waiters_; // guarded by WaitBoard::Mutex()
};

} // namespace zuzu::platform
