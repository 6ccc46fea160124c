#include "core/fileindex/FileIndex.h"

#include "core/Limits.h"
#include "core/text/Gbk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace zuzu::fileindex {
namespace {

// The table as every reader of the file expects it, column positions included.
constexpr const char* kSchema =
    "CREATE TABLE filesinfo(key INTEGER PRIMARY KEY, filename TEXT, filepath TEXT, "
    "filetype INTEGER, used INTEGER DEFAULT 0);"
    "CREATE INDEX filesinfo_filepath ON filesinfo(filepath);"
    "CREATE INDEX filesinfo_used ON filesinfo(used DESC, key, filename);";

// Another process (a second reader, a backup) may hold the file briefly.
constexpr int kBusyTimeoutMs = 5000;

// Leaves a statement ready for its next use whatever happens during a step.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* s) : s_(s) {}
    ~ResetOnExit() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* s_;
};

void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    // The views outlive the step that reads them; ResetOnExit clears them.
    sqlite3_bind_text(s, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* s, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    if (p == nullptr) {
        return {};
    }
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

std::string Describe(const std::filesystem::path& file, std::string_view what, sqlite3* db) {
    std::string msg = file.string();
    msg += ": ";
    msg += what;
    if (db != nullptr) {
        msg += ": ";
        msg += sqlite3_errmsg(db);
    }
    return msg;
}

} // namespace

std::string_view FileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ContainsPattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

namespace {
const platform::SystemClock kSystemClock;
} // namespace

TFileIndex::TFileIndex(const std::filesystem::path& file, const platform::IClock* clock)
    : file_(file), clock_(clock ? *clock : kSystemClock) {
    // No SQLITE_OPEN_CREATE: a missing index is an installation fault, not an
    // empty index.
    const int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = Describe(file_, "cannot open the file index", db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw TFileIndexError(msg);
    }
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (sqlite3_db_readonly(db_, "main") == 1) {
            throw TFileIndexError(Describe(file_, "the file index is read-only", nullptr));
        }
        // Reading the schema is what tells a database from any other file.
        sqlite3_stmt* probe = Prepare("SELECT key, filename, filepath, filetype, used "
                                      "FROM filesinfo LIMIT 0");
        sqlite3_finalize(probe);
        // WAL lets another process read while a scan writes, and NORMAL
        // syncing keeps one commit per found file cheap; a crash can lose
        // only the last few records, which the next scan finds again.
        if (sqlite3_exec(
                db_,
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384;",
                nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail("cannot set up the file index");
        }
        // Without an index on the path every recorded file would read the
        // whole table, and without one in order of use a look-up could not
        // stop at its first match; a file laid out by an older tool gets
        // them here (if that fails, the index is only slower).
        sqlite3_exec(db_,
                     "CREATE INDEX IF NOT EXISTS filesinfo_filepath ON filesinfo(filepath);"
                     "CREATE INDEX IF NOT EXISTS filesinfo_used ON filesinfo(used DESC, key, "
                     "filename);",
                     nullptr, nullptr, nullptr);

        insert_ = Prepare("INSERT INTO filesinfo(filename, filepath, filetype) "
                          "SELECT ?1, ?2, ?3 "
                          "WHERE NOT EXISTS (SELECT 1 FROM filesinfo WHERE filepath = ?2)");
        // Ties on the count go to the oldest row, so a line always opens the
        // same file.
        useByName_ = Prepare("UPDATE filesinfo SET used = coalesce(used, 0) + 1 "
                             "WHERE key = (SELECT key FROM filesinfo "
                             "WHERE filename LIKE ?1 ESCAPE '\\' "
                             "ORDER BY used DESC, key LIMIT 1) "
                             "RETURNING filepath");
        useByPath_ = Prepare("UPDATE filesinfo SET used = coalesce(used, 0) + 1 "
                             "WHERE key = (SELECT key FROM filesinfo WHERE filepath = ?1 "
                             "ORDER BY key LIMIT 1)");
        loadUsed_ = Prepare("SELECT filename, filepath, filetype FROM filesinfo "
                            "WHERE used > 0 AND filename <> '' ORDER BY key LIMIT ?1");
    } catch (...) {
        sqlite3_finalize(insert_);
        sqlite3_finalize(useByName_);
        sqlite3_finalize(useByPath_);
        sqlite3_finalize(loadUsed_);
        sqlite3_close(db_);
        throw;
    }
}

TFileIndex::~TFileIndex() {
    try {
        Flush();
    } catch (const TFileIndexError&) {
        // The last few records are lost; the next scan finds them again.
    }
    sqlite3_finalize(insert_);
    sqlite3_finalize(useByName_);
    sqlite3_finalize(useByPath_);
    sqlite3_finalize(loadUsed_);
    sqlite3_close(db_);
}

void TFileIndex::Fail(std::string_view what) const {
    throw TFileIndexError(Describe(file_, what, db_));
}

