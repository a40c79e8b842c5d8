// The whole run, end to end: the binary in a scratch directory, its screen
// read back from the text form it prints when standard output is a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::ScreenText;
using quilmet::testing::StandardErrorLine;
using quilmet::testing::Users;
using quilmet::testing::WindowRow;

// The screen after ShowBanner: the banner and both windows, still empty.
// Rows 23 to 25 stay empty and are not printed.
const std::vector<std::string> kBannerScreen = {
    "┌──────────────────────────────────────────────────────────────────────────────┐",
    "│                                                                              │",
    "│              QUILMET Userlog Exporter, Version 1.10, 23/03/95                │",
    "│                      Free software for Maximus sysops                        │",
    "│                                                                              │",
    "│     This program will export your Maximus userlog (USER.BBS) to a dBase      │",
    "│                             file (USERLOG.DBF).                              │",
    "│                                                                              │",
    "│                                                                              │",
    "└──────────────────────────────────────────────────────────────────────────────┘",
    "          ┌─╢ Progress ╟──────────────────────────────────────────────┐",
    "          │                                                           │",
    "          │                                                           │",
    "          │                                                           │",
    "          │                                                           │",
    "          │                                                           │",
    "          └───────────────────────────────────────────────────────────┘",
    "          ┌─╢ Errors / Status ╟───────────────────────────────────────┐",
    "          │                                                           │",
    "          │                                                           │",
    "          │                                                           │",
    "          └───────────────────────────────────────────────────────────┘",
};

// The banner screen with some window rows (1-based) filled in.
std::string ScreenWith(std::vector<std::pair<int, std::string>> lines) {
    std::vector<std::string> rows = kBannerScreen;
    for (const auto& [row, text] : lines) rows[static_cast<std::size_t>(row - 1)] = WindowRow(text);
    return ScreenText(rows);
}

int CountLines(const std::string& text, const std::string& line) {
    int count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, line) == 0 && end - start == line.size()) ++count;
        start = end + 1;
    }
    return count;
}

// Every way the program ends prints the screen exactly once: one banner top,
// and nothing but the 22 rows that hold something.
void ExpectOneScreen(const RunResult& result) {
    EXPECT_EQ(CountLines(result.out, kBannerScreen.front()), 1) << result.out;
    EXPECT_EQ(CountLines(result.out, kBannerScreen.back()), 2) << result.out;  // both windows
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 22) << result.out;
}

// ---------------------------------------------------------------------------
// Exact screens

TEST(RunSequence, FullScreenOfANormalRun) {
    ScratchDir dir;
    quilmet::testing::PlaceInputs(dir, Users(3));

    RunResult result = RunQuilmet(dir);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ScreenWith({
                              {12, "There are 3 users in the Maximus userlog file"},
                              {15, "Converting Maximus user data to xBase format...."},
                              {16, "Currently converting record # 3"},
                              {20, "No Errors: a total of 3 records were output"},
                          }));
    EXPECT_EQ(result.err, "");
}

// The banner's version is fixed text, which the exact screens above hold
// the program to; a new project version must come with a new banner, or
// --version and the screen would disagree.
TEST(RunSequence, BannerNamesTheProjectVersion) {
    EXPECT_NE(kBannerScreen[2].find("Version " QUILMET_VERSION ", "), std::string::npos)
        << kBannerScreen[2];
}

TEST(RunSequence, FullScreenOfAFatalEnd) {
    ScratchDir dir;
    dir.Write("QUILMET.CFG", "");
    dir.Write("USER.BBS", Users(1));

    RunResult result = RunQuilmet(dir);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, ScreenWith({{20, "<< ERROR >> Unable to find file \"UL_BLANK.DBF\""}}));
    // The screen went to a pipe: the reason reaches standard error too.
    EXPECT_EQ(result.err, "quilmet: Unable to find file \"UL_BLANK.DBF\" (in " +
                              quilmet::testing::DirectoryAsShown(dir) + ")\n");
}

