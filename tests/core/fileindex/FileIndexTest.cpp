/*
 * Tests the file index on real database files: opening and creating the table, write-ahead mode,
 * recording found files singly and in batches, name look-ups and their use counts, exact-path
 * counting, listing used files, and how OpenForRun treats missing, damaged, read-only and non-file
 * paths. RawDb is a second SQLite connection that seeds and reads rows behind the index, and Quote
 * builds SQL literals for it. Most tests run on StillClock, so found files are committed only by
 * their count, another operation, Flush or the index going away, and rows are read after one of
 * these.
 */
#include "core/fileindex/FileIndex.h"

#include "platform/FakeClock.h"
#include "support/TempDir.h"
#include "text/Gbk.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>

using zuzu::fileindex::TFileIndex;
using zuzu::fileindex::TFileIndexError;
using zuzu::fileindex::TIndexedFile;
using zuzu::testing::TempDir;

namespace {

// The clock of the group commits; standing still, only the count and the
// other operations commit.
const zuzu::platform::IClock& StillClock() {
    // Never advanced, so no commit in these tests can be caused by time.
    static const zuzu::platform::FakeClock clock;
    return clock;
}

// A second connection, as another process would hold it, to see and seed
// rows behind the index's back.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& file) {
        // With SQLITE_OPEN_CREATE a missing file is created, which the open tests use to build bad
        // index files.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error("open");
        }
    }
    ~RawDb() { sqlite3_close(db_); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite's message plus the statement, so a failed seed shows which SQL broke.
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in " + sql);
        }
    }
    // Rows as "name|path|type|used" in key order.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT filename, filepath, filetype, used FROM filesinfo ORDER BY key",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < 4; ++c) {
                // Integer columns come back as decimal text and NULL as the word NULL, so one
                // string shows every value.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                row += (c ? "|" : "") + std::string(t ? t : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }
    std::string One(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
        std::string out;
        // No row gives an empty string; a NULL value gives "NULL".
        if (sqlite3_step(s) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            out = t ? t : "NULL";
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Doubles each single quote inside an SQL string literal: it's becomes 'it''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'') {
            q += '\'';
        }
    }
    return q + "'";
}

class FileIndexTest : public ::testing::Test {
protected:
    void SetUp() override { TFileIndex::CreateEmpty(file_); }
    // Seeds a row the way a scan and earlier uses would have left it.
    void Seed(const std::string& path, int type, int used) {
        RawDb raw(file_);
        // The name comes from the same FileNameOf the index uses, so seeded rows look like the
        // ones it stores.
        const std::string name = std::string(zuzu::fileindex::FileNameOf(path));
        raw.Exec("INSERT INTO filesinfo(filename, filepath, filetype, used) VALUES(" + Quote(name) +
                 "," + Quote(path) + "," + std::to_string(type) + "," + std::to_string(used) + ")");
    }
    std::vector<std::string> Rows() { return RawDb(file_).Rows(); }

    TempDir dir_;
    // Declared after dir_, so it is built from a folder that already exists.
    std::filesystem::path file_ = dir_ / "filesinfo.mdb";
};

