// Runs ended from outside: a stop signal while the program waits inside a
// system call or behind a write of the table that does not return, and
// SIGKILL while the table is being written. Neither may leave anything but
// the inputs and the previous table.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "fault_injection.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::KilledUnlessFinished;
using quilmet::testing::kUserRecordSize;
using quilmet::testing::PreviousTable;
using quilmet::testing::RunningQuilmet;
using quilmet::testing::RunOptions;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::WindowRow;

void Pause(long microseconds) {
    struct timespec pause = {0, microseconds * 1000};
    ::nanosleep(&pause, nullptr);
}

// True once the program has ended, waiting at most `seconds`.
bool EndsWithin(const RunningQuilmet& running, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!quilmet::testing::HasEnded(running)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pause(2000);
    }
    return true;
}

// Waits until the program is blocked in `call` (the open or the read of a
// FIFO), where only a signal can end the wait.
::testing::AssertionResult WaitUntilBlockedIn(const RunningQuilmet& running, long call) {
    for (int tries = 0; tries < 20000; ++tries) {
        if (quilmet::testing::HasEnded(running))
            return ::testing::AssertionFailure() << "the run ended";
        if (quilmet::testing::BlockedInCall(running, call)) return ::testing::AssertionSuccess();
        Pause(1000);
    }
    return ::testing::AssertionFailure() << "the run never blocked in call " << call;
}

// Sends `signal` and waits for the end, at most 20 s; after that the run is
// killed, and the answer is false.
bool EndsBySignal(const RunningQuilmet& running, int signal) {
    if (::kill(running.pid, signal) != 0) return false;
    const bool ended = EndsWithin(running, 20);
    if (!ended) ::kill(running.pid, SIGKILL);
    return ended;
}

// A board of `users` empty users, without taking the disk space (a sparse
// file), with the shipped template, an empty configuration and a previous table.
void PlaceLargeBoard(const ScratchDir& dir, long long users) {
    quilmet::testing::PlaceShippedTemplate(dir);
    dir.Write("QUILMET.CFG", "");
    dir.Write("USERLOG.DBF", PreviousTable());
    dir.Write("USER.BBS", "");
    fs::resize_file(dir / "USER.BBS", users * static_cast<long long>(kUserRecordSize));
}

// The end of a run that a stop signal ended: the operator's abort, and the
// directory as it was before the run, the previous table in it.
void ExpectAbortLeavingNothing(const RunResult& result, const ScratchDir& dir,
                               const std::vector<std::string>& before) {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 9) << "row 20: " << ScreenRow(result.out, 20);
    EXPECT_EQ(ScreenRow(result.out, 20), WindowRow("Abort requested by user......"));
    EXPECT_EQ(result.err, "quilmet: Abort requested by user......\n");
    EXPECT_EQ(dir.Names(), before) << "no table may appear and no temporary file stay";
    EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
}

// ------------------------------------------------------------------ stop signals

