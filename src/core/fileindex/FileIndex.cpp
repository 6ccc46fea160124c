#include "core/fileindex/FileIndex.h"

#include "core/fileindex/WalCheckpointer.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>

namespace zuzu::fileindex {
namespace {

// The table as every reader of the file expects it, column positions included.
constexpr const char* kSchema =
    "CREATE TABLE filesinfo(key INTEGER PRIMARY KEY, filename TEXT, filepath TEXT, "
    "filetype INTEGER, used INTEGER DEFAULT 0);"
    "CREATE INDEX filesinfo_filepath ON filesinfo(filepath);";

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

// `like` without regard to case folds only the ASCII letters.
void FoldAscii(std::string& s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// NULL counts sort below every number, as ORDER BY used DESC puts them last.
constexpr std::int64_t kNullUsed = std::numeric_limits<std::int64_t>::min();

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

TFileIndex::TFileIndex(const std::filesystem::path& file, const platform::IClock& clock)
    : file_(file), clock_(clock) {
    // No SQLITE_OPEN_CREATE: a missing index is an installation fault, not an
    // empty index (OpenForRun creates one).
    // One thread uses the connection (the window's), so SQLite need not lock it.
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(file_.c_str(), &opened,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(opened);
    if (rc != SQLITE_OK) {
        throw TFileIndexError(Describe(file_, "cannot open the file index", db_.get()));
    }
    // On an error below, the statements prepared so far are finalized and the
    // connection closed by their owners.
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    if (sqlite3_db_readonly(db_.get(), "main") == 1) {
        throw TFileIndexError(Describe(file_, "the file index is read-only", nullptr));
    }
    SetUp();
}

TFileIndex::TFileIndex(const std::filesystem::path& file, const platform::IClock& clock,
                       TConnection memory)
    : file_(file), db_(std::move(memory)), clock_(clock), recording_(false) {
    SetUp();
}

void TFileIndex::SetUp() {
    // Reading the schema is what tells a database from any other file; the
    // statement is finalized at once.
    Prepare("SELECT key, filename, filepath, filetype, used FROM filesinfo LIMIT 0");
    // WAL lets another process read while a scan writes, and NORMAL
    // syncing keeps one commit per found file cheap; a crash can lose
    // only the last few records, which the next scan finds again.
    if (sqlite3_exec(
            db_.get(),
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384;",
            nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail("cannot set up the file index");
    }
    // A copy in memory has no log to copy back, and its file is read-only.
    if (recording_) {
        checkpointer_ = std::make_unique<TWalCheckpointer>(db_.get(), file_);
    }
    // Without an index on the path every recorded file would read the
    // whole table; a file laid out by an older tool gets it here (if that
    // fails, the index is only slower). Look-ups by name search a copy in
    // memory, so the index in order of use that older tools laid out
    // would only slow every recorded file down.
    sqlite3_exec(db_.get(), "CREATE INDEX IF NOT EXISTS filesinfo_filepath ON filesinfo(filepath);",
                 nullptr, nullptr, nullptr);
    // Finalized before the index is dropped, which its open read would block.
    const bool hasUsedIndex =
        sqlite3_step(Prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND "
                             "name = 'filesinfo_used' AND tbl_name = 'filesinfo'")
                         .get()) == SQLITE_ROW;
    if (hasUsedIndex) {
        sqlite3_exec(db_.get(), "DROP INDEX IF EXISTS filesinfo_used", nullptr, nullptr, nullptr);
    }

    // Two statements: an INSERT that reads its own table in a sub-select
    // copies the row through a temporary table first, which costs more
    // than both. The group's transaction holds the write lock from its
    // start, so no other writer comes between the check and the insert.
    exists_ = Prepare("SELECT 1 FROM filesinfo WHERE filepath = ?1 LIMIT 1");
    insert_ = Prepare("INSERT INTO filesinfo(filename, filepath, filetype) VALUES(?1, ?2, ?3)");
    std::string many = "INSERT INTO filesinfo(filename, filepath, filetype) VALUES(?, ?, ?)";
    for (std::size_t i = 1; i < kRowsPerInsert; ++i) {
        many += ", (?, ?, ?)";
    }
    insertMany_ = Prepare(many.c_str());
    many += " RETURNING key, filename";
    insertManyKeys_ = Prepare(many.c_str());
    // Ties on the count go to the oldest row, so a line always opens the
    // same file.
    useByName_ = Prepare("UPDATE filesinfo SET used = coalesce(used, 0) + 1 "
                         "WHERE key = (SELECT key FROM filesinfo "
                         "WHERE filename LIKE ?1 ESCAPE '\\' "
                         "ORDER BY used DESC, key LIMIT 1) "
                         "RETURNING filepath");
    useByPath_ = Prepare("UPDATE filesinfo SET used = coalesce(used, 0) + 1 "
                         "WHERE key = (SELECT key FROM filesinfo WHERE filepath = ?1 "
                         "ORDER BY key LIMIT 1) RETURNING key, used");
    useByKey_ = Prepare("UPDATE filesinfo SET used = coalesce(used, 0) + 1 "
                        "WHERE key = ?1 RETURNING filepath, used");
    dataVersion_ = Prepare("PRAGMA data_version");
    loadUsed_ = Prepare("SELECT filename, filepath, filetype FROM filesinfo "
                        "WHERE used > 0 AND filename <> '' ORDER BY key LIMIT ?1");
}

TFileIndex::~TFileIndex() {
    try {
        Flush();
    } catch (const TFileIndexError&) {
        // The last few records are lost; the next scan finds them again.
    }
}

void TFileIndex::Fail(std::string_view what) const {
    throw TFileIndexError(Describe(file_, what, db_.get()));
}

TStatement TFileIndex::Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    TStatement owned(s);
    if (rc != SQLITE_OK) {
        Fail("not a usable file index");
    }
    return owned;
}

void TFileIndex::RecordFoundFile(std::string_view path, int category) {
    std::lock_guard lock(mutex_);
    if (!IsValidCategory(category)) {
        throw std::out_of_range("file category out of range: " + std::to_string(category));
    }
    // A commit per found file would cost the disk more than the scan; the
    // records of a scan are committed in groups instead (see Flush).
    BeginRecording();
    RecordOne(path, category);
    // A refused file is reported by the call that brought it.
    if (pendingCount_ > 0) {
        InsertPending();
    }
    if (++batchRecords_ >= kRecordsPerCommit ||
        clock_.SteadyMs() - batchStartMs_ >= kMaxCommitDelay.count()) {
        Flush();
    }
}

void TFileIndex::RecordBatch(const std::vector<std::string_view>& paths, int category) {
    std::lock_guard lock(mutex_);
    if (!IsValidCategory(category)) {
        throw std::out_of_range("file category out of range: " + std::to_string(category));
    }
    std::exception_ptr failure;
    for (const std::string_view path : paths) {
        try {
            BeginRecording();
            RecordOne(path, category);
        } catch (const TFileIndexError&) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    try {
        Flush();
    } catch (const TFileIndexError&) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TFileIndex::BeginRecording() {
    if (sqlite3_get_autocommit(db_.get()) != 0) {
        if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail("cannot record a found file");
        }
        batchStartMs_ = clock_.SteadyMs();
        batchRecords_ = 0;
        // The write lock is held from here on, so nobody else can add a path
        // before this group commits: the digests stay whole while the
        // version they were taken at holds.
        const std::int64_t version = DataVersion();
        if (!digestsComplete_ || version != digestsVersion_) {
            digestsComplete_ = false;
            digestCount_ = 0;
            digests_.clear();
            TStatement any = Prepare("SELECT 1 FROM filesinfo LIMIT 1");
            const int rc = sqlite3_step(any.get());
            if (rc == SQLITE_DONE) {
                digestsComplete_ = true;
                digestsVersion_ = version;
                digests_.assign(1024, 0);
            } else if (rc != SQLITE_ROW) {
                FailRecording();
            }
        }
    }
}

namespace {

std::uint64_t PathDigest(std::string_view path) {
    // Eight bytes a step (paths are long and alike up to their last
    // part), mixed at the end; never 0, which marks a free slot.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ path.size();
    std::size_t i = 0;
    for (; i + 8 <= path.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, path.data() + i, 8);
        h = (h ^ x) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    if (i < path.size()) {
        std::memcpy(&tail, path.data() + i, path.size() - i);
    }
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    return h == 0 ? 1 : h;
}

} // namespace

bool TFileIndex::PathKnownNew(std::uint64_t digest) const {
    if (!digestsComplete_) {
        return false;
    }
    const std::size_t mask = digests_.size() - 1;
    for (std::size_t i = digest & mask;; i = (i + 1) & mask) {
        if (digests_[i] == digest) {
            return false;
        }
        if (digests_[i] == 0) {
            return true;
        }
    }
}

void TFileIndex::KeepDigest(std::uint64_t digest) {
    if (!digestsComplete_) {
        return;
    }
    if (digestCount_ >= limits::kMaxLoadedFiles * 4) {
        // Past any real scan the set would only grow: look paths up in SQL.
        digestsComplete_ = false;
        return;
    }
    if ((digestCount_ + 1) * 2 > digests_.size()) {
        std::vector<std::uint64_t> old(digests_.size() * 2, 0);
        old.swap(digests_);
        digestCount_ = 0;
        for (const std::uint64_t d : old) {
            if (d != 0) {
                KeepDigest(d);
            }
        }
    }
    const std::size_t mask = digests_.size() - 1;
    std::size_t i = digest & mask;
    while (digests_[i] != 0) {
        if (digests_[i] == digest) {
            return;
        }
        i = (i + 1) & mask;
    }
    digests_[i] = digest;
    ++digestCount_;
}

void TFileIndex::RecordOne(std::string_view path, int category) {
    const std::uint64_t digest = PathDigest(path);
    // A file that matches two masks comes twice, possibly within one group.
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        if (pending_[i].Digest == digest && pending_[i].Path == path) {
            return;
        }
    }
    if (!PathKnownNew(digest) && Recorded(path)) {
        return;
    }
    KeepDigest(digest);
    if (pendingCount_ == pending_.size()) {
        pending_.push_back({std::string(path), digest, category});
    } else {
        pending_[pendingCount_].Path.assign(path);
        pending_[pendingCount_].Digest = digest;
        pending_[pendingCount_].Category = category;
    }
    if (++pendingCount_ == kRowsPerInsert) {
        InsertPending();
    }
}

void TFileIndex::InsertPending() {
    const std::size_t count = pendingCount_;
    pendingCount_ = 0;
    if (count < kRowsPerInsert) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& path = pending_[i].Path;
            if (InsertFound(path, pending_[i].Category) && namesLoaded_ && namesExact_) {
                AddName(sqlite3_last_insert_rowid(db_.get()), FileNameOf(path), 0);
                // A name the copy cannot hold: read the table afresh at the next look-up.
                namesLoaded_ = namesExact_;
            }
        }
        return;
    }
    const bool keepNames = namesLoaded_ && namesExact_;
    sqlite3_stmt* s = keepNames ? insertManyKeys_.get() : insertMany_.get();
    ResetOnExit reset(s);
    for (std::size_t i = 0; i < count; ++i) {
        const int at = static_cast<int>(3 * i);
        BindText(s, at + 1, FileNameOf(pending_[i].Path));
        BindText(s, at + 2, pending_[i].Path);
        sqlite3_bind_int(s, at + 3, pending_[i].Category);
    }
    std::vector<std::pair<std::int64_t, std::string>> added;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        added.emplace_back(sqlite3_column_int64(s, 0), ColumnText(s, 1));
    }
    if (rc != SQLITE_DONE) {
        FailRecording();
    }
    if (keepNames) {
        // The copy keeps its rows in key order, whatever order the rows come back in.
        std::sort(added.begin(), added.end());
        for (const auto& [key, name] : added) {
            AddName(key, name, 0);
            namesLoaded_ = namesExact_;
        }
    }
}

