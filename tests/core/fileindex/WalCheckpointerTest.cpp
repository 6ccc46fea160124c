/*
 * Checks that a TWalCheckpointer given the writer's connection copies a long write-ahead log back
 * into the database file, and that one given a path that does not exist never runs. The fixture
 * creates an empty index file and opens one read-write connection as the writer. Write fills the
 * log with large transactions. Each test compares the main file's size before the checkpointer is
 * built and after its scope ends.
 */
#include "core/fileindex/WalCheckpointer.h"

#include "core/fileindex/FileIndex.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

using namespace zuzu::fileindex;
using zuzu::testing::TempDir;

namespace {

class WalCheckpointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_ / "filesinfo.mdb";
        TFileIndex::CreateEmpty(file_);
        ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db_); }
    // Commits of about a hundred log pages each.
    void Write(int commits) {
        // Each row's path carries 1000 filler bytes, so a commit of 1500 rows adds about 1.5 MB,
        // and 14 commits add about 21 MB, well past the 10 MB growth the tests demand.
        const std::string filler(1000, 'x');
        for (int c = 0; c < commits; ++c) {
            ASSERT_EQ(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
            for (int i = 0; i < 1500; ++i) {
                const std::string sql = "INSERT INTO filesinfo(filename, filepath, filetype) "
                                        "VALUES('n', '/" +
                                        std::to_string(c) + "/" + std::to_string(i) + filler +
                                        "', 1)";
                ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            }
            ASSERT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }
    std::uintmax_t MainFileSize() const { return std::filesystem::file_size(file_); }

    TempDir dir_;
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
};

TEST_F(WalCheckpointerTest, ALongLogIsCopiedBackOnItsOwnThread) {
    const auto before = MainFileSize();
    {
        TWalCheckpointer checkpointer(db_, file_);
        Write(2);
        EXPECT_EQ(checkpointer.Runs(), 0); // the log is still short
        Write(12);
        // WaitIdle lets the checkpointer's thread finish its pending work, so Runs is read only
        // after that work is done.
        checkpointer.WaitIdle();
        EXPECT_GE(checkpointer.Runs(), 1);
    }
    // The rows reached the database file itself, and none was lost.
    EXPECT_GT(MainFileSize(), before + 10'000'000);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT count(*) FROM filesinfo", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    // 2 + 12 commits of 1500 rows each must all be readable through the writer once the
    // checkpointer is gone.
    EXPECT_EQ(sqlite3_column_int(count, 0), 14 * 1500);
    sqlite3_finalize(count);
}

TEST_F(WalCheckpointerTest, WithoutItsConnectionTheWriterKeepsItsOwnCheckpoints) {
    const auto before = MainFileSize();
    {
        TWalCheckpointer checkpointer(db_, dir_ / "missing.mdb");
        Write(14);
        // The checkpointer never runs here, yet the main file must still grow by 10 MB, so the
        // writer's connection alone moves the rows into it.
        EXPECT_EQ(checkpointer.Runs(), 0);
    }
    EXPECT_GT(MainFileSize(), before + 10'000'000);
}

} // namespace
