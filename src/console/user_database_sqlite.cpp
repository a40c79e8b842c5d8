// Maximus NG's user.db through the system's SQLite library.
//
// The file comes from the board's disk and may be damaged or made by
// anything, so it is read as untrusted input:
// - Before any open, each side file SQLite may open (-journal, -wal, -shm)
//   is looked up: one that is there must be a regular file (a FIFO would
//   hold SQLite's open for good), and a failed look-up ends the read.
// - SQLite's own open of a file never creates one and never waits: the
//   unix layer's open is ours, without O_CREAT, with O_NONBLOCK, links not
//   followed to a side file, and anything but a regular file refused. Its
//   sleeps end at a stop request.
// - The connection is defensive, trusts no schema, runs no triggers,
//   views, extensions or virtual tables, and has limits a real board never
//   reaches: the length of a value or row, the heap, the work per row. A
//   progress handler ends any statement at a stop request.
// - `users` must be an ordinary table, and every column read, `id`
//   included, a plain stored column of it.
//
// Opened read-only, so nothing of the database is ever written. Two opens:
// - A database some process has open (its -wal and -shm both there), or one
//   in rollback-journal mode: the ordinary read-only open, which finds what
//   it needs beside the file already; writers are seen through SQLite's own
//   locks, the read is one transaction, and a lock held by a writer is
//   waited for.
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
// Any other state of a WAL database's side files (a -wal with changes but
// no -shm, a -shm without a -wal) would have the ordinary open create the
// missing one, and is refused; so is a file system without locks.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <type_traits>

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
    // Each row on cache lines of its own.
    struct alignas(64) Slot {
        DatabaseRow row;
    };
    std::array<Slot, kRingRows> slots;
    Slot staged;  // the reader's row being made
    std::thread reader;
    bool running = false;
    std::mutex lock;
    std::condition_variable changed;
    // The run wants no more rows: looked at by the reader at every few of
    // the library's steps, on a line that only a stop writes.
    alignas(64) std::atomic<bool> quit{false};
    // What the reader writes, and what the run writes, each on cache lines
    // of its own, and each side's own counts apart from both: a count
    // moved for every row or every few must not take the other side's
    // line away each time.
    alignas(64) std::uint64_t filled = 0;  // rows put in, by the reader (or the run, without one)
    alignas(64) std::atomic<std::uint64_t> published{0};  // rows the run may take
    std::atomic<bool> ended{false};                       // the reader stepped its last
    int endResult = SQLITE_OK;                            // its last step's, written before `ended`
    std::atomic<bool> readerWaits{false};                 // for `freed` to reach `readerWants`
    std::atomic<std::uint64_t> readerWants{0};
    alignas(64) std::atomic<std::uint64_t> freed{0};  // slots the run is done with
    std::atomic<bool> runWaits{false};                // for `published` to reach `runWants`
    std::atomic<std::uint64_t> runWants{0};
    alignas(64) std::uint64_t given = 0;  // rows given to the run
    std::uint64_t seen = 0;               // `published`, as the run last looked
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
DatabaseStatus Fault(DatabaseFault fault, std::string_view column) { return {fault, 0, column}; }
constexpr bool Failed(const DatabaseStatus& status) { return status.fault != DatabaseFault::kNone; }

// A rollback-journal database whose writer was killed in the middle of a
// change: its -journal is hot, and the first read would roll the change
// back, which a read-only connection may not do. The database is sound;
// the board's next read-write open puts it right.
constexpr bool ChangeCutOff(int result) { return result == SQLITE_READONLY_ROLLBACK; }

DatabaseStatus FromResult(int result, sqlite3* connection = nullptr) {
    if (ChangeCutOff(result)) return Fault(DatabaseFault::kHotJournal);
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
        case SQLITE_NOMEM:
        case SQLITE_TOOBIG: return Fault(DatabaseFault::kBeyondLimits);
        case SQLITE_IOERR: {
            // A page beyond the end of a truncated file.
            if (result == SQLITE_IOERR_SHORT_READ) return Fault(DatabaseFault::kCorrupt);
            // A failed call of the system is the file's error, as for any file.
            const int error = connection == nullptr ? 0 : sqlite3_system_errno(connection);
            if (error != 0) return {DatabaseFault::kReadError, ResultFromSystemError(error), {}};
            return Fault(DatabaseFault::kOther);
        }
        default: return Fault(DatabaseFault::kOther);
    }
}

