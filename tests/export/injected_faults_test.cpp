// The run under injected failures: one file call of the exporter fails (the
// fault-injection library, preloaded), on the sample board with a previous
// USERLOG.DBF in place. Whatever fails, a run ends in one of two ways only:
// exit 0 with the same table as an undisturbed run, or a non-zero exit with
// its message alone on row 20, the previous table and the inputs untouched,
// and no file left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_io.h"
#include "export/fatal_error.h"
#include "fault_injection.h"
#include "run_quilmet.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::FaultEnvironment;
using quilmet::testing::FaultReport;
using quilmet::testing::ReadFaultReport;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;

const std::vector<std::string> kInputs = {"QUILMET.CFG", "UL_BLANK.DBF", "USER.BBS"};

// What an earlier run left: every byte value, so that any change shows.
std::string PreviousTable() {
    std::string table;
    for (int i = 0; i < 6000; ++i) table += static_cast<char>((i * 7 + 3) % 256);
    return table;
}

std::string ReadFile(const fs::path& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

// The sample board of examples/ with the shipped template and a previous table.
void PlaceSampleBoard(const ScratchDir& dir) {
    const fs::path root = quilmet::testing::SourceRoot();
    dir.Write("QUILMET.CFG", ReadFile(root / "examples" / "QUILMET.CFG"));
    dir.Write("USER.BBS", ReadFile(root / "examples" / "USER.BBS"));
    quilmet::testing::PlaceShippedTemplate(dir);
    dir.Write("USERLOG.DBF", PreviousTable());
}

// Every entry of the directory with its bytes.
std::map<std::string, std::string> Contents(const ScratchDir& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : dir.Names()) contents[name] = dir.Read(name);
    return contents;
}

// A row of the Errors / Status window holding `text` from column 13.
std::string WindowRow(const std::string& text) {
    constexpr std::size_t kInnerWidth = 58;  // columns 13 to 70
    std::string padded = text;
    if (padded.size() < kInnerWidth) padded.append(kInnerWidth - padded.size(), ' ');
    return "          │ " + padded + "│";
}

// A run with `fault` and its report, written beside the run's directory.
struct FaultedRun {
    RunResult result;
    FaultReport report;
};

FaultedRun RunWithFault(const ScratchDir& dir, std::string_view fault, bool noUnnamedFiles = false) {
    ScratchDir reports;
    RunOptions options;
    options.environment = FaultEnvironment(fault, reports / "report", noUnnamedFiles);
    FaultedRun run;
    run.result = RunQuilmet(dir, options);
    run.report = ReadFaultReport(reports / "report");
    return run;
}

// An undisturbed run of the sample board: its table, its status row and
// the number of calls of each family.
struct Reference {
    std::string table;
    std::string statusRow;
    std::map<std::string, long> calls;
    std::map<std::string, long> fileCalls;
};

Reference UndisturbedRun() {
    ScratchDir dir;
    PlaceSampleBoard(dir);
    const FaultedRun run = RunWithFault(dir, "");
    Reference reference;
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
        {"the user file's close fails", "close:USER.BBS#" + lastUserClose + ":EIO", "unknown I/O error (31) filename: USER.BBS"},
        {"the last write finds the disk full", "write:" + lastWrite + ":ENOSPC", "The disk seems to be full!!"},
        {"the last write stores nothing", "write:" + lastWrite + ":zero", "The disk seems to be full!!"},
        {"the table's fsync fails", "fsync:1:EIO", "unknown I/O error (31) filename: USERLOG.DBF"},
        {"the rename meets a read-only file system", "rename:1:EROFS", "File access denied: USERLOG.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceSampleBoard(dir);
        const auto before = Contents(dir);

        const FaultedRun run = RunWithFault(dir, c.fault);

        EXPECT_TRUE(run.report.injected) << c.fault << " was never reached";
        EXPECT_EQ(run.result.exitCode, 4) << run.result.out;
        EXPECT_EQ(ScreenRow(run.result.out, 20), WindowRow("<< ERROR >> " + c.message));
        EXPECT_EQ(ScreenRow(run.result.out, 21), WindowRow(""));
        EXPECT_TRUE(Contents(dir) == before) << "the previous table or an input changed, or a file stayed";
    }
}

}  // namespace