// ---------------------------------------------------------------------------
// Input checks: which file is reported, in which order, and that nothing is
// created when the run ends before the output.

enum class Entry { kFile, kDirectory, kFifo };

struct Placed {
    const char* name;
    Entry entry = Entry::kFile;
};

struct InputCase {
    const char* name;
    std::vector<Placed> placed;
    const char* message;  // row 20 from column 13
    int exitCode;
};

void ExpectInputChecks(const std::vector<InputCase>& cases) {
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const Placed& placed : c.placed) {
            // Past the configuration only presence counts: the other files'
            // contents are never read.
            const bool config = std::string_view(placed.name) == "QUILMET.CFG" ||
                                std::string_view(placed.name) == "quilmet.cfg";
            switch (placed.entry) {
                case Entry::kFile: dir.Write(placed.name, config ? "" : Users(1)); break;
                case Entry::kDirectory: fs::create_directory(dir / placed.name); break;
                case Entry::kFifo:
                    ASSERT_EQ(::mkfifo((dir / placed.name).c_str(), 0600), 0)
                        << std::strerror(errno);
                    break;
            }
        }
        const std::vector<std::string> before = dir.Names();

        RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(ScreenRow(result.out, 20), WindowRow(c.message));
        EXPECT_EQ(ScreenRow(result.out, 12), kBannerScreen[11]) << "the users line is not reached";
        ExpectOneScreen(result);
        EXPECT_EQ(result.err, StandardErrorLine(c.message, dir));
        EXPECT_EQ(dir.Names(), before);
    }
}

TEST(RunSequence, InputChecks) {
    ExpectInputChecks({
        {"nothing at all: the configuration is reported first",
         {},
         "<< ERROR >> Unable to find file \"QUILMET.CFG\"",
         1},
        {"no configuration",
         {{"UL_BLANK.DBF"}, {"USER.BBS"}},
         "<< ERROR >> Unable to find file \"QUILMET.CFG\"",
         1},
        {"no template",
         {{"QUILMET.CFG"}, {"USER.BBS"}},
         "<< ERROR >> Unable to find file \"UL_BLANK.DBF\"",
         1},
        {"no user file",
         {{"QUILMET.CFG"}, {"UL_BLANK.DBF"}},
         "<< ERROR >> Unable to find file \"USER.BBS\"",
         1},
        {"neither template nor user file: only the template",
         {{"QUILMET.CFG"}},
         "<< ERROR >> Unable to find file \"UL_BLANK.DBF\"",
         1},
        {"lower-case configuration and template are found",
         {{"quilmet.cfg"}, {"ul_blank.dbf"}},
         "<< ERROR >> Unable to find file \"USER.BBS\"",
         1},
        {"user file is a directory",
         {{"QUILMET.CFG"}, {"UL_BLANK.DBF"}, {"USER.BBS", Entry::kDirectory}},
         "<< ERROR >> File access denied: USER.BBS",
         4},
    });
}

// Only a plain file is read as USER.BBS; a FIFO is refused at once, without
// waiting for a writer.
TEST(RunSequence, FifoUserFileIsRefused) {
    ExpectInputChecks({
        {"user file is a FIFO",
         {{"QUILMET.CFG"}, {"UL_BLANK.DBF"}, {"USER.BBS", Entry::kFifo}},
         "<< ERROR >> File access denied: USER.BBS",
         4},
    });
}

// ---------------------------------------------------------------------------
// The main loop over the user file.

struct LoopCase {
    const char* name;
    std::string users;
    int exitCode;
    const char* usersLine;  // row 12
    const char* progress;   // row 16
    const char* summary;    // row 20
};

