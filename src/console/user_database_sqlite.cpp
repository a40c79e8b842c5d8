// Maximus NG's user.db through the system's SQLite library.
//
// Opened read-only, so nothing of the database is ever written. Two opens:
// - A database some process has open, or one in rollback-journal mode: the
//   ordinary read-only open. Its -wal and -shm are there already (a WAL
//   database in use), or none are needed (rollback mode), so the listing
//   stays as found; writers are seen through SQLite's own locks, the read
//   is one transaction, and a lock held by a writer is waited for. (A WAL
//   database whose -wal holds changes but that has no -shm, a copy taken
//   with its -wal, gets this open too: only it reads those changes, and it
//   adds the -shm it needs.)
// - A WAL database that no process has open (no -shm, and no -wal or an
//   empty one): the database file alone holds every user, but SQLite's
//   read-only open would create -wal and -shm beside it (and fails where
//   the directory cannot be written). It is read as immutable instead,
//   which opens no other file and takes no lock. That is a snapshot only
//   while no writer comes, so a read lock of SQLite's own kind is held on
//   the file meanwhile: a writer that comes then cannot fold its WAL back
//   and remove it when it leaves, and keeps its -shm. So the end of the
//   read finds the -wal and -shm as they were only if no writer came, and
//   otherwise fails the run rather than give what may be a mixed state.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "console/console.h"
#include "console/file_system_calls.h"
#include "console/user_database.h"

