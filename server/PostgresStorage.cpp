// The shared back end: PostgreSQL through libpq, for several server
// processes behind one load balancer. Same tables and rules as the SQLite
// file; statements are prepared once per connection, values always travel
// as parameters.

#include "ConnectionPool.h"
#include "Crypto.h"
#include "Storage.h"

#include <charconv>
#include <libpq-fe.h>
#include <map>
#include <string>
#include <vector>

namespace zuzu::server {
namespace {

// Borrow waits once this many connections are open and none is idle, so each process holds at most
// 64 database connections.
constexpr std::size_t kMaxConnections = 64;
// Any number: it only has to be the same in every process that upgrades.
constexpr long long kUpgradeLockKey = 0x7A757A75;

// Entry v takes the schema from version v to v+1, and Upgrade runs only the entries past the
// stored version. An entry already applied to a database is never run there again, so schema
// changes go into a new entry at the end. Each entry is several statements sent in one Exec.
const char* const kMigrations[] = {
    // 1: pets, taught pairs and who taught them.
    "CREATE TABLE pets("
    " id BIGSERIAL PRIMARY KEY,"
    " owner TEXT NOT NULL, pet_name TEXT NOT NULL,"
    " exp INTEGER NOT NULL, angel INTEGER NOT NULL, devil INTEGER NOT NULL, age INTEGER NOT NULL,"
    " secret_hash TEXT NOT NULL, registered_at BIGINT NOT NULL, updated_at BIGINT NOT NULL);"
    "CREATE INDEX pets_by_exp ON pets(exp DESC, id);"
    "CREATE INDEX pets_by_secret ON pets(secret_hash);"
    "CREATE TABLE pairs("
    " id BIGSERIAL PRIMARY KEY, pair_key TEXT NOT NULL UNIQUE,"
    " question TEXT NOT NULL, an1 TEXT NOT NULL, an2 TEXT NOT NULL, an3 TEXT NOT NULL,"
    " an4 TEXT NOT NULL, an5 TEXT NOT NULL, cmd TEXT NOT NULL,"
    " teachers BIGINT NOT NULL, first_taught BIGINT NOT NULL, last_taught BIGINT NOT NULL);"
    "CREATE INDEX pairs_by_last_taught ON pairs(last_taught);"
    "CREATE TABLE pair_teachers("
    " pair_id BIGINT NOT NULL REFERENCES pairs(id), teacher BIGINT NOT NULL,"
    " taught_at BIGINT NOT NULL, PRIMARY KEY(pair_id, teacher));",
};
// The build fails unless there is one entry per schema version, which keeps kMigrations[v] in
// Upgrade within bounds.
static_assert(std::size(kMigrations) == Storage::kSchemaVersion);

// Owns one PGresult and clears it on destruction. It can be moved but not copied, so only one
// owner ever clears a given result.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    // The moved-from object is left holding null.
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    ~Result() { PQclear(r_); }

    int Rows() const { return PQntuples(r_); }
    std::string Text(int row, int column) const {
        // The copy uses the length libpq reports, not the terminator.
        return std::string(PQgetvalue(r_, row, column),
                           static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    // Results arrive as decimal text, since Run asks for text format, and from_chars parses them;
    // a field it cannot parse, such as an empty one, reads as 0.
    std::int64_t Int(int row, int column) const {
        std::int64_t value = 0;
        const char* p = PQgetvalue(r_, row, column);
        std::from_chars(p, p + PQgetlength(r_, row, column), value);
        return value;
    }

private:
    PGresult* r_;
};

class Connection {
public:
    explicit Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        // A failed connection throws StorageError. Inside the pool's factory, that makes Borrow
        // lower its open count again and wake a waiter.
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            throw StorageError("cannot connect to PostgreSQL: " + message);
        }
        // The session speaks UTF-8, the encoding the form decoding produces, and notices below
        // warning level are not sent.
        Exec("SET client_encoding = 'UTF8'; SET client_min_messages = warning");
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { PQfinish(conn_); }

    void Exec(const char* sql) { Check(PQexec(conn_, sql)); }

    // A statement prepared on first use and kept for the connection's life.
    Result Run(const char* sql, const std::vector<std::string>& params) {
        // Statements are found by the address of their SQL text, not its contents, so each literal
        // in the code gets one prepared name per connection.
        auto it = names_.find(sql);
        if (it == names_.end()) {
            // Names are s0, s1 and so on; the map only grows, so a name is never reused on one
            // connection.
            std::string name = "s" + std::to_string(names_.size());
            // No parameter types are given, so the server infers them from the SQL.
            Check(PQprepare(conn_, name.c_str(), sql, static_cast<int>(params.size()), nullptr));
            it = names_.emplace(sql, name).first;
        }
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& p : params) {
            values.push_back(p.c_str());
        }
        // Parameters go as text strings, and a result format of 0 asks for text back.
        return Check(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                                    values.data(), nullptr, nullptr, 0));
    }

private:
    Result Check(PGresult* r) {
        auto status = PQresultStatus(r);
        // Only command and row results pass. Anything else throws after clearing the result, with
        // the message taken from the connection when no result came back.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
            PQclear(r);
            throw StorageError("postgresql: " + message);
        }
        return Result(r);
    }

    PGconn* conn_;
    std::map<const char*, std::string> names_;
};