TEST(RunSequence, MainLoop) {
    const LoopCase cases[] = {
        {"empty user file", Users(0), 0, "There are 0 users in the Maximus userlog file",
         "Currently converting record #", "No Errors: a total of 0 records were output"},
        {"one record, plural kept", Users(1), 0, "There are 1 users in the Maximus userlog file",
         "Currently converting record # 1", "No Errors: a total of 1 records were output"},
        {"three records", Users(3), 0, "There are 3 users in the Maximus userlog file",
         "Currently converting record # 3", "No Errors: a total of 3 records were output"},
        // The partial record is not counted, the whole ones are converted,
        // then the read of the rest fails.
        {"two records and 100 bytes", Users(2) + std::string(100, '\0'), 4,
         "There are 2 users in the Maximus userlog file", "Currently converting record # 2",
         "<< ERROR >> Program Error: Tried to read beyond eof"},
        {"less than one record", std::string(239, '\0'), 4,
         "There are 0 users in the Maximus userlog file", "Currently converting record #",
         "<< ERROR >> Program Error: Tried to read beyond eof"},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        quilmet::testing::PlaceInputs(dir, c.users);

        RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(ScreenRow(result.out, 12), WindowRow(c.usersLine));
        EXPECT_EQ(ScreenRow(result.out, 15),
                  WindowRow("Converting Maximus user data to xBase format...."));
        EXPECT_EQ(ScreenRow(result.out, 16), WindowRow(c.progress));
        EXPECT_EQ(ScreenRow(result.out, 20), WindowRow(c.summary));
        ExpectOneScreen(result);
        EXPECT_EQ(result.err, c.exitCode == 0 ? "" : StandardErrorLine(c.summary, dir));
    }
}

TEST(RunSequence, LowerCaseFileNamesAreFound) {
    ScratchDir dir;
    quilmet::testing::PlaceShippedTemplate(dir, "ul_blank.dbf");
    dir.Write("quilmet.cfg", "");
    dir.Write("user.bbs", Users(2));

    RunResult result = RunQuilmet(dir);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ScreenRow(result.out, 12),
              WindowRow("There are 2 users in the Maximus userlog file"));
    EXPECT_EQ(ScreenRow(result.out, 20), WindowRow("No Errors: a total of 2 records were output"));
    EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------
// Standard error: a nightly job that keeps only standard error learns why a
// run failed; the screen and the exit code stay as they are. (The missing
// files and the user file's own failures: the input checks and the main loop
// above; the run time's standard error stop keeps its own line alone:
// ConfigRunTest.)