namespace quilmet::console {

// Rows in the ring, and how many the run waits for at once, or the reader
// for room: one wake-up for each batch, not for each row.
constexpr std::uint64_t kRingRows = 512;
constexpr std::uint64_t kRowBatch = 128;
static_assert(kRingRows > 2 * kRowBatch);

// The reader thread steps the statement and fills the slots in turn; the
// run takes them in the same order. Each side moves its own count and
// waits for the other's only when the ring is empty or full.
struct RowRing {
    std::array<DatabaseRow, kRingRows> slots;
    std::thread reader;
    bool running = false;
    std::mutex lock;
    std::condition_variable changed;
    // What the reader writes, and what the run writes, each on cache lines
    // of its own: a count moved for every row must not take the other's
    // line away each time.
    alignas(64) std::atomic<std::uint64_t> published{0};  // rows the run may take
    std::uint64_t filled = 0;              // rows put in, by the reader (or the run, without one)
    std::atomic<bool> ended{false};        // the reader stepped its last
    int endResult = SQLITE_OK;             // its last step's, written before `ended`
    std::atomic<bool> readerWaits{false};  // for `freed` to reach `readerWants`
    std::atomic<std::uint64_t> readerWants{0};
    alignas(64) std::atomic<std::uint64_t> freed{0};  // slots the run is done with
    std::atomic<bool> quit{false};                    // the run wants no more rows
    std::atomic<bool> runWaits{false};                // for `filled` to reach `runWants`
    std::atomic<std::uint64_t> runWants{0};
    std::uint64_t given = 0;  // rows given to the run
    alignas(64) char end = 0;
};

namespace {

sqlite3* Connection(UserDatabase& database) { return static_cast<sqlite3*>(database.connection); }
sqlite3_stmt* Statement(UserDatabase& database) {
    return static_cast<sqlite3_stmt*>(database.statement);
}

// Byte ranges of SQLite's locks on a database file (os_unix.c): a reader's
// shared lock is a read lock on the 510 bytes after the pending byte.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

DatabaseStatus Fault(DatabaseFault fault) { return {fault, 0, {}}; }

DatabaseStatus FromResult(int result) {
    switch (result & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return Fault(DatabaseFault::kNone);
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Fault(DatabaseFault::kLocked);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT: return Fault(DatabaseFault::kCorrupt);
        case SQLITE_CANTOPEN: return Fault(DatabaseFault::kCannotOpen);
        case SQLITE_IOERR:
            // A page beyond the end of a truncated file.
            if (result == SQLITE_IOERR_SHORT_READ) return Fault(DatabaseFault::kCorrupt);
            return Fault(DatabaseFault::kOther);
        default: return Fault(DatabaseFault::kOther);
    }
}

// A failed call of the library: a wait for a writer given up for a stop is
// that stop.
DatabaseStatus Failure(const UserDatabase& database, int result) {
    if (database.stopped && (result & 0xFF) == SQLITE_BUSY) return Fault(DatabaseFault::kStopped);
    return FromResult(result);
}

// `path` + `suffix`, NUL-terminated.
struct SidePath {
    std::array<char, FilePath::Capacity() + 8> chars{};
    SidePath(std::string_view path, std::string_view suffix) {
        std::memcpy(chars.data(), path.data(), path.size());
        std::memcpy(chars.data() + path.size(), suffix.data(), suffix.size());
    }
};

// What is beside the database: whether a -shm exists, and the -wal's size
// (-1 when there is none). A look-up that fails counts as a file there.
struct SideFiles {
    bool shm = true;
    std::int64_t walSize = 1;
};

SideFiles LookBeside(std::string_view path) {
    SideFiles side;
    struct stat status;
    const SidePath shm(path, "-shm"), wal(path, "-wal");
    side.shm = ::lstat(shm.chars.data(), &status) == 0 || errno != ENOENT;
    if (::lstat(wal.chars.data(), &status) == 0) {
        side.walSize = static_cast<std::int64_t>(status.st_size);
    } else {
        side.walSize = errno == ENOENT ? -1 : 1;
    }
    return side;
}

constexpr bool Unused(const SideFiles& side) { return !side.shm && side.walSize <= 0; }

enum class ReadLock : std::uint8_t { kHeld, kBusy, kStopped, kUnsupported };

// How often a lock held by a writer is tried again while it is waited for.
constexpr int kLockRetryMs = 10;

// A read lock of SQLite's shared kind on the open file, waited for as a
// writer's lock is. A file system without locks gets the ordinary open.
ReadLock HoldReadLock(FileHandle handle) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSharedFirst;
    lock.l_len = kSharedSize;
    for (int waited = 0; waited <= kUserDatabaseWaitMs; waited += kLockRetryMs) {
        if (AbortSignalled()) return ReadLock::kStopped;
        if (::fcntl(static_cast<int>(handle), F_SETLK, &lock) == 0) return ReadLock::kHeld;
        if (errno != EACCES && errno != EAGAIN) return ReadLock::kUnsupported;
        ::usleep(kLockRetryMs * 1000);
    }
    return ReadLock::kBusy;
}

// SQLite's wait for a writer's lock, as its busy timeout waits, but given
// up at once when the run is asked to stop, which the database notes.
int WaitForWriter(UserDatabase& database, int tries, bool stop) {
    if (stop) {
        database.stopped = true;
        return 0;
    }
    if (tries * kLockRetryMs >= kUserDatabaseWaitMs) return 0;
    ::usleep(kLockRetryMs * 1000);
    return 1;
}
// The wait in the run's own thread, during the open.
int WaitForWriterInRun(void* waiting, int tries) {
    return WaitForWriter(*static_cast<UserDatabase*>(waiting), tries, AbortSignalled());
}
// The wait in the reader thread, where the run says when to stop.
int WaitForWriterInReader(void* waiting, int tries) {
    UserDatabase& database = *static_cast<UserDatabase*>(waiting);
    return WaitForWriter(database, tries, database.rows->quit.load());
}

// The reader thread's body (below).
void ReadRows(void* argument);

// "file:" + the path, escaped for a URI, + "?immutable=1".
struct ImmutableUri {
    std::array<char, 3 * FilePath::Capacity() + 32> chars{};
    explicit ImmutableUri(std::string_view path) {
        constexpr char kHex[] = "0123456789ABCDEF";
        std::size_t at = 0;
        auto put = [&](char c) { chars[at++] = c; };
        for (char c : std::string_view("file:")) put(c);
        for (char c : path) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '-' || c == '_') {
                put(c);
            } else {
                put('%');
                put(kHex[byte >> 4]);
                put(kHex[byte & 0x0F]);
            }
        }
        for (char c : std::string_view("?immutable=1")) put(c);
    }
};

// A one-value query's integer.
DatabaseStatus QueryInteger(UserDatabase& database, const char* sql, std::int64_t& value) {
    sqlite3* connection = Connection(database);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        value = result == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        if (result == SQLITE_ROW || result == SQLITE_DONE) result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return Failure(database, result);
}

using SelectText = std::array<char, 2048>;

// The query of every user: its `id`, then `columns`, each quoted as an
// identifier. False when they do not fit.
bool ComposeSelect(std::span<const std::string_view> columns, SelectText& sql) {
    std::size_t at = 0;
    auto put = [&](std::string_view text) {
        for (char c : text) {
            if (at + 1 >= sql.size()) return false;
            sql[at++] = c;
        }
        return true;
    };
    bool fits = columns.size() <= kMostDatabaseColumns && put("SELECT id");
    for (std::string_view name : columns) {
        fits = fits && put(", \"");
        for (char c : name)
            fits = fits && put(c == '"' ? std::string_view{"\"\""} : std::string_view{&c, 1});
        fits = fits && put("\"");
    }
    fits = fits && put(" FROM users ORDER BY id");
    sql[at] = '\0';
    return fits;
}

