// The run under injected failures: one file call of the exporter fails (the
// fault-injection library, preloaded), on the sample board with a previous
// USERLOG.DBF in place. Whatever fails, a run ends in one of two ways only:
// exit 0 with the same table as an undisturbed run, or a non-zero exit with
// its message alone on row 20, the previous table and the inputs untouched,
// and no file left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "console/file_io.h"
#include "export/fatal_error.h"
#include "fault_injection.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::FaultEnvironment;
using quilmet::testing::FaultReport;
using quilmet::testing::PreviousTable;
using quilmet::testing::ReadFaultReport;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::StandardErrorLine;
using quilmet::testing::WindowRow;

const std::vector<std::string> kInputs = {"QUILMET.CFG", "UL_BLANK.DBF", "USER.BBS"};

// The files a run writes beside the table when asked for, by these options.
const std::vector<std::string> kCompanionOptions = {"--csv=users.csv", "--json=users.jsonl"};

// The sample board of examples/ with the shipped template and a previous table.
// `large`: a board of 1500 users instead, whose table passes a megabyte;
// `fresh`: no previous table, so that the new one must not replace a file;
// `companions`: previous users.csv and users.jsonl too (unless fresh).
void PlaceBoardWithPreviousTable(const ScratchDir& dir, bool large = false, bool fresh = false,
                                 bool companions = false) {
    if (large) {
        quilmet::testing::PlaceInputs(dir, quilmet::testing::Users(1500));
    } else {
        quilmet::testing::PlaceSampleBoard(dir);
    }
    if (fresh) return;
    dir.Write("USERLOG.DBF", PreviousTable());
    if (companions) {
        dir.Write("users.csv", "NAME\r\nthe previous list\r\n");
        dir.Write("users.jsonl", "{\"NAME\":\"the previous list\"}\n");
    }
}

// Every entry of the directory with its bytes.
std::map<std::string, std::string> Contents(const ScratchDir& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : dir.Names()) contents[name] = dir.Read(name);
    return contents;
}

// A run with `fault` and its report, written beside the run's directory.
struct FaultedRun {
    RunResult result;
    FaultReport report;
};

// A faulted run begun and not yet collected: runs on boards of their own go
// side by side. Killed if never finished.
struct StartedFault {
    ScratchDir reports;
    quilmet::testing::RunningQuilmet running;
    quilmet::testing::KilledUnlessFinished guard{running};
};

std::unique_ptr<StartedFault> StartWithFault(const ScratchDir& dir, std::string_view fault,
                                             bool noUnnamedFiles = false,
                                             const std::vector<std::string>& arguments = {}) {
    auto started = std::make_unique<StartedFault>();
    RunOptions options;
    options.arguments = arguments;
    options.environment = FaultEnvironment(fault, started->reports / "report", noUnnamedFiles);
    started->running = quilmet::testing::StartQuilmet(dir, options);
    return started;
}

FaultedRun FinishWithFault(StartedFault& started) {
    FaultedRun run;
    run.result = quilmet::testing::FinishQuilmet(started.running);
    run.report = ReadFaultReport(started.reports / "report");
    return run;
}

FaultedRun RunWithFault(const ScratchDir& dir, std::string_view fault, bool noUnnamedFiles = false,
                        const std::vector<std::string>& arguments = {}) {
    return FinishWithFault(*StartWithFault(dir, fault, noUnnamedFiles, arguments));
}

// An undisturbed run of the sample board: its table, its status row and
// the number of calls of each family.
struct Reference {
    std::string table;
    std::map<std::string, std::string> companions;  // by name, where the run writes them
    std::string statusRow;
    std::map<std::string, long> calls;
    std::map<std::string, long> fileCalls;
};

