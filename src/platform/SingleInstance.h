#pragma once
// One running program per user: a lock file named after the lock's name in
// the user's runtime folder, held with flock for the life of the process.
// The kernel drops the lock when the process ends, however it ends, so a
// crash never leaves a stale lock behind.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace zuzu::platform {

class SingleInstanceLock {
public:
    enum class Outcome {
        Acquired,      // we are the only instance
        HeldElsewhere, // another process holds it
        Failed,        // the lock file could not be made; error says why
    };

    // Takes the lock "name" in folder (empty: RuntimeFolder()). The folder is
    // created (mode 0700) if missing.
    static std::unique_ptr<SingleInstanceLock> Acquire(std::string_view name, Outcome& outcome,
                                                       std::string& error,
                                                       const std::string& folder = {});
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    const std::string& Path() const { return path_; }

    // $XDG_RUNTIME_DIR, else /tmp/zuzu-<uid>.
    static std::string RuntimeFolder();
    // The lock's name as a file name: letters and digits kept, anything else
    // becomes "-" ("Main agent" -> "zuzu-Main-agent.lock").
    static std::string LockFileName(std::string_view name);
    // The socket beside the lock on which the running instance listens for a
    // second start ("zuzu-Main-agent.sock").
    static std::string SocketFileName(std::string_view name);

private:
    SingleInstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// A second start asks the running instance to show its main window: it
// connects to socketPath, sends kShowRequest and waits for kShownReply.
// Every step waits on the monotonic clock, and all of them together at most
// timeout; true when the running instance answered in time.
inline constexpr std::string_view kShowRequest = "show\n";
inline constexpr std::string_view kShownReply = "shown\n";
bool AskRunningInstanceToShow(const std::string& socketPath, std::chrono::milliseconds timeout);

} // namespace zuzu::platform
