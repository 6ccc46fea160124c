// The embedded back end: one SQLite file in WAL mode, so chart views read
// while a write commits, and writers queue behind a busy timeout.

#include "ConnectionPool.h"
#include "Crypto.h"
#include "Storage.h"

#include <map>
#include <sqlite3.h>
#include <string>

namespace zuzu::server {
namespace {

// Writers wait this long for the file's write lock before the request fails.
constexpr int kBusyTimeoutMs = 5000;
// Handed to the connection pool along with the factory that opens each connection.
constexpr std::size_t kMaxConnections = 64;

// Each schema version's statements, applied in order from the stored
// version up. The same tables as the PostgreSQL back end.
const char* const kMigrations[] = {
    // 1: pets, taught pairs and who taught them.
    "CREATE TABLE pets("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " owner TEXT NOT NULL, pet_name TEXT NOT NULL,"
    " exp INTEGER NOT NULL, angel INTEGER NOT NULL, devil INTEGER NOT NULL, age INTEGER NOT NULL,"
    " secret_hash TEXT NOT NULL, registered_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
    "CREATE INDEX pets_by_exp ON pets(exp DESC, id);"
    "CREATE INDEX pets_by_secret ON pets(secret_hash);"
    "CREATE TABLE pairs("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, pair_key TEXT NOT NULL UNIQUE,"
    " question TEXT NOT NULL, an1 TEXT NOT NULL, an2 TEXT NOT NULL, an3 TEXT NOT NULL,"
    " an4 TEXT NOT NULL, an5 TEXT NOT NULL, cmd TEXT NOT NULL,"
    " teachers INTEGER NOT NULL, first_taught INTEGER NOT NULL, last_taught INTEGER NOT NULL);"
    "CREATE INDEX pairs_by_last_taught ON pairs(last_taught);"
    "CREATE TABLE pair_teachers("
    " pair_id INTEGER NOT NULL REFERENCES pairs(id), teacher INTEGER NOT NULL,"
    " taught_at INTEGER NOT NULL, PRIMARY KEY(pair_id, teacher));",
};
// Upgrade runs kMigrations[v] to go from version v to v+1, so there must be exactly one entry per
// schema version; a new version needs its statements added here.
static_assert(std::size(kMigrations) == Storage::kSchemaVersion);

// Owns one SQLite handle and a cache of its prepared statements, and turns every failure into a
// StorageError carrying SQLite's message.
class Connection {
public:
    explicit Connection(const std::string& path) {
        // NOMUTEX turns off SQLite's locking of this handle, so one connection must not be used by
        // two threads at once; CREATE makes the file on first open.
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            // A failed open can still leave a handle holding the error text; without one, only the
            // result code can be described, and the handle is closed either way.
            std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw StorageError("cannot open " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // foreign_keys is per connection and off by default in SQLite, so it is set on every open
        // for the pair_teachers reference to be enforced.
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Cached statements are finalized first, since SQLite will not fully close a handle while
    // statements are still open.
    ~Connection() {
        for (auto& [sql, stmt] : statements_) {
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db_);
    }

    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StorageError("sqlite: " + message + " (in " + std::string(sql).substr(0, 60) +
                               ")");
        }
    }

