/*
 * Reads and writes the program's files through POSIX calls. Opening refuses anything but a regular
 * file and reports why in TReadStatus, and reads are capped by a byte limit. A file is replaced by
 * writing a uniquely named temporary beside it, syncing it and renaming it over the target.
 * SweepStaleTemporaries recognises the names TemporaryNameFor builds, plus two other name forms,
 * and deletes those whose writing process no longer runs. VisitFolder, which caps the entries it
 * visits, drives the sweep.
 */
#include "text/FileIo.h"

#include "text/Limits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzu::text {
namespace fs = std::filesystem;
namespace {

TReadStatus StatusOfOpenError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return TReadStatus::Missing;
    case ELOOP:
        return TReadStatus::LinkLoop;
    case EACCES:
    case EPERM:
        return TReadStatus::NoAccess;
    case ENXIO: // a socket, or a device without its driver
        return TReadStatus::NotRegular;
    default:
        return TReadStatus::Failed;
    }
}

// Reads until the end or until more than limit bytes have come.
TReadResult ReadAll(TOpenedFile& file, std::size_t limit, bool refuseMore) {
    TReadResult r;
    // The size from fstat refuses an oversized file before any read. ReadFileStart passes
    // refuseMore false and gets the first limit bytes instead.
    if (refuseMore && file.size > limit) {
        r.status = TReadStatus::TooLarge;
        r.offset = limit;
        return r;
    }
    // Reserving at most the limit keeps a huge file size from allocating more than will be kept.
    r.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, limit)));
    char buf[64 * 1024];
    for (;;) {
        // One byte past the limit tells a file that is too long.
        const std::size_t room = limit - r.bytes.size();
        // With limit 100 and 100 bytes read, room is 0 and want is 1, so one more byte proves the
        // file is longer. With room 70000, want is the full 65536-byte buffer.
        const std::size_t want = room >= sizeof buf ? sizeof buf : room + 1;
        const ssize_t n = ::read(file.fd.Get(), buf, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            r.status = TReadStatus::Failed;
            r.error = errno;
            r.offset = r.bytes.size();
            // On a read error no bytes are returned; offset records how far the read got.
            r.bytes.clear();
            return r;
        }
        if (n == 0) {
            break;
        }
        r.bytes.append(buf, static_cast<std::size_t>(n));
        if (r.bytes.size() > limit) {
            if (!refuseMore) {
                // Truncated to exactly limit bytes for a partial read.
                r.bytes.resize(limit);
                break;
            }
            // The file grew while it was read.
            r.status = TReadStatus::TooLarge;
            r.offset = limit;
            r.bytes.clear();
            return r;
        }
    }
    r.status = TReadStatus::Ok;
    r.offset = r.bytes.size();
    return r;
}

TReadResult ReadOpened(const fs::path& path, std::size_t limit, bool refuseMore) {
    TOpenedFile file = OpenRegularFile(path);
    if (file.status != TReadStatus::Ok) {
        TReadResult r;
        r.status = file.status;
        r.error = file.error;
        return r;
    }
    return ReadAll(file, limit, refuseMore);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Flushes the folder's entry list, so a rename in it survives a power cut.
// Some file systems cannot flush a folder; the rename has happened all the
// same, so a failure here is no failure of the save.
void SyncFolder(const fs::path& folder) {
    // An empty parent path means the target sits in the current folder.
    TFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.Get());
    }
}

bool AllDigits(std::string_view s) {
    // At most 10 digits keeps ToPid's long long from overflowing, while still allowing every value
    // up to 0x7FFFFFFF.
    if (s.empty() || s.size() > 10) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool MkstempSuffix(std::string_view s) {
    if (s.size() != 6) {
        return false;
    }
    for (char c : s) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

pid_t ToPid(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
    }
    // A value outside 1..0x7FFFFFFF gives 0, which the sweep takes as a name with no owner to ask
    // about.
    return v > 0 && v <= 0x7FFFFFFF ? static_cast<pid_t>(v) : 0;
}

// What a name found in the home folder is to the sweep.
struct TTemporaryName {
    bool ours = false;
    pid_t pid = 0; // 0: no owner can be named
};

// For ".vars.txt.zuzu-1234-7.tmp" the inner part ends in ".zuzu-1234-7", giving ours with pid
// 1234. mark > 1 requires at least one character of name after the leading dot.
TTemporaryName ClassifyName(std::string_view name) {
    // ".NAME.zuzu-PID-N.tmp"
    constexpr std::string_view kTail = ".tmp";
    constexpr std::string_view kMark = ".zuzu-";
    if (name.size() > 1 && name.front() == '.' && name.ends_with(kTail)) {
        const std::string_view inner = name.substr(0, name.size() - kTail.size());
        const std::size_t mark = inner.rfind(kMark);
        if (mark != std::string_view::npos && mark > 1) {
            const std::string_view numbers = inner.substr(mark + kMark.size());
            const std::size_t dash = numbers.find('-');
            if (dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) &&
                AllDigits(numbers.substr(dash + 1))) {
                return {true, ToPid(numbers.substr(0, dash))};
            }
        }
    }
    // "NAME.tmpPID-N", the variables file's earlier form.
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp != std::string_view::npos && tmp > 0) {
        const std::string_view numbers = name.substr(tmp + 4);
        const std::size_t dash = numbers.find('-');
        if (dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) &&
            AllDigits(numbers.substr(dash + 1))) {
            return {true, ToPid(numbers.substr(0, dash))};
        }
    }
    // ".config.ini.XXXXXX" and ".agt.ini.XXXXXX", the profile files' earlier form.
    for (std::string_view profile :
         {std::string_view(".config.ini."), std::string_view(".agt.ini.")}) {
        if (name.size() == profile.size() + 6 && name.starts_with(profile) &&
            MkstempSuffix(name.substr(profile.size()))) {
            // These names carry no process id, so the sweep removes any such regular file without
            // asking whether its writer runs.
            return {true, 0};
        }
    }
    return {};
}

} // namespace

