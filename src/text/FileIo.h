#pragma once
// Reading and replacing whole files, the one way the program does either.
// Every file it reads may be broken or hostile: a reader refuses what is not
// a regular file (a folder, a device such as /dev/zero, a FIFO that would
// block) and what is larger than the caller's bound, before reading it. A
// save never truncates: the new text goes to a temporary file beside the
// target, reaches the disk, and is renamed over it.
//
// Paths are in the file system's encoding (UTF-8).

#include "text/Raii.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zuzu::text {

enum class TReadStatus {
    Ok,
    Missing,    // no such file (or a folder on the way is missing)
    NotRegular, // a folder, a device, a FIFO, a socket
    TooLarge,   // larger than the caller's bound
    NoAccess,   // the permissions deny reading
    LinkLoop,   // a symbolic link that leads back to itself
    Failed,     // any other error of the system; see error
};

// A short English phrase for messages and logs ("not a regular file").
const char* Describe(TReadStatus status);

struct TReadResult {
    TReadStatus status = TReadStatus::Failed;
    int error = 0;            // errno behind Failed, NoAccess and LinkLoop; else 0
    std::uint64_t offset = 0; // how far reading got when it stopped
    std::string bytes;        // the whole file when Ok

    bool Ok() const { return status == TReadStatus::Ok; }
};

// The whole file, or a status saying why not. A file that grows past the
// bound while it is read is refused too.
TReadResult ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Up to count bytes from the start of a regular file (fewer when it is
// shorter): enough to recognise a file by its first bytes.
TReadResult ReadFileStart(const std::filesystem::path& path, std::size_t count);

// A regular file opened for reading without blocking on a FIFO or taking a
// terminal, for readers that need only part of it.
struct TOpenedFile {
    TReadStatus status = TReadStatus::Failed;
    int error = 0;
    TFd fd;
    std::uint64_t size = 0;
};
TOpenedFile OpenRegularFile(const std::filesystem::path& path);

// Reads exactly len bytes at offset; false at an error or the file's end.
bool ReadExactlyAt(int fd, char* buffer, std::size_t len, std::uint64_t offset);

enum class TWriteStatus {
    Ok,
    // The target exists and its owner's write permission is off: the user
    // made it read-only, and it is kept as it is.
    ReadOnly,
    Failed, // see error
};

struct TWriteResult {
    TWriteStatus status = TWriteStatus::Failed;
    int error = 0;

    bool Ok() const { return status == TWriteStatus::Ok; }
};

// Replaces target with bytes: a temporary file beside it (named by
// TemporaryNameFor), written, flushed to the disk, renamed over target, and
// the folder flushed so the rename survives a power cut. A crash at any
// point leaves the old file or the new one, never a mix. An existing file
// keeps its permissions; a new one gets 0666 less the umask.
TWriteResult ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// The temporary file name a save of target by process pid uses for its
// n-th attempt: ".NAME.zuzu-PID-N.tmp" beside target. The process id in the
// name lets the start-up sweep tell a live save from a killed one.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target, pid_t pid, unsigned n);

// Calls visit for each entry of folder (the working folder when empty), up
// to limits::kMaxFolderEntries of them; an unreadable folder has none.
void VisitFolder(const std::filesystem::path& folder,
                 const std::function<void(const std::filesystem::directory_entry&)>& visit);

// True while a process with this id runs (checked with signal 0).
bool ProcessRuns(pid_t pid);

// Removes, from folder (not below it), the temporary files that killed
// saves left behind: the names TemporaryNameFor gives and those of earlier
// versions ("NAME.tmpPID-N"; ".config.ini.XXXXXX" and ".agt.ini.XXXXXX",
// which carry no process id and which no running version writes any more).
// A file whose process still runs is kept, as is every other file. Returns
// the names removed.
std::vector<std::filesystem::path>
SweepStaleTemporaries(const std::filesystem::path& folder,
                      const std::function<bool(pid_t)>& runs = ProcessRuns);

} // namespace zuzu::text