Reference UndisturbedRun(bool named = false, bool large = false, bool fresh = false,
                         bool companions = false) {
    ScratchDir dir;
    PlaceBoardWithPreviousTable(dir, large, fresh, companions);
    const FaultedRun run =
        RunWithFault(dir, "", named, companions ? kCompanionOptions : std::vector<std::string>{});
    Reference reference;
    if (companions) {
        for (const char* name : {"users.csv", "users.jsonl"}) {
            reference.companions[name] = dir.Read(name);
            EXPECT_NE(reference.companions[name].find("NAME"), std::string::npos) << name;
        }
    }
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    EXPECT_NE(ScreenRow(run.result.out, 20).find("No Errors"), std::string::npos) << run.result.out;
    reference.table = dir.Read("USERLOG.DBF");
    reference.statusRow = ScreenRow(run.result.out, 20);
    reference.calls = run.report.calls;
    reference.fileCalls = run.report.fileCalls;
    return reference;
}

// ------------------------------------------------------------------ the end of a run

// The table is put in place as the very last step, after every other file
// is closed and checked; a failure before it leaves the previous table, and
// the status row shows the failure alone, not over the summary.
TEST(InjectedFaults, FailureAtTheEndLeavesThePreviousTableAndShowsAlone) {
    const Reference reference = UndisturbedRun();
    const std::string lastWrite = std::to_string(reference.calls.at("write"));
    const std::string lastUserClose = std::to_string(reference.fileCalls.at("close USER.BBS"));
    const struct {
        const char* name;
        std::string fault;
        std::string message;
    } cases[] = {
        {"the user file's close fails", "close:USER.BBS#" + lastUserClose + ":EIO",
         "unknown I/O error (31) filename: USER.BBS"},
        {"the last write finds the disk full", "write:" + lastWrite + ":ENOSPC",
         "The disk seems to be full!!"},
        {"the last write stores nothing", "write:" + lastWrite + ":zero",
         "The disk seems to be full!!"},
        {"the table's fsync fails", "fsync:1:EIO", "unknown I/O error (31) filename: USERLOG.DBF"},
        {"the rename meets a read-only file system", "rename:1:EROFS",
         "File access denied: USERLOG.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceBoardWithPreviousTable(dir);
        const auto before = Contents(dir);

        const FaultedRun run = RunWithFault(dir, c.fault);

        EXPECT_TRUE(run.report.injected) << c.fault << " was never reached";
        EXPECT_EQ(run.result.exitCode, 4) << run.result.out;
        EXPECT_EQ(ScreenRow(run.result.out, 20), WindowRow("<< ERROR >> " + c.message));
        EXPECT_EQ(ScreenRow(run.result.out, 21), WindowRow(""));
        EXPECT_EQ(run.result.err, StandardErrorLine(c.message, dir));
        EXPECT_TRUE(Contents(dir) == before)
            << "the previous table or an input changed, or a file stayed";
    }
}

// A successful run syncs the table, then, once it is renamed into place, the
// directory, so that a power cut after the run cannot lose the new entry:
// with an unnamed table and with one written under a temporary name.
// Nothing is written to the table after its fsync, which must find every
// byte sent: also where a writer thread sends them (a board of 20,000).
TEST(InjectedFaults, SuccessfulRunSyncsTheTableAndThenItsDirectory) {
    for (const bool named : {false, true}) {
        for (const bool large : {false, true}) {
            SCOPED_TRACE(std::string(named ? "named temporary table" : "unnamed temporary table") +
                         (large ? ", written behind" : ""));
            ScratchDir dir;
            PlaceBoardWithPreviousTable(dir, large);
            if (large) {
                dir.Write("USER.BBS", "");
                fs::resize_file(dir / "USER.BBS", 20000 * quilmet::testing::kUserRecordSize);
            }

            const FaultedRun run = RunWithFault(dir, "", named);

            ASSERT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
            EXPECT_EQ(run.report.lateWrites, 0) << "writes to the table after its fsync";
            const std::string directory = dir.path().filename().string();
            const auto synced = run.report.fileCalls.find("fsync " + directory);
            EXPECT_TRUE(synced != run.report.fileCalls.end() && synced->second == 1)
                << "the directory " << directory << " is not synced once";
            EXPECT_EQ(run.report.calls.at("fsync"), 2) << "the table and its directory";
            EXPECT_EQ(run.report.calls.at("rename"), 1);
        }
    }
}

// ------------------------------------------------------------------ a large run

// A board large enough that the table is written behind: the run sends the
// header itself, the writer thread every later block.
constexpr long long kLargeBoardUsers = 20000;  // a table of 16.8 MB

void PlaceLargeBoardWithPreviousTable(const ScratchDir& dir) {
    quilmet::testing::PlaceShippedTemplate(dir);
    dir.Write("QUILMET.CFG", "");
    dir.Write("USERLOG.DBF", PreviousTable());
    dir.Write("USER.BBS", "");
    fs::resize_file(dir / "USER.BBS", kLargeBoardUsers * quilmet::testing::kUserRecordSize);
}

// A write that fails in the writer thread ends the run as a failed write
// always did: its message alone, exit 4, the previous table kept and no
// temporary file left, named or not. In the middle of the run the failure
// shows before the last record; at the last write, at the close. A short
// write is made whole.
TEST(InjectedFaults, WriterFailureInALargeRunKeepsThePreviousTable) {
    const std::string full = "The disk seems to be full!!";
    const std::string progressAtTheEnd =
        WindowRow("Currently converting record # " + std::to_string(kLargeBoardUsers));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed file");
        ScratchDir referenceDir;
        PlaceLargeBoardWithPreviousTable(referenceDir);
        const FaultedRun undisturbed = RunWithFault(referenceDir, "", named);
        ASSERT_EQ(undisturbed.result.exitCode, 0)
            << undisturbed.result.out << undisturbed.result.err;
        const std::string table = referenceDir.Read("USERLOG.DBF");
        const long writes = undisturbed.report.calls.at("write");
        // The header, then the writer's 256 KiB blocks.
        ASSERT_GT(writes, 30);

        const struct {
            const char* name;
            long call;
            const char* effect;
            std::string message;  // empty: the run succeeds
            bool beforeLastRecord;
        } cases[] = {
            {"a block in the middle meets a full disk", writes - 8, "ENOSPC", full, true},
            {"a block in the middle fails with EIO", writes - 8, "EIO",
             "unknown I/O error (31) filename: USERLOG.DBF", true},
            {"a block in the middle stores nothing", writes - 8, "zero", full, true},
            {"a block in the middle is stored in part", writes - 8, "short", "", false},
            {"the writer's last write meets a full disk", writes, "ENOSPC", full, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ScratchDir dir;
            PlaceLargeBoardWithPreviousTable(dir);
            const auto before = Contents(dir);

            const FaultedRun run =
                RunWithFault(dir, "write:" + std::to_string(c.call) + ":" + c.effect, named);

            ASSERT_TRUE(run.report.injected) << "the write was never made";
            ASSERT_EQ(run.result.signal, 0);
            if (c.message.empty()) {
                EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
                EXPECT_TRUE(dir.Read("USERLOG.DBF") == table) << "not the undisturbed run's table";
                continue;
            }
            EXPECT_EQ(run.result.exitCode, 4) << run.result.out;
            // The writer stops at its first failure, which is the one told.
            EXPECT_EQ(run.report.calls.at("write"), c.call) << "writes after the failed one";
            EXPECT_EQ(ScreenRow(run.result.out, 20), WindowRow("<< ERROR >> " + c.message));
            EXPECT_EQ(run.result.err, StandardErrorLine(c.message, dir));
            if (c.beforeLastRecord) {
                EXPECT_NE(ScreenRow(run.result.out, 16), progressAtTheEnd)
                    << "shown only at the end";
            }
            EXPECT_TRUE(Contents(dir) == before)
                << "the previous table or an input changed, or a file stayed";
        }
    }
}

// No memory to start the writer thread (std::bad_alloc from std::thread):
// the run writes the table itself, the same table.
TEST(InjectedFaults, WriterThreadWithoutMemoryLeavesTheWritingToTheRun) {
    ScratchDir referenceDir;
    PlaceLargeBoardWithPreviousTable(referenceDir);
    ASSERT_EQ(RunWithFault(referenceDir, "").result.exitCode, 0);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed file");
        ScratchDir dir;
        ScratchDir reports;
        PlaceLargeBoardWithPreviousTable(dir);
        RunOptions options;
        options.environment = FaultEnvironment("", reports / "report", named);
        options.environment.push_back("QUILMET_FAULT_THREAD_MEMORY=1");

        const RunResult result = RunQuilmet(dir, options);

        EXPECT_TRUE(ReadFaultReport(reports / "report").threadAllocationFailed)
            << "no thread was started";
        ASSERT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_TRUE(dir.Read("USERLOG.DBF") == referenceDir.Read("USERLOG.DBF"));
    }
}