sqlite3_stmt* TFileIndex::Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        Fail("not a usable file index");
    }
    return s;
}

void TFileIndex::RecordFoundFile(std::string_view path, int category) {
    if (!IsValidCategory(category)) {
        throw std::out_of_range("file category out of range: " + std::to_string(category));
    }
    // A commit per found file would cost the disk more than the scan; the
    // records of a scan are committed in groups instead (see Flush).
    if (sqlite3_get_autocommit(db_) != 0) {
        if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail("cannot record a found file");
        }
        batchStartMs_ = clock_.SteadyMs();
        batchRecords_ = 0;
    }
    {
        ResetOnExit reset(insert_);
        BindText(insert_, 1, FileNameOf(path));
        BindText(insert_, 2, path);
        sqlite3_bind_int(insert_, 3, category);
        if (sqlite3_step(insert_) != SQLITE_DONE) {
            const std::string msg = Describe(file_, "cannot record a found file", db_);
            // Only the failed statement was undone: keep the group's other
            // records, and leave no transaction holding the file.
            if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw TFileIndexError(msg);
        }
    }
    if (++batchRecords_ >= kRecordsPerCommit ||
        clock_.SteadyMs() - batchStartMs_ >= kMaxCommitDelay.count()) {
        Flush();
    }
}

void TFileIndex::Flush() {
    if (sqlite3_get_autocommit(db_) == 0 &&
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail("cannot save found files");
    }
}

std::string TFileIndex::FindFileByName(std::string_view gbkText) {
    Flush();
    const std::string text = text::GbkToUtf8(gbkText);
    // No file name is this long; the pattern would only cost time.
    if (text.size() > limits::kMaxPathBytes) {
        return {};
    }
    const std::string pattern = ContainsPattern(text);
    ResetOnExit reset(useByName_);
    BindText(useByName_, 1, pattern);
    const int rc = sqlite3_step(useByName_);
    if (rc == SQLITE_DONE) {
        return {};
    }
    if (rc != SQLITE_ROW) {
        Fail("cannot look up a file");
    }
    std::string path = ColumnText(useByName_, 0);
    // The row is only written once the statement has run to its end.
    if (sqlite3_step(useByName_) != SQLITE_DONE) {
        Fail("cannot count a file's use");
    }
    return path;
}

void TFileIndex::CountFileUse(std::string_view path) {
    Flush();
    ResetOnExit reset(useByPath_);
    BindText(useByPath_, 1, path);
    if (sqlite3_step(useByPath_) != SQLITE_DONE) {
        Fail("cannot count a file's use");
    }
}

std::vector<TIndexedFile> TFileIndex::LoadUsedFiles() {
    Flush();
    std::vector<TIndexedFile> files;
    ResetOnExit reset(loadUsed_);
    sqlite3_bind_int64(loadUsed_, 1, static_cast<sqlite3_int64>(limits::kMaxLoadedFiles));
    int rc;
    while ((rc = sqlite3_step(loadUsed_)) == SQLITE_ROW) {
        // A row written by another program may hold anything; list only what
        // could have come from a scan.
        if (sqlite3_column_type(loadUsed_, 0) != SQLITE_TEXT ||
            sqlite3_column_type(loadUsed_, 1) != SQLITE_TEXT ||
            sqlite3_column_type(loadUsed_, 2) != SQLITE_INTEGER) {
            continue;
        }
        const sqlite3_int64 type = sqlite3_column_int64(loadUsed_, 2);
        if (type < 0 || type >= kCategoryCount) {
            continue;
        }
        files.push_back(
            {ColumnText(loadUsed_, 0), ColumnText(loadUsed_, 1), static_cast<int>(type)});
    }
    if (rc != SQLITE_DONE) {
        Fail("cannot read the used files");
    }
    return files;
}

void TFileIndex::CreateEmpty(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
        throw TFileIndexError(Describe(file, "already exists; it is never overwritten", nullptr));
    }
    // Built under a temporary name and linked into place, so a reader never
    // sees a half-made index and an index made meanwhile is never replaced.
    std::string tmp = file.string() + ".new-XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        throw TFileIndexError(
            Describe(file, std::string("cannot create: ") + std::strerror(errno), nullptr));
    }
    close(fd);
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = Describe(file, "cannot create the file index", db);
    }
    if (sqlite3_close(db) != SQLITE_OK && error.empty()) {
        error = Describe(file, "cannot create the file index", nullptr);
    }
    if (error.empty() && link(tmp.c_str(), file.c_str()) != 0) {
        error = Describe(file,
                         errno == EEXIST ? "already exists; it is never overwritten"
                                         : std::string("cannot create: ") + std::strerror(errno),
                         nullptr);
    }
    unlink(tmp.c_str());
    if (!error.empty()) {
        throw TFileIndexError(error);
    }
}

} // namespace zuzu::fileindex
