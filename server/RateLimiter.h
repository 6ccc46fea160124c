#pragma once
// Writes per client address: more than the allowed number within one minute
// shuts the address out for a while. Kept in memory per process, which is
// enough to blunt a flood; it is not shared between processes.

#include "Clock.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zuzu::server {

class RateLimiter {
public:
    // perMinute 0 lets everything through.
    RateLimiter(Clock& clock, int perMinute, std::chrono::seconds blockFor);

    // Counts one write from the address; false when it must be refused.
    bool Allow(const std::string& address);

    // Seconds until a refused address may write again (at least 1).
    long RetryAfterSeconds(const std::string& address);

private:
    struct Entry {
        std::chrono::steady_clock::time_point windowStart;
        int count = 0;
        std::chrono::steady_clock::time_point blockedUntil;
    };
    void Prune(std::chrono::steady_clock::time_point now);

    Clock& clock_;
    int perMinute_;
    std::chrono::seconds blockFor_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace zuzu::server