bool TFileIndex::Recorded(std::string_view path) {
    ResetOnExit reset(exists_.get());
    BindText(exists_.get(), 1, path);
    const int rc = sqlite3_step(exists_.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        FailRecording();
    }
    return rc == SQLITE_ROW;
}

bool TFileIndex::InsertFound(std::string_view path, int category) {
    ResetOnExit reset(insert_.get());
    BindText(insert_.get(), 1, FileNameOf(path));
    BindText(insert_.get(), 2, path);
    sqlite3_bind_int(insert_.get(), 3, category);
    if (sqlite3_step(insert_.get()) != SQLITE_DONE) {
        FailRecording();
    }
    return sqlite3_changes(db_.get()) == 1;
}

void TFileIndex::FailRecording() {
    namesLoaded_ = false;
    pendingCount_ = 0;
    const std::string msg = Describe(file_, "cannot record a found file", db_.get());
    // Only the failed statement was undone: keep the group's other records,
    // and leave no transaction holding the file.
    if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw TFileIndexError(msg);
}

void TFileIndex::Flush() {
    std::lock_guard lock(mutex_);
    if (pendingCount_ > 0) {
        InsertPending();
    }
    if (sqlite3_get_autocommit(db_.get()) == 0 &&
        sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The records may yet be rolled back: read the names afresh.
        namesLoaded_ = false;
        Fail("cannot save found files");
    }
}

