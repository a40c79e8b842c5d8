// Running the quilmet binary in a scratch directory, as a sysop's batch job
// would: standard input not a terminal, output captured.
#pragma once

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
};

// The path of the binary under test.
std::filesystem::path QuilmetBinary();
// The source tree's root (for data/ and examples/).
std::filesystem::path SourceRoot();

RunResult RunQuilmet(const ScratchDir& dir, const RunOptions& options = {});

// The screen as the text form prints it, from a list of 25 rows or fewer.
std::string ScreenText(const std::vector<std::string>& rows);
// Row n (1-based) of a text-form screen; empty when the screen has fewer rows.
std::string ScreenRow(const std::string& screen, int row);

}  // namespace quilmet::testing
