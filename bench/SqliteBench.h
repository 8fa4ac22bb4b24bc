#pragma once

// The SQLite references of the benchmarks: a failing call ends the run with its message.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace SqliteBench {

inline void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

inline void Exec(sqlite3* db, const std::string& sql)
{
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

} // namespace SqliteBench