std::string TFileIndex::FindFileByName(std::string_view gbkText) {
    std::lock_guard lock(mutex_);
    Flush();
    const std::string text = text::GbkToUtf8(gbkText);
    // No file name is this long; the search would only cost time.
    if (text.size() > limits::kMaxPathBytes) {
        return {};
    }
    if (text.find('\0') != std::string::npos || !NamesUsable()) {
        return FindFileByNameInSql(text);
    }
    std::string needle = text;
    FoldAscii(needle);
    const NameEntry* best = BestNameContaining(needle);
    if (best == nullptr) {
        return {};
    }
    const std::int64_t key = best->Key;
    ResetOnExit reset(useByKey_.get());
    sqlite3_bind_int64(useByKey_.get(), 1, key);
    const int rc = sqlite3_step(useByKey_.get());
    if (rc == SQLITE_DONE) {
        // The row is gone, which the copy should have known: trust SQL.
        namesLoaded_ = false;
        return FindFileByNameInSql(text);
    }
    if (rc != SQLITE_ROW) {
        Fail("cannot look up a file");
    }
    std::string path = ColumnText(useByKey_.get(), 0);
    SetUsed(key, useByKey_.get(), 1);
    if (sqlite3_step(useByKey_.get()) != SQLITE_DONE) {
        namesLoaded_ = false;
        Fail("cannot count a file's use");
    }
    return path;
}