TEST(RunSequence, StandardErrorTellsWhyEveryUnsuccessfulRunEnded) {
    std::string badSum = quilmet::testing::ShippedTemplate();
    ASSERT_EQ(badSum.size(), 4034u);
    badSum[100] = static_cast<char>(badSum[100] + 1);
    const struct {
        const char* name;
        std::function<void(const ScratchDir&)> place;
        int exitCode;
        std::string row20;  // from column 13
        std::string err;    // without its end
        bool namesFile;     // and so says where the run looked
    } cases[] = {
        {"no configuration", [](const ScratchDir& dir) { dir.Write("USER.BBS", Users(1)); }, 1,
         "<< ERROR >> Unable to find file \"QUILMET.CFG\"",
         "quilmet: Unable to find file \"QUILMET.CFG\"", true},
        {"a line without an equal sign",
         [](const ScratchDir& dir) {
             quilmet::testing::PlaceInputs(dir, Users(1), "CALL_LIMIT=1\nB\n");
         },
         3, "<< ERROR >> Config file error at line 2, missing equal sign",
         "quilmet: Config file error at line 2, missing equal sign", true},
        {"a template of the wrong length",
         [](const ScratchDir& dir) { quilmet::testing::PlaceInputs(dir, Users(1), "", "short"); },
         2, "<< ERROR >> UL_BLANK.DBF is incorrect length, should be 4034, but is 5",
         "quilmet: UL_BLANK.DBF is incorrect length, should be 4034, but is 5", true},
        {"a template of the wrong byte sum",
         [&](const ScratchDir& dir) { quilmet::testing::PlaceInputs(dir, Users(1), "", badSum); },
         2, "<< ERROR >> UL_BLANK.DBF checksum is invalid, should be 14586, but is 14587",
         "quilmet: UL_BLANK.DBF checksum is invalid, should be 14586, but is 14587", true},
        {"a user file that is a directory",
         [](const ScratchDir& dir) {
             quilmet::testing::PlaceInputs(dir, "");
             fs::remove(dir / "USER.BBS");
             fs::create_directory(dir / "USER.BBS");
         },
         4, "<< ERROR >> File access denied: USER.BBS", "quilmet: File access denied: USER.BBS",
         true},
        {"a partial last record",
         [](const ScratchDir& dir) { quilmet::testing::PlaceInputs(dir, Users(1) + "xyz"); }, 4,
         "<< ERROR >> Program Error: Tried to read beyond eof",
         "quilmet: Program Error: Tried to read beyond eof", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.place(dir);
        const RunResult result = RunQuilmet(dir);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(quilmet::testing::ShowsStatus(result.out, c.row20));
        const std::string where = " (in " + quilmet::testing::DirectoryAsShown(dir) + ")";
        EXPECT_EQ(result.err, c.err + (c.namesFile ? where : "") + "\n");
    }
}

// A directory whose name holds control bytes (a newline, an Esc) is named
// as the configuration's lines are shown, each such byte as \xHH: the one
// line stays one line, and no byte of it reaches a terminal as a control.
TEST(RunSequence, StandardErrorEscapesTheDirectorysControlBytes) {
    // The Windows build's program, under Wine (QUILMET_TEST_BINARY).
    if (std::getenv("QUILMET_TEST_BINARY") != nullptr) {
        GTEST_SKIP() << "a Windows name holds no control bytes";
    }
    const std::string odd = "board\nnext line\x1b[2J\x7f";
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "a run");
        ScratchDir dir;
        fs::create_directory(dir / odd);
        RunOptions options;
        options.launcher = {"/bin/sh", "-c", "cd \"$QUILMET_DIR\" && exec \"$0\" \"$@\""};
        options.environment = {"QUILMET_DIR=" + odd};
        if (check) options.arguments = {"--check"};
        const RunResult result = RunQuilmet(dir, options);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_EQ(result.err, "quilmet: Unable to find file \"QUILMET.CFG\" (in " +
                                  quilmet::testing::DirectoryAsShown(dir) +
                                  "/board\\x0Anext line\\x1B[2J\\x7F)\n");
    }
}

// A USER_FILE path with control bytes is named in every line as the
// directory is, each such byte as \xHH: in the line on standard error
// (a run's and --check's alike), the plausibility warnings and --check's
// lines on the user file.
TEST(RunSequence, LinesThatNameTheUserFileEscapeItsControlBytes) {
    if (std::getenv("QUILMET_TEST_BINARY") != nullptr) {
        GTEST_SKIP() << "a Windows name holds no control bytes";
    }
    const std::string odd = "us\x1b[2Jer\x07\x7f";
    const std::string shown = "us\\x1B[2Jer\\x07\\x7F";
    const struct {
        const char* what;
        std::optional<std::string> content;  // none: no such file
        int exitCode;
        std::string err;       // after "quilmet: ", " (in DIR)" being "%"
        std::string checkOut;  // a line --check writes on standard output
    } cases[] = {
        {"a missing file", std::nullopt, 1, "Unable to find file \"" + shown + "\" (in %)\n",
         "<< ERROR >> Unable to find file \"" + shown + "\"\n"},
        {"a corrupt database", std::string("SQLite format 3\0", 16) + std::string(200, '\xff'), 4,
         shown + ": corrupt or truncated database (in %)\n",
         "<< ERROR >> " + shown + ": corrupt or truncated database\n"},
        {"ten records of zeros", std::string(2400, '\0'), 0,
         shown + ": 10 records of zeros only (the first: record 1)\nquilmet: " + shown +
             " does not look like a Maximus user file (10 of 10 records); see quilmet --check\n",
         shown + ": 240-byte records of Maximus 2\n" + shown + ": 2400 bytes, 10 whole records"},
    };
    for (const auto& c : cases) {
        for (const bool check : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (check ? ", --check" : ", a run"));
            ScratchDir dir;
            quilmet::testing::PlaceInputs(dir, "", "USER_FILE=" + odd + "\r\n");
            fs::remove(dir / "USER.BBS");
            if (c.content) dir.Write(odd, *c.content);
            RunOptions options;
            if (check) options.arguments = {"--check"};
            const RunResult result = RunQuilmet(dir, options);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
            std::string err = "quilmet: " + c.err;
            if (const auto at = err.find('%'); at != std::string::npos) {
                err.replace(at, 1, quilmet::testing::DirectoryAsShown(dir));
            }
            // A check lists the plausibility on standard output instead.
            EXPECT_EQ(result.err, check && c.exitCode == 0 ? "" : err);
            if (check) {
                EXPECT_NE(result.out.find(c.checkOut), std::string::npos) << result.out;
            }
        }
    }
}