TEST(FileIndexOpen, MissingOrBrokenFileFailsNamingTheFileAndCreatesNothing) {
    TempDir dir;
    const auto missing = dir / "filesinfo.mdb";
    const auto text = dir / "text.mdb";
    // A text file, an empty file, a database with only another table, and a table lacking the used
    // column: each must be refused.
    std::ofstream(text) << "this is not a database, only some text that is long enough\n";
    const auto empty = dir / "empty.mdb";
    std::ofstream(empty).flush();
    const auto otherTable = dir / "other.mdb";
    RawDb(otherTable).Exec("CREATE TABLE other(x)");
    const auto missingColumn = dir / "column.mdb";
    RawDb(missingColumn)
        .Exec("CREATE TABLE filesinfo(key INTEGER PRIMARY KEY, filename TEXT, "
              "filepath TEXT, filetype INTEGER)");

    for (const auto& file : {missing, text, empty, otherTable, missingColumn}) {
        SCOPED_TRACE(file.string());
        try {
            // The constructor must throw for each of the five, with the file's path in the
            // message.
            TFileIndex index(file, StillClock());
            ADD_FAILURE() << "opened";
        } catch (const TFileIndexError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
    // The failed open must not have created the missing file.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(FileIndexOpen, CreateEmptyLaysOutTheTableAndNeverOverwrites) {
    TempDir dir;
    const auto file = dir / "filesinfo.mdb";
    TFileIndex::CreateEmpty(file);
    RawDb raw(file);
    std::string columns;
    // Reads the five columns one by cid, so order, declared types and defaults are all checked;
    // only used has a default, 0.
    for (int i = 0; i < 5; ++i) {
        columns += raw.One("SELECT name || ' ' || type || ' ' || coalesce(dflt_value, '-') "
                           "FROM pragma_table_info('filesinfo') WHERE cid = " +
                           std::to_string(i)) +
                   ";";
    }
    EXPECT_EQ(columns, "key INTEGER -;filename TEXT -;filepath TEXT -;filetype INTEGER -;"
                       "used INTEGER 0;");
    // Gives the file content that a second CreateEmpty would destroy.
    raw.Exec("INSERT INTO filesinfo(filename, filepath, filetype) VALUES('a', '/a', 1)");

    // The second call throws and the row, with its default used 0, is still there.
    EXPECT_THROW(TFileIndex::CreateEmpty(file), TFileIndexError);
    EXPECT_EQ(RawDb(file).Rows(), std::vector<std::string>{"a|/a|1|0"});
    // Nothing of the refused attempt is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
    }
}

TEST_F(FileIndexTest, OpensInWalModeSoAnotherProcessReadsDuringAScan) {
    zuzu::platform::FakeClock clock; // time stands still: only the count commits a group
    TFileIndex index(file_, clock);
    RawDb other(file_);
    // Asked through the second connection, so write-ahead mode is a property of the file, not only
    // of the index's connection.
    EXPECT_EQ(other.One("PRAGMA journal_mode"), "wal");
    // Found files are committed in groups; the group is saved at the latest
    // by the next other operation or an explicit flush.
    index.RecordFoundFile("/music/a.mp3", 1);
    index.Flush();
    EXPECT_EQ(other.Rows(), std::vector<std::string>{"a.mp3|/music/a.mp3|1|0"});
    index.RecordFoundFile("/music/b.mp3", 1);
    // Counting a use is another operation, so it commits the waiting b.mp3 together with the
    // count.
    index.CountFileUse("/music/a.mp3");
    EXPECT_EQ(other.Rows(),
              (std::vector<std::string>{"a.mp3|/music/a.mp3|1|1", "b.mp3|/music/b.mp3|1|0"}));
    // With the clock still, these records make one full group, and its count alone commits them: 2
    // + kRecordsPerCommit rows.
    for (int i = 0; i < TFileIndex::kRecordsPerCommit; ++i) {
        index.RecordFoundFile("/many/" + std::to_string(i), 4);
    }
    EXPECT_EQ(other.Rows().size(), 2u + TFileIndex::kRecordsPerCommit);
}

TEST_F(FileIndexTest, RecordFoundFileStoresEachPathOnceAsReported) {
    {
        TFileIndex index(file_, StillClock());
        // Nine reports of five distinct paths must give five rows, in report order.
        const std::vector<std::pair<std::string, int>> reports = {
            {"/music/song.mp3", 1},
            {"/music/song.mp3", 1},         // second scan of the same folder
            {"/music/song.mp3", 4},         // another category keeps the first
            {"/music/name ends blank ", 1}, // a Linux name may end in a blank
            {"/music/name ends blank ", 1},
            {"/music/it's mine.mp3", 1},
            {"/music/a:b.mp3", 1}, // ":" is part of a Linux name
            {"/music/back\\slash.mp3", 1},
            {"/music/\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt", 4},
        };
        for (const auto& [path, type] : reports) {
            index.RecordFoundFile(path, type);
        }
        // Type 5 is out of range and throws.
        EXPECT_THROW(index.RecordFoundFile("/x", 5), std::out_of_range);
    }
    // Read after the index is gone, so every waiting record must have been saved by then.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "song.mp3|/music/song.mp3|1|0",
                          "name ends blank |/music/name ends blank |1|0",
                          "it's mine.mp3|/music/it's mine.mp3|1|0",
                          "a:b.mp3|/music/a:b.mp3|1|0",
                          "back\\slash.mp3|/music/back\\slash.mp3|1|0",
                          "\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt|/music/"
                          "\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt|4|0",
                      }));
}

