#pragma once
// Owners for SQLite handles: a statement is finalized and a connection
// closed once, on every path out. Declare a connection before the
// statements prepared on it, so they are finalized before it closes.

#include <memory>
#include <sqlite3.h>

namespace zuzu::fileindex {

struct TStatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;

struct TConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TConnection = std::unique_ptr<sqlite3, TConnectionCloser>;

} // namespace zuzu::fileindex
