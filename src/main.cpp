// quilmet: exports a Maximus user base (USER.BBS, or Maximus NG's user.db)
// to a dBase III table (USERLOG.DBF) in the current directory.
#include <string_view>

#include "console/console.h"
#include "console/install_location.h"
#include "console/text.h"
#include "export/check_sequence.h"
#include "export/run.h"
#include "export/run_sequence.h"

// The project's version, from the build (CMakeLists.txt's project()).
#ifndef QUILMET_VERSION
#error "QUILMET_VERSION is not defined: build with CMake"
#endif

// Where an install of this build puts the shipped files; named only when the
// program's own location does not tell (it runs from its build tree).
#ifndef QUILMET_DATA_DIR
#define QUILMET_DATA_DIR "/usr/local/share/quilmet"
#endif
namespace {

// Adjacent string literals join at compile time, so QUILMET_VERSION must be defined as a quoted
// string. A bare number such as 1.2 would not compile here.
constexpr std::string_view kVersionText =
    "quilmet " QUILMET_VERSION
    "\n"
    "Copyright (c) 2026 the QUILMET developers\n"
    "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kHelpText =
    "Usage: quilmet [--csv=FILE] [--json=FILE] [--with-passwords]\n"
    "               [--check | --help | --version]\n"
    "\n"
    "Exports the user base of a Maximus board to the dBase III table USERLOG.DBF:\n"
    "USER.BBS of Maximus 2 or 3 (240- or 460-byte records), or Maximus NG's\n"
    "SQLite database user.db, read where there is no USER.BBS or where\n"
    "USER_FILE=PATH in QUILMET.CFG names it.\n"
#ifdef _WIN32
    "This Windows build reads USER.BBS only.\n"
#endif
    "Run it in the board's directory, with the blank template UL_BLANK.DBF and\n"
    "the configuration QUILMET.CFG there. Esc or Ctrl-C stops a run.\n"
    "\n"
    "  --check      read the files as a run would, ask what a run asks of\n"
    "               USERLOG.DBF before it writes, write nothing, and tell which\n"
    "               configuration lines are not applied as written, the settings\n"
    "               in force, the template's verdict and the user count\n"
    "  --csv=FILE   also write the users as CSV to FILE (RFC 4180, UTF-8);\n"
    "               wins over CSV_FILE in QUILMET.CFG\n"
    "  --json=FILE  also write the users as JSON Lines to FILE; wins over JSON_FILE\n"
    "  --with-passwords  put PASSWORD into the CSV and JSON files, which leave it\n"
    "               out unless this or EXPORT_PASSWORDS=Y asks for it\n"
    "  -h, --help   show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status:\n"
    "  0   done (for --check: a run would succeed)\n"
    "  1   a required file is missing (QUILMET.CFG, UL_BLANK.DBF, the user base)\n"
    "  2   UL_BLANK.DBF has the wrong length or byte sum\n"
    "  3   a malformed line in QUILMET.CFG\n"
    "  4   a file error (the message names the file)\n"
    "  9   stopped by the operator (Esc, Ctrl-C, SIGINT, SIGTERM, SIGHUP, SIGQUIT)\n"
    "  64  wrong command line\n"
    "  N   \"Runtime error N\" on standard error: an operation the program does not\n"
    "      check itself failed with result code N\n"
    "\n"
    "A failed or stopped run also writes one line \"quilmet: MESSAGE\" on standard\n"
    "error, unless that is the terminal showing the screen; a message that names\n"
    "a file or a full disk ends with \" (in DIR)\", the directory the run looked\n"
    "in (for the user base, the directory it lies in). Every run writes there too\n"
    "its notes: each line of QUILMET.CFG not applied as written (at most 20) and\n"
    "what looks wrong in the user base; on the terminal showing the screen one\n"
    "line counts them instead, and --check lists them.\n"
    "\n"
#ifdef _WIN32
    "The blank template and a sample configuration come beside quilmet.exe, in\n"
    "its zip:\n"
    "  UL_BLANK.DBF\n"
    "  QUILMET.CFG\n"
#endif
    ;
constexpr std::string_view kHelpTextEnd = "Copy both into the board's directory.\n";

// The help, with the shipped files named where this program was installed,
// or, for a program run from where it was built, where they are in the
// source tree.
void WriteHelp() {
    using quilmet::console::WriteStandardOutput;
    WriteStandardOutput(kHelpText);
#ifndef _WIN32
    const quilmet::console::InstallPath program = quilmet::console::RunningProgramPath();
    const quilmet::console::InstallPath data = quilmet::console::DataDirectoryOf(program.View());
    const auto name = [](std::string_view directory, std::string_view file) {
        WriteStandardOutput("  ");
        WriteStandardOutput(directory);
        WriteStandardOutput(file);
    };
    if (data.length > 0) {
        WriteStandardOutput("The blank template and a sample configuration are installed in\n");
        name(data.View(), "/UL_BLANK.DBF\n");
        name(data.View(), "/QUILMET.CFG\n");
    } else if (const quilmet::console::InstallPath tree =
                   quilmet::console::SourceTreeOf(program.View());
               tree.length > 0) {
        WriteStandardOutput(
            "This quilmet is not installed; the blank template and a sample\n"
            "configuration are in the source tree it was built from:\n");
        name(tree.View(), "/data/UL_BLANK.DBF\n");
        name(tree.View(), "/examples/QUILMET.CFG\n");
        WriteStandardOutput("(an install puts them in " QUILMET_DATA_DIR ").\n");
    } else {
        WriteStandardOutput(
            "This quilmet is not installed; the blank template and a sample\n"
            "configuration are data/UL_BLANK.DBF and examples/QUILMET.CFG of the\n"
            "source tree it was built from (an install puts them in\n"
            "  " QUILMET_DATA_DIR ").\n");
    }
#endif
    WriteStandardOutput(kHelpTextEnd);
}

constexpr int kExitUsage = 64;

enum class Request { kRun, kCheck, kHelp, kVersion, kUsageError };

// The value of "--NAME=VALUE" into `path`; false for another argument. An
// empty value is no path: the argument is wrong.
bool ReadPathOption(std::string_view argument, std::string_view option,
                    quilmet::console::FilePath& path, bool& wrong) {
    if (!argument.starts_with(option)) return false;
    const std::string_view value = argument.substr(option.size());
    wrong = wrong || value.empty() || value.size() > path.Capacity();
    path = value;
    return true;
}

// GNU style: any unknown argument is an error; otherwise help wins over
// version, version over check.
Request ReadArguments(int argc, char** argv, std::string_view& unknown,
                      quilmet::run::Companions& companions) {
    bool help = false, version = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        bool wrong = false;
        if (ReadPathOption(argument, "--csv=", companions.options.csvFile, wrong) ||
            ReadPathOption(argument, "--json=", companions.options.jsonFile, wrong)) {
            if (wrong) {
                unknown = argument;
                return Request::kUsageError;
            }
        } else if (argument == "--with-passwords") {
            companions.optionPasswords = true;
        } else if (argument == "-h" || argument == "--help") {
            help = true;
        } else if (argument == "-V" || argument == "--version") {
            version = true;
        } else if (argument == "--check") {
            check = true;
        } else {
            unknown = argument;
            return Request::kUsageError;
        }
    }
    if (help) return Request::kHelp;
    if (version) return Request::kVersion;
    return check ? Request::kCheck : Request::kRun;
}

// One instance for the whole run, in static storage. What is allocated is
// allocated once: the ring of a large table's writer thread and the thread
// (without them the run writes the table itself); nothing per record.
quilmet::run::Run theRun;

}  // namespace

int main(int argc, char** argv) {
    using quilmet::console::WriteStandardError;
    using quilmet::console::WriteStandardOutput;

    std::string_view unknown;
    switch (ReadArguments(argc, argv, unknown, theRun.companions)) {
        case Request::kHelp: WriteHelp(); return 0;
        case Request::kVersion: WriteStandardOutput(kVersionText); return 0;
        case Request::kUsageError: {
            WriteStandardError("quilmet: unrecognized argument '");
            WriteStandardError(unknown);
            WriteStandardError("'\nTry 'quilmet --help'.\n");
            return kExitUsage;
        }
        case Request::kCheck:
            quilmet::console::InitConsole(theRun.console);
            theRun.console.output = quilmet::console::ScreenOutput::kNone;
            theRun.check.on = true;
            theRun.verdicts.form = quilmet::config::VerdictForm::kListing;
            quilmet::run::RunCheck(theRun);
        case Request::kRun:
            quilmet::console::InitConsole(theRun.console);
            quilmet::run::RunExport(theRun);
    }
}