TEST_F(FileIndexTest, FindFileByNameTakesTheMostUsedNameContainingTheTextLiterally) {
    // Counts are set so a literal match must beat a more-used row that would match as a wildcard:
    // 100%.txt against 1000.txt (9), a_b.txt against axb.txt (9), back\slash.txt against
    // backslash.txt (9).
    Seed("/bin/Notepad.exe", 0, 3);
    Seed("/doc/notes.txt", 4, 5);
    Seed("/doc/100%.txt", 4, 0);
    Seed("/doc/1000.txt", 4, 9);
    Seed("/doc/a_b.txt", 4, 0);
    Seed("/doc/axb.txt", 4, 9);
    Seed("/doc/it's.txt", 4, 0);
    Seed("/doc/back\\slash.txt", 4, 0);
    Seed("/doc/backslash.txt", 4, 9);
    Seed("/doc/\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt", 4, 0); // 记事本 in UTF-8
    Seed("/doc/tie-first.txt", 4, 7);
    Seed("/doc/tie-second.txt", 4, 7);

    struct Case {
        const char* text; // GBK, as the engine gives it
        const char* expected;
    };
    const Case cases[] = {
        {"note", "/doc/notes.txt"},
        {"NOTEPAD", "/bin/Notepad.exe"},
        {"%", "/doc/100%.txt"},
        {"0%", "/doc/100%.txt"},
        {"_", "/doc/a_b.txt"},
        {"'", "/doc/it's.txt"},
        {"it's", "/doc/it's.txt"},
        {"\\", "/doc/back\\slash.txt"},
        {"\xbc\xc7\xca\xc2\xb1\xbe", "/doc/\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac.txt"},
        {"tie", "/doc/tie-first.txt"},
        {"zzz", ""},
        {"' or 1=1 --", ""},
    };
    TFileIndex index(file_, StillClock());
    for (const Case& c : cases) {
        EXPECT_EQ(index.FindFileByName(c.text), c.expected) << c.text;
    }
    // Each hit adds one use: 100%.txt was found by both "%" and "0%", so 0 became 2, and the tie
    // winner rose from 7 to 8.
    const auto rows = Rows();
    EXPECT_EQ(rows[0], "Notepad.exe|/bin/Notepad.exe|0|4");
    EXPECT_EQ(rows[1], "notes.txt|/doc/notes.txt|4|6");
    EXPECT_EQ(rows[2], "100%.txt|/doc/100%.txt|4|2");
    EXPECT_EQ(rows[10], "tie-first.txt|/doc/tie-first.txt|4|8");
    EXPECT_EQ(rows[11], "tie-second.txt|/doc/tie-second.txt|4|7");
    // The same line keeps opening the same file.
    EXPECT_EQ(index.FindFileByName("tie"), "/doc/tie-first.txt");
}

TEST_F(FileIndexTest, EmptyTextOpensTheMostUsedFileAndAMissCountsNothing) {
    Seed("/a.txt", 4, 1);
    Seed("/b.txt", 4, 2);
    TFileIndex index(file_, StillClock());
    // Empty text matches every name; b.txt with 2 wins and rises to 3.
    EXPECT_EQ(index.FindFileByName(""), "/b.txt");
    EXPECT_EQ(index.FindFileByName("nothing like it"), "");
    // The miss left both counts as they were, a.txt still at 1.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt|/a.txt|4|1", "b.txt|/b.txt|4|3"}));
}