// A log pipe whose reader has gone (`quilmet --check | head -1`, a nightly
// job's logger that died): the exit status is still the run's own, and the
// reason of a failure still reaches standard error.
TEST(RunSequence, OutputReaderGoneChangesNeitherExitStatusNorStandardError) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool config;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a normal run", {}, true, 0, ""},
        {"a failing run", {}, false, 1, "Unable to find file \"QUILMET.CFG\""},
        {"a check that a run would pass", {"--check"}, true, 0, ""},
        {"a check that finds a file missing",
         {"--check"},
         false,
         1,
         "Unable to find file \"QUILMET.CFG\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        quilmet::testing::PlaceInputs(dir, Users(3));
        if (!c.config) fs::remove(dir / "QUILMET.CFG");
        quilmet::testing::RunOptions options;
        options.arguments = c.arguments;
        options.outputReaderGone = true;

        const RunResult result = RunQuilmet(dir, options);

        EXPECT_EQ(result.signal, 0) << "ended by a signal";
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err.empty() ? "" : StandardErrorLine(c.err, dir));
    }
}

// ---------------------------------------------------------------------------
// Command line

struct CommandLineCase {
    std::vector<std::string> arguments;
    int exitCode;
    const char* shown;  // what standard output begins with, or standard error is
};

TEST(RunSequence, CommandLine) {
    constexpr const char* kHelp =
        "Usage: quilmet [--csv=FILE] [--json=FILE] [--with-passwords]\n"
        "               [--check | --help | --version]\n";
    constexpr const char* kVersion = "quilmet " QUILMET_VERSION "\n";
    const CommandLineCase cases[] = {
        {{"--help"}, 0, kHelp},
        {{"-h"}, 0, kHelp},
        {{"--version"}, 0, kVersion},
        {{"-V"}, 0, kVersion},
        // As GNU tools do: help wins over version, version over the rest.
        {{"--version", "--help"}, 0, kHelp},
        {{"--check", "-V"}, 0, kVersion},
        {{"USER.BBS"}, 64, "quilmet: unrecognized argument 'USER.BBS'\nTry 'quilmet --help'.\n"},
        {{""}, 64, "quilmet: unrecognized argument ''\nTry 'quilmet --help'.\n"},
        {{"--help", "-x"}, 64, "quilmet: unrecognized argument '-x'\nTry 'quilmet --help'.\n"},
        {{"--version", "extra"},
         64,
         "quilmet: unrecognized argument 'extra'\nTry 'quilmet --help'.\n"},
        {{"--check", "--Check"},
         64,
         "quilmet: unrecognized argument '--Check'\nTry 'quilmet --help'.\n"},
        // The companions' options: a file, or none asked for.
        {{"--csv=users.csv", "--json=users.jsonl", "--with-passwords", "--help"}, 0, kHelp},
        {{"--csv="}, 64, "quilmet: unrecognized argument '--csv='\nTry 'quilmet --help'.\n"},
        {{"--json"}, 64, "quilmet: unrecognized argument '--json'\nTry 'quilmet --help'.\n"},
        {{"--csv", "users.csv"},
         64,
         "quilmet: unrecognized argument '--csv'\nTry 'quilmet --help'.\n"},
        {{"--json=users.jsonl", "--with-password"},
         64,
         "quilmet: unrecognized argument '--with-password'\nTry 'quilmet --help'.\n"},
    };
    for (const CommandLineCase& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        // Everything a run would use is there: an argument must stop it anyway.
        ScratchDir dir;
        quilmet::testing::PlaceInputs(dir, Users(1));
        const std::vector<std::string> before = dir.Names();

        RunOptions options;
        options.arguments = c.arguments;
        RunResult result = RunQuilmet(dir, options);

        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_EQ(result.out.substr(0, std::string_view(c.shown).size()), c.shown);
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, c.shown);
        }
        EXPECT_EQ(result.out.find("┌"), std::string::npos) << "no screen: the run did not start";
        EXPECT_EQ(dir.Names(), before);
    }
}