std::string TFileIndex::FindFileByNameInSql(const std::string& text) {
    const std::string pattern = ContainsPattern(text);
    ResetOnExit reset(useByName_.get());
    BindText(useByName_.get(), 1, pattern);
    const int rc = sqlite3_step(useByName_.get());
    if (rc == SQLITE_DONE) {
        return {};
    }
    if (rc != SQLITE_ROW) {
        Fail("cannot look up a file");
    }
    std::string path = ColumnText(useByName_.get(), 0);
    // The row is only written once the statement has run to its end.
    if (sqlite3_step(useByName_.get()) != SQLITE_DONE) {
        Fail("cannot count a file's use");
    }
    // This connection's own change does not move data_version.
    if (namesExact_) {
        namesLoaded_ = false;
    }
    return path;
}

std::int64_t TFileIndex::DataVersion() {
    ResetOnExit reset(dataVersion_.get());
    if (sqlite3_step(dataVersion_.get()) != SQLITE_ROW) {
        Fail("cannot look up a file");
    }
    return sqlite3_column_int64(dataVersion_.get(), 0);
}

bool TFileIndex::NamesUsable() {
    if (!namesLoaded_ || DataVersion() != namesVersion_) {
        LoadNames();
    }
    return namesExact_;
}

bool TFileIndex::NameContains(const NameEntry& e, std::string_view needle) const {
    return needle.empty() || memmem(names_.data() + e.NameBegin, e.NameEnd - e.NameBegin,
                                    needle.data(), needle.size()) != nullptr;
}

