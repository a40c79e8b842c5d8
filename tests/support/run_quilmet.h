// Running the quilmet binary in a scratch directory, as a sysop's batch job
// would: standard input not a terminal, output captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmet::testing {

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    int signal = 0;     // the signal that ended it, if any
    std::string out;    // standard output
    std::string err;    // standard error
};

// Where a scratch directory lies. Runs sync the table and its directory:
// on a busy disk each sync waits for everyone else's writes, on a tmpfs it
// costs nothing. So scratch files go to a tmpfs (/dev/shm, where it is one
// and writable; else the temporary directory), unless the test is of the
// disk's own file system.
enum class ScratchPlace { kMemory, kDisk };

// A fresh, empty directory, removed with everything in it at the end.
class ScratchDir {
   public:
    explicit ScratchDir(ScratchPlace place = ScratchPlace::kMemory);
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
    // The program to run; empty: the binary under test.
    std::filesystem::path binary;
    // Standard output is a pipe whose reader is gone before the program
    // starts, as `quilmet | head -1` once head has ended; out stays empty.
    bool outputReaderGone = false;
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

RunResult RunQuilmet(const ScratchDir& dir, const RunOptions& options = {});

// The directory as the binary under test names its working directory: the
// real path of `dir`, or under Wine that path on drive Z:.
std::string DirectoryAsShown(const ScratchDir& dir);

// RunQuilmet in two halves, for tests that act on the program while it runs.
// `options.input` is not used by StartQuilmet; pass the input to FinishQuilmet.
RunningQuilmet StartQuilmet(const ScratchDir& dir, const RunOptions& options = {});
// True once the program has ended; it is left for FinishQuilmet to collect.
bool HasEnded(const RunningQuilmet& running);
// The bytes the program has written so far, files and pipes together
// (/proc/PID/io); -1 when that cannot be read.
long long BytesWritten(const RunningQuilmet& running);
// Feeds `input`, reads both outputs to their end and waits for the program.
RunResult FinishQuilmet(RunningQuilmet& running, std::string_view input = {});
// A started run that a failed assertion would leave behind is killed and
// collected when this goes out of scope; a finished one is left alone.
struct KilledUnlessFinished {
    RunningQuilmet& running;
    ~KilledUnlessFinished();
};
// Opens the FIFO at `fifo` for writing once the program has opened it for
// reading (before, the open fails: there is no reader); non-blocking. -1,
// with errno set, when the open fails otherwise or the program ends first.
int OpenFifoOnceRead(const std::filesystem::path& fifo, const RunningQuilmet& running);
// True while the program is blocked in the system call `call`, SYS_openat
// or SYS_read (/proc/PID/syscall, else /proc/PID/wchan), as on the open or
// the read of a FIFO.
bool BlockedInCall(const RunningQuilmet& running, long call);
// Stops the program (SIGSTOP) the moment it has written anything: the new
// table's header, before the first record is converted (the table itself
// has no name yet to watch for). Fails, with the program collected, when it
// ended before it could be held.
::testing::AssertionResult HoldOnceTheTableIsBegun(RunningQuilmet& running);

// Running as an ordinary user, for the refusals that root never meets (root
// may open any file for writing).
//
// Makes `options` run the binary as user nobody when the tests run as root:
// a copy of the binary in a directory that user can reach (the build tree may
// lie in a private home), started through setpriv. Changes nothing when the
// tests run as an ordinary user, who is unprivileged already.
void RunAsUnprivilegedUser(RunOptions& options);
// Gives `dir` and everything in it (call it once the files are in place) to
// that user, as a sysop's own files belong to him, and checks that the user
// can reach the directory and run the binary. Does nothing when not root.
::testing::AssertionResult HandOverToUnprivilegedUser(const ScratchDir& dir);

// Mounting file systems of a test's own, for an ordinary user too.
//
// Runs `scenario` in a child process that has a mount namespace of its own
// (inside a new user namespace, where it is root, when the tests do not run
// as root), so that it may mount what no other process sees; the mounts end
// with it. The scenario must not use test assertions: it leaves what it found
// in files outside its mounts, for the test to check, and its return value is
// the child's exit status. `entered` is false, with the reason in `why`, when
// the system grants no such namespace.
struct PrivateMountRun {
    bool entered = false;
    std::string why;
    int status = -1;
};
PrivateMountRun RunWithPrivateMounts(const std::function<int()>& scenario);

}  // namespace quilmet::testing
