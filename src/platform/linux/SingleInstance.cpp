/*
 * Keeps one running instance per name and lets a second start ask the first to show itself.
 * Acquire makes a private runtime folder, opens a lock file in it and takes a non-blocking
 * exclusive flock, which the returned object holds until its destructor closes the descriptor.
 * AskRunningInstanceToShow connects to a Unix socket, sends kShowRequest and waits for exactly
 * kShownReply, all within one deadline. Lock and socket file names share a stem built from the
 * name.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zuzu::platform {

std::string SingleInstanceLock::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored. The fallback carries the user id, so user 1000 gets
    // /tmp/zuzu-1000, apart from other users.
    if (runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    return "/tmp/zuzu-" + std::to_string(getuid());
}

namespace {

std::string FileStem(std::string_view name) {
    std::string file = "zuzu-";
    for (char c : name) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Every byte outside ASCII letters and digits becomes a dash, so "my pet" gives
        // "zuzu-my-pet" and each byte of a multibyte character gives its own dash.
        file += keep ? c : '-';
    }
    return file;
}

// Milliseconds left before deadline, for poll: never negative.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamping to 0 makes poll return at once after the deadline instead of blocking forever on a
    // negative timeout.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for events on fd until deadline; false on timeout or error.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, Remaining(deadline));
        if (n > 0) {
            // A wakeup carrying only POLLERR or POLLHUP, without the asked-for event, counts as
            // failure.
            return (p.revents & events) != 0;
        }
        // On EINTR the loop polls again with the time still left before the same deadline.
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

std::string SingleInstanceLock::LockFileName(std::string_view name) {
    return FileStem(name) + ".lock";
}

std::string SingleInstanceLock::SocketFileName(std::string_view name) {
    return FileStem(name) + ".sock";
}

bool AskRunningInstanceToShow(const std::string& socketPath, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating zero, so the path must be shorter than sun_path;
    // a path of that size or more is refused.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    socketPath.copy(address.sun_path, socketPath.size());
    // Non-blocking, so connect, send and recv never block past the deadline; each wait goes
    // through poll.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Closes the socket on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A listening socket accepts at once; a full backlog makes us wait.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return false;
        }
        int error = 0;
        socklen_t len = sizeof error;
        // After the wait, SO_ERROR holds the pending connect's result, and any non-zero value
        // fails.
        if (!WaitFor(fd, POLLOUT, deadline) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            return false;
        }
    }
    std::size_t sent = 0;
    while (sent < kShowRequest.size()) {
        const ssize_t n =
            ::send(fd, kShowRequest.data() + sent, kShowRequest.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
                   !WaitFor(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    // The reply is short; anything longer than it is not our instance.
    std::string reply;
    // Reading stops once as many bytes as the reply have come. A connection closed earlier fails
    // at once, and extra bytes fail the comparison.
    while (reply.size() < kShownReply.size()) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            return false;
        }
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        if (n > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return reply == kShownReply;
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Acquire(std::string_view name,
                                                                Outcome& outcome,
                                                                std::string& error,
                                                                const std::string& folder) {
    const std::string dir = folder.empty() ? RuntimeFolder() : folder;
    // EEXIST passes here; ownership and type are checked next.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        outcome = Outcome::Failed;
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
    // The fallback under /tmp is shared with every user: refuse a folder
    // someone else owns, or they could hold our lock for us.
    struct stat st {};
    // lstat refuses a link placed at the folder's name as well as a folder of another user.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        outcome = Outcome::Failed;
        error = dir + " is not a folder of this user";
        return nullptr;
    }
    const std::string path = dir + "/" + LockFileName(name);
    // O_NOFOLLOW refuses a link planted as the lock file. The file is never removed; only the
    // flock on it matters.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        outcome = Outcome::Failed;
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        // Another holder is not an error: the outcome tells the caller, and error is left
        // untouched.
        if (err == EWOULDBLOCK) {
            outcome = Outcome::HeldElsewhere;
            return nullptr;
        }
        outcome = Outcome::Failed;
        error = "cannot lock " + path + ": " + std::strerror(err);
        return nullptr;
    }
    outcome = Outcome::Acquired;
    // The returned object owns the descriptor, and the lock lasts as long as it does.
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd, path));
}

SingleInstanceLock::~SingleInstanceLock() {
    // Closing the descriptor releases the flock; the kernel also releases it when the process
    // ends.
    close(fd_);
}

} // namespace zuzu::platform