bool TFileIndex::RanksBefore(std::uint32_t a, std::uint32_t b) const {
    const NameEntry& x = entries_[a];
    const NameEntry& y = entries_[b];
    return x.Used != y.Used ? x.Used > y.Used : x.Key < y.Key;
}

const TFileIndex::NameEntry* TFileIndex::BestNameContaining(std::string_view needle) const {
    // The order is that of ORDER BY used DESC, key. Most rows were never
    // used: the few that were are tried one by one in their order, then the
    // never-used rest in key order with one search over all names, and last
    // the rows with a count below zero or none.
    for (const std::uint32_t i : ranked_) {
        if (entries_[i].Used <= 0) {
            break;
        }
        if (NameContains(entries_[i], needle)) {
            return &entries_[i];
        }
    }
    if (needle.empty()) {
        for (const NameEntry& e : entries_) {
            if (e.Used == 0) {
                return &e;
            }
        }
    } else {
        const char* const base = names_.data();
        std::size_t from = 0;
        while (from < names_.size()) {
            const void* hit =
                memmem(base + from, names_.size() - from, needle.data(), needle.size());
            if (hit == nullptr) {
                break;
            }
            const auto at = static_cast<std::uint32_t>(static_cast<const char*>(hit) - base);
            // Names hold no '\0', so a hit lies within one name.
            auto it = std::upper_bound(
                entries_.begin(), entries_.end(), at,
                [](std::uint32_t pos, const NameEntry& e) { return pos < e.NameBegin; });
            --it;
            if (it->Used == 0) {
                return &*it;
            }
            from = it->NameEnd + 1;
        }
    }
    for (const std::uint32_t i : ranked_) {
        if (entries_[i].Used < 0 && NameContains(entries_[i], needle)) {
            return &entries_[i];
        }
    }
    return nullptr;
}

void TFileIndex::Rerank(std::uint32_t index, std::int64_t used) {
    auto before = [this](std::uint32_t a, std::uint32_t b) { return RanksBefore(a, b); };
    if (entries_[index].Used != 0) {
        const auto it = std::lower_bound(ranked_.begin(), ranked_.end(), index, before);
        if (it != ranked_.end() && *it == index) {
            ranked_.erase(it);
        }
    }
    entries_[index].Used = used;
    if (used != 0) {
        ranked_.insert(std::lower_bound(ranked_.begin(), ranked_.end(), index, before), index);
    }
}

