#pragma once
// Flags that end waits, and the one board every wait listens on.
//
// A wait often depends on several things at once (an abort flag, a pause
// request, a simulated clock moving on), and a condition variable can only
// watch one. So whatever changes something a wait depends on rings the board,
// and each waiter re-checks its own condition under the board's lock. Few
// threads ever wait at the same time in this program, so the shared bell
// costs nothing measurable.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zuzu::platform {

class WaitBoard {
public:
    // Never destroyed: a thread may still wait on the board while the
    // process exits (a library calling exit()), and destroying a condition
    // variable that has waiters blocks for ever.
    static std::mutex& Mutex() {
        static auto* m = new std::mutex;
        return *m;
    }
    static std::condition_variable& Cv() {
        static auto* cv = new std::condition_variable;
        return *cv;
    }
    // Call after changing anything a waiter's condition reads. Taking the
    // lock once orders the change before any waiter's next check, so no
    // wake-up is lost between a check and the waiter falling asleep.
    static void Ring() {
        { std::lock_guard<std::mutex> lock(Mutex()); }
        Cv().notify_all();
    }
    // Blocks until done() holds; done() is evaluated under the board's lock.
    template <typename Done>
    static void WaitFor(Done done) {
        std::unique_lock<std::mutex> lock(Mutex());
        Cv().wait(lock, done);
    }
};

// A flag set by one thread and watched by the waits of any thread; setting it
// wakes them at once.
class WaitFlag {
public:
    void Set() {
        set_.store(true);
        WaitBoard::Ring();
    }
    void Clear() {
        set_.store(false);
        WaitBoard::Ring();
    }
    bool IsSet() const noexcept { return set_.load(); }

private:
    std::atomic<bool> set_{false};
};

} // namespace zuzu::platform
