#pragma once
// The file index: where scanned files lie and how often each was opened
// through the pet. One table in an SQLite file that the program opens but
// never creates (tools/zuzu-newindex lays out an empty one).
//
// Encodings: names and paths are stored and returned in the file system's
// own bytes (UTF-8 on Linux), because GBK cannot name every file. Only the
// text of FindFileByName comes from the engine, in GBK, and is converted here.

#include "core/fileindex/SqliteHandle.h"
#include "platform/Clock.h"
#include "text/Error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::fileindex {

class TWalCheckpointer;

// The five kinds of file; the number is what the table stores.
enum FileCategory : int {
    kPrograms = 0,
    kSongs = 1,
    kMovies = 2,
    kPictures = 3,
    kCustom = 4,
};
inline constexpr int kCategoryCount = 5;

inline bool IsValidCategory(int category) {
    return category >= 0 && category < kCategoryCount;
}

// Icon of a category in the scan window's image list.
inline int CategoryIcon(int category) {
    return 2 * category + 1;
}

// Raised when the index file cannot be opened or a statement fails; the
// message names the file.
class TFileIndexError : public TError {
public:
    using TError::TError;
};

// A row of the index as the scan window lists it.
struct TIndexedFile {
    std::string FileName; // UTF-8
    std::string FilePath; // UTF-8
    int FileType = 0;     // 0 to 4
};

// The look-up the conversation pipeline and the main window need, so they
// can be tested with a fake.
class IFileFinder {
public:
    virtual ~IFileFinder() = default;
    // The path (UTF-8) of the most-used file whose name contains the GBK text,
    // counted as used once more; empty when no name contains it.
    virtual std::string FindFileByName(std::string_view gbkText) = 0;
};

// Every operation may be called from any thread: the index locks itself, so
// a scan can write on a thread of its own while the window looks files up.
class TFileIndex final : public IFileFinder {
public:
    inline static const char* const kDefaultFileName = "filesinfo.mdb";
    static constexpr int kRecordsPerCommit = 1000;
    static constexpr std::chrono::milliseconds kMaxCommitDelay{250};

    // Opens an existing index; throws TFileIndexError naming the file when it
    // is missing, locked, not a database or has no table filesinfo. The clock
    // times the group commits; it must outlive the index.
    TFileIndex(const std::filesystem::path& file, const platform::IClock& clock);
    ~TFileIndex() override;
    TFileIndex(const TFileIndex&) = delete;
    TFileIndex& operator=(const TFileIndex&) = delete;

    // Records a file a scan reported, unless a row with exactly this path
    // exists. The name is the text after the last "/". Records are committed
    // in groups: at most kRecordsPerCommit or kMaxCommitDelay after the
    // first of a group, and at Flush(), at every other operation and at
    // destruction; other processes see them from then on.
    void RecordFoundFile(std::string_view path, int category);
    // Records every path as RecordFoundFile does, several rows to a
    // statement, and commits them together: a scan records what was found
    // this way. A refused file costs only the rows written with it; the rest
    // is still recorded, and the first failure is raised at the end.
    void RecordBatch(const std::vector<std::string_view>& paths, int category);
    void Flush();

    std::string FindFileByName(std::string_view gbkText) override;

    // Counts one more use of the file with exactly this path, if indexed.
    void CountFileUse(std::string_view path);

    // Rows used at least once, with a name and a valid category, in the order
    // they were recorded.
    std::vector<TIndexedFile> LoadUsedFiles();

    // Opens the index at `file` for a run of the program or the console,
    // mending what a cache of the disk scan may lose, so a start never fails
    // on it:
    // - missing: a new, empty index is created;
    // - damaged (not a database, no table, failing its check): it is moved
    //   aside as "<file>.broken-<date>" and a new, empty one takes its place;
    // - read-only: look-ups work on a copy held in memory; nothing is
    //   recorded in the file;
    // - anything else that cannot be used (a folder, a device, a link loop,
    //   unreadable, held by another program): the run works on an empty
    //   index in memory, and the file is left as it is.
    // Notice (UTF-8) tells the user about the last three once; it is empty
    // when there is nothing to say.
    struct TOpening {
        std::unique_ptr<TFileIndex> Index;
        std::string Notice;
    };
    static TOpening OpenForRun(const std::filesystem::path& file, const platform::IClock& clock);

    // False when found files and uses go to a copy in memory only.
    bool Recording() const { return recording_; }