// A look-up of USERLOG.DBF, or of the end of the link it is, that fails
// other than with "no such file" (an I/O error, no permission) leaves the
// table's place unknown: refused at once, before the table is begun, and
// by a check as by a run.
TEST(InjectedFaults, FailedLookUpOfTheTableIsRefusedAtOnce) {
    const std::string denied = "File access denied: USERLOG.DBF";
    const struct {
        const char* name;
        bool link;          // USERLOG.DBF a link to tables/T.DBF
        const char* fault;  // the look-up that fails; the first is the name's case search
    } cases[] = {
        {"the table, EIO", false, "lstat:USERLOG.DBF#2:EIO"},
        {"the table, EACCES", false, "lstat:USERLOG.DBF#2:EACCES"},
        {"a link's end, EIO", true, "lstat:T.DBF:EIO"},
        {"a link's end, EACCES", true, "lstat:T.DBF:EACCES"},
    };
    for (const auto& c : cases) {
        for (const bool check : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (check ? ", --check" : ", a run"));
            ScratchDir dir;
            PlaceBoardWithPreviousTable(dir);
            if (c.link) {
                fs::create_directory(dir / "tables");
                fs::rename(dir / "USERLOG.DBF", dir / "tables" / "T.DBF");
                fs::create_symlink("tables/T.DBF", dir / "USERLOG.DBF");
            }
            const auto before = Contents(dir);
            ScratchDir reports;
            RunOptions options;
            options.environment = FaultEnvironment(c.fault, reports / "report");
            if (check) options.arguments = {"--check"};

            const RunResult result = RunQuilmet(dir, options);

            const FaultReport report = ReadFaultReport(reports / "report");
            ASSERT_TRUE(report.injected);
            EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
            EXPECT_EQ(result.err, StandardErrorLine(denied, dir));
            EXPECT_EQ(report.calls.at("write"), 0) << "refused only once the table was written";
            if (check) {
                EXPECT_NE(
                    result.out.find("A run would end with exit code 4: << ERROR >> " + denied),
                    std::string::npos)
                    << result.out;
            }
            EXPECT_TRUE(Contents(dir) == before);
        }
    }
}