    // A prepared statement kept for the life of the connection, reset and
    // cleared of its old bindings.
    sqlite3_stmt* Prepare(const char* sql) {
        // The cache is keyed by the pointer, not the text, so it hits only when the same literal
        // is passed again; equal text at another address is prepared anew.
        auto it = statements_.find(sql);
        if (it != statements_.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            // Fail throws, so a null statement is never cached.
            Fail();
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }

    // Uses the handle's last error, so it must be called right after the failing call, before
    // another call on this connection replaces that error.
    [[noreturn]] void Fail(const char* sql = nullptr) {
        std::string message = std::string("sqlite: ") + sqlite3_errmsg(db_);
        if (sql) {
            message += std::string(" (in ") + std::string(sql).substr(0, 60) + ")";
        }
        throw StorageError(message);
    }

    sqlite3* Handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

// Binds in order: integers and texts, always as parameters.
class Statement {
public:
    // Borrows the connection's cached statement; resetting it on destruction stops any unfinished
    // run, so the next Statement for that SQL starts clean.
    Statement(Connection& c, const char* sql) : c_(c), stmt_(c.Prepare(sql)) {}
    ~Statement() { sqlite3_reset(stmt_); }

    Statement& Bind(std::int64_t value) {
        // Parameters are numbered from 1, so the first Bind fills the first placeholder, and binds
        // must follow the placeholders' order.
        Check(sqlite3_bind_int64(stmt_, ++index_, value));
        return *this;
    }
    Statement& Bind(const std::string& value) {
        // TRANSIENT makes SQLite copy the text, so the string need not outlive the bind.
        Check(sqlite3_bind_text(stmt_, ++index_, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            // Any result other than a row or done is an error, reported with the statement's SQL.
            c_.Fail(sqlite3_sql(stmt_));
        }
        return false;
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) {
        // A NULL column gives a null pointer and so an empty string; the byte count keeps any
        // embedded zero bytes.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            c_.Fail();
        }
    }
    Connection& c_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

// BEGIN IMMEDIATE takes the write lock up front, so two writers never
// deadlock upgrading from a read.
class Transaction {
public:
    // Reads use a plain deferred BEGIN.
    Transaction(Connection& c, bool write) : c_(c) { c_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    // Rolls back when Commit was never reached, as after an early return or a thrown error; the
    // result is ignored because a destructor must not throw.
    ~Transaction() {
        if (!done_) {
            sqlite3_exec(c_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void Commit() {
        c_.Exec("COMMIT");
        // Set only after COMMIT succeeds, so a failed COMMIT still rolls back.
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

class SqliteStorage final : public Storage {
public:
    // The factory copies the path, and one connection is borrowed at once to create or upgrade the
    // schema before the object can be used.
    explicit SqliteStorage(const std::string& path)
        : pool_([path] { return std::make_unique<Connection>(path); }, kMaxConnections) {
        auto c = pool_.Borrow();
        Upgrade(*c);
    }

    int SchemaVersion() override {
        auto c = pool_.Borrow();
        Statement s(*c, "SELECT version FROM schema_version");
        // An empty version table reads as 0.
        return s.Step() ? static_cast<int>(s.Int(0)) : 0;
    }

    std::int64_t RegisterPet(const NewPet& pet, std::int64_t now) override {
        auto c = pool_.Borrow();
        // RETURNING hands back the new row's id as the statement's only row.
        Statement s(*c, "INSERT INTO pets(owner, pet_name, exp, angel, devil, age, secret_hash,"
                        " registered_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?) RETURNING id");
        s.Bind(pet.owner)
            .Bind(pet.petName)
            .Bind(pet.scores.exp)
            .Bind(pet.scores.angel)
            .Bind(pet.scores.devil)
            .Bind(pet.scores.age)
            .Bind(pet.secretHash)
            .Bind(now)
            .Bind(now);
        if (!s.Step()) {
            c->Fail();
        }
        std::int64_t id = s.Int(0);
        // Steps on to the end so the insert statement runs to completion.
        while (s.Step()) {
        }
        return id;
    }

    ScoreUpdate UpdateScores(std::int64_t id, const std::string& secretHash, const Scores& scores,
                             std::int64_t now) override {
        auto c = pool_.Borrow();
        // Taking the write lock from the start keeps the secret check and the update together, so
        // no other writer can change the row in between; the early returns below leave the
        // transaction to roll back.
        Transaction t(*c, true);
        std::string stored;
        {
            Statement s(*c, "SELECT secret_hash FROM pets WHERE id = ?");
            s.Bind(id);
            if (!s.Step()) {
                return ScoreUpdate::NoSuchPet;
            }
            stored = s.Text(0);
        }
        if (!SameDigest(stored, secretHash)) {
            return ScoreUpdate::WrongOwner;
        }
        {
            Statement s(*c, "UPDATE pets SET exp = ?, angel = ?, devil = ?, age = ?,"
                            " updated_at = ? WHERE id = ?");
            s.Bind(scores.exp)
                .Bind(scores.angel)
                .Bind(scores.devil)
                .Bind(scores.age)
                .Bind(now)
                .Bind(id)
                .Step();
        }
        t.Commit();
        return ScoreUpdate::Updated;
    }

    std::optional<std::int64_t> PetBySecret(const std::string& secretHash) override {
        auto c = pool_.Borrow();
        // If several pets share one secret hash, the earliest registered one is returned.
        Statement s(*c, "SELECT id FROM pets WHERE secret_hash = ? ORDER BY id LIMIT 1");
        s.Bind(secretHash);
        if (s.Step()) {
            return s.Int(0);
        }
        return std::nullopt;
    }

    std::vector<ChartRow> Chart(std::int64_t offset, std::int64_t limit) override {
        auto c = pool_.Borrow();
        Statement s(*c, "SELECT id, owner, pet_name, exp, angel, devil, age FROM pets"
                        " ORDER BY exp DESC, id LIMIT ? OFFSET ?");
        s.Bind(limit).Bind(offset);
        std::vector<ChartRow> rows;
        while (s.Step()) {
            ChartRow r;
            r.id = s.Int(0);
            r.owner = s.Text(1);
            r.petName = s.Text(2);
            // Columns come back as 64-bit integers and are narrowed to the Scores fields.
            r.scores = {static_cast<std::int32_t>(s.Int(3)), static_cast<std::int32_t>(s.Int(4)),
                        static_cast<std::int32_t>(s.Int(5)), static_cast<std::int32_t>(s.Int(6))};
            rows.push_back(std::move(r));
        }
        return rows;
    }

    std::int64_t PetCount() override {
        auto c = pool_.Borrow();
        Statement s(*c, "SELECT count(*) FROM pets");
        return s.Step() ? s.Int(0) : 0;
    }

    std::int64_t RecordTeaching(const TaughtPair& pair, const std::string& pairKey,
                                std::int64_t teacher, std::int64_t now) override {
        auto c = pool_.Borrow();
        Transaction t(*c, true);
        std::int64_t pairId = 0;
        {
            // A new key inserts the pair with zero teachers; an existing key only moves
            // last_taught and keeps its first question and answers. RETURNING gives the id in both
            // cases.
            Statement s(*c,
                        "INSERT INTO pairs(pair_key, question, an1, an2, an3, an4, an5, cmd,"
                        " teachers, first_taught, last_taught)"
                        " VALUES(?,?,?,?,?,?,?,?,0,?,?)"
                        " ON CONFLICT(pair_key) DO UPDATE SET last_taught = excluded.last_taught"
                        " RETURNING id");
            s.Bind(pairKey).Bind(pair.question);
            // Exactly five answer columns are bound: missing answers become empty strings, and any
            // beyond the fifth are dropped.
            for (std::size_t i = 0; i < 5; ++i) {
                s.Bind(i < pair.answers.size() ? pair.answers[i] : std::string());
            }
            s.Bind(pair.command).Bind(now).Bind(now);
            if (!s.Step()) {
                c->Fail();
            }
            pairId = s.Int(0);
            while (s.Step()) {
            }
        }
        {
            Statement s(*c, "INSERT INTO pair_teachers(pair_id, teacher, taught_at) VALUES(?,?,?)"
                            " ON CONFLICT DO NOTHING");
            // The (pair_id, teacher) primary key makes a repeat by the same teacher insert
            // nothing.
            s.Bind(pairId).Bind(teacher).Bind(now).Step();
        }
        // sqlite3_changes reports the last insert, so this must come straight after it. A teacher
        // new to the pair gives 1 and raises the count, while a repeat gives 0; teacher 7 teaching
        // a new pair twice leaves teachers at 1.
        if (sqlite3_changes(c->Handle()) > 0) {
            Statement s(*c, "UPDATE pairs SET teachers = teachers + 1 WHERE id = ?");
            s.Bind(pairId).Step();
        }
        std::int64_t teachers = 0;
        {
            // Read back inside the same transaction, so the count includes this teaching.
            Statement s(*c, "SELECT teachers FROM pairs WHERE id = ?");
            s.Bind(pairId);
            if (s.Step()) {
                teachers = s.Int(0);
            }
        }
        t.Commit();
        return teachers;
    }

    std::vector<SharedPair> SharedPairs(std::int64_t minTeachers, std::int64_t afterId,
                                        std::int64_t limit) override {
        auto c = pool_.Borrow();
        Statement s(*c, "SELECT id, question, an1, an2, an3, an4, an5, cmd FROM pairs"
                        " WHERE id > ? AND teachers >= ? ORDER BY id LIMIT ?");
        s.Bind(afterId).Bind(minTeachers).Bind(limit);
        std::vector<SharedPair> out;
        while (s.Step()) {
            SharedPair p;
            p.id = s.Int(0);
            p.pair.question = s.Text(1);
            // Columns 2 to 6 are an1 to an5; empty ones are skipped, undoing the padding done when
            // recording, so a pair taught with two answers returns two.
            for (int i = 2; i <= 6; ++i) {
                std::string a = s.Text(i);
                if (!a.empty()) {
                    p.pair.answers.push_back(std::move(a));
                }
            }
            p.pair.command = s.Text(7);
            out.push_back(std::move(p));
        }
        return out;
    }

    std::vector<QuestionCount> TopQuestions(std::int64_t since, std::int64_t limit) override {
        auto c = pool_.Borrow();
        // Pairs sharing a question add up their teacher counts; ties go by question text, and only
        // pairs last taught at or after since are counted.
        Statement s(*c, "SELECT question, sum(teachers) AS n FROM pairs WHERE last_taught >= ?"
                        " GROUP BY question ORDER BY n DESC, question LIMIT ?");
        s.Bind(since).Bind(limit);
        std::vector<QuestionCount> out;
        while (s.Step()) {
            out.push_back({s.Text(0), s.Int(1)});
        }
        return out;
    }

private:
    // Runs in one write transaction, so a failed migration rolls back and leaves the version
    // unchanged; a missing version row means 0. With a stored 0 and kSchemaVersion 1,
    // kMigrations[0] runs and 1 is written.
    static void Upgrade(Connection& c) {
        Transaction t(c, true);
        c.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        std::int64_t version = 0;
        bool hasRow = false;
        {
            Statement s(c, "SELECT version FROM schema_version");
            if (s.Step()) {
                version = s.Int(0);
                hasRow = true;
            }
        }
        if (version > Storage::kSchemaVersion) {
            throw StorageError("the database was written by a newer zuzu-server (schema " +
                               std::to_string(version) + ")");
        }
        for (auto v = version; v < Storage::kSchemaVersion; ++v) {
            c.Exec(kMigrations[v]);
        }
        {
            // INSERT is used only when there was no row, so the table keeps a single row.
            Statement s(c, hasRow ? "UPDATE schema_version SET version = ?"
                                  : "INSERT INTO schema_version(version) VALUES(?)");
            s.Bind(static_cast<std::int64_t>(Storage::kSchemaVersion)).Step();
        }
        t.Commit();
    }

    ConnectionPool<Connection> pool_;
};

} // namespace

// Construction opens a connection and upgrades the schema, so errors from either surface here.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

} // namespace zuzu::server