    // Writes a new, empty index at `file`. Refuses (TFileIndexError) when the
    // file exists: an index is never overwritten.
    static void CreateEmpty(const std::filesystem::path& file);

    const std::filesystem::path& File() const { return file_; }

private:
    // Works on an index in memory; `file` only names it in messages.
    TFileIndex(const std::filesystem::path& file, const platform::IClock& clock,
               TConnection memory);
    void SetUp();
    [[noreturn]] void Fail(std::string_view what) const;
    TStatement Prepare(const char* sql);
    void BeginRecording();
    void RecordOne(std::string_view path, int category);
    bool Recorded(std::string_view path);
    bool InsertFound(std::string_view path, int category);
    void InsertPending();
    [[noreturn]] void FailRecording();

    // Found files wait here until kRowsPerInsert of them go into the table
    // in one statement (or Flush() comes): a statement per file costs about
    // as much again as the rows themselves.
    static constexpr std::size_t kRowsPerInsert = 32;
    struct PendingRow {
        std::string Path;
        std::uint64_t Digest;
        int Category;
    };
    std::vector<PendingRow> pending_;
    std::size_t pendingCount_ = 0; // rows of pending_ in use; the rest keep their buffers

    // Digests of every path in the table, while that is known: the set
    // starts on an empty table and takes each recorded path, and it is
    // given up once another connection changes the file. A path whose
    // digest is absent is certainly new, so the first scan into an empty
    // index does not look each file up; a digest present may be a
    // collision and is checked in SQL.
    bool PathKnownNew(std::uint64_t digest) const;
    void KeepDigest(std::uint64_t digest);
    bool digestsComplete_ = false;
    std::int64_t digestsVersion_ = 0;
    std::size_t digestCount_ = 0;
    std::vector<std::uint64_t> digests_; // open addressing; 0 is a free slot

    // FindFileByName reads names from memory, not from the table: a copy of
    // (key, name folded as `like` folds it, used) per row, loaded at the first
    // look-up, kept current by this connection's own writes and loaded again
    // whenever another connection has changed the file. A table with rows the
    // copy could not judge exactly as `like` would (names that are not UTF-8
    // text, counts that are not integers) or with triggers is searched in SQL.
    struct NameEntry {
        std::int64_t Key;
        std::int64_t Used;
        std::uint32_t NameBegin; // in names_
        std::uint32_t NameEnd;
    };
    bool NamesUsable();
    void LoadNames();
    void AddName(std::int64_t key, std::string_view name, std::int64_t used);
    void SetUsed(std::int64_t key, sqlite3_stmt* s, int column);
    void Rerank(std::uint32_t index, std::int64_t used);
    bool RanksBefore(std::uint32_t a, std::uint32_t b) const;
    bool NameContains(const NameEntry& e, std::string_view needle) const;
    const NameEntry* BestNameContaining(std::string_view needle) const;
    std::string FindFileByNameInSql(const std::string& text);
    std::int64_t DataVersion();

    bool namesLoaded_ = false;
    bool namesExact_ = false;
    std::int64_t namesVersion_ = 0;
    std::string names_;                 // folded names, each followed by a '\0'
    std::vector<NameEntry> entries_;    // in key order
    std::vector<std::uint32_t> ranked_; // entries used other than 0 times, best first

    std::filesystem::path file_;
    TConnection db_; // before the statements: they are finalized first
    TStatement exists_;
    TStatement insert_;
    TStatement insertMany_;     // kRowsPerInsert rows
    TStatement insertManyKeys_; // the same, returning each row's key and name
    TStatement useByName_;
    TStatement useByPath_;
    TStatement loadUsed_;
    TStatement useByKey_;
    TStatement dataVersion_;
    const platform::IClock& clock_;
    std::unique_ptr<TWalCheckpointer> checkpointer_;
    bool recording_ = true;
    // Recursive: operations flush the group of found files before they run.
    std::recursive_mutex mutex_;
    int batchRecords_ = 0;
    std::int64_t batchStartMs_ = 0;
};

// The name part of a path: the text after its last "/". A ":" or "\" is an
// ordinary character in a Linux file name.
std::string_view FileNameOf(std::string_view path);

// The text as a `like` pattern that matches it literally anywhere in a
// value, with "\" as the escape character.
std::string ContainsPattern(std::string_view text);

} // namespace zuzu::fileindex