// A scan's batches: rows go in several at a time, so a repeat may meet its
// first report still waiting, already written in this group, or committed
// by another connection between groups; each path is stored once, in the
// order reported, and look-ups by name see every row.
TEST_F(FileIndexTest, BatchedRecordsStoreEachPathOnceInOrder) {
    std::vector<std::string> expected;
    {
        TFileIndex index(file_, StillClock());
        EXPECT_EQ(index.FindFileByName("nothing"), ""); // the names copy is loaded
        auto path = [](int i) { return "/m/" + std::to_string(i) + ".mp3"; };
        std::vector<std::string> paths; // owns what the batches view
        // Room for all 161 paths (100, plus 60 repeats for i from 40 to 99, plus other.mp3), so
        // emplace_back never reallocates and the views in batch stay valid.
        paths.reserve(300);
        std::vector<std::string_view> batch;
        for (int i = 0; i < 100; ++i) {
            batch.push_back(paths.emplace_back(path(i)));
            batch.push_back(paths.back()); // a second mask, same group
            if (i >= 40) {
                // Up to i = 60 the repeated path waits in the same batch; after the split it is a
                // row already committed by the first RecordBatch.
                batch.push_back(paths.emplace_back(path(i - 40))); // written earlier
            }
            expected.push_back(std::to_string(i) + ".mp3|" + path(i) + "|1|0");
            if (i == 60) {
                // Splits at 60: the first batch holds paths 0 to 60, then another connection
                // commits other.mp3 with type 2 before the second batch.
                index.RecordBatch(batch, 1);
                batch.clear();
                RawDb(file_).Exec("INSERT INTO filesinfo(filename, filepath, filetype) "
                                  "VALUES('other.mp3', '/m/other.mp3', 2)");
                expected.push_back("other.mp3|/m/other.mp3|2|0");
            }
            if (i == 70) {
                // Already written by the other connection, so it must get neither a second row nor
                // the batch's type 1.
                batch.push_back(paths.emplace_back("/m/other.mp3")); // the other writer's row
            }
        }
        index.RecordBatch(batch, 1);
        EXPECT_EQ(index.FindFileByName("77.mp3"), "/m/77.mp3");
        // Look-ups see both the second batch's rows and the other writer's row.
        EXPECT_EQ(index.FindFileByName("other"), "/m/other.mp3");
    }
    std::vector<std::string> rows = Rows();
    for (std::string& row : rows) {
        row = row.substr(0, row.rfind('|')) + "|0"; // uses counted by the look-ups
    }
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows, expected);
}

TEST_F(FileIndexTest, FindFileByNameSeesItsOwnWritesAndEveryOtherWriter) {
    Seed("/a.txt", 4, 1);
    TFileIndex index(file_, StillClock());
    EXPECT_EQ(index.FindFileByName("a"), "/a.txt"); // used 2
    RawDb raw(file_);
    raw.Exec("INSERT INTO filesinfo(filename, filepath, filetype, used) "
             "VALUES('ab.txt', '/ab.txt', 4, 5)");
    // The other writer's ab.txt (5) beats a.txt (2), so the look-up reads current counts, not a
    // copy made at open.
    EXPECT_EQ(index.FindFileByName("A"), "/ab.txt"); // used 6
    index.RecordFoundFile("/x/abc.txt", 4);
    EXPECT_EQ(index.FindFileByName("abc"), "/x/abc.txt"); // used 1
    for (int i = 0; i < 10; ++i) {
        index.CountFileUse("/x/abc.txt");
    }
    EXPECT_EQ(index.FindFileByName("a"), "/x/abc.txt"); // 12 against 6
    raw.Exec("UPDATE filesinfo SET used = 100 WHERE filepath = '/a.txt'");
    // The raw update to 100 makes a.txt win again.
    EXPECT_EQ(index.FindFileByName("a"), "/a.txt");
    raw.Exec("DELETE FROM filesinfo WHERE filepath = '/a.txt'");
    // The deleted row is no longer offered.
    EXPECT_EQ(index.FindFileByName("a"), "/x/abc.txt");
    // abc.txt got 1 from its first find, 10 counts, 12 at the next find and 13 at this last one.
    EXPECT_EQ(raw.One("SELECT used FROM filesinfo WHERE filepath = '/x/abc.txt'"), "13");
}