// ------------------------------------------------------------------ every call

struct Effect {
    const char* name;  // as the library takes it
    int error;         // the errno it gives, 0 for a short or empty transfer
};

constexpr Effect kErrno(const char* name, int error) { return {name, error}; }

// What each family's calls are made to return: the failures the operating
// system really gives for them, an interrupted call, and for reads and
// writes a genuine short transfer and a write that stores nothing.
const std::map<std::string, std::vector<Effect>> kEffects = {
    {"open",
     {kErrno("EACCES", EACCES), kErrno("ENOENT", ENOENT), kErrno("EMFILE", EMFILE),
      kErrno("EIO", EIO), kErrno("EINTR", EINTR), kErrno("EROFS", EROFS), kErrno("ENOSPC", ENOSPC),
      kErrno("EOPNOTSUPP", EOPNOTSUPP)}},
    {"read", {kErrno("EIO", EIO), kErrno("EINTR", EINTR), {"short", 0}}},
    {"write",
     {kErrno("EIO", EIO),
      kErrno("ENOSPC", ENOSPC),
      kErrno("EDQUOT", EDQUOT),
      kErrno("EFBIG", EFBIG),
      kErrno("EINTR", EINTR),
      {"short", 0},
      {"zero", 0}}},
    {"close", {kErrno("EIO", EIO), kErrno("ENOSPC", ENOSPC), kErrno("EINTR", EINTR)}},
    {"lseek", {kErrno("EIO", EIO), kErrno("EINVAL", EINVAL), kErrno("EINTR", EINTR)}},
    {"fsync",
     {kErrno("EIO", EIO), kErrno("ENOSPC", ENOSPC), kErrno("EROFS", EROFS),
      kErrno("EINTR", EINTR)}},
    // EINVAL and ENOSYS: a file system that cannot rename without replacing.
    {"rename",
     {kErrno("EACCES", EACCES), kErrno("EROFS", EROFS), kErrno("EXDEV", EXDEV), kErrno("EIO", EIO),
      kErrno("ENOSPC", ENOSPC), kErrno("EBUSY", EBUSY), kErrno("EINTR", EINTR),
      kErrno("EINVAL", EINVAL), kErrno("ENOSYS", ENOSYS)}},
    {"fstat", {kErrno("EIO", EIO), kErrno("EOVERFLOW", EOVERFLOW), kErrno("EINTR", EINTR)}},
    {"lstat",
     {kErrno("EIO", EIO), kErrno("ENOENT", ENOENT), kErrno("EACCES", EACCES),
      kErrno("ELOOP", ELOOP), kErrno("EINTR", EINTR)}},
    {"stat", {kErrno("EIO", EIO), kErrno("ENOENT", ENOENT), kErrno("EINTR", EINTR)}},
    {"linkat",
     {kErrno("EACCES", EACCES), kErrno("EPERM", EPERM), kErrno("ENOSPC", ENOSPC),
      kErrno("EIO", EIO), kErrno("EEXIST", EEXIST), kErrno("ENOENT", ENOENT),
      kErrno("EMLINK", EMLINK), kErrno("EINTR", EINTR)}},
    {"access",
     {kErrno("EACCES", EACCES), kErrno("EROFS", EROFS), kErrno("ENOENT", ENOENT),
      kErrno("EIO", EIO), kErrno("EINTR", EINTR)}},
    {"fchmod",
     {kErrno("EPERM", EPERM), kErrno("EROFS", EROFS), kErrno("EIO", EIO), kErrno("EINTR", EINTR)}},
    {"fchown",
     {kErrno("EPERM", EPERM), kErrno("EINVAL", EINVAL), kErrno("EIO", EIO),
      kErrno("EINTR", EINTR)}},
    {"sync_file_range",
     {kErrno("EIO", EIO), kErrno("EINVAL", EINVAL), kErrno("ENOSPC", ENOSPC),
      kErrno("ESPIPE", ESPIPE)}},
    {"statvfs", {kErrno("EIO", EIO), kErrno("ENOSYS", ENOSYS), kErrno("EINTR", EINTR)}},
    {"readlink",
     {kErrno("EIO", EIO), kErrno("EACCES", EACCES), kErrno("ENOENT", ENOENT),
      kErrno("EINTR", EINTR)}},
};

