// What reading NG's user.db costs the library alone: the run's own query
// stepped through every row and its 29 values fetched, read-only, without a
// mutex, through the same SQLite, and nothing else done with them. The
// database is opened as the run opens one that no process has open, as
// immutable, which creates no -wal or -shm beside it. The benchmark sets the
// run from user.db beside it.
//   database_floor USER_DB    (prints the rows and a sum of what was fetched)
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/user_db_row.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: database_floor USER_DB\n");
        return 64;
    }
    std::string sql = "SELECT id";
    for (std::string_view name : quilmet::convert::kUserDbColumnNames) {
        sql += ", \"";
        sql += name;
        sql += "\"";
    }
    sql += " FROM users ORDER BY id";

    // A plain path, as the benchmark's is: no character needs escaping.
    const std::string uri = std::string("file:") + argv[1] + "?immutable=1";
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &connection,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "database_floor: %s\n", sqlite3_errmsg(connection));
        return 1;
    }
    const int values = sqlite3_column_count(statement);
    std::uint64_t rows = 0, sum = 0;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < values; ++i) {
            sqlite3_value* value = sqlite3_column_value(statement, i);
            switch (sqlite3_value_type(value)) {
                case SQLITE_INTEGER:
                    sum += static_cast<std::uint64_t>(sqlite3_value_int64(value));
                    break;
                case SQLITE_TEXT:
                    sum += *sqlite3_value_text(value) +
                           static_cast<unsigned>(sqlite3_value_bytes(value));
                    break;
                case SQLITE_BLOB: sum += static_cast<unsigned>(sqlite3_value_bytes(value)); break;
                default: break;
            }
        }
    }
    if (result != SQLITE_DONE) {
        std::fprintf(stderr, "database_floor: %s\n", sqlite3_errmsg(connection));
        return 1;
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    std::printf("%llu rows, sum %llu\n", static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(sum));
    return 0;
}