TEST_F(FileIndexTest, FindFileByNameOrdersOddRowsAsTheTableDoes) {
    TFileIndex index(file_, StillClock());
    EXPECT_EQ(index.FindFileByName("x"), "");
    RawDb raw(file_);
    struct Case {
        const char* rows; // inserted by another writer
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // A count that is not a number sorts above every number.
        {"('big.txt', '/big.txt', 1, 100), ('lots.txt', '/lots.txt', 1, 'lots')", ".txt",
         "/lots.txt"},
        // No count sorts below every count.
        {"('none.dat', '/none.dat', 1, NULL), ('neg.dat', '/neg.dat', 1, -5)", ".dat", "/neg.dat"},
        {"(NULL, '/nameless', 1, 1000), (42, '/42', 1, 0)", "4", "/42"},
    };
    for (const Case& c : cases) {
        raw.Exec(std::string("INSERT INTO filesinfo(filename, filepath, filetype, used) VALUES") +
                 c.rows);
        EXPECT_EQ(index.FindFileByName(c.text), c.expected) << c.rows;
    }
    // A trigger may change what this connection writes.
    raw.Exec("CREATE TRIGGER boost AFTER INSERT ON filesinfo "
             "BEGIN UPDATE filesinfo SET used = 5000 WHERE key = NEW.key; END");
    // neg.dat still wins; its count started at -5 and each hit adds one.
    EXPECT_EQ(index.FindFileByName(".dat"), "/neg.dat");
    index.RecordFoundFile("/late.dat", 1);
    // The trigger raised late.dat's count to 5000 after the insert, and the look-up follows that
    // stored value rather than the starting count.
    EXPECT_EQ(index.FindFileByName(".dat"), "/late.dat");
}

TEST_F(FileIndexTest, CountFileUseMatchesTheExactPathOnly) {
    Seed("/music/it's.mp3", 1, 0);
    Seed("/music/song.mp3", 1, 2);
    TFileIndex index(file_, StillClock());
    // Only the first two are stored paths; a change of case, a trailing blank, a wildcard
    // character or a missing path changes no row.
    for (const char* path : {"/music/it's.mp3", "/music/song.mp3", "/music/SONG.mp3",
                             "/music/song.mp3 ", "/music/%", "/missing"}) {
        index.CountFileUse(path);
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"it's.mp3|/music/it's.mp3|1|1",
                                                "song.mp3|/music/song.mp3|1|3"}));
}

TEST_F(FileIndexTest, LoadUsedFilesListsUsedNamedRowsOfKnownCategories) {
    Seed("/p/used.exe", 0, 1);
    Seed("/p/unused.exe", 0, 0);
    Seed("/m/it's.mp3", 1, 4);
    Seed("/p/folder/", 2, 3); // no name
    Seed("/p/odd.bin", 7, 2); // not a category
    Seed("/p/pic.png", 3, 1);
    // Rows another writer could leave: a text type, a NULL name, a NULL path, a negative type;
    // each has a use, and none may be listed.
    RawDb(file_).Exec("INSERT INTO filesinfo(filename, filepath, filetype, used) VALUES"
                      "('text.txt', '/t/text.txt', 'three', 1), (NULL, '/t/null', 1, 1),"
                      "('nopath', NULL, 1, 1), ('neg', '/t/neg', -1, 1)");
    TFileIndex index(file_, StillClock());
    const auto files = index.LoadUsedFiles();
    std::vector<std::string> got;
    for (const TIndexedFile& f : files) {
        got.push_back(f.FileName + "|" + f.FilePath + "|" + std::to_string(f.FileType));
    }
    // Only used rows with a name, a path and a category type are listed, in key order; the
    // nameless folder, type 7 and the unused row are left out.
    EXPECT_EQ(got, (std::vector<std::string>{"used.exe|/p/used.exe|0", "it's.mp3|/m/it's.mp3|1",
                                             "pic.png|/p/pic.png|3"}));
}

