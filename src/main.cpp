// quilmet: exports a Maximus user file (USER.BBS) to a dBase III table
// (USERLOG.DBF) in the current directory.
#include <string_view>

#include "console/console.h"
#include "export/run.h"
#include "export/run_sequence.h"

namespace {

constexpr std::string_view kVersion =
    "quilmet 1.10\n"
    "Copyright (c) 2026 the QUILMET developers\n"
    "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kHelp =
    "Usage: quilmet [--help | --version]\n"
    "\n"
    "Exports the Maximus user file USER.BBS to the dBase III table USERLOG.DBF.\n"
    "Run it in the directory that holds USER.BBS, the blank template\n"
    "UL_BLANK.DBF and the configuration QUILMET.CFG; it takes no other\n"
    "arguments. Esc or Ctrl-C stops a run.\n"
    "\n"
    "Exit status: 0 done, 1 a required file is missing, 2 the template is\n"
    "wrong, 3 a malformed configuration line, 4 a file error, 9 stopped by\n"
    "the operator.\n";

constexpr std::string_view kUsage =
    "Usage: quilmet [--help | --version]\n"
    "quilmet takes no other arguments; run it in the directory of USER.BBS.\n";

constexpr int kExitUsage = 64;

// One instance for the whole run, in static storage: nothing is allocated.
quilmet::run::Run theRun;

}  // namespace

int main(int argc, char** argv) {
    using quilmet::console::WriteStandardError;
    using quilmet::console::WriteStandardOutput;

    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        WriteStandardOutput(kHelp);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        WriteStandardOutput(kVersion);
        return 0;
    }
    if (argc > 1) {
        WriteStandardError(kUsage);
        return kExitUsage;
    }

    quilmet::console::InitConsole(theRun.console);
    quilmet::run::RunExport(theRun);
}