// The calls that tell which file is which: where one fails, the run cannot
// know that the table is not an input, and refuses it.
bool TellsIdentity(const std::string& family) {
    return family == "fstat" || family == "lstat" || family == "stat" || family == "readlink";
}

// The names by which the exporter may report the file of a call: an input's
// own name; a companion's, for it and its temporary names; else USERLOG.DBF
// (the table, its temporary names), or, for their directory and an unnamed
// file, any file the run writes there.
std::vector<std::string> ReportedNames(const std::string& path, bool companions) {
    const std::string file = fs::path(path).filename().string();
    std::string name = file;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& input : kInputs) {
        if (name == input) return {input};
    }
    if (!companions) return {"USERLOG.DBF"};
    for (const std::string companion : {"users.csv", "users.jsonl"}) {
        if (file == companion || file.starts_with("." + companion + ".")) return {companion};
    }
    if (name == "USERLOG.DBF" || name.starts_with(".USERLOG.DBF.")) return {"USERLOG.DBF"};
    return {"USERLOG.DBF", "users.csv", "users.jsonl"};
}

// The message of a run that `FatalError` ended for result code `code`; a
// full disk names the file when it is not the table.
std::string MessageOfIoError(std::uint8_t code, const std::string& name) {
    const quilmet::run::IoErrorReport report = quilmet::run::DescribeIoError(code, name);
    std::string message(quilmet::run::ComposeFatalMessage(report.kind, report.text, 0).View());
    if (code == quilmet::console::kIoDiskFull && name.starts_with("users.")) {
        message += " (" + name + ")";
    }
    return message;
}