const char* Describe(TReadStatus status) {
    switch (status) {
    case TReadStatus::Ok:
        return "read";
    case TReadStatus::Missing:
        return "no such file";
    case TReadStatus::NotRegular:
        return "not a regular file";
    case TReadStatus::TooLarge:
        return "file too large";
    case TReadStatus::NoAccess:
        return "permission denied";
    case TReadStatus::LinkLoop:
        return "a link that leads to itself";
    case TReadStatus::Failed:
        break;
    }
    return "cannot read";
}

TOpenedFile OpenRegularFile(const fs::path& path) {
    TOpenedFile out;
    // Non-blocking, so a FIFO cannot hang the open; it is refused below.
    out.fd.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!out.fd) {
        out.error = errno;
        out.status = StatusOfOpenError(out.error);
        return out;
    }
    struct stat st {};
    if (::fstat(out.fd.Get(), &st) != 0) {
        out.error = errno;
        out.status = TReadStatus::Failed;
        out.fd.Reset();
        return out;
    }
    // A FIFO, device or folder is refused here, after the non-blocking open has returned.
    if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        out.status = TReadStatus::NotRegular;
        out.fd.Reset();
        return out;
    }
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.status = TReadStatus::Ok;
    return out;
}

bool ReadExactlyAt(int fd, char* buffer, std::size_t len, std::uint64_t offset) {
    while (len > 0) {
        // pread leaves the descriptor's file offset alone and takes the position from offset.
        const ssize_t n = ::pread(fd, buffer, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero read means the file ended before len bytes came, which fails like an error.
        if (n <= 0) {
            return false;
        }
        buffer += n;
        len -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

TReadResult ReadWholeFile(const fs::path& path, std::size_t maxBytes) {
    return ReadOpened(path, maxBytes, true);
}

TReadResult ReadFileStart(const fs::path& path, std::size_t count) {
    return ReadOpened(path, count, false);
}

fs::path TemporaryNameFor(const fs::path& target, pid_t pid, unsigned n) {
    fs::path temp = target;
    temp.replace_filename("." + target.filename().string() + ".zuzu-" + std::to_string(pid) + "-" +
                          std::to_string(n) + ".tmp");
    return temp;
}

TWriteResult ReplaceFileAtomically(const fs::path& target, std::string_view bytes) {
    TWriteResult r;
    struct stat old {};
    // stat follows a link, so the mode checked is the target's, while the rename below replaces
    // whatever entry holds the name.
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // The owner's write permission is what a user turns off to keep a file
    // as it is. It is judged by the mode bits, not by access(): the rename
    // would replace the file whatever its mode, and root may write anything.
    if (exists && S_ISREG(old.st_mode) &&
        ((old.st_mode & S_IWUSR) == 0 ||
         ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        r.status = TWriteStatus::ReadOnly;
        r.error = EACCES;
        return r;
    }

    // The counter is shared by every call and thread in the process, so concurrent saves get
    // different names. Up to 100 names are tried while each one is already taken.
    static std::atomic<unsigned> counter{0};
    fs::path temp;
    TFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = TemporaryNameFor(target, ::getpid(), counter++);
        // O_EXCL: never follow or reuse someone else's file.
        fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        // Any error other than a taken name stops at once with that errno.
        if (!fd && errno != EEXIST) {
            r.error = errno;
            return r;
        }
    }
    if (!fd) {
        r.error = EEXIST;
        return r;
    }
    // The old permission bits are copied onto the new file, so a replaced file keeps its mode; a
    // new file gets 0666 less the umask.
    bool ok = !exists || ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    // errno is saved right after the step that failed, before close or unlink can change it.
    int err = ok ? 0 : errno;
    // An error reported by close fails the save only when every earlier step succeeded, so the
    // first error is the one kept.
    if (!fd.Close() && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        r.error = err;
        return r;
    }
    SyncFolder(target.parent_path());
    r.status = TWriteStatus::Ok;
    return r;
}

bool ProcessRuns(pid_t pid) {
    // EPERM means the process exists but belongs to someone this process may not signal, so it
    // still counts as running.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void VisitFolder(const fs::path& folder,
                 const std::function<void(const fs::directory_entry&)>& visit) {
    std::error_code ec;
    std::size_t seen = 0;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end && ++seen <= limits::kMaxFolderEntries; it.increment(ec)) {
        visit(*it);
    }
}

std::vector<fs::path> SweepStaleTemporaries(const fs::path& folder,
                                            const std::function<bool(pid_t)>& runs) {
    std::vector<fs::path> removed;
    VisitFolder(folder, [&](const fs::directory_entry& entry) {
        const TTemporaryName name = ClassifyName(entry.path().filename().string());
        std::error_code ec;
        // is_regular_file follows links, so the is_symlink test is what keeps a link to a regular
        // file from being removed.
        if (!name.ours || !entry.is_regular_file(ec) || entry.is_symlink(ec) ||
            (name.pid != 0 && runs(name.pid))) {
            return;
        }
        // A failed removal is skipped silently; only the names actually removed are returned.
        if (fs::remove(entry.path(), ec)) {
            removed.push_back(entry.path());
        }
    });
    return removed;
}

} // namespace zuzu::text
