// A user.db is the board's input, and may be damaged or made by anything:
// whatever lies beside it or in it, a run ends at once with a message that
// names what it found (exit 4, the previous table kept), a stop ends any of
// its waits within a second (exit 9), the database's directory stays as
// found, and any spelling of its path names the file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "fault_injection.h"
#include "run_quilmet.h"
#include "user_db_board.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::Listing;
using quilmet::testing::PlaceSampleDatabase;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::Shell;
using quilmet::testing::Sql;

constexpr auto kStopBound = std::chrono::seconds(1);

RunOptions Checking(RunOptions options = {}) {
    options.arguments = {"--check"};
    return options;
}

// A run given `seconds` to end; one that does not is killed (ended false).
struct BoundedRun {
    RunResult result;
    bool ended = false;
};
BoundedRun RunWithin(const ScratchDir& board, const RunOptions& options, int seconds) {
    quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(board, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    BoundedRun run;
    // Most runs end within milliseconds: looked at often at first, then
    // every 10 ms.
    for (useconds_t pause = 100; !(run.ended = quilmet::testing::HasEnded(running)) &&
                                 std::chrono::steady_clock::now() < deadline;
         pause = std::min<useconds_t>(2 * pause, 10'000)) {
        ::usleep(pause);
    }
    if (!run.ended) ::kill(running.pid, SIGKILL);
    run.result = quilmet::testing::FinishQuilmet(running);
    return run;
}

// Both ends a bad database has: the run's, exit 4 with `message` on
// standard error (with the database's directory) and the previous table kept, and --check's, which
// says the same; neither changes anything beside the database.
void ExpectRefused(const ScratchDir& board, const RunOptions& options, const std::string& message) {
    const std::string previous = quilmet::testing::PreviousTable();
    board.Write("USERLOG.DBF", previous);
    const std::string listing = Listing(board.path());
    const BoundedRun run = RunWithin(board, options, 10);
    ASSERT_TRUE(run.ended) << "the run hung";
    EXPECT_EQ(run.result.exitCode, 4);
    EXPECT_EQ(run.result.err, "quilmet: " + message + " (in " + board.path().string() + ")\n");
    EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
    const BoundedRun check = RunWithin(board, Checking(options), 10);
    ASSERT_TRUE(check.ended) << "--check hung";
    EXPECT_EQ(check.result.exitCode, 4);
    EXPECT_NE(
        check.result.out.find("A run would end with exit code 4: << ERROR >> " + message + "\n"),
        std::string::npos)
        << check.result.out;
    EXPECT_EQ(Listing(board.path()), listing);
}

// A FIFO, a directory or a symbolic link as a side file would have SQLite
// wait in its open for good, or read another file.
TEST(UserDbSideFileTest, ASideFileThatIsNoRegularFileEndsTheRunAtOnce) {
    const struct {
        const char* journal;
        const char* side;
    } places[] = {{"delete", "-journal"}, {"wal", "-journal"}, {"wal", "-wal"}, {"wal", "-shm"}};
    for (const auto& place : places) {
        for (const char* kind : {"fifo", "directory", "link"}) {
            SCOPED_TRACE(::testing::Message()
                         << place.journal << ", " << place.side << " a " << kind);
            ScratchDir board;
            PlaceSampleDatabase(board, place.journal);
            const fs::path side = board / (std::string("user.db") + place.side);
            if (std::string_view(kind) == "fifo") {
                ASSERT_EQ(::mkfifo(side.c_str(), 0600), 0);
            } else if (std::string_view(kind) == "directory") {
                fs::create_directory(side);
            } else {
                board.Write("elsewhere", "");
                fs::create_symlink("elsewhere", side);
            }
            // A running board has both files of a WAL database.
            if (std::string_view(place.journal) == "wal" && std::string_view(place.side) != "-wal")
                board.Write("user.db-wal", "");
            ExpectRefused(board, {},
                          std::string("user.db: ") + place.side + " beside it is no regular file");
        }
    }
}

// The choice between the immutable and the ordinary open never lets SQLite
// create a file: a state it cannot be sure of ends the run instead, and
// the directory is as found in every case.
TEST(UserDbSideFileTest, TheDirectoryStaysAsFoundWhateverIsBesideTheDatabase) {
    ScratchDir sample;
    PlaceSampleDatabase(sample);
    ASSERT_EQ(RunQuilmet(sample).exitCode, 0);
    const std::string expected = sample.Read("USERLOG.DBF");
    const fs::path report = sample / "faults";

    const struct {
        const char* what;
        int writeVersion;  // header byte 18, 0: as made
        int readVersion;   // header byte 19, 0: as made
        const char* wal;   // the -wal's bytes, nullptr: none
        const char* shm;   // the -shm's bytes, nullptr: none
        const char* fault;
        const char* message;  // empty: the run gives the sample's table
    } cases[] = {
        {"a WAL header with write version 1", 1, 0, nullptr, nullptr, "", ""},
        {"a WAL header with write version 3", 3, 0, nullptr, nullptr, "", ""},
        {"an empty -wal without -shm", 0, 0, "", nullptr, "", ""},
        {"a -wal with changes but no -shm", 0, 0, "changes", nullptr, "",
         "user.db: -wal beside it but no -shm"},
        {"a -shm without -wal", 0, 0, nullptr, "", "", "user.db: -shm beside it but no -wal"},
        {"the look-up of -shm failing", 0, 0, nullptr, nullptr, "lstat:user.db-shm:EIO",
         "user.db: -shm beside it cannot be looked up"},
        {"the look-up of -wal failing", 0, 0, nullptr, nullptr, "lstat:user.db-wal:EACCES",
         "user.db: -wal beside it cannot be looked up"},
        {"the look after the lock failing", 0, 0, nullptr, nullptr, "lstat:user.db-shm#2:EIO",
         "user.db: -shm beside it cannot be looked up"},
        {"the look at the end of the read failing", 0, 0, nullptr, nullptr,
         "lstat:user.db-wal#3:EIO", "user.db: -wal beside it cannot be looked up"},
        {"the read lock failing", 0, 0, nullptr, nullptr, "lock:user.db:ENOLCK",
         "user.db: the read lock cannot be taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        PlaceSampleDatabase(board);
        if (c.writeVersion != 0 || c.readVersion != 0) {
            std::string bytes = board.Read("user.db");
            if (c.writeVersion != 0) bytes[18] = static_cast<char>(c.writeVersion);
            if (c.readVersion != 0) bytes[19] = static_cast<char>(c.readVersion);
            board.Write("user.db", bytes);
        }
        if (c.wal != nullptr) board.Write("user.db-wal", c.wal);
        if (c.shm != nullptr) board.Write("user.db-shm", c.shm);
        RunOptions options;
        if (*c.fault != '\0')
            options.environment = quilmet::testing::FaultEnvironment(c.fault, report);
        if (*c.message != '\0') {
            ExpectRefused(board, options, c.message);
            continue;
        }
        const std::string listing = Listing(board.path());
        const RunResult run = RunQuilmet(board, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(board.Read("USERLOG.DBF") == expected);
        fs::remove(board / "USERLOG.DBF");
        EXPECT_EQ(Listing(board.path()), listing);
    }
}

// Another process holding the database: it runs `script` (a Python program
// given the database's path), touches `ready` and keeps what it holds
// until the object ends.
class Holder {
   public:
    Holder(std::string_view script, const fs::path& database, const fs::path& ready) {
        const std::string command = std::string(quilmet::testing::kPython) + " -c " +
                                    quilmet::testing::Quoted(script) + " " +
                                    quilmet::testing::Quoted(database.string()) + " " +
                                    quilmet::testing::Quoted(ready.string());
        pipe_ = ::popen(command.c_str(), "w");
        for (int waited = 0; pipe_ != nullptr && !fs::exists(ready) && waited < 10000; waited += 10)
            ::usleep(10000);
        ready_ = fs::exists(ready);
    }
    ~Holder() {
        if (pipe_ != nullptr) ::pclose(pipe_);
    }
    bool Ready() const { return ready_; }

   private:
    FILE* pipe_ = nullptr;
    bool ready_ = false;
};

// The lock a WAL database's writer takes on SQLite's shared range of the
// file when it folds its WAL back, held.
constexpr std::string_view kHoldTheLock =
    "import fcntl, sys\n"
    "f = open(sys.argv[1], 'r+b')\n"
    "fcntl.lockf(f, fcntl.LOCK_EX, 510, 0x40000002)\n"
    "open(sys.argv[2], 'w').close()\n"
    "sys.stdin.read()\n";
// A connection that holds the database open, as a running board does: a
// WAL database's -wal and -shm are there while it lasts.
constexpr std::string_view kHoldItOpen =
    "import sqlite3, sys\n"
    "c = sqlite3.connect(sys.argv[1])\n"
    "c.execute('SELECT count(*) FROM users').fetchall()\n"
    "open(sys.argv[2], 'w').close()\n"
    "sys.stdin.read()\n";

// The wait for the read lock of a database no process has open is bounded
// as a writer's lock is (here shortened through QUILMET_LOCK_WAIT_MS), and
// a stop ends it; so does a stop while a read of the file is held up by a
// stalled disk, whose library tries the read again.
TEST(UserDbStopTest, AStopEndsEveryWaitOfADatabaseRunWithinASecond) {
    {
        SCOPED_TRACE("the lock held, a short bound");
        ScratchDir board;
        PlaceSampleDatabase(board);
        Holder holder(kHoldTheLock, board / "user.db", board / "ready");
        ASSERT_TRUE(holder.Ready());
        RunOptions options;
        options.environment = {"QUILMET_LOCK_WAIT_MS=300"};
        ExpectRefused(board, options, "user.db: locked by a writer for 1 s");
    }
    const struct {
        const char* what;
        bool lockHeld;
        const char* fault;
    } cases[] = {
        {"the read lock waited for", true, ""},
        {"a read of the database held up", false, "read:user.db#2:hold=20000"},
        {"a read of the database held up later", false, "read:user.db#6:hold=20000"},
    };
    // Every case's run is started at once, and all wait side by side.
    struct Waiting {
        ScratchDir board, reports;
        std::string previous;
        std::unique_ptr<Holder> holder;
        quilmet::testing::RunningQuilmet running;
        quilmet::testing::KilledUnlessFinished guard{running};
    };
    std::vector<std::unique_ptr<Waiting>> waiting;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        waiting.push_back(std::make_unique<Waiting>());
        Waiting& one = *waiting.back();
        PlaceSampleDatabase(one.board);
        one.previous = quilmet::testing::PreviousTable();
        one.board.Write("USERLOG.DBF", one.previous);
        if (c.lockHeld) {
            one.holder =
                std::make_unique<Holder>(kHoldTheLock, one.board / "user.db", one.board / "ready");
            ASSERT_TRUE(one.holder->Ready());
        }
        RunOptions options;
        if (*c.fault != '\0') {
            options.environment =
                quilmet::testing::FaultEnvironment(c.fault, one.reports / "faults");
        }
        one.running = quilmet::testing::StartQuilmet(one.board, options);
    }
    ::usleep(500'000);  // well into the wait, the last run started too
    for (std::size_t at = 0; at < waiting.size(); ++at) {
        const auto& c = cases[at];
        Waiting& one = *waiting[at];
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(quilmet::testing::HasEnded(one.running));
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(one.running.pid, SIGTERM), 0);
        while (!quilmet::testing::HasEnded(one.running) &&
               std::chrono::steady_clock::now() - stopped < std::chrono::seconds(5)) {
            ::usleep(1000);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, kStopBound);
        const RunResult run = quilmet::testing::FinishQuilmet(one.running);
        EXPECT_EQ(run.exitCode, 9) << run.err;
        EXPECT_EQ(run.err, "quilmet: Abort requested by user......\n");
        EXPECT_TRUE(one.board.Read("USERLOG.DBF") == one.previous);
        if (*c.fault != '\0') {
            EXPECT_TRUE(quilmet::testing::ReadFaultReport(one.reports / "faults").injected);
        }
    }
}

}  // namespace

namespace {

// A read of the database that the disk fails is the user file's read
// error, told as for USER.BBS, wherever in the read it comes: SQLite may
// call the page it could not read a damaged one.
TEST(UserDbReadErrorTest, ADiskReadErrorIsTheFilesReadErrorAsForUserBbs) {
    ScratchDir records, reports;
    quilmet::testing::PlaceSampleBoard(records);
    RunOptions failing;
    failing.environment = quilmet::testing::FaultEnvironment("read:USER.BBS:EIO", reports / "bbs");
    const RunResult fromRecords = RunQuilmet(records, failing);
    ASSERT_EQ(fromRecords.exitCode, 4);
    ASSERT_NE(fromRecords.err.find("USER.BBS"), std::string::npos) << fromRecords.err;
    // The sample database's reads: ours of its header, then SQLite's pages
    // (the schema, the count, the rows).
    for (const char* read : {"read:user.db#3:EIO", "read:user.db#4:EIO", "read:user.db#6:EIO"}) {
        SCOPED_TRACE(read);
        ScratchDir board;
        PlaceSampleDatabase(board);
        std::string expected = fromRecords.err;
        expected.replace(expected.find("USER.BBS"), 8, "user.db");
        const std::string directory = quilmet::testing::DirectoryAsShown(records);
        if (const std::size_t at = expected.find(directory); at != std::string::npos)
            expected.replace(at, directory.size(), quilmet::testing::DirectoryAsShown(board));
        RunOptions options;
        options.environment = quilmet::testing::FaultEnvironment(read, reports / "db");
        const std::string previous = quilmet::testing::PreviousTable();
        board.Write("USERLOG.DBF", previous);
        const RunResult run = RunQuilmet(board, options);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.err, expected);
        EXPECT_TRUE(quilmet::testing::ReadFaultReport(reports / "db").injected);
        EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
        const RunResult check = RunQuilmet(board, Checking(options));
        EXPECT_EQ(check.exitCode, 4);
        EXPECT_EQ(check.err, expected);
    }
}

// USER_FILE names the file whatever bytes its path holds: a URI's host
// (two leading slashes), its query and fragment marks, escapes, blanks and
// bytes beyond ASCII are the file's name, in both opens.
TEST(UserDbPathTest, AnySpellingOfThePathNamesTheFile) {
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    ASSERT_EQ(RunQuilmet(sample).exitCode, 0);
    const std::string expected = sample.Read("USERLOG.DBF");
    const std::string awkward = "NG ?x=1#top %41 \xE9t\xE9";
    for (std::string_view journal : {"wal", "delete"}) {
        for (const bool writerOpen : {false, true}) {
            if (writerOpen && journal != "wal") continue;
            ScratchDir board;
            quilmet::testing::PlaceShippedTemplate(board);
            fs::create_directories(board / awkward);
            // A file the escape would name if it were taken as one.
            fs::create_directories(board / "NG ?x=1#top A \xE9t\xE9");
            const fs::path database = board / awkward / "user.db";
            quilmet::testing::MakeUserDb(sample / "USER.BBS", database, 1, journal);
            std::unique_ptr<Holder> holder;
            if (writerOpen) {
                fs::remove(sample / "ready");
                holder = std::make_unique<Holder>(kHoldItOpen, database, sample / "ready");
                ASSERT_TRUE(holder->Ready());
                ASSERT_TRUE(fs::exists(board / awkward / "user.db-shm"));
            }
            const std::string absolute = (board / awkward / "user.db").string();
            const std::string spellings[] = {
                awkward + "/user.db",
                "/" + absolute,  // "//" first: no host
                absolute.substr(0, absolute.rfind('/')) + "//user.db",
                "./" + awkward + "/../" + awkward + "/user.db",
            };
            for (const std::string& spelling : spellings) {
                SCOPED_TRACE(::testing::Message()
                             << journal << (writerOpen ? ", writer" : "") << ": " << spelling);
                board.Write("QUILMET.CFG",
                            "USER_FILE=" + spelling + "\r\n" + sample.Read("QUILMET.CFG"));
                const std::string listing = Listing(board / awkward);
                const RunResult run = RunQuilmet(board);
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_TRUE(board.Read("USERLOG.DBF") == expected);
                EXPECT_EQ(Listing(board / awkward), listing);
                fs::remove(board / "USERLOG.DBF");
            }
        }
    }
}

}  // namespace

namespace {

// A `users` whose id is a plain column, not the table's key, is read in id
// order through SQLite's sort, which takes temporary files of its own in
// the temporary directory once it outgrows its memory: those it may create.
TEST(UserDbLimitsTest, ATableSortedByItsIdIsReadWhole) {
    const std::string users = quilmet::testing::ArbitraryUsers(20000, 3);
    std::string tables[2];
    for (int sorted = 0; sorted < 2; ++sorted) {
        ScratchDir board;
        quilmet::testing::PlaceInputs(board, users, "PRIV00=1\r\n");
        quilmet::testing::MakeUserDb(board / "USER.BBS", board / "user.db");
        fs::remove(board / "USER.BBS");
        if (sorted == 1) {
            Sql(board / "user.db",
                "CREATE TABLE shuffled AS SELECT * FROM users ORDER BY random(); DROP TABLE users; "
                "ALTER TABLE shuffled RENAME TO users; PRAGMA user_version = 1;");
        }
        const std::string listing = Listing(board.path());
        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        tables[sorted] = board.Read("USERLOG.DBF");
        fs::remove(board / "USERLOG.DBF");
        EXPECT_EQ(Listing(board.path()), listing);
    }
    EXPECT_TRUE(tables[0] == tables[1]);
}

}  // namespace

namespace {

// SQLite's heap is bounded: a schema that needs more of it than any
// board's (2,000 tables of 60 columns) ends the read, where it would take
// the run's memory with it.
TEST(UserDbLimitsTest, ASchemaBeyondTheHeapBoundIsRefused) {
    ScratchDir board;
    PlaceSampleDatabase(board);
    ASSERT_EQ(Shell({quilmet::testing::kPython, "-c",
                     "import sqlite3, sys\n"
                     "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                     "c.execute('BEGIN')\n"
                     "columns = ', '.join('c%d INTEGER DEFAULT 0' % j for j in range(60))\n"
                     "for i in range(2000):\n"
                     "    c.execute('CREATE TABLE t%d (%s)' % (i, columns))\n"
                     "c.execute('COMMIT')\n",
                     (board / "user.db").string()}),
              0);
    ExpectRefused(board, {}, "user.db: too large a value or too costly a read");
}

}  // namespace

namespace {

// Every file call of a database run failed in turn, one per run: whatever
// the run then does, the database's directory is exactly as found.
class UserDbFaultMatrix : public ::testing::TestWithParam<const char*> {};

TEST_P(UserDbFaultMatrix, NoFailedCallChangesTheDatabasesDirectory) {
    const std::string_view journal = GetParam();
    ScratchDir sample, reports;
    quilmet::testing::PlaceSampleBoard(sample);
    ScratchDir ng, board;
    quilmet::testing::MakeUserDb(sample / "USER.BBS", ng / "user.db", 1,
                                 journal == "delete" ? "delete" : "wal");
    std::unique_ptr<Holder> holder;
    if (journal == "wal, held open") {
        holder = std::make_unique<Holder>(kHoldItOpen, ng / "user.db", sample / "ready");
        ASSERT_TRUE(holder->Ready());
    }
    quilmet::testing::PlaceShippedTemplate(board);
    board.Write("QUILMET.CFG",
                "USER_FILE=" + (ng / "user.db").string() + "\r\n" + sample.Read("QUILMET.CFG"));
    const std::string listing = Listing(ng.path());

    RunOptions undisturbed;
    undisturbed.environment = quilmet::testing::FaultEnvironment("", reports / "all");
    ASSERT_EQ(RunQuilmet(board, undisturbed).exitCode, 0);
    const quilmet::testing::FaultReport all = quilmet::testing::ReadFaultReport(reports / "all");
    int runs = 0;
    for (const char* family :
         {"open", "read", "close", "lseek", "fstat", "lstat", "stat", "access", "lock"}) {
        const long calls = all.calls.count(family) ? all.calls.at(family) : 0;
        for (long call = 1; call <= calls; ++call) {
            const std::string fault = std::string(family) + ":" + std::to_string(call) + ":EIO";
            SCOPED_TRACE(fault);
            for (const bool check : {false, true}) {
                RunOptions options;
                options.environment = quilmet::testing::FaultEnvironment(fault, reports / "one");
                if (check) options.arguments = {"--check"};
                const BoundedRun run = RunWithin(board, options, 10);
                ASSERT_TRUE(run.ended);
                // Any end but a crash: a file error, or the run time's stop.
                EXPECT_GE(run.result.exitCode, 0) << run.result.signal << run.result.err;
                EXPECT_EQ(Listing(ng.path()), listing);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 40);
}

INSTANTIATE_TEST_SUITE_P(Journals, UserDbFaultMatrix,
                         ::testing::Values("wal", "wal, held open", "delete"));

}  // namespace