// Rolls back unless committed; a connection whose rollback fails is dropped.
class Transaction {
public:
    // BEGIN runs at construction. If it throws, no Transaction exists and no rollback is tried;
    // Guard still drops the connection.
    explicit Transaction(ConnectionPool<Connection>::Lease& c) : c_(c) { c_->Exec("BEGIN"); }
    // This runs when the scope ends without Commit, whether through an early return or an
    // exception. A failed ROLLBACK marks the lease broken rather than throwing from a destructor.
    ~Transaction() {
        if (!done_) {
            try {
                c_->Exec("ROLLBACK");
            } catch (const StorageError&) {
                c_.MarkBroken();
            }
        }
    }
    void Commit() {
        c_->Exec("COMMIT");
        // done_ is set only after COMMIT succeeds, so a failed COMMIT still gets a ROLLBACK
        // attempt.
        done_ = true;
    }

private:
    ConnectionPool<Connection>::Lease& c_;
    bool done_ = false;
};

std::string Num(std::int64_t v) {
    return std::to_string(v);
}

class PostgresStorage final : public Storage {
public:
    explicit PostgresStorage(const std::string& url)
        : pool_([url] { return std::make_unique<Connection>(url); }, kMaxConnections) {
        // The pool exists before the constructor body runs. One connection is borrowed to upgrade
        // the schema before any request, and it goes back idle when the constructor ends.
        auto c = pool_.Borrow();
        Upgrade(c);
    }

