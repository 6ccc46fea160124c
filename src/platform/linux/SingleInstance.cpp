#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzu::platform {

std::string SingleInstanceLock::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return runtime;
    }
    return "/tmp/zuzu-" + std::to_string(getuid());
}

std::string SingleInstanceLock::LockFileName(std::string_view name) {
    std::string file = "zuzu-";
    for (char c : name) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        file += keep ? c : '-';
    }
    return file + ".lock";
}

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Acquire(std::string_view name,
                                                                Outcome& outcome,
                                                                std::string& error,
                                                                const std::string& folder) {
    const std::string dir = folder.empty() ? RuntimeFolder() : folder;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        outcome = Outcome::Failed;
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
    // The fallback under /tmp is shared with every user: refuse a folder
    // someone else owns, or they could hold our lock for us.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        outcome = Outcome::Failed;
        error = dir + " is not a folder of this user";
        return nullptr;
    }
    const std::string path = dir + "/" + LockFileName(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        outcome = Outcome::Failed;
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) {
            outcome = Outcome::HeldElsewhere;
            return nullptr;
        }
        outcome = Outcome::Failed;
        error = "cannot lock " + path + ": " + std::strerror(err);
        return nullptr;
    }
    outcome = Outcome::Acquired;
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd, path));
}

SingleInstanceLock::~SingleInstanceLock() {
    close(fd_);
}

} // namespace zuzu::platform