struct MatrixCase {
    std::string family;
    bool named;  // the table written under a temporary name, as without O_TMPFILE
    bool fresh;  // no previous table: the new one is put in place without replacing a file
    bool companions = false;  // the users as CSV and JSON Lines beside the table, and their
                              // previous versions (unless fresh)
};

void PrintTo(const MatrixCase& matrix, std::ostream* out) {
    *out << matrix.family << (matrix.named ? ", named temporary file" : ", unnamed file")
         << (matrix.fresh ? ", no previous table" : "")
         << (matrix.companions ? ", with CSV and JSON Lines" : "");
}

class FaultMatrix : public ::testing::TestWithParam<MatrixCase> {};

// One run per call of the family and effect; every run must end in one of
// the two good ways.
TEST_P(FaultMatrix, EveryCallEndsWellOrLeavesEverythingAsItWas) {
    const MatrixCase& matrix = GetParam();
    // Only root gives the new table the old one's owner.
    if (matrix.family == "fchown" && ::geteuid() != 0) GTEST_SKIP() << "fchown is root's call only";
    // The write-back is started once a table passes a block of a megabyte.
    const bool large = matrix.family == "sync_file_range";
    const Reference reference =
        UndisturbedRun(matrix.named, large, matrix.fresh, matrix.companions);
    const std::vector<std::string> arguments =
        matrix.companions ? kCompanionOptions : std::vector<std::string>{};
    ASSERT_FALSE(HasFailure());
    const long calls = reference.calls.count(matrix.family) ? reference.calls.at(matrix.family) : 0;
    ASSERT_GT(calls, 0) << "the run makes no " << matrix.family << " call";

    // Each fault on a board of its own, two runs at a time, so that the
    // matrix keeps both cores busy beside an entry that waits.
    struct Faulted {
        std::string fault;
        const Effect* effect;
        ScratchDir dir;
        std::map<std::string, std::string> before;
        std::unique_ptr<StartedFault> started;
    };
    std::vector<std::pair<long, const Effect*>> faults;
    for (long call = 1; call <= calls; ++call) {
        for (const Effect& effect : kEffects.at(matrix.family)) faults.push_back({call, &effect});
    }
    constexpr std::size_t kSideBySide = 2;
    int failed = 0;
    for (std::size_t first = 0; first < faults.size(); first += kSideBySide) {
        std::vector<std::unique_ptr<Faulted>> begun;
        for (std::size_t at = first; at < std::min(first + kSideBySide, faults.size()); ++at) {
            auto faulted = std::make_unique<Faulted>();
            faulted->effect = faults[at].second;
            faulted->fault = matrix.family + ":" + std::to_string(faults[at].first) + ":" +
                             faulted->effect->name;
            PlaceBoardWithPreviousTable(faulted->dir, large, matrix.fresh, matrix.companions);
            faulted->before = Contents(faulted->dir);
            faulted->started =
                StartWithFault(faulted->dir, faulted->fault, matrix.named, arguments);
            begun.push_back(std::move(faulted));
        }
        for (const std::unique_ptr<Faulted>& faulted : begun) {
            const Effect& effect = *faulted->effect;
            const ScratchDir& dir = faulted->dir;
            const auto& before = faulted->before;
            SCOPED_TRACE(faulted->fault);
            const FaultedRun run = FinishWithFault(*faulted->started);
            const RunResult& result = run.result;

            ASSERT_TRUE(run.report.injected)
                << "the call was never made: the run is not repeatable";
            ASSERT_EQ(result.signal, 0) << result.out << result.err;
            const std::string row20 = ScreenRow(result.out, 20);
            if (result.exitCode == 0) {
                // Done in spite of the failure: the same table as an undisturbed run.
                auto after = before;
                after["USERLOG.DBF"] = reference.table;
                for (const auto& [name, bytes] : reference.companions) after[name] = bytes;
                EXPECT_EQ(row20, reference.statusRow);
                EXPECT_TRUE(Contents(dir) == after)
                    << "not the undisturbed run's table, or a file stayed";
            } else {
                // Failed: its message alone, and everything as it was.
                EXPECT_TRUE(Contents(dir) == before)
                    << "the previous table or an input changed, or a file stayed";
                EXPECT_EQ(ScreenRow(result.out, 21), WindowRow(""));
                const bool stat = matrix.family == "lstat" || matrix.family == "stat";
                bool right = false;
                // Refused when the identity of a file the run writes could
                // not be told from the inputs'.
                for (const std::string& written :
                     ReportedNames(matrix.companions ? "." : "USERLOG.DBF", matrix.companions)) {
                    const std::string denied = "File access denied: " + written;
                    right = right || (TellsIdentity(matrix.family) && result.exitCode == 4 &&
                                      row20 == WindowRow("<< ERROR >> " + denied) &&
                                      result.err == StandardErrorLine(denied, dir));
                }
                for (const std::string& name :
                     ReportedNames(run.report.injectedPath, matrix.companions)) {
                    std::vector<std::uint8_t> codes;
                    if (effect.error != 0)
                        codes.push_back(static_cast<std::uint8_t>(
                            quilmet::console::ResultFromSystemError(effect.error)));
                    if (std::string_view(effect.name) == "zero")
                        codes.push_back(quilmet::console::kIoDiskFull);
                    for (std::uint8_t code : codes) {
                        // Through FatalError, or the run time's stop for the few
                        // operations the program does not check itself.
                        const std::string message = MessageOfIoError(code, name);
                        right =
                            right ||
                            (result.exitCode == 4 && row20 == WindowRow("<< ERROR >> " + message) &&
                             result.err == StandardErrorLine(message, dir)) ||
                            (result.exitCode == code && row20 == WindowRow("") &&
                             result.err == "Runtime error " + std::to_string(code) + "\n");
                    }
                    // A failed look-up makes a file missing.
                    const std::string missing = "Unable to find file \"" + name + "\"";
                    right = right || (stat && result.exitCode == 1 &&
                                      row20 == WindowRow("<< ERROR >> " + missing) &&
                                      result.err == StandardErrorLine(missing, dir));
                }
                EXPECT_TRUE(right) << "exit " << result.exitCode << ", call on "
                                   << run.report.injectedPath << ", row 20:\n"
                                   << row20 << "\nstandard error: " << result.err;
            }
            if (::testing::Test::HasFailure() && ++failed >= 5) return;  // enough to see the fault
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, FaultMatrix, ::testing::ValuesIn([] {
                             std::vector<MatrixCase> cases;
                             for (const bool companions : {false, true}) {
                                 for (const bool fresh : {false, true}) {
                                     for (const bool named : {false, true}) {
                                         for (const auto& [family, effects] : kEffects) {
                                             // Made only where the table is a link (the guard's
                                             // matrix below).
                                             if (family == "stat" || family == "readlink") continue;
                                             // No link with a named file; no owner to give to a
                                             // table that replaces none.
                                             if ((named && family == "linkat") ||
                                                 (fresh && family == "fchown"))
                                                 continue;
                                             cases.push_back({family, named, fresh, companions});
                                         }
                                     }
                                 }
                             }
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<MatrixCase>& matrixCase) {
                             return matrixCase.param.family +
                                    (matrixCase.param.named ? "_named" : "_unnamed") +
                                    (matrixCase.param.fresh ? "_fresh" : "") +
                                    (matrixCase.param.companions ? "_companions" : "");
                         });

// ------------------------------------------------------------------ the guard

// USERLOG.DBF a link onto an input: the run must refuse it, and no failure
// of a call that tells which file is which, nor of any other call the run
// makes before it would create the table, may let it through. Every call of
// each family at every call number, on every kind of link onto an input.
struct GuardCase {
    std::string family;
    bool named;
};

void PrintTo(const GuardCase& guard, std::ostream* out) {
    *out << guard.family << (guard.named ? ", named temporary file" : ", unnamed file");
}

class GuardFaultMatrix : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardFaultMatrix, NoFailureLetsTheTableReplaceAnInput) {
    const GuardCase& guard = GetParam();
    long reached = 0;  // calls of the family over all links
    for (const quilmet::testing::LinkOntoInput& link : quilmet::testing::kLinksOntoInputs) {
        SCOPED_TRACE(link.name);
        ScratchDir dir;
        quilmet::testing::PlaceSampleBoard(dir);
        link.place(dir);
        const auto before = Contents(dir);
        const FaultedRun undisturbed = RunWithFault(dir, "", guard.named);
        ASSERT_EQ(undisturbed.result.exitCode, 4)
            << undisturbed.result.out << undisturbed.result.err;
        ASSERT_EQ(undisturbed.result.err,
                  StandardErrorLine("File access denied: USERLOG.DBF", dir));
        ASSERT_TRUE(Contents(dir) == before);
        const long calls = undisturbed.report.calls.count(guard.family)
                               ? undisturbed.report.calls.at(guard.family)
                               : 0;
        reached += calls;

        int failed = 0;
        for (long call = 1; call <= calls; ++call) {
            for (const Effect& effect : kEffects.at(guard.family)) {
                const std::string fault =
                    guard.family + ":" + std::to_string(call) + ":" + effect.name;
                SCOPED_TRACE(fault);
                const FaultedRun run = RunWithFault(dir, fault, guard.named);
                ASSERT_TRUE(run.report.injected)
                    << "the call was never made: the run is not repeatable";
                EXPECT_EQ(run.result.signal, 0);
                EXPECT_NE(run.result.exitCode, 0) << "the table replaced an input:\n"
                                                  << run.result.out;
                EXPECT_NE(run.result.err, "") << "a failed run says why on standard error";
                EXPECT_TRUE(Contents(dir) == before)
                    << "an input or the link changed, or a file stayed";
                if (::testing::Test::HasFailure() && ++failed >= 5) return;
                if (Contents(dir) != before) return;  // the board is spoilt for the next runs
            }
        }
    }
    EXPECT_GT(reached, 0) << "the refused runs make no " << guard.family << " call";
}

INSTANTIATE_TEST_SUITE_P(, GuardFaultMatrix, ::testing::ValuesIn([] {
                             std::vector<GuardCase> cases;
                             for (const bool named : {false, true}) {
                                 // The calls up to the refusal; the later ones are never made here.
                                 for (const char* family : {"fstat", "lstat", "stat", "readlink",
                                                            "open", "read", "close"}) {
                                     cases.push_back({family, named});
                                 }
                             }
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<GuardCase>& guardCase) {
                             return guardCase.param.family +
                                    (guardCase.param.named ? "_named" : "_unnamed");
                         });

}  // namespace