void TFileIndex::LoadNames() {
    namesLoaded_ = false;
    namesExact_ = false;
    names_.clear();
    entries_.clear();
    ranked_.clear();
    namesVersion_ = DataVersion();
    // A trigger could change rows behind this connection's writes.
    const int hasTriggers =
        sqlite3_step(Prepare("SELECT 1 FROM sqlite_master WHERE type = 'trigger'").get());
    if (hasTriggers != SQLITE_DONE) {
        namesLoaded_ = true;
        return;
    }
    const TStatement rows = Prepare("SELECT key, filename, used FROM filesinfo ORDER BY key");
    int rc = SQLITE_DONE;
    bool exact = true;
    while (exact && (rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        const int nameType = sqlite3_column_type(rows.get(), 1);
        if (nameType == SQLITE_NULL) {
            continue; // `like` never matches it
        }
        const int usedType = sqlite3_column_type(rows.get(), 2);
        const std::int64_t used =
            usedType == SQLITE_NULL ? kNullUsed : sqlite3_column_int64(rows.get(), 2);
        if (nameType != SQLITE_TEXT || (usedType != SQLITE_NULL && usedType != SQLITE_INTEGER) ||
            (usedType == SQLITE_INTEGER && used == kNullUsed)) {
            exact = false;
            break;
        }
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 1));
        AddName(sqlite3_column_int64(rows.get(), 0),
                std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 1))),
                used);
        exact = namesExact_;
    }
    if (exact && rc != SQLITE_DONE) {
        Fail("cannot look up a file");
    }
    namesLoaded_ = true;
    namesExact_ = exact;
    if (!exact) {
        names_ = std::string();
        entries_ = std::vector<NameEntry>();
        ranked_ = std::vector<std::uint32_t>();
        return;
    }
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Used != 0) {
            ranked_.push_back(i);
        }
    }
    std::sort(ranked_.begin(), ranked_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return RanksBefore(a, b); });
}

void TFileIndex::AddName(std::int64_t key, std::string_view name, std::int64_t used) {
    // Only names that `like` reads as this copy does, in key order.
    namesExact_ = name.find('\0') == std::string_view::npos && text::IsValidUtf8(name) &&
                  names_.size() + name.size() + 1 <= limits::kMaxIndexNameBytes &&
                  (entries_.empty() || key > entries_.back().Key);
    if (!namesExact_) {
        return;
    }
    NameEntry e{key, used, static_cast<std::uint32_t>(names_.size()), 0};
    const std::size_t begin = names_.size();
    names_.append(name);
    for (std::size_t i = begin; i < names_.size(); ++i) {
        if (names_[i] >= 'A' && names_[i] <= 'Z') {
            names_[i] = static_cast<char>(names_[i] - 'A' + 'a');
        }
    }
    e.NameEnd = static_cast<std::uint32_t>(names_.size());
    names_ += '\0';
    entries_.push_back(e);
}

void TFileIndex::SetUsed(std::int64_t key, sqlite3_stmt* s, int column) {
    if (!namesLoaded_ || !namesExact_) {
        return;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const NameEntry& e, std::int64_t k) { return e.Key < k; });
    if (it == entries_.end() || it->Key != key) {
        return; // a row without a name
    }
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER ||
        sqlite3_column_int64(s, column) == kNullUsed) {
        namesLoaded_ = false;
        return;
    }
    Rerank(static_cast<std::uint32_t>(it - entries_.begin()), sqlite3_column_int64(s, column));
}

void TFileIndex::CountFileUse(std::string_view path) {
    std::lock_guard lock(mutex_);
    Flush();
    ResetOnExit reset(useByPath_.get());
    BindText(useByPath_.get(), 1, path);
    int rc;
    while ((rc = sqlite3_step(useByPath_.get())) == SQLITE_ROW) {
        SetUsed(sqlite3_column_int64(useByPath_.get(), 0), useByPath_.get(), 1);
    }
    if (rc != SQLITE_DONE) {
        namesLoaded_ = false;
        Fail("cannot count a file's use");
    }
}