// The error of the last read of the file that the system failed: SQLite
// may report the page it could not read as a damaged one.
int failedReadError = 0;

// A failed call of the library: a wait for a writer or a statement given
// up for a stop is that stop; a failure after a read the disk failed is
// that read's error.
DatabaseStatus Failure(UserDatabase& database, int result) {
    const int primary = result & 0xFF;
    if (database.stopped && (primary == SQLITE_BUSY || primary == SQLITE_INTERRUPT))
        return Fault(DatabaseFault::kStopped);
    if (failedReadError != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CORRUPT))
        return {DatabaseFault::kReadError, ResultFromSystemError(failedReadError), {}};
    return FromResult(result, static_cast<sqlite3*>(database.connection));
}

// `path` + `suffix`, NUL-terminated.
struct SidePath {
    std::array<char, PathBuffer{}.size() + 16> chars{};
    SidePath(std::string_view path, std::string_view suffix) {
        std::memcpy(chars.data(), path.data(), path.size());
        std::memcpy(chars.data() + path.size(), suffix.data(), suffix.size());
    }
};

std::string_view Resolved(const UserDatabase& database) {
    return {database.resolved.data(), database.resolvedLength};
}

// The files SQLite may open beside a database.
inline constexpr std::array<std::string_view, 3> kSideSuffixes{"-journal", "-wal", "-shm"};

// One side file as looked up: there or not, and the size of one that is.
struct SideFile {
    bool present = false;
    std::int64_t size = 0;
};

// What is beside the database, or the fault of the first side file that is
// no regular file or whose look-up failed.
struct SideFiles {
    SideFile journal, wal, shm;
    DatabaseStatus fault;
};

SideFiles LookBeside(std::string_view path) {
    SideFiles side;
    SideFile* const files[] = {&side.journal, &side.wal, &side.shm};
    for (std::size_t i = 0; i < kSideSuffixes.size(); ++i) {
        const SidePath name(path, kSideSuffixes[i]);
        struct stat status;
        if (::lstat(name.chars.data(), &status) != 0) {
            if (errno == ENOENT) continue;
            side.fault = Fault(DatabaseFault::kSideUnknown, kSideSuffixes[i]);
            return side;
        }
        if (!S_ISREG(status.st_mode)) {
            side.fault = Fault(DatabaseFault::kSideNotRegular, kSideSuffixes[i]);
            return side;
        }
        files[i]->present = true;
        files[i]->size = static_cast<std::int64_t>(status.st_size);
    }
    return side;
}

// A WAL database no process has open: no -shm, and no -wal or an empty one.
constexpr bool Unused(const SideFiles& side) {
    return !side.shm.present && (!side.wal.present || side.wal.size == 0);
}

// Whether the ordinary open of a WAL database finds both its side files and
// so creates none; else the fault of the one that stands alone.
DatabaseStatus BothSideFilesThere(const SideFiles& side) {
    if (side.wal.present && !side.shm.present) return Fault(DatabaseFault::kSideUnpaired, "-wal");
    if (side.shm.present && !side.wal.present) return Fault(DatabaseFault::kSideUnpaired, "-shm");
    return Fault(DatabaseFault::kNone);
}

// At the end of an unlocked read (or a failed step of it): the side files
// as they were, or the fault that says what changed or could not be seen.
DatabaseStatus StillUnused(std::string_view path) {
    const SideFiles side = LookBeside(path);
    if (Failed(side.fault)) return side.fault;
    if (!Unused(side)) return Fault(DatabaseFault::kChangedDuring);
    return Fault(DatabaseFault::kNone);
}

enum class ReadLock : std::uint8_t { kHeld, kBusy, kStopped, kUnsupported };

// How often a lock held by a writer is tried again while it is waited for.
constexpr int kLockRetryMs = 10;

// A read lock of SQLite's shared kind on the open file, waited for as a
// writer's lock is, and given up at a stop request.
ReadLock HoldReadLock(FileHandle handle) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSharedFirst;
    lock.l_len = kSharedSize;
    const int bound = UserDatabaseWaitMs();
    for (int waited = 0; waited <= bound; waited += kLockRetryMs) {
        if (AbortSignalled()) return ReadLock::kStopped;
        if (::fcntl(static_cast<int>(handle), F_SETLK, &lock) == 0) return ReadLock::kHeld;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return ReadLock::kUnsupported;
        ::usleep(kLockRetryMs * 1000);
    }
    return ReadLock::kBusy;
}