// The help names every user base it reads, every exit status and where the
// shipped files are.
TEST(RunSequence, HelpListsEveryExitStatusAndTheInstalledFiles) {
    ScratchDir dir;
    RunOptions options;
    options.arguments = {"--help"};
    const RunResult result = RunQuilmet(dir, options);
    ASSERT_EQ(result.exitCode, 0);
    for (const char* code :
         {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  9 ", "\n  64 ", "Runtime error N",
          "UL_BLANK.DBF\n", "QUILMET.CFG\n", "USER.BBS of Maximus 2 or 3",
          "Maximus NG's\nSQLite database user.db", "USER_FILE=PATH"}) {
        EXPECT_NE(result.out.find(code), std::string::npos) << code;
    }
}

// A program run from where it was built names the files in its source tree,
// not an install's directory, where nothing is.
TEST(RunSequence, HelpOfAProgramNotInstalledNamesTheSourceTree) {
    if (std::getenv("QUILMET_TEST_BINARY") != nullptr) {
        GTEST_SKIP() << "the Windows build names the files of its zip";
    }
    ScratchDir dir;
    RunOptions options;
    options.arguments = {"--help"};
    const RunResult result = RunQuilmet(dir, options);
    ASSERT_EQ(result.exitCode, 0);
    const std::string source = quilmet::testing::SourceRoot().string();
    EXPECT_NE(
        result.out.find("This quilmet is not installed; the blank template and a sample\n"
                        "configuration are in the source tree it was built from:\n  " +
                        source + "/data/UL_BLANK.DBF\n  " + source + "/examples/QUILMET.CFG\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("installed in\n"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::exists(quilmet::testing::SourceRoot() / "data/UL_BLANK.DBF"));
    EXPECT_TRUE(fs::exists(quilmet::testing::SourceRoot() / "examples/QUILMET.CFG"));

    // The tree is found where the program lies, not built into it: a copy
    // outside any source tree names the files by their place in one.
    fs::create_directories(dir / "elsewhere");
    fs::copy_file(quilmet::testing::QuilmetBinary(), dir / "elsewhere" / "quilmet");
    options.binary = dir / "elsewhere" / "quilmet";
    const RunResult copy = RunQuilmet(dir, options);
    ASSERT_EQ(copy.exitCode, 0);
    EXPECT_NE(copy.out.find("configuration are data/UL_BLANK.DBF and examples/QUILMET.CFG of the\n"
                            "source tree it was built from (an install puts them in\n"),
              std::string::npos)
        << copy.out;
    EXPECT_EQ(copy.out.find(source), std::string::npos) << copy.out;
}

// One binary names the shipped files where it was installed, whatever prefix
// it was built for: beside its bin directory, also when started through a link.
TEST(RunSequence, HelpNamesTheDataDirectoryOfTheInstall) {
    ScratchDir dir;
    const fs::path prefix = dir / "opt board";
    fs::create_directories(prefix / "bin");
    fs::copy_file(quilmet::testing::QuilmetBinary(), prefix / "bin" / "quilmet");
    fs::create_directories(dir / "links");
    fs::create_symlink(prefix / "bin" / "quilmet", dir / "links" / "quilmet");
    const std::string data = (prefix / "share" / "quilmet").string();
    for (const fs::path& program : {prefix / "bin" / "quilmet", dir / "links" / "quilmet"}) {
        SCOPED_TRACE(program.string());
        RunOptions options;
        options.arguments = {"--help"};
        options.binary = program;
        const RunResult result = RunQuilmet(dir, options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("installed in\n  " + data + "/UL_BLANK.DBF\n  " + data +
                                  "/QUILMET.CFG\nCopy both into the board's directory.\n"),
                  std::string::npos)
            << result.out;
    }
}

// ---------------------------------------------------------------------------
// Abort by signal
//
// The configuration file is a FIFO, so the run waits inside the configuration
// read, with its signal handlers in place, until the test has sent the
// signal and only then supplies a line. The next poll must end the run.

TEST(RunSequence, AbortBySignal) {
    const struct {
        int signal;
        std::vector<std::string> launcher;
        int exitCode;
        const char* row20;
    } cases[] = {
        {SIGINT, {}, 9, "Abort requested by user......"},
        {SIGTERM, {}, 9, "Abort requested by user......"},
        {SIGHUP, {}, 9, "Abort requested by user......"},
        {SIGQUIT, {}, 9, "Abort requested by user......"},
        // Started under nohup, a hang-up is the sysop's wish to go on.
        {SIGHUP, {"nohup"}, 0, "No Errors: a total of 2 records were output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) +
                     (c.launcher.empty() ? "" : " under nohup"));
        ScratchDir dir;
        quilmet::testing::PlaceShippedTemplate(dir);
        dir.Write("USER.BBS", Users(2));
        const std::string fifo = (dir / "QUILMET.CFG").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        const std::vector<std::string> before = dir.Names();

        quilmet::testing::RunOptions options;
        options.launcher = c.launcher;
        quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(dir, options);
        const quilmet::testing::KilledUnlessFinished guard{running};
        const int writer = quilmet::testing::OpenFifoOnceRead(fifo, running);
        if (writer < 0 && quilmet::testing::HasEnded(running)) {
            RunResult ended = quilmet::testing::FinishQuilmet(running);
            FAIL() << "the program ended without opening QUILMET.CFG, exit " << ended.exitCode
                   << "\n"
                   << ended.out;
        }
        ASSERT_GE(writer, 0) << std::strerror(errno);
        ::fcntl(writer, F_SETFL, 0);
        ASSERT_EQ(::kill(running.pid, c.signal), 0);
        // The line lets a run that goes on read its configuration; a stopped
        // run may have closed the FIFO already, and then the write meets no
        // reader (EPIPE), which is no fault.
        const std::string line = "; x\r\n";
        const ssize_t written = ::write(writer, line.data(), line.size());
        const int writeError = errno;
        if (c.exitCode == 0) {
            EXPECT_EQ(written, static_cast<ssize_t>(line.size())) << std::strerror(writeError);
        } else if (written < 0) {
            EXPECT_EQ(writeError, EPIPE) << std::strerror(writeError);
        }
        ::close(writer);

        RunResult result = quilmet::testing::FinishQuilmet(running);

        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(ScreenRow(result.out, 20), WindowRow(c.row20));
        ExpectOneScreen(result);
        EXPECT_EQ(result.err, c.exitCode == 0 ? "" : StandardErrorLine(c.row20, dir));
        std::vector<std::string> after = before;
        if (c.exitCode == 0) after = {"QUILMET.CFG", "UL_BLANK.DBF", "USER.BBS", "USERLOG.DBF"};
        EXPECT_EQ(dir.Names(), after) << "the table only after a normal end, and no leftovers";
    }
}

}  // namespace
