// Runs of quilmet with the fault-injection library (inject_faults.c)
// preloaded: one chosen file call fails, and a report says how many calls
// of each family the run made and which one was failed.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quilmet::testing {

struct FaultReport {
    std::map<std::string, long> calls;  // by family: "open", "read", ...
    // By family and file name (the last part of its path): "close USER.BBS".
    std::map<std::string, long> fileCalls;
    long lateWrites = -1;                 // writes to a file after its fsync; -1 without a report
    long closesHeld = -1;                 // closes of a descriptor whose held call still waits
    bool threadAllocationFailed = false;  // QUILMET_FAULT_THREAD_MEMORY was made
    bool injected = false;                // the fault was reached and made
    std::string injectedPath;             // the file of the failed call
};

// The environment entries (RunOptions::environment) that preload the library
// with `fault` ("FAMILY:WHICH:EFFECT", see inject_faults.c; empty for none)
// and have the report written to `report`, which must lie outside the run's
// directory. `noUnnamedFiles`: every O_TMPFILE open fails, as on a file
// system without unnamed files.
std::vector<std::string> FaultEnvironment(std::string_view fault,
                                          const std::filesystem::path& report,
                                          bool noUnnamedFiles = false);
// The report of a finished run; empty when the run wrote none.
FaultReport ReadFaultReport(const std::filesystem::path& report);
// The file that a run with the report `report` creates once its held call
// begins to wait (see FaultEnvironment).
std::filesystem::path HeldMarkOf(const std::filesystem::path& report);
// True once the run with the report `report` is held in its held call.
bool HeldCallReached(const std::filesystem::path& report);

}  // namespace quilmet::testing