// The ring the reader thread reads for; none in the run's own thread.
thread_local const RowRing* readingFor = nullptr;

// Whether the work at hand is to stop: in the run's thread at a stop
// request, in the reader thread when the run wants no more rows (the
// reader sees no signal).
bool StopAsked() { return readingFor != nullptr ? readingFor->quit.load() : AbortSignalled(); }

// SQLite's wait for a writer's lock, as its busy timeout waits, but given
// up at once when the run is asked to stop, which the database notes.
int WaitForWriter(void* waiting, int tries) {
    if (StopAsked()) {
        static_cast<UserDatabase*>(waiting)->stopped = true;
        return 0;
    }
    if (tries * kLockRetryMs >= UserDatabaseWaitMs()) return 0;
    ::usleep(kLockRetryMs * 1000);
    return 1;
}

// The reader thread's body (below).
void ReadRows(void* argument);

// The database being opened, by its resolved name: SQLite's files beside it
// begin with that name.
PathBuffer openedDatabase{};

// The unix layer's open, as SQLite makes it for every file: it never waits
// (a FIFO opens at once, and is refused), takes nothing but a regular file,
// and beside the database creates nothing and follows no link to a side
// file. (Its temporary files, for a sort, lie in the temporary directory.)
int OpenWithoutWaiting(const char* path, int flags, int mode) {
    const std::string_view name(path);
    int extra = O_NONBLOCK | O_CLOEXEC;
    if (name.starts_with(openedDatabase.data())) {
        flags &= ~O_CREAT;
        for (std::string_view suffix : kSideSuffixes) {
            if (name.ends_with(suffix)) extra |= O_NOFOLLOW;
        }
    }
    const int handle = ::open(path, flags | extra, static_cast<mode_t>(mode));
    if (handle < 0) return handle;
    struct stat status;
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        errno = EACCES;
        return -1;
    }
    return handle;
}

// The unix layer gives a file it opens as root the database's owner, which
// changes a side file's status time even where the owner is already that;
// a reader that creates nothing changes no owner.
int KeepOwner(int, uid_t, gid_t) { return 0; }

// The unix layer's reads, as SQLite makes them: a failure's error is kept.
// SQLite is built with 64-bit file offsets (large-file support) on every
// machine, so its pread takes one too.
ssize_t (*systemPread)(int, void*, size_t, off64_t) = nullptr;
ssize_t (*systemPread64)(int, void*, size_t, off64_t) = nullptr;
ssize_t (*systemRead)(int, void*, size_t) = nullptr;
ssize_t Kept(ssize_t got) {
    if (got < 0 && errno != EINTR && errno != EAGAIN) failedReadError = errno;
    return got;
}
ssize_t PreadKeepingErrors(int handle, void* into, size_t count, off64_t at) {
    return Kept(systemPread(handle, into, count, at));
}
ssize_t Pread64KeepingErrors(int handle, void* into, size_t count, off64_t at) {
    return Kept(systemPread64(handle, into, count, at));
}
ssize_t ReadKeepingErrors(int handle, void* into, size_t count) {
    return Kept(systemRead(handle, into, count));
}

// SQLite's own sleeps (the WAL's retries) in slices that end at a stop
// request; the retries then fail at once.
int (*systemSleep)(sqlite3_vfs*, int) = nullptr;
int SleepUnlessStopped(sqlite3_vfs* vfs, int microseconds) {
    constexpr int kSlice = 10'000;
    int slept = 0;
    while (slept < microseconds && !StopAsked()) {
        const int now = microseconds - slept < kSlice ? microseconds - slept : kSlice;
        systemSleep(vfs, now);
        slept += now;
    }
    return slept;
}