TEST_F(FileIndexTest, AStatementTheStoreRejectsRaisesToTheCaller) {
    TFileIndex index(file_, StillClock());
    RawDb raw(file_);
    raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON filesinfo WHEN NEW.filepath = '/x.mp3' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Recorded before the refusal, so the test also shows that the refusal drops no earlier
    // record.
    index.RecordFoundFile("/before.mp3", 1);
    try {
        index.RecordFoundFile("/x.mp3", 1);
        ADD_FAILURE() << "recorded";
    } catch (const TFileIndexError& e) {
        // The message names the index file.
        EXPECT_NE(std::string(e.what()).find(file_.string()), std::string::npos);
    }
    // The index stays usable for the next operation.
    raw.Exec("DROP TRIGGER refuse");
    index.RecordFoundFile("/x.mp3", 1);
    index.Flush();
    // before.mp3 survived the failed statement, and x.mp3 is stored once the trigger is gone.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"before.mp3|/before.mp3|1|0", "x.mp3|/x.mp3|1|0"}));
}

} // namespace

namespace {

// What a start makes of the index file it finds.
struct OpenCase {
    const char* name;
    // Builds the file at the given path before OpenForRun sees it.
    std::function<void(const std::filesystem::path&)> make;
    bool movedAside;
};

} // namespace

TEST(FileIndexOpenForRun, AMissingIndexIsCreatedWithoutANotice) {
    TempDir dir;
    const auto file = dir / "filesinfo.mdb";
    // A missing file gives a new empty index that records, with an empty notice.
    auto opened = TFileIndex::OpenForRun(file, StillClock());
    EXPECT_EQ(opened.Notice, "");
    ASSERT_TRUE(opened.Index);
    EXPECT_TRUE(opened.Index->Recording());
    opened.Index->RecordFoundFile("/music/song.mp3", 1);
    // Once the index is released, its record is in the file.
    opened.Index.reset();
    EXPECT_EQ(RawDb(file).Rows(), std::vector<std::string>{"song.mp3|/music/song.mp3|1|0"});
}

