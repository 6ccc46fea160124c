#pragma once
// The life thread: lowers the needs, refills the status view, signals
// pressing needs, saves and ages the pet. It only posts to the main window
// and never waits for the user-interface thread.

#include <atomic>
#include <cstdint>
#include <thread>

namespace zuzu::pet {

class TPetLife;

class TLifeThread {
public:
    static constexpr int kPassesPerSave = 60;
    static constexpr std::int64_t kPassSeconds = 1;
    static constexpr std::int64_t kFirstCycleWaitSeconds = 10;
    static constexpr std::int64_t kSecondCycleWaitSeconds = 20;

    // Created running; halted at its first wait when startHalted.
    explicit TLifeThread(TPetLife& life, bool startHalted = false);
    // Ends the thread at its next wait and joins it.
    ~TLifeThread();
    TLifeThread(const TLifeThread&) = delete;
    TLifeThread& operator=(const TLifeThread&) = delete;

    // Returns once the thread is halted at a wait (or has ended).
    void Halt();
    void Release();
    // Ends the thread at its next wait, without finishing the pass, and joins.
    void Stop();
    // Waits until the thread has ended by itself (LifeStop).
    void Join();
    bool Finished() const { return finished_; }

private:
    void Execute();
    void Cycle(int& cycles);
    void Save();
    // False when the thread must end now.
    bool Wait(std::int64_t seconds);

    TPetLife& life_;
    std::atomic<bool> haltRequested_;
    std::atomic<bool> halted_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    bool saveFailing_ = false;
    std::thread thread_;
};

} // namespace zuzu::pet