    int SchemaVersion() override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] { return c->Run("SELECT version FROM schema_version", {}); });
        return r.Rows() > 0 ? static_cast<int>(r.Int(0, 0)) : 0;
    }

    std::int64_t RegisterPet(const NewPet& pet, std::int64_t now) override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] {
            // $8 fills both timestamps, so registered_at equals updated_at on a new row; RETURNING
            // id yields the id that BIGSERIAL assigned.
            return c->Run("INSERT INTO pets(owner, pet_name, exp, angel, devil, age, secret_hash,"
                          " registered_at, updated_at) VALUES($1,$2,$3,$4,$5,$6,$7,$8,$8)"
                          " RETURNING id",
                          {pet.owner, pet.petName, Num(pet.scores.exp), Num(pet.scores.angel),
                           Num(pet.scores.devil), Num(pet.scores.age), pet.secretHash, Num(now)});
        });
        return r.Int(0, 0);
    }

    ScoreUpdate UpdateScores(std::int64_t id, const std::string& secretHash, const Scores& scores,
                             std::int64_t now) override {
        auto c = pool_.Borrow();
        return Guard(c, [&] {
            Transaction t(c);
            // FOR UPDATE holds the row lock until commit or rollback, so two submissions for one
            // pet take turns between the owner check and the update.
            auto r = c->Run("SELECT secret_hash FROM pets WHERE id = $1 FOR UPDATE", {Num(id)});
            if (r.Rows() == 0) {
                // Both early returns leave without Commit, so the transaction rolls back and the
                // lock is released.
                return ScoreUpdate::NoSuchPet;
            }
            // The stored hash and the offered one are compared with SameDigest, which visits every
            // byte.
            if (!SameDigest(r.Text(0, 0), secretHash)) {
                return ScoreUpdate::WrongOwner;
            }
            c->Run("UPDATE pets SET exp = $1, angel = $2, devil = $3, age = $4, updated_at = $5"
                   " WHERE id = $6",
                   {Num(scores.exp), Num(scores.angel), Num(scores.devil), Num(scores.age),
                    Num(now), Num(id)});
            t.Commit();
            return ScoreUpdate::Updated;
        });
    }

    std::optional<std::int64_t> PetBySecret(const std::string& secretHash) override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] {
            // When several pets share a hash, the one registered first is found.
            return c->Run("SELECT id FROM pets WHERE secret_hash = $1 ORDER BY id LIMIT 1",
                          {secretHash});
        });
        if (r.Rows() == 0) {
            return std::nullopt;
        }
        return r.Int(0, 0);
    }

    std::vector<ChartRow> Chart(std::int64_t offset, std::int64_t limit) override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] {
            // The order matches the pets_by_exp index, and id breaks ties so pages do not overlap:
            // offset 100 with limit 100 gives ranks 101 to 200.
            return c->Run("SELECT id, owner, pet_name, exp, angel, devil, age FROM pets"
                          " ORDER BY exp DESC, id LIMIT $1 OFFSET $2",
                          {Num(limit), Num(offset)});
        });
        std::vector<ChartRow> rows;
        rows.reserve(static_cast<std::size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) {
            ChartRow row;
            row.id = r.Int(i, 0);
            row.owner = r.Text(i, 1);
            row.petName = r.Text(i, 2);
            // The columns are INTEGER, so narrowing to 32 bits keeps the values.
            row.scores = {
                static_cast<std::int32_t>(r.Int(i, 3)), static_cast<std::int32_t>(r.Int(i, 4)),
                static_cast<std::int32_t>(r.Int(i, 5)), static_cast<std::int32_t>(r.Int(i, 6))};
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::int64_t PetCount() override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] { return c->Run("SELECT count(*) FROM pets", {}); });
        return r.Int(0, 0);
    }

    std::int64_t RecordTeaching(const TaughtPair& pair, const std::string& pairKey,
                                std::int64_t teacher, std::int64_t now) override {
        auto c = pool_.Borrow();
        return Guard(c, [&] {
            Transaction t(c);
            // The parameters are in $1 to $9 order. Answers are padded or cut to exactly five, so
            // a pair with two answers stores empty an3 to an5.
            std::vector<std::string> params{pairKey, pair.question};
            for (std::size_t i = 0; i < 5; ++i) {
                params.push_back(i < pair.answers.size() ? pair.answers[i] : std::string());
            }
            params.push_back(pair.command);
            params.push_back(Num(now));
            // DO UPDATE rather than DO NOTHING makes RETURNING give the id whether the row is new
            // or already there. A new pair starts at 0 teachers, raised only by the next
            // statement.
            auto inserted =
                c->Run("INSERT INTO pairs(pair_key, question, an1, an2, an3, an4, an5, cmd,"
                       " teachers, first_taught, last_taught)"
                       " VALUES($1,$2,$3,$4,$5,$6,$7,$8,0,$9,$9)"
                       " ON CONFLICT(pair_key) DO UPDATE SET last_taught = excluded.last_taught"
                       " RETURNING id",
                       params);
            std::string pairId = inserted.Text(0, 0);
            // The inner INSERT returns a row only when this teacher is new for the pair, so
            // teachers grows by 1 or 0. If pet 7 teaches a pair, then pet 9, then pet 7 again, the
            // count goes 1, 2, 2.
            auto r = c->Run("WITH t AS (INSERT INTO pair_teachers(pair_id, teacher, taught_at)"
                            " VALUES($1,$2,$3) ON CONFLICT DO NOTHING RETURNING pair_id)"
                            " UPDATE pairs SET teachers = teachers + (SELECT count(*) FROM t)"
                            " WHERE id = $1 RETURNING teachers",
                            {pairId, Num(teacher), Num(now)});
            t.Commit();
            // The count was already fetched into r, so reading it after the commit is fine.
            return r.Int(0, 0);
        });
    }

    std::vector<SharedPair> SharedPairs(std::int64_t minTeachers, std::int64_t afterId,
                                        std::int64_t limit) override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] {
            // Keyset paging: the caller passes the last id it received, and ordering by id keeps
            // the next batch continuing where that one ended.
            return c->Run("SELECT id, question, an1, an2, an3, an4, an5, cmd FROM pairs"
                          " WHERE id > $1 AND teachers >= $2 ORDER BY id LIMIT $3",
                          {Num(afterId), Num(minTeachers), Num(limit)});
        });
        std::vector<SharedPair> out;
        out.reserve(static_cast<std::size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) {
            SharedPair p;
            p.id = r.Int(i, 0);
            p.pair.question = r.Text(i, 1);
            // Empty answer columns are skipped, so the padding added in RecordTeaching does not
            // come back as answers.
            for (int col = 2; col <= 6; ++col) {
                std::string a = r.Text(i, col);
                if (!a.empty()) {
                    p.pair.answers.push_back(std::move(a));
                }
            }
            p.pair.command = r.Text(i, 7);
            out.push_back(std::move(p));
        }
        return out;
    }

    std::vector<QuestionCount> TopQuestions(std::int64_t since, std::int64_t limit) override {
        auto c = pool_.Borrow();
        auto r = Guard(c, [&] {
            // Teacher counts of all pairs with the same question text and last taught at or after
            // since are added together. PostgreSQL's sum over bigint yields numeric, and the cast
            // back to bigint keeps the text plain digits for Int.
            return c->Run("SELECT question, sum(teachers)::bigint AS n FROM pairs"
                          " WHERE last_taught >= $1 GROUP BY question ORDER BY n DESC, question"
                          " LIMIT $2",
                          {Num(since), Num(limit)});
        });
        std::vector<QuestionCount> out;
        for (int i = 0; i < r.Rows(); ++i) {
            out.push_back({r.Text(i, 0), r.Int(i, 1)});
        }
        return out;
    }

