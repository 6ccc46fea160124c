/*
 * Counts writes per address in fixed one-minute windows, with one mutex guarding the shared
 * address map. Allow raises the count, and once it passes perMinute it blocks the address for
 * blockFor. RetryAfterSeconds reports how long such a block still lasts. Prune runs only when the
 * map is full and an unknown address arrives.
 */
#include "RateLimiter.h"

namespace zuzu::server {
namespace {

constexpr std::chrono::seconds kWindow{60};
// Addresses remembered at most; past it, the ones whose window and block
// are over are forgotten first, then (under a flood of fresh addresses) all.
constexpr std::size_t kMaxAddresses = 100'000;

} // namespace

RateLimiter::RateLimiter(Clock& clock, int perMinute, std::chrono::seconds blockFor)
    : clock_(clock), perMinute_(perMinute), blockFor_(blockFor) {}

bool RateLimiter::Allow(const std::string& address) {
    if (perMinute_ <= 0) {
        return true;
    }
    auto now = clock_.Monotonic();
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxAddresses && !entries_.contains(address)) {
        Prune(now);
    }
    auto [it, fresh] = entries_.try_emplace(address);
    Entry& e = it->second;
    if (fresh) {
        e.windowStart = now;
    }
    if (now < e.blockedUntil) {
        return false;
    }
    if (now - e.windowStart >= kWindow) {
        e.windowStart = now;
        e.count = 0;
    }
    if (++e.count > perMinute_) {
        e.blockedUntil = now + blockFor_;
        // The next window starts when the block ends, and the count is zeroed. With perMinute 3,
        // the fourth call in a window blocks, and the first call after the block counts as 1.
        e.windowStart = e.blockedUntil;
        e.count = 0;
        return false;
    }
    return true;
}

long RateLimiter::RetryAfterSeconds(const std::string& address) {
    auto now = clock_.Monotonic();
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end() || it->second.blockedUntil <= now) {
        return 1;
    }
    // Rounded up, so 2.3 seconds left reports 3.
    auto left = std::chrono::ceil<std::chrono::seconds>(it->second.blockedUntil - now).count();
    return left < 1 ? 1 : static_cast<long>(left);
}

void RateLimiter::Prune(std::chrono::steady_clock::time_point now) {
    std::erase_if(entries_, [&](const auto& kv) {
        return kv.second.blockedUntil <= now && now - kv.second.windowStart >= kWindow;
    });
    if (entries_.size() >= kMaxAddresses) {
        entries_.clear();
    }
}

} // namespace zuzu::server