std::vector<TIndexedFile> TFileIndex::LoadUsedFiles() {
    std::lock_guard lock(mutex_);
    Flush();
    std::vector<TIndexedFile> files;
    ResetOnExit reset(loadUsed_.get());
    sqlite3_bind_int64(loadUsed_.get(), 1, static_cast<sqlite3_int64>(limits::kMaxLoadedFiles));
    int rc;
    while ((rc = sqlite3_step(loadUsed_.get())) == SQLITE_ROW) {
        // A row written by another program may hold anything; list only what
        // could have come from a scan.
        if (sqlite3_column_type(loadUsed_.get(), 0) != SQLITE_TEXT ||
            sqlite3_column_type(loadUsed_.get(), 1) != SQLITE_TEXT ||
            sqlite3_column_type(loadUsed_.get(), 2) != SQLITE_INTEGER) {
            continue;
        }
        const sqlite3_int64 type = sqlite3_column_int64(loadUsed_.get(), 2);
        if (type < 0 || type >= kCategoryCount) {
            continue;
        }
        files.push_back({ColumnText(loadUsed_.get(), 0), ColumnText(loadUsed_.get(), 1),
                         static_cast<int>(type)});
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
    // Pages of 16 KiB: a scan commits up to a few thousand rows at a time,
    // and fewer, larger pages cost the log fewer writes.
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA page_size=16384; PRAGMA journal_mode=WAL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK ||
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

namespace {

enum class TProbe { Good, Damaged, Unusable };

// Tells a damaged index (which only a new one mends) from a good one and
// from one that cannot be judged now (held by another program, unreadable).
TProbe ProbeIndex(const std::filesystem::path& file, bool writable, std::string& why) {
    // Writable, so that the journal of a run killed during a commit is
    // rolled back or replayed as the index itself would.
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(
        file.c_str(), &opened, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
    const TConnection db(opened);
    auto judge = [&](int code) {
        why = sqlite3_errstr(code);
        const int primary = code & 0xff;
        return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR ||
                       primary == SQLITE_FORMAT || primary == SQLITE_RANGE ||
                       primary == SQLITE_MISMATCH
                   ? TProbe::Damaged
                   : TProbe::Unusable;
    };
    if (rc != SQLITE_OK) {
        return judge(rc);
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_stmt* raw = nullptr;
    int step = sqlite3_prepare_v2(
        db.get(), "SELECT key, filename, filepath, filetype, used FROM filesinfo LIMIT 0", -1, &raw,
        nullptr);
    TStatement columns(raw);
    if (step != SQLITE_OK) {
        return judge(sqlite3_extended_errcode(db.get()));
    }
    columns.reset();
    // A file cut short or overwritten in part still has its schema; the
    // check reads every page once (an index of 100,000 files in well under
    // a second).
    raw = nullptr;
    step = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, &raw, nullptr);
    const TStatement check(raw);
    if (step != SQLITE_OK) {
        return judge(sqlite3_extended_errcode(db.get()));
    }
    step = sqlite3_step(check.get());
    if (step != SQLITE_ROW) {
        return judge(sqlite3_extended_errcode(db.get()));
    }
    const std::string verdict = ColumnText(check.get(), 0);
    if (verdict != "ok") {
        why = verdict;
        return TProbe::Damaged;
    }
    return TProbe::Good;
}

// An empty index in memory, or the contents of `file` copied there.
TConnection MemoryIndex(const std::filesystem::path* copyOf) {
    sqlite3* opened = nullptr;
    sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE, nullptr);
    TConnection db(opened);
    if (!db) {
        throw std::bad_alloc();
    }
    if (copyOf != nullptr) {
        sqlite3* source = nullptr;
        sqlite3_open_v2(copyOf->c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
        const TConnection from(source);
        sqlite3_backup* backup =
            from ? sqlite3_backup_init(db.get(), "main", source, "main") : nullptr;
        if (backup != nullptr) {
            sqlite3_backup_step(backup, -1);
            if (sqlite3_backup_finish(backup) == SQLITE_OK) {
                return db;
            }
        }
        return {};
    }
    if (sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::bad_alloc();
    }
    return db;
}

// "YYYY-MM-DD", local time.
std::string DateStamp(const platform::IClock& clock) {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock.WallNow());
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// Moves the damaged file and its journals aside under a name no other file
// has; the path it went to, or empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file, const platform::IClock& clock) {
    const std::string base = file.string() + ".broken-" + DateStamp(clock);
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        // renameat2 with RENAME_NOREPLACE is not everywhere; link and unlink
        // never replace a file either.
        if (link(file.c_str(), aside.c_str()) == 0) {
            if (unlink(file.c_str()) != 0) {
                unlink(aside.c_str());
                return {};
            }
            for (const char* journal : {"-wal", "-shm", "-journal"}) {
                const std::string from = file.string() + journal;
                if (access(from.c_str(), F_OK) == 0 &&
                    rename(from.c_str(), (aside + journal).c_str()) != 0) {
                    unlink(from.c_str()); // a journal would attach to the new index
                }
            }
            return aside;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

} // namespace

TFileIndex::TOpening TFileIndex::OpenForRun(const std::filesystem::path& file,
                                            const platform::IClock& clock) {
    const std::string name = file.string();
    auto inMemory = [&](const std::string& notice) {
        return TOpening{
            std::unique_ptr<TFileIndex>(new TFileIndex(file, clock, MemoryIndex(nullptr))),
            notice + " Scanned files are not remembered in this run."};
    };
    auto fresh = [&](const std::string& notice) {
        try {
            CreateEmpty(file);
            return TOpening{std::make_unique<TFileIndex>(file, clock), notice};
        } catch (const TFileIndexError& e) {
            return inMemory((notice.empty() ? "" : notice + " ") + e.what() + ".");
        }
    };

    std::error_code ec;
    const auto linkStatus = std::filesystem::symlink_status(file, ec);
    if (linkStatus.type() == std::filesystem::file_type::not_found) {
        return fresh({});
    }
    const auto status = std::filesystem::status(file, ec);
    if (ec || status.type() != std::filesystem::file_type::regular) {
        return inMemory("The list of scanned files, " + name +
                        ", is not a file the program can use (left as it is).");
    }
    if (access(file.c_str(), R_OK) != 0) {
        return inMemory("The list of scanned files, " + name + ", cannot be read (" +
                        std::strerror(errno) + "; left as it is).");
    }
    // Read-only is what the user made it (the owner's write permission off),
    // whoever runs us.
    const bool writable = (status.permissions() & std::filesystem::perms::owner_write) !=
                              std::filesystem::perms::none &&
                          access(file.c_str(), W_OK) == 0;
    std::string why;
    switch (ProbeIndex(file, writable, why)) {
    case TProbe::Unusable:
        return inMemory("The list of scanned files, " + name + ", cannot be used now (" + why +
                        ").");
    case TProbe::Damaged: {
        const std::filesystem::path aside = MoveAside(file, clock);
        if (aside.empty()) {
            return inMemory("The list of scanned files, " + name + ", is damaged (" + why +
                            ") and could not be moved aside.");
        }
        return fresh("The list of scanned files, " + name + ", was damaged (" + why +
                     ") and has been reset; the old file was kept as " + aside.string() + ".");
    }
    case TProbe::Good:
        break;
    }
    if (writable) {
        try {
            return TOpening{std::make_unique<TFileIndex>(file, clock), {}};
        } catch (const TFileIndexError& e) {
            return inMemory(std::string(e.what()) + ".");
        }
    }
    TConnection copy = MemoryIndex(&file);
    if (!copy) {
        return inMemory("The list of scanned files, " + name + ", cannot be read.");
    }
    return TOpening{std::unique_ptr<TFileIndex>(new TFileIndex(file, clock, std::move(copy))),
                    "The list of scanned files, " + name +
                        ", is read-only: files are looked up in it, but scans and uses are "
                        "not recorded."};
}

} // namespace zuzu::fileindex