DatabaseStatus CheckSchema(UserDatabase& database) {
    std::int64_t version = 0;
    if (DatabaseStatus status = QueryInteger(database, "PRAGMA user_version", version);
        status.fault != DatabaseFault::kNone) {
        return status;
    }
    std::int64_t tables = 0;
    if (DatabaseStatus status = QueryInteger(
            database, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'users'",
            tables);
        status.fault != DatabaseFault::kNone) {
        return status;
    }
    if (tables == 0) return Fault(DatabaseFault::kNoUsersTable);
    if (version != 1 && version != 2) return {DatabaseFault::kUnknownVersion, version, {}};
    database.schemaVersion = static_cast<std::int32_t>(version);

    // The columns `users` has, by the result position of each read.
    std::array<bool, kMostDatabaseColumns> present{};
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(Connection(database), "PRAGMA table_info(users)", -1,
                                    &statement, nullptr);
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 1);
        const std::string_view name(reinterpret_cast<const char*>(text),
                                    text == nullptr ? 0 : sqlite3_column_bytes(statement, 1));
        for (std::size_t i = 0; i < database.columns.size(); ++i) {
            present[i] = present[i] || name == database.columns[i];
        }
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) return Failure(database, result);
    for (std::size_t i = 0; i < database.columns.size(); ++i) {
        if (!present[i]) return {DatabaseFault::kMissingColumn, 0, database.columns[i]};
    }
    return Fault(DatabaseFault::kNone);
}

}  // namespace

DatabaseStatus OpenUserDatabase(UserDatabase& database, std::string_view path, bool walMode,
                                const File& file, std::span<const std::string_view> columns) {
    database = UserDatabase{};
    database.path = FilePath{path};
    database.columns = columns;
    const std::string_view name = database.path.View();
    SelectText select{};
    if (!ComposeSelect(columns, select)) return Fault(DatabaseFault::kOther);

    // The lock first, then the look: a writer that comes after the look
    // finds the lock held.
    bool unlocked = false;
    if (walMode && Unused(LookBeside(name))) {
        switch (HoldReadLock(file.handle)) {
            case ReadLock::kHeld: unlocked = Unused(LookBeside(name)); break;
            case ReadLock::kBusy: return Fault(DatabaseFault::kLocked);
            case ReadLock::kStopped: return Fault(DatabaseFault::kStopped);
            case ReadLock::kUnsupported: break;
        }
    }
    database.unlocked = unlocked;
    database.lockHandle = unlocked ? file.handle : kNoHandle;

    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int result;
    if (unlocked) {
        result = sqlite3_open_v2(ImmutableUri(name).chars.data(), &connection, flags, nullptr);
    } else {
        const SidePath plain(name, "");
        result =
            sqlite3_open_v2(plain.chars.data(), &connection, flags & ~SQLITE_OPEN_URI, nullptr);
    }
    database.connection = connection;
    if (result != SQLITE_OK) return FromResult(result);
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_handler(connection, WaitForWriterInRun, &database);
    // The file is outside input: its schema runs no function of ours.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    // One transaction for everything read: the schema, the count and every
    // row see one state of the database.
    result = sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return Failure(database, result);
    if (DatabaseStatus status = CheckSchema(database); status.fault != DatabaseFault::kNone) {
        return status;
    }
    if (DatabaseStatus status =
            QueryInteger(database, "SELECT count(*) FROM users", database.users);
        status.fault != DatabaseFault::kNone) {
        return status;
    }
    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(connection, select.data(), -1, &statement, nullptr);
    database.statement = statement;
    if (result != SQLITE_OK) return Failure(database, result);

    // From here the reader thread alone uses the connection, until it ends.
    database.rows = new (std::nothrow) RowRing;
    if (database.rows == nullptr) return Fault(DatabaseFault::kOther);
    database.rows->running = SystemStartHelperThread(database.rows->reader, ReadRows, &database);
    return Fault(DatabaseFault::kNone);
}