private:
    // A failed call may leave the connection in a state we cannot see (the
    // server went away, a transaction half done): it is dropped, not reused.
    template <typename F>
    static auto Guard(ConnectionPool<Connection>::Lease& c, F&& f) -> decltype(f()) {
        // Any exception marks the lease broken before being rethrown, so the pool closes that
        // connection instead of handing it out again.
        try {
            return f();
        } catch (...) {
            c.MarkBroken();
            throw;
        }
    }

    // Several processes may start together on one database: an advisory
    // lock makes them upgrade one after another.
    static void Upgrade(ConnectionPool<Connection>::Lease& c) {
        Guard(c, [&] {
            Transaction t(c);
            // The transaction-level advisory lock lasts until commit or rollback. A second process
            // waits here, then reads the version the first one wrote and runs no migrations.
            c->Run("SELECT pg_advisory_xact_lock($1)", {std::to_string(kUpgradeLockKey)});
            c->Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
            auto r = c->Run("SELECT version FROM schema_version", {});
            std::int64_t version = r.Rows() > 0 ? r.Int(0, 0) : 0;
            // A database from a newer schema is refused before anything changes, and the
            // transaction rolls back.
            if (version > Storage::kSchemaVersion) {
                throw StorageError("the database was written by a newer zuzu-server (schema " +
                                   std::to_string(version) + ")");
            }
            for (auto v = version; v < Storage::kSchemaVersion; ++v) {
                c->Exec(kMigrations[v]);
            }
            // The first upgrade inserts the single version row; later upgrades update it, so there
            // is never more than one row.
            c->Run(r.Rows() > 0 ? "UPDATE schema_version SET version = $1"
                                : "INSERT INTO schema_version(version) VALUES($1)",
                   {std::to_string(Storage::kSchemaVersion)});
            t.Commit();
            // The value only gives the lambda a return type for Guard.
            return 0;
        });
    }

    ConnectionPool<Connection> pool_;
};

} // namespace

bool IsPostgresUrl(const std::string& location) {
    // rfind with position 0 checks only the start, so this is a starts-with test for either
    // scheme.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url) {
    return std::make_unique<PostgresStorage>(url);
}

std::unique_ptr<Storage> OpenStorage(const std::string& location) {
    if (IsPostgresUrl(location)) {
        return OpenPostgresStorage(location);
    }
    // Any location that is not a PostgreSQL URL opens the SQLite file.
    return OpenSqliteStorage(location);
}

} // namespace zuzu::server
