/*
 * Builds the environment that preloads the fault library into a run, and turns the text report
 * written at the run's exit into a FaultReport. Between the two, HeldCallReached can be polled
 * while the run is still going. The report path links them, as the held mark's name is derived
 * from it.
 */
#include "fault_injection.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quilmet::testing {

std::vector<std::string> FaultEnvironment(std::string_view fault,
                                          const std::filesystem::path& report,
                                          bool noUnnamedFiles) {
    // An empty fault still sets QUILMET_FAULT, but the library cannot parse it and injects
    // nothing.
    std::vector<std::string> environment = {
        std::string("LD_PRELOAD=") + QUILMET_FAULT_LIBRARY,
        "QUILMET_FAULT=" + std::string(fault),
        "QUILMET_FAULT_REPORT=" + report.string(),
        "QUILMET_FAULT_HELD_MARK=" + HeldMarkOf(report).string(),
        std::string("QUILMET_FAULT_NO_TMPFILE=") + (noUnnamedFiles ? "1" : "0"),
    };
    // AddressSanitizer wants its run time first among the loaded libraries;
    // the preloaded one comes before it, harmlessly.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string options = sanitizer != nullptr ? sanitizer : "";
    // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
    environment.push_back("ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") +
                          "verify_asan_link_order=0");
    return environment;
}

std::filesystem::path HeldMarkOf(const std::filesystem::path& report) {
    std::filesystem::path mark = report;
    // += appends without a separator, so "out/report" gives "out/report.held", a sibling file.
    mark += ".held";
    return mark;
}

bool HeldCallReached(const std::filesystem::path& report) {
    std::error_code error;
    // With the error_code overload a failed look-up yields false instead of throwing.
    return std::filesystem::exists(HeldMarkOf(report), error);
}

FaultReport ReadFaultReport(const std::filesystem::path& report) {
    FaultReport result;
    std::ifstream file(report);
    std::string line;
    // A report that cannot be opened skips the loop, leaving the defaults such as lateWrites -1.
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind, family;
        // In "late writes 2" this takes up "writes", leaving the count next.
        words >> kind >> family;
        if (kind == "calls") {
            words >> result.calls[family];
        } else if (kind == "file") {
            std::string name;
            words >> name;
            words >> result.fileCalls[family + " " + name];
        } else if (kind == "failed") {
            result.threadAllocationFailed = true;
        } else if (kind == "late") {
            words >> result.lateWrites;
        } else if (kind == "closes") {
            words >> result.closesHeld;
        } else if (kind == "injected") {
            std::string call, effect;
            // The path runs to the line's end, so it may contain spaces; std::ws drops the
            // separator before it.
            words >> call >> effect >> std::ws;
            std::getline(words, result.injectedPath);
            result.injected = true;
        }
    }
    return result;
}

}  // namespace quilmet::testing