TEST(FileIndexOpenForRun, ADamagedIndexIsMovedAsideAndReplacedWithOneNotice) {
    const std::vector<OpenCase> cases = {
        {"empty", [](const auto& f) { std::ofstream(f).flush(); }, true},
        {"random bytes",
         [](const auto& f) {
             std::ofstream out(f, std::ios::binary);
             // Deterministic pseudo-random bytes, the same in every run.
             unsigned x = 12345;
             for (int i = 0; i < 20000; ++i) {
                 x = x * 1103515245u + 12345u;
                 out.put(static_cast<char>(x >> 16));
             }
         },
         true},
        {"truncated",
         [](const auto& f) {
             {
                 RawDb raw(f);
                 // DELETE journal mode keeps every committed page in the main file, so halving the
                 // file really cuts the database.
                 raw.Exec("PRAGMA journal_mode=DELETE");
                 raw.Exec("CREATE TABLE filesinfo(key INTEGER PRIMARY KEY, filename TEXT, "
                          "filepath TEXT, filetype INTEGER, used INTEGER DEFAULT 0)");
                 raw.Exec("CREATE INDEX filesinfo_filepath ON filesinfo(filepath)");
                 raw.Exec("BEGIN");
                 // 2000 rows in one transaction make the file many pages long, so cutting it in
                 // half loses table data.
                 for (int i = 0; i < 2000; ++i) {
                     raw.Exec("INSERT INTO filesinfo(filename, filepath, filetype) VALUES('f" +
                              std::to_string(i) + "', '/some/long/folder/name/f" +
                              std::to_string(i) + "', 1)");
                 }
                 raw.Exec("COMMIT");
             }
             std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
         },
         true},
        {"another table", [](const auto& f) { RawDb(f).Exec("CREATE TABLE other(x)"); }, true},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "filesinfo.mdb";
        c.make(file);
        // Bytes kept to compare with the copy that is moved aside.
        const std::string before = zuzu::testing::ReadFile(file);
        zuzu::platform::FakeClock clock;
        auto opened = TFileIndex::OpenForRun(file, clock);
        ASSERT_TRUE(opened.Index);
        EXPECT_TRUE(opened.Index->Recording());
        EXPECT_NE(opened.Notice.find("reset"), std::string::npos) << opened.Notice;
        // The old file is kept whole beside the new one, named in the notice.
        std::vector<std::filesystem::path> aside;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            // rfind at position 0 tests for the prefix.
            if (e.path().filename().string().rfind("filesinfo.mdb.broken-", 0) == 0) {
                aside.push_back(e.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(zuzu::testing::ReadFile(aside[0]), before);
        EXPECT_NE(opened.Notice.find(aside[0].string()), std::string::npos) << opened.Notice;
        opened.Index->RecordFoundFile("/a/b.txt", 4);
        EXPECT_EQ(opened.Index->FindFileByName("b.t"), "/a/b.txt");
        opened.Index.reset();
        // A second start finds the new index good and says nothing.
        auto again = TFileIndex::OpenForRun(file, clock);
        EXPECT_EQ(again.Notice, "");
        // One row with used 1: the look-up above counted it.
        EXPECT_EQ(RawDb(file).Rows(), std::vector<std::string>{"b.txt|/a/b.txt|4|1"});
    }
}

TEST(FileIndexOpenForRun, AReadOnlyIndexIsLookedUpButNeverWritten) {
    TempDir dir;
    const auto file = dir / "filesinfo.mdb";
    TFileIndex::CreateEmpty(file);
    {
        RawDb raw(file);
        // DELETE mode leaves no -wal or -shm file beside the index, so the folder later holds only
        // the one entry.
        raw.Exec("PRAGMA journal_mode=DELETE");
        raw.Exec("INSERT INTO filesinfo(filename, filepath, filetype) VALUES('notes.txt', "
                 "'/home/notes.txt', 4)");
    }
    // Read permission only, for owner and group.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read);
    const std::string before = zuzu::testing::ReadFile(file);

    auto opened = TFileIndex::OpenForRun(file, StillClock());
    ASSERT_TRUE(opened.Index);
    EXPECT_FALSE(opened.Index->Recording());
    EXPECT_NE(opened.Notice.find("read-only"), std::string::npos) << opened.Notice;
    EXPECT_EQ(opened.Index->FindFileByName("notes"), "/home/notes.txt");
    // These go to memory only; the unchanged bytes and the single folder entry are checked below.
    opened.Index->RecordFoundFile("/home/new.txt", 4);
    opened.Index->CountFileUse("/home/notes.txt");
    // The record made in memory is found within the same run.
    EXPECT_EQ(opened.Index->FindFileByName("new"), "/home/new.txt");
    opened.Index.reset();
    EXPECT_EQ(zuzu::testing::ReadFile(file), before);
    // No journal or side file was left beside the index.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(FileIndexOpenForRun, AnIndexThatIsNoFileIsLeftAloneAndTheRunWorksInMemory) {
    const std::vector<OpenCase> cases = {
        {"a folder", [](const auto& f) { std::filesystem::create_directory(f); }, false},
        {"a link to /dev/zero",
         [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); }, false},
        {"a link to itself", [](const auto& f) { std::filesystem::create_symlink(f, f); }, false},
        {"a dangling link",
         [](const auto& f) { std::filesystem::create_symlink(f.string() + ".gone", f); }, false},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "filesinfo.mdb";
        c.make(file);
        auto opened = TFileIndex::OpenForRun(file, StillClock());
        ASSERT_TRUE(opened.Index);
        EXPECT_FALSE(opened.Index->Recording());
        // The notice names the path that could not be used.
        EXPECT_NE(opened.Notice.find(file.string()), std::string::npos) << opened.Notice;
        opened.Index->RecordFoundFile("/a/b.txt", 4);
        EXPECT_EQ(opened.Index->FindFileByName("b"), "/a/b.txt");
        opened.Index.reset();
        // Only the original entry remains: nothing moved aside and no new file made.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        // symlink_status does not follow links, so this checks the entry itself, which must still
        // not be a regular file.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    }
}