// The system's file layer with those calls; made once.
constexpr const char* kReaderVfs = "quilmet-reader";
bool PrepareReaderVfs() {
    static sqlite3_vfs vfs{};
    static bool made = false;
    if (made) return true;
    sqlite3_vfs* system = sqlite3_vfs_find("unix");
    if (system == nullptr || system->iVersion < 3 || system->xSetSystemCall == nullptr)
        return false;
    if (system->xSetSystemCall(
            system, "open", reinterpret_cast<sqlite3_syscall_ptr>(OpenWithoutWaiting)) != SQLITE_OK)
        return false;
    if (system->xSetSystemCall(system, "fchown",
                               reinterpret_cast<sqlite3_syscall_ptr>(KeepOwner)) != SQLITE_OK)
        return false;
    // Each read call the layer has (it uses one of them), its failures kept.
    const auto keep = [&](const char* name, auto& original, auto replacement) {
        sqlite3_syscall_ptr call = system->xGetSystemCall(system, name);
        if (call == nullptr) return;
        original = reinterpret_cast<std::remove_reference_t<decltype(original)>>(call);
        system->xSetSystemCall(system, name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
    };
    keep("pread", systemPread, PreadKeepingErrors);
    keep("pread64", systemPread64, Pread64KeepingErrors);
    keep("read", systemRead, ReadKeepingErrors);
    vfs = *system;
    vfs.zName = kReaderVfs;
    systemSleep = system->xSleep;
    vfs.xSleep = SleepUnlessStopped;
    made = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return made;
}

// The library's heap and the limits of what it takes from the file and of
// what it is asked: far above any board's, far below what could hold the
// run up.
constexpr sqlite3_int64 kSoftHeapLimit = sqlite3_int64{3} << 20;
constexpr sqlite3_int64 kHardHeapLimit = sqlite3_int64{6} << 20;
struct Limit {
    int id;
    int value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_LENGTH, 1'000'000},  // a value or a row: NG's are under 1 KB
    {SQLITE_LIMIT_SQL_LENGTH, 100'000}, {SQLITE_LIMIT_COLUMN, 250},
    {SQLITE_LIMIT_EXPR_DEPTH, 20},      {SQLITE_LIMIT_COMPOUND_SELECT, 3},
    {SQLITE_LIMIT_VDBE_OP, 25'000},     {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},         {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 10}, {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// The progress handler is called every kProgressSteps instructions of the
// library's machine, so that a stop is seen within a few rows even where
// each is slow to read. A row of `users` takes a few dozen instructions,
// and may take up to kWorkPerRow calls; the first row of a read that must
// sort gets that bound once more for every user.
constexpr int kProgressSteps = 100;
constexpr std::int64_t kWorkPerRow = 1000;

// Ends the statement at a stop request (which the database notes), or
// when it works beyond its bound.
int Progress(void* argument) {
    auto& database = *static_cast<UserDatabase*>(argument);
    if (StopAsked()) database.stopped = true;
    return database.stopped || ++database.work > database.workBound ? 1 : 0;
}

// A progress call that ended the statement for its work, not a stop.
bool WorkedTooHard(const UserDatabase& database, int result) {
    return (result & 0xFF) == SQLITE_INTERRUPT && !database.stopped &&
           database.work > database.workBound;
}

DatabaseStatus Harden(UserDatabase& database) {
    sqlite3* connection = Connection(database);
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_handler(connection, WaitForWriter, &database);
    sqlite3_progress_handler(connection, kProgressSteps, Progress, &database);
    // The schema's look and the count take what the table's size asks;
    // only the rows are bounded each.
    database.workBound = INT64_MAX;
    // The file is outside input: its schema runs no function of ours, and
    // nothing in it (a trigger, a view, an extension, a virtual table's
    // module) runs at all.
    constexpr int kOff[] = {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                            SQLITE_DBCONFIG_ENABLE_VIEW,    SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION,
                            SQLITE_DBCONFIG_DQS_DDL,        SQLITE_DBCONFIG_DQS_DML};
    for (int option : kOff) {
        if (sqlite3_db_config(connection, option, 0, nullptr) != SQLITE_OK)
            return Fault(DatabaseFault::kOther);
    }
    if (sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return Fault(DatabaseFault::kOther);
    if (sqlite3_drop_modules(connection, nullptr) != SQLITE_OK) return Fault(DatabaseFault::kOther);
    for (const Limit& limit : kLimits) sqlite3_limit(connection, limit.id, limit.value);
    // Damage found where a page is read, not later.
    const int result =
        sqlite3_exec(connection, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    return FromResult(result, connection);
}

// "file:" + the resolved path (one leading slash, so no host), escaped so
// that no byte of it reads as part of a URI (`?`, `#`, `%`), + the query.
struct DatabaseUri {
    std::array<char, 3 * PathBuffer{}.size() + 32> chars{};
    DatabaseUri(std::string_view path, std::string_view query) {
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
        for (char c : query) put(c);
    }
};

// The file's absolute name with every link resolved, as SQLite names the
// file and its side files.
DatabaseStatus ResolvePath(UserDatabase& database, std::string_view path) {
    const SidePath name(path, "");
    if (::realpath(name.chars.data(), database.resolved.data()) == nullptr)
        return Fault(DatabaseFault::kCannotOpen);
    database.resolvedLength = std::strlen(database.resolved.data());
    return Fault(DatabaseFault::kNone);
}

// Which open a WAL database gets: immutable, under the read lock held on
// `file`, when no process has it open; the ordinary one when both side
// files are there; else a fault, as that open would create one.
DatabaseStatus ChooseWalOpen(UserDatabase& database, const SideFiles& side, const File& file) {
    if (!Unused(side)) return BothSideFilesThere(side);
    // The lock first, then the look again: a writer that comes after the
    // look finds the lock held, and one that came before is seen now.
    switch (HoldReadLock(file.handle)) {
        case ReadLock::kHeld: break;
        case ReadLock::kBusy: return Fault(DatabaseFault::kLocked);
        case ReadLock::kStopped: return Fault(DatabaseFault::kStopped);
        case ReadLock::kUnsupported: return Fault(DatabaseFault::kCannotLock);
    }
    const SideFiles now = LookBeside(Resolved(database));
    if (Failed(now.fault)) return now.fault;
    if (!Unused(now)) return BothSideFilesThere(now);
    database.unlocked = true;
    database.lockHandle = file.handle;
    return Fault(DatabaseFault::kNone);
}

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

// `users` is an ordinary table: not a view, not a virtual table (which
// have no pages of their own). Its absence is kNoUsersTable.
DatabaseStatus CheckUsersIsATable(UserDatabase& database) {
    sqlite3* connection = Connection(database);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(connection,
                                    "SELECT type, rootpage, sql LIKE 'create virtual%' FROM "
                                    "sqlite_schema WHERE name = 'users' COLLATE NOCASE",
                                    -1, &statement, nullptr);
    DatabaseStatus status = Fault(DatabaseFault::kNoUsersTable);
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* type = sqlite3_column_text(statement, 0);
        const std::string_view kind(reinterpret_cast<const char*>(type),
                                    type == nullptr ? 0 : sqlite3_column_bytes(statement, 0));
        if (kind == "view") {
            status = Fault(DatabaseFault::kUsersIsView);
        } else if (kind == "table" && status.fault == DatabaseFault::kNoUsersTable) {
            status = sqlite3_column_int64(statement, 1) <= 0 || sqlite3_column_int(statement, 2)
                         ? Fault(DatabaseFault::kUsersIsVirtual)
                         : Fault(DatabaseFault::kNone);
        }
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) return Failure(database, result);
    return status;
}

// The name of the column read at `index`: `id`, then the caller's columns.
std::string_view ReadColumnName(const UserDatabase& database, std::size_t index) {
    return index == 0 ? std::string_view("id") : database.columns[index - 1];
}

// Every column read, `id` included, is a plain column stored in the rows
// of `users` (PRAGMA table_xinfo: hidden 0), never one SQLite computes.
DatabaseStatus CheckColumns(UserDatabase& database) {
    sqlite3* connection = Connection(database);
    std::array<bool, kMostDatabaseColumns + 1> present{};
    const std::size_t read = database.columns.size() + 1;
    sqlite3_stmt* statement = nullptr;
    int result =
        sqlite3_prepare_v2(connection, "PRAGMA table_xinfo(users)", -1, &statement, nullptr);
    DatabaseStatus status = Fault(DatabaseFault::kNone);
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 1);
        const std::string_view name(reinterpret_cast<const char*>(text),
                                    text == nullptr ? 0 : sqlite3_column_bytes(statement, 1));
        // 1: a virtual table's hidden column, which the table does not show.
        const std::int64_t hidden = sqlite3_column_int64(statement, 6);
        if (hidden != 1) ++database.tableColumns;
        const bool plain = hidden == 0;
        for (std::size_t i = 0; i < read; ++i) {
            if (!NamesMatchIgnoringCase(name, ReadColumnName(database, i))) continue;
            present[i] = true;
            if (!plain && !Failed(status))
                status = Fault(DatabaseFault::kNotPlainColumn, ReadColumnName(database, i));
        }
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) return Failure(database, result);
    for (std::size_t i = 0; i < read; ++i) {
        if (!present[i]) return Fault(DatabaseFault::kMissingColumn, ReadColumnName(database, i));
    }
    return status;
}

DatabaseStatus CheckSchema(UserDatabase& database) {
    std::int64_t version = 0;
    if (DatabaseStatus status = QueryInteger(database, "PRAGMA user_version", version);
        Failed(status)) {
        return status;
    }
    if (DatabaseStatus status = CheckUsersIsATable(database); Failed(status)) return status;
    if (version != 1 && version != 2) return {DatabaseFault::kUnknownVersion, version, {}};
    database.schemaVersion = static_cast<std::int32_t>(version);
    return CheckColumns(database);
}

// Opens the resolved file, as chosen, on the reader's file layer.
DatabaseStatus OpenConnection(UserDatabase& database) {
    sqlite3* connection = nullptr;
    const DatabaseUri uri(Resolved(database), database.unlocked ? "?immutable=1" : "?mode=ro");
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(uri.chars.data(), &connection, flags, kReaderVfs);
    database.connection = connection;
    return FromResult(result, connection);
}

}  // namespace

int UserDatabaseWaitMs() {
    static const int wait = [] {
        const char* given = std::getenv("QUILMET_LOCK_WAIT_MS");
        char* end = nullptr;
        const long value = given == nullptr ? -1 : std::strtol(given, &end, 10);
        return given != nullptr && *given != '\0' && *end == '\0' && value >= 0 &&
                       value < kUserDatabaseWaitMs
                   ? static_cast<int>(value)
                   : kUserDatabaseWaitMs;
    }();
    return wait;
}

DatabaseStatus OpenUserDatabase(UserDatabase& database, std::string_view path, bool walMode,
                                const File& file, std::span<const std::string_view> columns) {
    database = UserDatabase{};
    database.path = FilePath{path};
    database.columns = columns;
    SelectText select{};
    if (!ComposeSelect(columns, select)) return Fault(DatabaseFault::kOther);
    if (DatabaseStatus status = ResolvePath(database, database.path.View()); Failed(status))
        return status;
    // Every side file that is there is a regular file before SQLite opens
    // any: a FIFO would hold its open for good.
    const SideFiles side = LookBeside(Resolved(database));
    if (Failed(side.fault)) return side.fault;
    if (walMode) {
        if (DatabaseStatus status = ChooseWalOpen(database, side, file); Failed(status))
            return status;
    }
    if (!PrepareReaderVfs()) return Fault(DatabaseFault::kOther);
    failedReadError = 0;
    std::memcpy(openedDatabase.data(), database.resolved.data(), database.resolvedLength + 1);
    sqlite3_soft_heap_limit64(kSoftHeapLimit);
    sqlite3_hard_heap_limit64(kHardHeapLimit);

    if (DatabaseStatus status = OpenConnection(database); Failed(status)) return status;
    if (DatabaseStatus status = Harden(database); Failed(status)) return status;
    sqlite3* connection = Connection(database);

    // One transaction for everything read: the schema, the count and every
    // row see one state of the database.
    int result = sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return Failure(database, result);
    if (DatabaseStatus status = CheckSchema(database); Failed(status)) return status;
    if (DatabaseStatus status =
            QueryInteger(database, "SELECT count(*) FROM users", database.users);
        Failed(status)) {
        return status;
    }
    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(connection, select.data(), -1, &statement, nullptr);
    database.statement = statement;
    if (result != SQLITE_OK) return Failure(database, result);
    // The first row may wait for a sort of all of them.
    database.work = 0;
    database.workBound = kWorkPerRow * (database.users + 1);

    // From here the reader thread alone uses the connection, until it ends.
    database.rows = new (std::nothrow) RowRing;
    if (database.rows == nullptr) return Fault(DatabaseFault::kOther);
    database.rows->running = SystemStartHelperThread(database.rows->reader, ReadRows, &database);
    return Fault(DatabaseFault::kNone);
}

namespace {

// The rows ended other than where they were counted to: pages a writer
// changed under an unlocked read look corrupt or missing, and that writer
// is the cause to name (or the look-up that could not tell).
DatabaseStatus EndedWrongly(UserDatabase& database, int result) {
    if (WorkedTooHard(database, result)) return Fault(DatabaseFault::kBeyondLimits);
    if (database.unlocked) {
        if (DatabaseStatus status = StillUnused(Resolved(database)); Failed(status)) return status;
    }
    if (result == SQLITE_ROW || result == SQLITE_DONE) return Fault(DatabaseFault::kCorrupt);
    return Failure(database, result);
}

// Copies the used part of the row made, up to its `kept` bytes of texts,
// into its slot. The slot was last read by the run, in another
// core's cache: plain stores would each wait for its lines to come back.
// Where the processor has them, stores that bypass the caches write it
// without fetching it; the run then reads it from memory, in order.
void HandOver(const DatabaseRow& made, std::size_t kept, DatabaseRow& slot) {
    // The values and the bytes, one run of whole 16-byte pieces: a slot
    // has room for the last piece's rest.
    const std::size_t used = offsetof(DatabaseRow, bytes) + kept;
    static_assert(sizeof(RowRing::Slot) >= sizeof(DatabaseRow) + 15);
#if defined(__x86_64__)
    const auto* in = reinterpret_cast<const __m128i*>(&made);
    auto* out = reinterpret_cast<__m128i*>(&slot);
    for (std::size_t i = 0; i < (used + 15) / 16; ++i)
        _mm_stream_si128(out + i, _mm_load_si128(in + i));
#else
    std::memcpy(&slot, &made, used);
#endif
}

// Orders the rows handed over before the count that gives them to the run.
void FenceHandedOver() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
}

// Steps to the next row and copies it into its slot: each value fetched
// once and read from there, as every column call of the library costs a
// look-up of its own.
int ReadAhead(UserDatabase& database, RowRing& ring) {
    using Kind = DatabaseValue::Kind;
    sqlite3_stmt* statement = Statement(database);
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW) return result;
    database.work = 0;
    database.workBound = kWorkPerRow;
    DatabaseRow& row = ring.staged.row;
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
    HandOver(row, kept, ring.slots[ring.filled % kRingRows].row);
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
    FenceHandedOver();
    ring.published.store(filled);
    WakeIfDue(ring, ring.runWaits, ring.runWants, filled);
}

