#pragma once
// The community's records behind one interface, so the same pages run on the
// embedded SQLite file and on a PostgreSQL server shared by several
// processes. Every text is UTF-8; every call is one transaction, and nothing
// is kept between calls but pooled connections.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuzu::server {

// Raised when the database cannot be opened, upgraded or queried. The pages
// turn it into a plain "try again later".
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Scores {
    std::int32_t exp = 0;
    std::int32_t angel = 0;
    std::int32_t devil = 0;
    std::int32_t age = 0;
};

struct NewPet {
    std::string owner; // the owner's name
    std::string petName;
    Scores scores;
    std::string secretHash; // hex digest of the owner's cookie secret
};

struct ChartRow {
    std::int64_t id = 0;
    std::string owner;
    std::string petName;
    Scores scores;
};

// One taught pair: a question, one to five answers, an optional command.
struct TaughtPair {
    std::string question;
    std::vector<std::string> answers;
    std::string command;
};

struct SharedPair {
    std::int64_t id = 0;
    TaughtPair pair;
};

struct QuestionCount {
    std::string question;
    std::int64_t teachers = 0;
};

enum class ScoreUpdate { Updated, NoSuchPet, WrongOwner };

class Storage {
public:
    virtual ~Storage() = default;

    // The schema version this program writes; older databases are upgraded
    // on open, newer ones refused.
    static constexpr int kSchemaVersion = 1;

    virtual int SchemaVersion() = 0;

    virtual std::int64_t RegisterPet(const NewPet& pet, std::int64_t now) = 0;

    // Changes the scores only when secretHash is the one stored at
    // registration.
    virtual ScoreUpdate UpdateScores(std::int64_t id, const std::string& secretHash,
                                     const Scores& scores, std::int64_t now) = 0;

    // The pet a cookie secret belongs to, if any.
    virtual std::optional<std::int64_t> PetBySecret(const std::string& secretHash) = 0;

    // Sorted by experience, highest first; ties by registration order.
    virtual std::vector<ChartRow> Chart(std::int64_t offset, std::int64_t limit) = 0;
    virtual std::int64_t PetCount() = 0;

    // Records that `teacher` (a pet id, 0 for everyone without a cookie)
    // taught the pair. A pair taught again by the same teacher is not a new
    // teacher. Returns the number of different teachers of the pair.
    virtual std::int64_t RecordTeaching(const TaughtPair& pair, const std::string& pairKey,
                                        std::int64_t teacher, std::int64_t now) = 0;

    // Pairs with at least minTeachers different teachers, in id order after
    // afterId, at most limit of them.
    virtual std::vector<SharedPair> SharedPairs(std::int64_t minTeachers, std::int64_t afterId,
                                                std::int64_t limit) = 0;

    // Questions taught since `since`, by number of teachers.
    virtual std::vector<QuestionCount> TopQuestions(std::int64_t since, std::int64_t limit) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is
// the path of an SQLite file. Creates or upgrades the schema.
std::unique_ptr<Storage> OpenStorage(const std::string& location);

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url);

bool IsPostgresUrl(const std::string& location);

} // namespace zuzu::server