// A stop signal must end a run that waits in a call that never returns by
// itself (a FIFO as QUILMET.CFG, a hung network mount): as the operator's
// abort, with the files closed and no temporary table.
TEST(AbruptEnd, StopSignalEndsARunBlockedInACall) {
    const struct {
        const char* name;
        bool writer;  // a writer holds the FIFO open without writing: the read blocks
        int signal;
    } cases[] = {
        {"the open of a FIFO without a writer, SIGTERM", false, SIGTERM},
        {"the open of a FIFO without a writer, SIGINT", false, SIGINT},
        {"the read of a FIFO that stays silent, SIGTERM", true, SIGTERM},
        {"the read of a FIFO that stays silent, SIGHUP", true, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        quilmet::testing::PlaceShippedTemplate(dir);
        dir.Write("USER.BBS", std::string(2 * kUserRecordSize, '\0'));
        dir.Write("USERLOG.DBF", PreviousTable());
        const fs::path fifo = dir / "QUILMET.CFG";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        const std::vector<std::string> before = dir.Names();

        RunningQuilmet running = quilmet::testing::StartQuilmet(dir);
        const KilledUnlessFinished guard{running};
        int writer = -1;
        if (c.writer) {
            writer = quilmet::testing::OpenFifoOnceRead(fifo, running);
            ASSERT_GE(writer, 0) << std::strerror(errno);
        }
        ASSERT_TRUE(WaitUntilBlockedIn(running, c.writer ? SYS_read : SYS_openat));
        const bool ended = EndsBySignal(running, c.signal);
        if (writer >= 0) ::close(writer);

        const RunResult result = quilmet::testing::FinishQuilmet(running);

        ASSERT_TRUE(ended) << "the signal did not end the run";
        ExpectAbortLeavingNothing(result, dir, before);
    }
}

// A stop signal in the middle of a large run, while the table's writer
// thread sends its blocks: the writer is stopped and joined, and the run
// ends as the operator's abort, leaving no table, named or unnamed.
TEST(AbruptEnd, StopSignalEndsALargeRunWhileItsTableIsWritten) {
    constexpr long long kUsers = 300000;
    const struct {
        const char* name;
        int signal;
        bool named;  // the table under a temporary name, as without O_TMPFILE
    } cases[] = {
        {"SIGTERM, an unnamed table", SIGTERM, false},
        {"SIGINT, an unnamed table", SIGINT, false},
        {"SIGHUP, a named temporary table", SIGHUP, true},
        {"SIGTERM, a named temporary table", SIGTERM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir reports;
        PlaceLargeBoard(dir, kUsers);
        const std::vector<std::string> before = dir.Names();
        RunOptions options;
        if (c.named)
            options.environment = quilmet::testing::FaultEnvironment("", reports / "report", true);

        RunningQuilmet running = quilmet::testing::StartQuilmet(dir, options);
        const KilledUnlessFinished guard{running};
        // Past the first block, which the run sends itself.
        while (!quilmet::testing::HasEnded(running) &&
               quilmet::testing::BytesWritten(running) < (4 << 20)) {
            Pause(200);
        }
        const bool ended = EndsBySignal(running, c.signal);
        const RunResult result = quilmet::testing::FinishQuilmet(running);

        ASSERT_TRUE(ended) << "the signal did not end the run";
        ExpectAbortLeavingNothing(result, dir, before);
    }
}

// As a batch job's time limit ends a run: `timeout 1 quilmet`.
TEST(AbruptEnd, TimeoutEndsARunWaitingForItsConfiguration) {
    ScratchDir dir;
    quilmet::testing::PlaceShippedTemplate(dir);
    dir.Write("USER.BBS", std::string(2 * kUserRecordSize, '\0'));
    ASSERT_EQ(::mkfifo((dir / "QUILMET.CFG").c_str(), 0600), 0) << std::strerror(errno);
    const std::vector<std::string> before = dir.Names();
    RunOptions options;
    // The exit status is the program's own; without an answer to the
    // SIGTERM, SIGKILL follows 10 s later.
    options.launcher = {"timeout", "--preserve-status", "--kill-after=10", "1"};

    const RunResult result = quilmet::testing::RunQuilmet(dir, options);

    EXPECT_EQ(result.exitCode, 9) << result.out << result.err;
    EXPECT_EQ(ScreenRow(result.out, 20), WindowRow("Abort requested by user......"));
    EXPECT_EQ(result.err, "quilmet: Abort requested by user......\n");
    EXPECT_EQ(dir.Names(), before) << "no table may appear and no temporary file stay";
}

// ------------------------------------------------------------------ a write held up

// The scratch directories of the tests that make many runs go to a tmpfs
// (/dev/shm) where there is one, so that their fsyncs cost nothing.
class ScratchOnTmpfs {
   public:
    ScratchOnTmpfs() {
        const char* previous = std::getenv("TMPDIR");
        if (previous != nullptr) previous_ = previous;
        had_ = previous != nullptr;
        if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~ScratchOnTmpfs() {
        if (had_) {
            ::setenv("TMPDIR", previous_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

   private:
    std::string previous_;
    bool had_ = false;
};

// A board of `users` users (so many that the table is written behind, or
// few enough that the run writes it itself) with a previous table.
void PlaceBoardOf(const ScratchDir& dir, int users) {
    quilmet::testing::PlaceInputs(dir, quilmet::testing::Users(users));
    dir.Write("USERLOG.DBF", PreviousTable());
}

constexpr int kWrittenBehindUsers = 20000;  // a table of 16 MiB: the writer thread
constexpr int kWrittenInPlaceUsers = 2000;  // 1.6 MiB: the run writes it itself

struct HeldRun {
    RunResult result;
    bool endedInTime = false;
    double secondsAfterSignal = 0;
    bool faultMade = false;  // the held call was reached
    long closesHeld = -1;    // of the descriptor of a call still held
};

// A board to run with one call held (a fault of inject_faults.c).
struct HeldBoard {
    const ScratchDir* dir;
    std::string fault;
    bool named;  // the table under a temporary name, as without O_TMPFILE
    std::vector<std::string> arguments = {};
};

// The longest a run may take past `signalAfterMs` to reach its held call
// before it is signalled all the same.
constexpr long kLongestWayToTheHold = 20000;

// Runs the boards side by side: each gets its SIGTERM `signalAfterMs` after
// its own start, or later once its held call waits, and `withinMs` to end;
// a run still going then is killed.
// Runs held in a call wait, so together they take the time of one.
std::vector<HeldRun> StopHeldRuns(const std::vector<HeldBoard>& boards, long signalAfterMs,
                                  long withinMs) {
    using Clock = std::chrono::steady_clock;
    const std::size_t count = boards.size();
    std::vector<ScratchDir> reports(count);
    std::vector<RunningQuilmet> running(count);  // never grows: the guards hold its elements
    std::vector<Clock::time_point> signalAt(count);
    std::vector<std::unique_ptr<KilledUnlessFinished>> guards;
    for (std::size_t i = 0; i < count; ++i) {
        RunOptions options;
        options.environment = quilmet::testing::FaultEnvironment(
            boards[i].fault, reports[i] / "report", boards[i].named);
        options.arguments = boards[i].arguments;
        running[i] = quilmet::testing::StartQuilmet(*boards[i].dir, options);
        signalAt[i] = Clock::now() + std::chrono::milliseconds(signalAfterMs);
        guards.emplace_back(new KilledUnlessFinished{running[i]});
    }
    std::vector<HeldRun> held(count);
    std::vector<Clock::time_point> signalled(count);
    std::vector<bool> sent(count, false), done(count, false);
    for (std::size_t left = count; left > 0;) {
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            if (done[i]) continue;
            if (!sent[i]) {
                // Signalled once its held call waits, however slowly the run
                // got there (a loaded machine, a sanitizer); one that never
                // gets there is signalled in the end all the same, and told.
                if (now < signalAt[i]) continue;
                if (!quilmet::testing::HeldCallReached(reports[i] / "report") &&
                    now < signalAt[i] + std::chrono::milliseconds(kLongestWayToTheHold)) {
                    continue;
                }
                signalled[i] = now;
                sent[i] = running[i].pid > 0 && ::kill(running[i].pid, SIGTERM) == 0;
                if (!sent[i]) {
                    done[i] = true;
                    --left;
                }
                continue;
            }
            const bool ended = quilmet::testing::HasEnded(running[i]);
            if (!ended && now < signalled[i] + std::chrono::milliseconds(withinMs)) continue;
            held[i].endedInTime = ended;
            held[i].secondsAfterSignal = std::chrono::duration<double>(now - signalled[i]).count();
            if (!ended) ::kill(running[i].pid, SIGKILL);
            held[i].result = quilmet::testing::FinishQuilmet(running[i]);
            const auto report = quilmet::testing::ReadFaultReport(reports[i] / "report");
            held[i].faultMade = report.injected;
            held[i].closesHeld = report.closesHeld;
            done[i] = true;
            --left;
        }
        Pause(2000);
    }
    return held;
}

// The writes of the table in an undisturbed run of the board.
long TableWrites(int users, bool named) {
    ScratchDir dir;
    ScratchDir reports;
    PlaceBoardOf(dir, users);
    RunOptions options;
    options.environment = quilmet::testing::FaultEnvironment("", reports / "report", named);
    const RunResult result = quilmet::testing::RunQuilmet(dir, options);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto report = quilmet::testing::ReadFaultReport(reports / "report");
    return report.calls.count("write") ? report.calls.at("write") : 0;
}

class HeldWrite : public ::testing::TestWithParam<int> {};

// A write of the table that does not return (a stalled NFS or USB disk, a
// FUSE file system), in the writer thread, which takes no signals, or in
// the run itself: one SIGTERM half a second in ends the run within one
// second as the operator's abort, whichever write is held, leaving the
// previous table and nothing else. Every write of an unnamed and of a named
// table, the runs side by side.
TEST_P(HeldWrite, OneStopSignalEndsTheRunWithinASecond) {
    const int users = GetParam();
    const ScratchOnTmpfs tmpfs;
    std::vector<std::string> traces;
    std::vector<HeldBoard> boards;
    std::vector<long> writes;
    for (const bool named : {false, true}) {
        writes.push_back(TableWrites(users, named));
        ASSERT_GT(writes.back(), 1);
    }
    std::vector<ScratchDir> dirs(static_cast<std::size_t>(writes[0] + writes[1]));
    for (const bool named : {false, true}) {
        for (long write = 1; write <= writes[named]; ++write) {
            traces.push_back("write " + std::to_string(write) + " of " +
                             std::to_string(writes[named]) + " of a" +
                             (named ? " named" : "n unnamed") + " table held 20 s");
            PlaceBoardOf(dirs[boards.size()], users);
            boards.push_back(
                {&dirs[boards.size()], "write:" + std::to_string(write) + ":hold=20000", named});
        }
    }
    const std::vector<std::string> before = dirs[0].Names();

    const std::vector<HeldRun> runs = StopHeldRuns(boards, 500, 1000);

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(traces[i]);
        const HeldRun& run = runs[i];
        EXPECT_TRUE(run.endedInTime) << "still running 1 s after the signal";
        EXPECT_EQ(run.result.signal, run.endedInTime ? 0 : SIGKILL);
        if (run.endedInTime) {
            EXPECT_TRUE(run.faultMade) << "the stop came before the held write";
            // The writer left in its write still writes to that handle.
            EXPECT_EQ(run.closesHeld, 0) << "the held write's handle was closed";
            EXPECT_EQ(run.result.exitCode, 9) << ScreenRow(run.result.out, 20);
            EXPECT_EQ(ScreenRow(run.result.out, 20), WindowRow("Abort requested by user......"));
            EXPECT_EQ(run.result.err, "quilmet: Abort requested by user......\n");
            EXPECT_EQ(dirs[i].Names(), before) << "no table may appear and no temporary file stay";
            EXPECT_TRUE(dirs[i].Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, HeldWrite, ::testing::Values(kWrittenBehindUsers, kWrittenInPlaceUsers),
                         [](const ::testing::TestParamInfo<int>& users) {
                             return std::to_string(users.param) + "_users";
                         });

// The fsync of the table, or of its directory, that does not return (a
// stalled disk, NFS), and which no signal interrupts: one SIGTERM half a
// second in ends the run within one second. Before the rename that is the
// operator's abort, the previous table kept and nothing left; after it
// the new table is in place, and the run is complete.
TEST(AbruptEnd, OneStopSignalEndsAHeldFsyncWithinASecond) {
    const ScratchOnTmpfs tmpfs;
    std::map<int, std::string> completeTables;
    for (const int users : {kWrittenBehindUsers, kWrittenInPlaceUsers}) {
        ScratchDir dir;
        PlaceBoardOf(dir, users);
        ASSERT_EQ(quilmet::testing::RunQuilmet(dir).exitCode, 0);
        completeTables[users] = dir.Read("USERLOG.DBF");
    }
    struct HeldSync {
        int users;
        const char* fault;
        bool tableInPlace;
    };
    const HeldSync holds[] = {
        {kWrittenBehindUsers, "fsync:1:hold=20000", false},
        {kWrittenInPlaceUsers, "fsync:1:hold=20000", false},
        {kWrittenBehindUsers, "fsync:2:hold=20000", true},
        {kWrittenInPlaceUsers, "fsync:2:hold=20000", true},
    };
    std::vector<ScratchDir> dirs(2 * std::size(holds));
    std::vector<HeldBoard> boards;
    std::vector<std::vector<std::string>> before;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const HeldSync& hold = holds[i % std::size(holds)];
        PlaceBoardOf(dirs[i], hold.users);
        boards.push_back({&dirs[i], hold.fault, i >= std::size(holds)});
        before.push_back(dirs[i].Names());
    }

    const std::vector<HeldRun> runs = StopHeldRuns(boards, 500, 1000);

    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const HeldSync& hold = holds[i % std::size(holds)];
        SCOPED_TRACE(std::to_string(hold.users) + " users, " +
                     (boards[i].named ? "named" : "unnamed") + " table, " + hold.fault);
        const HeldRun& run = runs[i];
        EXPECT_TRUE(run.faultMade) << "the run had not reached the fsync";
        EXPECT_TRUE(run.endedInTime) << "still running 1 s after the signal";
        if (!run.endedInTime) continue;
        EXPECT_EQ(dirs[i].Names(), before[i]) << "a table or a temporary file was left";
        EXPECT_EQ(run.closesHeld, 0) << "the held fsync's handle was closed";
        if (hold.tableInPlace) {
            EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
            EXPECT_TRUE(dirs[i].Read("USERLOG.DBF") == completeTables[hold.users])
                << "the new table is not in place";
        } else {
            EXPECT_EQ(run.result.exitCode, 9) << ScreenRow(run.result.out, 20);
            EXPECT_EQ(ScreenRow(run.result.out, 20), WindowRow("Abort requested by user......"));
            EXPECT_EQ(run.result.err, "quilmet: Abort requested by user......\n");
            EXPECT_TRUE(dirs[i].Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
        }
    }
}

// A run stopped while a call before the table's rename was held: it ended
// in time as the operator's abort, its directory as before (no file
// appeared, no temporary one stayed) and the previous table in place.
// False when it did not end at all (nothing more to look at).
bool EndedAsAbortBeforeTheRename(const HeldRun& held, const ScratchDir& dir,
                                 const std::vector<std::string>& before) {
    EXPECT_TRUE(held.faultMade) << "the stop came before the held call";
    EXPECT_TRUE(held.endedInTime);
    if (!held.endedInTime) return false;
    EXPECT_EQ(held.result.exitCode, 9) << ScreenRow(held.result.out, 20);
    EXPECT_EQ(held.result.err, "quilmet: Abort requested by user......\n");
    EXPECT_EQ(dir.Names(), before) << "a file appeared or a temporary one stayed";
    EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable())
        << "the table was put in place after the stop";
    return true;
}

// A stop during the table's last writes or its fsync (a slow disk makes
// them last): the table is not put in place, however the writes end. A
// stop is looked at once more just before the rename.
TEST(AbruptEnd, StopBeforeTheTableIsInPlaceNeverEndsInSuccess) {
    const ScratchOnTmpfs tmpfs;
    struct Hold {
        std::string what;
        std::string fault;
    };
    std::vector<std::string> traces;
    std::vector<ScratchDir> dirs(12);  // never grows: the boards point into it
    std::vector<HeldBoard> boards;
    for (const int users : {kWrittenBehindUsers, kWrittenInPlaceUsers}) {
        for (const bool named : {false, true}) {
            const long writes = TableWrites(users, named);
            ASSERT_GT(writes, 2);
            const Hold holds[] = {
                {"the last write but one", "write:" + std::to_string(writes - 1) + ":hold=1000"},
                {"the last write", "write:" + std::to_string(writes) + ":hold=1000"},
                {"the fsync of the table", "fsync:1:hold=1000"},
            };
            for (const Hold& hold : holds) {
                traces.push_back(std::to_string(users) + " users, " +
                                 (named ? "named" : "unnamed") + " table, " + hold.what +
                                 " held 1 s");
                PlaceBoardOf(dirs[boards.size()], users);
                boards.push_back({&dirs[boards.size()], hold.fault, named});
            }
        }
    }
    const std::vector<std::string> before = dirs[0].Names();

    const std::vector<HeldRun> runs = StopHeldRuns(boards, 200, 5000);

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(traces[i]);
        EndedAsAbortBeforeTheRename(runs[i], dirs[i], before);
    }
}

// The same with the users as CSV and JSON Lines beside the table, and
// previous versions of both: a stop while any fsync before the table's
// rename is held (the two files', the table's, the files' once more as
// they are named, their directory's as each is placed) puts no file in
// place, and takes back those already placed.
TEST(AbruptEnd, StopBeforeEveryFileIsInPlaceLeavesEveryPreviousFile) {
    const ScratchOnTmpfs tmpfs;
    const std::vector<std::string> companions = {"--csv=users.csv", "--json=users.jsonl"};
    const std::string previousCsv = "NAME\r\nthe previous list\r\n";
    const std::string previousJson = "{\"NAME\":\"the previous list\"}\n";
    constexpr int kHeldFsyncs = 7;
    std::vector<std::string> traces;
    std::vector<ScratchDir> dirs(2 * 2 * kHeldFsyncs);  // never grows: the boards point into it
    std::vector<HeldBoard> boards;
    for (const int users : {kWrittenBehindUsers, kWrittenInPlaceUsers}) {
        for (const bool named : {false, true}) {
            for (int fsync = 1; fsync <= kHeldFsyncs; ++fsync) {
                traces.push_back(std::to_string(users) + " users, " +
                                 (named ? "named" : "unnamed") + " files, fsync " +
                                 std::to_string(fsync) + " held 1 s");
                const ScratchDir& dir = dirs[boards.size()];
                PlaceBoardOf(dir, users);
                dir.Write("users.csv", previousCsv);
                dir.Write("users.jsonl", previousJson);
                boards.push_back(
                    {&dir, "fsync:" + std::to_string(fsync) + ":hold=1000", named, companions});
            }
        }
    }
    const std::vector<std::string> before = dirs[0].Names();

    const std::vector<HeldRun> runs = StopHeldRuns(boards, 200, 5000);

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(traces[i]);
        if (!EndedAsAbortBeforeTheRename(runs[i], dirs[i], before)) continue;
        EXPECT_EQ(dirs[i].Read("users.csv"), previousCsv);
        EXPECT_EQ(dirs[i].Read("users.jsonl"), previousJson);
    }
}

// ------------------------------------------------------------------ SIGKILL

// Whether the file system of `dir` gives unnamed files (O_TMPFILE), which
// vanish with the process that holds them however it ends.
bool HasUnnamedFiles(const fs::path& dir) {
    const int handle = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (handle < 0) return false;
    ::close(handle);
    return true;
}

// kill -9, a power cut or the OOM killer in the middle of a large run: no
// temporary table, holding every password, may outlive the process.
TEST(AbruptEnd, KilledRunLeavesOnlyTheInputsAndThePreviousTable) {
    constexpr long long kUsers = 500000;
    ScratchDir dir;
    if (!HasUnnamedFiles(dir.path())) {
        GTEST_SKIP() << "the file system of " << dir.path()
                     << " has no unnamed files (O_TMPFILE); there a killed run leaves its "
                        "temporary table, and this test cannot pass";
    }
    PlaceLargeBoard(dir, kUsers);
    const std::vector<std::string> before = dir.Names();

    // At a moment drawn from a fixed seed while the records are written, so
    // that a failure can be made again.
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        const long long after = std::uniform_int_distribution<long long>(8 << 10, 24 << 20)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": killed after " + std::to_string(after) +
                     " bytes written");
        RunningQuilmet running = quilmet::testing::StartQuilmet(dir);
        const KilledUnlessFinished guard{running};
        long long written = 0;
        while (!quilmet::testing::HasEnded(running) &&
               (written = quilmet::testing::BytesWritten(running)) < after) {
            Pause(200);
        }
        ASSERT_EQ(::kill(running.pid, SIGKILL), 0);
        const RunResult result = quilmet::testing::FinishQuilmet(running);

        ASSERT_EQ(result.signal, SIGKILL)
            << "the run ended before it was killed, exit " << result.exitCode;
        EXPECT_GE(written, after);
        EXPECT_EQ(dir.Names(), before) << "a temporary table outlived the killed run";
        EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
        EXPECT_EQ(fs::file_size(dir / "USER.BBS"),
                  static_cast<std::uintmax_t>(kUsers * kUserRecordSize));
    }
}

}  // namespace