namespace {

// The rows ended other than where they were counted to: pages a writer
// changed under an unlocked read look corrupt or missing, and that writer
// is the cause to name.
DatabaseStatus EndedWrongly(UserDatabase& database, int result) {
    if (database.unlocked && !Unused(LookBeside(database.path.View()))) {
        return Fault(DatabaseFault::kChangedDuring);
    }
    if (result == SQLITE_ROW || result == SQLITE_DONE) return Fault(DatabaseFault::kCorrupt);
    return Failure(database, result);
}

constexpr std::uint64_t kSlotsFetchedAhead = 4;
// The cache lines of a slot that a row of NG's writes: its values and the
// first bytes of its texts.
constexpr std::size_t kLinesWritten =
    (offsetof(DatabaseRow, bytes) + 2 * kKeptValueBytes + 63) / 64;

// Steps to the next row and copies it into its slot: each value fetched
// once and read from there, as every column call of the library costs a
// look-up of its own.
int ReadAhead(UserDatabase& database, RowRing& ring) {
    using Kind = DatabaseValue::Kind;
    sqlite3_stmt* statement = Statement(database);
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW) return result;
    DatabaseRow& row = ring.slots[ring.filled % kRingRows];
    // The slot a few rows on was last read by the run, in another core's
    // cache: asked for now, it is here by the time it is written.
    const auto* ahead = reinterpret_cast<const char*>(
        &ring.slots[(ring.filled + kSlotsFetchedAhead) % kRingRows]);
    for (std::size_t line = 0; line < kLinesWritten; ++line) {
        __builtin_prefetch(ahead + line * 64, 1);
    }
    row.id = sqlite3_column_int64(statement, 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < database.columns.size(); ++i) {
        sqlite3_value* stored = sqlite3_column_value(statement, static_cast<int>(i) + 1);
        DatabaseValue& value = row.values[i];
        value.at = 0;
        value.length = 0;
        value.integer = 0;
        const void* bytes = nullptr;
        switch (sqlite3_value_type(stored)) {
            case SQLITE_INTEGER:
                value.kind = Kind::kInteger;
                value.integer = sqlite3_value_int64(stored);
                continue;
            case SQLITE_FLOAT: value.kind = Kind::kReal; continue;
            case SQLITE_TEXT:
                // The bytes as stored: NG's texts are the board's code page.
                value.kind = Kind::kText;
                bytes = sqlite3_value_text(stored);
                break;
            case SQLITE_BLOB:
                value.kind = Kind::kBlob;
                bytes = sqlite3_value_blob(stored);
                break;
            default: value.kind = Kind::kNull; continue;
        }
        const auto length = static_cast<std::size_t>(sqlite3_value_bytes(stored));
        const std::size_t keep = length < kKeptValueBytes ? length : kKeptValueBytes;
        if (bytes != nullptr) std::memcpy(row.bytes.data() + kept, bytes, keep);
        value.at = static_cast<std::uint16_t>(kept);
        value.length = static_cast<std::uint32_t>(length);
        kept += keep;
    }
    return result;
}

// Wakes the other side if it waits for a count this one has reached.
void WakeIfDue(RowRing& ring, const std::atomic<bool>& waits,
               const std::atomic<std::uint64_t>& wants, std::uint64_t reached) {
    if (waits.load() && reached >= wants.load()) {
        std::lock_guard<std::mutex> held(ring.lock);
        ring.changed.notify_all();
    }
}

constexpr std::uint64_t kRowsHandedOver = 16;

// Makes the rows before `filled` the run's, and wakes it if it waits for them.
void Publish(RowRing& ring, std::uint64_t filled) {
    ring.published.store(filled);
    WakeIfDue(ring, ring.runWaits, ring.runWants, filled);
}

// The reader thread: rows into the ring until the statement ends or the
// run wants no more. Signals are blocked in it; it makes the library's
// reads and nothing else.
void ReadRows(void* argument) {
    UserDatabase& database = *static_cast<UserDatabase*>(argument);
    RowRing& ring = *database.rows;
    sqlite3_busy_handler(Connection(database), WaitForWriterInReader, &database);
    int result = SQLITE_OK;
    std::uint64_t freed = 0;
    while (!ring.quit.load()) {
        const std::uint64_t filled = ring.filled;
        // The run's count is looked at only when the last look says full.
        if (filled - freed == kRingRows) freed = ring.freed.load(std::memory_order_acquire);
        if (filled - freed == kRingRows) {
            Publish(ring, filled);
            std::unique_lock<std::mutex> held(ring.lock);
            ring.readerWants.store(filled - kRingRows + kRowBatch);
            ring.readerWaits.store(true);
            ring.changed.wait(held, [&] {
                return ring.quit.load() || filled - ring.freed.load() < kRingRows - kRowBatch + 1;
            });
            ring.readerWaits.store(false);
            continue;
        }
        result = ReadAhead(database, ring);
        if (result != SQLITE_ROW) break;
        // Handed over some at a time: each store of the count waits for
        // the stores of the rows before it.
        ring.filled = filled + 1;
        if ((filled + 1) % kRowsHandedOver == 0) Publish(ring, filled + 1);
    }
    Publish(ring, ring.filled);
    std::lock_guard<std::mutex> held(ring.lock);
    ring.endResult = result;
    ring.ended.store(true);
    ring.changed.notify_all();
}

