// Running the quilmet binary in a scratch directory, as a sysop's batch job
// would: standard input not a terminal, output captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quilmet::testing {

struct RunResult {
    int exitCode = -1;      // -1 when the program did not exit normally
    int signal = 0;         // the signal that ended it, if any
    std::string out;        // standard output
    std::string err;        // standard error
};

// A fresh, empty directory, removed with everything in it at the end.
class ScratchDir {
   public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void Write(std::string_view name, std::string_view bytes) const;
    std::string Read(std::string_view name) const;
    bool Has(std::string_view name) const;
    // Every entry of the directory, sorted.
    std::vector<std::string> Names() const;

   private:
    std::filesystem::path path_;
};

struct RunOptions {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // extra NAME=value entries
    std::string input;                     // standard input (a pipe)
    // A command that runs the binary, given the binary's path and the
    // arguments after its own, e.g. {"setpriv", "--reuid=nobody", ...};
    // empty: the binary is run directly.
    std::vector<std::string> launcher;
};

// A started run: standard input, output and error are pipes to the test.
struct RunningQuilmet {
    pid_t pid = -1;
    int input = -1;   // write end of the program's standard input
    int output = -1;  // read end of its standard output
    int error = -1;   // read end of its standard error
};

// The path of the binary under test.
std::filesystem::path QuilmetBinary();
// The source tree's root (for data/ and examples/).
std::filesystem::path SourceRoot();
// The bytes of the shipped blank table, data/UL_BLANK.DBF; empty when it is missing.
std::string ShippedTemplate();
// Puts the shipped blank table into `dir` under `name`.
void PlaceShippedTemplate(const ScratchDir& dir, std::string_view name = "UL_BLANK.DBF");

RunResult RunQuilmet(const ScratchDir& dir, const RunOptions& options = {});

// RunQuilmet in two halves, for tests that act on the program while it runs.
// `options.input` is not used by StartQuilmet; pass the input to FinishQuilmet.
RunningQuilmet StartQuilmet(const ScratchDir& dir, const RunOptions& options = {});
// True once the program has ended; it is left for FinishQuilmet to collect.
bool HasEnded(const RunningQuilmet& running);
// Feeds `input`, reads both outputs to their end and waits for the program.
RunResult FinishQuilmet(RunningQuilmet& running, std::string_view input = {});
// Stops the program (SIGSTOP) the moment a new entry appears in `dir`: its
// temporary table, begun before the first record is converted. Fails, with
// the program collected, when it ended before it could be held.
::testing::AssertionResult HoldOnceTheTableIsBegun(const ScratchDir& dir, RunningQuilmet& running);

// Running as an ordinary user, for the refusals that root never meets (root
// may open any file for writing).
//
// The launcher (RunOptions::launcher) that runs the binary as user nobody
// when the tests run as root; empty otherwise, as an ordinary user is
// unprivileged already.
std::vector<std::string> AsUnprivilegedUser();
// Gives `dir` and everything in it (call it once the files are in place) to
// that user, as a sysop's own files belong to him, and checks that the user
// can reach the directory and run the binary. Does nothing when not root.
::testing::AssertionResult HandOverToUnprivilegedUser(const ScratchDir& dir);

// The bytes of a USER.BBS of `count` records in which every byte is drawn
// at random (splitmix64 from `seed`): texts without NUL, dates off the
// calendar, deleted users and every flag. The same on any host.
std::string ArbitraryUsers(std::size_t count, std::uint64_t seed);

// The screen as the text form prints it, from a list of 25 rows or fewer.
std::string ScreenText(const std::vector<std::string>& rows);
// Row n (1-based) of a text-form screen; empty when the screen has fewer rows.
std::string ScreenRow(const std::string& screen, int row);

}  // namespace quilmet::testing
