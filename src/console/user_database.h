// Maximus NG's user database, user.db (SQLite), read without ever writing
// to it: one read transaction over all users, one prepared statement
// stepped through the rows in `id` order.
//
// The SQLite side lives in user_database_sqlite.cpp; a build without SQLite
// (Windows) has user_database_win.cpp, which opens nothing and says so.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/file_io.h"
#include "console/path_buffer.h"
#include "convert/user_db_row.h"

namespace quilmet::console {

// The 16 bytes that open every SQLite database file.
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Bytes 18 and 19 of the header, the versions that write and read it: 1
// and 1 for a database in rollback-journal mode, 2 for WAL mode. SQLite
// reads the file in WAL mode when byte 19 is 2, and an ordinary open of a
// WAL database creates files beside it: so anything but 1 and 1 counts as
// WAL here, where it takes the careful way.
constexpr bool HeaderInWalMode(const std::uint8_t* header) {
    return header[18] != 1 || header[19] != 1;
}
inline constexpr std::size_t kSqliteHeaderRead = 20;

// How long a database locked by a writer is waited for.
inline constexpr int kUserDatabaseWaitMs = 5000;
// The wait a run uses: kUserDatabaseWaitMs, unless the environment's
// QUILMET_LOCK_WAIT_MS gives a shorter one (for tests that meet a lock and
// need not wait the whole bound).
int UserDatabaseWaitMs();

enum class DatabaseFault : std::uint8_t {
    kNone,
    kNotSupported,    // this build reads no databases
    kCannotOpen,      // the library could not open the file
    kLocked,          // still locked by a writer after the wait
    kCorrupt,         // malformed, truncated, or no database
    kNoUsersTable,    // no table `users`
    kUnknownVersion,  // a schema version other than 1 and 2
    kMissingColumn,   // `users` lacks a column read
    kChangedDuring,   // a writer came while an unlocked copy was read
    kSideNotRegular,  // `column`: the side file (-journal, -wal, -shm) is no regular file
    kSideUnknown,     // `column`: the look-up of that side file failed
    kSideUnpaired,    // `column`: that side file of a WAL database is there without its mate
    kCannotLock,      // the read lock of an unopened WAL database cannot be taken
    kUsersIsView,     // `users` is a view, not a table
    kUsersIsVirtual,  // `users` is a virtual table
    kNotPlainColumn,  // `column`: a column read is generated or hidden
    kBeyondLimits,    // a value, the memory or the work of the read beyond its bounds
    kReadError,       // `detail`: the DOS code of a failed read of the file
    kOther,           // any other failure of the library
};

struct DatabaseStatus {
    DatabaseFault fault = DatabaseFault::kNone;
    std::int64_t detail = 0;  // kUnknownVersion: the version; kReadError: the code
    std::string_view column;  // kMissingColumn, kNotPlainColumn: its name; kSide*: the suffix
};

struct UserDatabase {
    // The library's connection and statement, opaque here.
    void* connection = nullptr;
    void* statement = nullptr;
    FilePath path;
    std::int32_t schemaVersion = 0;
    std::int64_t users = 0;  // rows of `users`, as the transaction sees them
    // Opened without locks (a WAL database no process has open): the end of
    // the read checks that none came meanwhile.
    bool unlocked = false;
    FileHandle lockHandle = kNoHandle;  // the handle that holds the read lock then
    // The file as SQLite names it, every link resolved: its side files are
    // this name + "-journal", "-wal", "-shm".
    PathBuffer resolved{};
    std::size_t resolvedLength = 0;
    // The library's work (progress calls) since the last row, and the most
    // allowed before the next one.
    std::int64_t work = 0;
    std::int64_t workBound = 0;
};

// Opens `path` for reading, begins the read transaction, checks the schema
// and counts the users. `walMode` is what the file's header says; `file` is
// the user file the run holds open on the same database, which carries the
// lock of an unlocked open until it is closed. Writes nothing, creates
// nothing.
DatabaseStatus OpenUserDatabase(UserDatabase& database, std::string_view path, bool walMode,
                                const File& file);
// The next user in `id` order; `got` is false after the last one.
DatabaseStatus NextUserRow(UserDatabase& database, convert::UserDbRow& row, bool& got);
// Ends the read: an unlocked one is checked to have seen one state.
DatabaseStatus FinishUserDatabase(UserDatabase& database);
// Closes without a word, on every way out.
void CloseUserDatabase(UserDatabase& database);

}  // namespace quilmet::console
