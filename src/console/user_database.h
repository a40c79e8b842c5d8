// Maximus NG's user database, user.db (SQLite), read without ever writing
// to it: one read transaction over all users, one prepared statement
// stepped through the rows of `users` in `id` order. The layer knows the
// table and its key; which columns are read is the caller's, named at the
// open, and a row is given as plain values: whole numbers, byte strings,
// NULL.
//
// The SQLite side lives in user_database_sqlite.cpp; a build without SQLite
// (Windows) has user_database_win.cpp, which opens nothing and says so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/file_io.h"
#include "console/path_buffer.h"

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
    kHotJournal,      // a writer was killed in a change: its rollback journal waits, hot
    kOther,           // any other failure of the library
    kStopped,         // no fault of the database: a stop was asked for during a wait
};

struct DatabaseStatus {
    DatabaseFault fault = DatabaseFault::kNone;
    std::int64_t detail = 0;  // kUnknownVersion: the version; kReadError: the code
    // kMissingColumn, kNotPlainColumn: its name, `id` or one of those given
    // to the open; kSide*: the side file's suffix.
    std::string_view column;
};

// Columns a row can have.
inline constexpr std::size_t kMostDatabaseColumns = 32;
// Bytes kept of each text or blob: a longer one keeps its first ones, and
// its whole length.
inline constexpr std::size_t kKeptValueBytes = 64;

// One value as the database holds it.
struct DatabaseValue {
    enum class Kind : std::uint8_t { kNull, kInteger, kReal, kText, kBlob };
    Kind kind = Kind::kNull;
    std::uint16_t at = 0;      // a text's or blob's kept bytes: where they start in the row's
    std::uint32_t length = 0;  // a text's or blob's whole length
    std::int64_t integer = 0;
};

// One row: its `id`, then the columns named at the open, in their order,
// and the kept bytes of its texts and blobs one after the other.
struct DatabaseRow {
    std::int64_t id = 0;
    std::array<DatabaseValue, kMostDatabaseColumns> values{};
    std::array<std::uint8_t, kMostDatabaseColumns * kKeptValueBytes> bytes;
};

// The kept bytes of a text or blob `value` of `row`.
inline const std::uint8_t* BytesOf(const DatabaseRow& row, const DatabaseValue& value) {
    return row.bytes.data() + value.at;
}

// The rows read ahead, and the helper thread that reads them
// (user_database_sqlite.cpp).
struct RowRing;

struct UserDatabase {
    // The library's connection and statement, opaque here.
    void* connection = nullptr;
    void* statement = nullptr;
    RowRing* rows = nullptr;
    FilePath path;
    std::span<const std::string_view> columns;  // the caller's, for as long as it is open
    std::int32_t schemaVersion = 0;
    std::int32_t tableColumns = 0;  // the columns of `users`, read or not
    std::int64_t users = 0;         // rows of `users`, as the transaction sees them
    // Opened without locks (a WAL database no process has open): the end of
    // the read checks that none came meanwhile.
    bool unlocked = false;
    FileHandle lockHandle = kNoHandle;  // the handle that holds the read lock then
    bool stopped = false;               // a wait or a statement was given up for a stop
    // The file as SQLite names it, every link resolved: its side files are
    // this name + "-journal", "-wal", "-shm".
    PathBuffer resolved{};
    std::size_t resolvedLength = 0;
    // The library's work (progress calls) since the last row, and the most
    // allowed before the next one: counted by the reader thread, on a
    // cache line that the run does not read from row to row.
    alignas(64) std::int64_t work = 0;
    std::int64_t workBound = 0;
};

// Opens `path` for reading, begins the read transaction, checks the schema
// (`users` has each of `columns`) and counts the users. `walMode` is what
// the file's header says; `file` is the user file the run holds open on the
// same database, which carries the lock of an unlocked open until it is
// closed. Writes nothing, creates nothing.
DatabaseStatus OpenUserDatabase(UserDatabase& database, std::string_view path, bool walMode,
                                const File& file, std::span<const std::string_view> columns);
// The next of the `users` rows counted, in `id` order: `row` stays valid
// until the next call. A row fewer than counted is a fault. The rows are
// read ahead by a helper thread, which owns the library's reads once the
// open is done, while the caller works on the row before.
DatabaseStatus ReadUserRow(UserDatabase& database, const DatabaseRow*& row);
// Ends the read once the rows counted are read: none more may follow, and
// an unlocked read is checked to have seen one state.
DatabaseStatus FinishUserDatabase(UserDatabase& database);
// Closes without a word, on every way out.
void CloseUserDatabase(UserDatabase& database);

}  // namespace quilmet::console
