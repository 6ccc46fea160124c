#pragma once
// Copies the file index's write-ahead log back into the database on a
// thread of its own. SQLite would otherwise do it inside the commit that
// crosses the log's size limit, on the window's thread: during a scan that
// is a copy of several megabytes and two disk syncs, long enough to freeze
// the window. A passive checkpoint never blocks the writer, and the writer
// never waits for it.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace zuzu::fileindex {

class TWalCheckpointer {
public:
    // Log pages after which a commit asks for a checkpoint (SQLite's own
    // default for its automatic checkpoints).
    static constexpr int kCheckpointPages = 1000;

    // Takes over the checkpoints of `writer` (which must outlive this
    // object) through a connection of its own to `file`. Without that
    // connection the writer keeps its automatic checkpoints.
    TWalCheckpointer(sqlite3* writer, const std::filesystem::path& file);
    // Finishes a running checkpoint and stops the thread; the writer's
    // closing checkpoints the rest.
    ~TWalCheckpointer();
    TWalCheckpointer(const TWalCheckpointer&) = delete;
    TWalCheckpointer& operator=(const TWalCheckpointer&) = delete;

    // Checkpoints run so far (tests).
    int Runs() const;
    // Blocks until no checkpoint is asked for or running (tests).
    void WaitIdle() const;

private:
    static int OnCommit(void* self, sqlite3* db, const char* schema, int pages);
    void Run();

    sqlite3* writer_;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool asked_ = false;
    bool busy_ = false;
    bool stop_ = false;
    int runs_ = 0;
    std::thread thread_;
};

} // namespace zuzu::fileindex