// The slots of the rows given before back to the reader, some at a time,
// or all of them before a wait (`all`).
void FreeGiven(RowRing& ring, bool all) {
    if (!all && ring.given % kRowsHandedOver != 0) return;
    ring.freed.store(ring.given);
    WakeIfDue(ring, ring.readerWaits, ring.readerWants, ring.given);
}

// How long the run waits for rows between two looks for a stop request.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// After a stop request the way out waits this long for the reader, then
// leaves it in its read: the process ends anyway.
constexpr auto kReaderGrace = std::chrono::milliseconds(200);

// Waits until a row beyond those given is in the ring, or the reader has
// ended; false, with the reader told to quit, once a stop was requested.
bool WaitForRow(UserDatabase& database, RowRing& ring) {
    const std::uint64_t wanted = ring.given + 1;
    if (ring.published.load(std::memory_order_acquire) >= wanted) return true;
    if (!ring.running) {
        // No thread: the run reads each row itself, up to the end (a step
        // after it would start the statement again).
        if (ring.ended.load()) return true;
        const int result = ReadAhead(database, ring);
        if (result == SQLITE_ROW) {
            ring.filled = wanted;
            ring.published.store(wanted);
        } else {
            ring.endResult = result;
            ring.ended.store(true);
        }
        return true;
    }
    FreeGiven(ring, true);
    std::unique_lock<std::mutex> held(ring.lock);
    ring.runWants.store(ring.given + kRowBatch);
    ring.runWaits.store(true);
    auto due = [&] {
        // A whole batch, or the last rows.
        return ring.published.load() >= ring.given + kRowBatch || ring.ended.load();
    };
    while (!ring.changed.wait_for(held, kWaitSlice, due)) {
        if (AbortSignalled()) {
            ring.runWaits.store(false);
            ring.quit.store(true);
            ring.changed.notify_all();
            return false;
        }
    }
    ring.runWaits.store(false);
    return true;
}

}  // namespace

DatabaseStatus ReadUserRow(UserDatabase& database, const DatabaseRow*& row) {
    RowRing& ring = *database.rows;
    // The row given before is done with now.
    FreeGiven(ring, false);
    if (!WaitForRow(database, ring)) return Fault(DatabaseFault::kStopped);
    if (ring.published.load(std::memory_order_acquire) == ring.given) {
        return EndedWrongly(database, ring.endResult);
    }
    row = &ring.slots[ring.given % kRingRows];
    ++ring.given;
    return Fault(DatabaseFault::kNone);
}

DatabaseStatus FinishUserDatabase(UserDatabase& database) {
    RowRing& ring = *database.rows;
    // The row given before is done with now.
    FreeGiven(ring, false);
    if (!WaitForRow(database, ring)) return Fault(DatabaseFault::kStopped);
    if (ring.published.load(std::memory_order_acquire) != ring.given) {
        return EndedWrongly(database, SQLITE_ROW);
    }
    if (ring.endResult != SQLITE_DONE) return EndedWrongly(database, ring.endResult);
    if (database.unlocked && !Unused(LookBeside(database.path.View()))) {
        return Fault(DatabaseFault::kChangedDuring);
    }
    return Fault(DatabaseFault::kNone);
}

void CloseUserDatabase(UserDatabase& database) {
    if (RowRing* ring = database.rows; ring != nullptr) {
        if (ring->running) {
            std::unique_lock<std::mutex> held(ring->lock);
            ring->quit.store(true);
            ring->changed.notify_all();
            if (!ring->changed.wait_for(held, kReaderGrace, [&] { return ring->ended.load(); })) {
                // A reader held in a read keeps its ring and the
                // connection it reads through.
                database.rows = nullptr;
                database.statement = database.connection = nullptr;
                return;
            }
            held.unlock();
            ring->reader.join();
        }
        delete ring;
        database.rows = nullptr;
    }
    sqlite3_finalize(Statement(database));
    database.statement = nullptr;
    // Closing the connection ends the read transaction; nothing was written.
    sqlite3_close(Connection(database));
    database.connection = nullptr;
}

}  // namespace quilmet::console