// The reader thread: rows into the ring until the statement ends or the
// run wants no more. Signals are blocked in it; it makes the library's
// reads and nothing else.
void ReadRows(void* argument) {
    UserDatabase& database = *static_cast<UserDatabase*>(argument);
    RowRing& ring = *database.rows;
    readingFor = &ring;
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
    if (ring.seen >= wanted) return true;
    ring.seen = ring.published.load(std::memory_order_acquire);
    if (ring.seen >= wanted) return true;
    if (!ring.running) {
        // No thread: the run reads each row itself, up to the end (a step
        // after it would start the statement again).
        if (ring.ended.load()) return true;
        const int result = ReadAhead(database, ring);
        if (result == SQLITE_ROW) {
            ring.filled = ring.seen = wanted;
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
    ring.seen = ring.published.load();
    return true;
}

}  // namespace

DatabaseStatus ReadUserRow(UserDatabase& database, const DatabaseRow*& row) {
    RowRing& ring = *database.rows;
    // The row given before is done with now.
    FreeGiven(ring, false);
    if (!WaitForRow(database, ring)) return Fault(DatabaseFault::kStopped);
    if (ring.seen == ring.given) return EndedWrongly(database, ring.endResult);
    row = &ring.slots[ring.given % kRingRows].row;
    ++ring.given;
    return Fault(DatabaseFault::kNone);
}

DatabaseStatus FinishUserDatabase(UserDatabase& database) {
    RowRing& ring = *database.rows;
    // The row given before is done with now.
    FreeGiven(ring, false);
    if (!WaitForRow(database, ring)) return Fault(DatabaseFault::kStopped);
    if (ring.seen != ring.given) return EndedWrongly(database, SQLITE_ROW);
    if (ring.endResult != SQLITE_DONE) return EndedWrongly(database, ring.endResult);
    if (database.unlocked) return StillUnused(Resolved(database));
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
