/*
 * Runs the quilmet program for tests in throwaway directories and captures its output, exit code
 * or ending signal. A run passes from StartQuilmet, which forks with three pipes, to
 * FinishQuilmet, which drains them and reaps the child; RunQuilmet does both in one step. Between
 * the two, other helpers watch or stop the live process through waitid and /proc without
 * collecting its status. When the tests run as root, further helpers prepare a run as an ordinary
 * user, and one runs a function in a child with private mounts. The Windows build has just the
 * directory helpers and the path functions.
 */
#include "run_quilmet.h"

// The Windows build of the unit tests has the scratch directory and the
// source tree's files; processes are run by the POSIX build only.
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace quilmet::testing {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {
// No mkdtemp on Windows: names are tried until one is new.
fs::path MakeScratchDirectory() {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() /
            ("quilmet-test-" + std::to_string(std::rand()) + "-" + std::to_string(++serial));
        // create_directory returns false when the name already exists, so a directory made by an
        // earlier run is passed over and never handed out as fresh.
        if (fs::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("cannot make a scratch directory");
}
}  // namespace

ScratchDir::ScratchDir(ScratchPlace) : path_(MakeScratchDirectory()) {}
#else
namespace {
// Chosen once per test program and then kept. The file system type is checked as well as access,
// because /dev/shm may exist as a plain directory on disk; in that case the ordinary temporary
// directory is used.
const fs::path& MemoryScratchParent() {
    static const fs::path parent = [] {
        const char* shared = "/dev/shm";
        struct statfs system {};
        if (::access(shared, W_OK | X_OK) == 0 && ::statfs(shared, &system) == 0 &&
            system.f_type == TMPFS_MAGIC) {
            return fs::path(shared);
        }
        return fs::temp_directory_path();
    }();
    return parent;
}
}  // namespace

// On success the directory exists and belongs to this object, whose destructor removes it with
// everything in it.
ScratchDir::ScratchDir(ScratchPlace place) {
    const fs::path parent =
        place == ScratchPlace::kMemory ? MemoryScratchParent() : fs::temp_directory_path();
    std::string pattern = (parent / "quilmet-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so path_ may be taken from the string only
    // after this call. The directory is created with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}
#endif

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Tests may leave read-only entries behind; make them removable.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // The owner's rights are added before the iterator moves on, so a subdirectory that could
        // not be listed is opened up before the iterator descends into it.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both the open
    // and the write.
    if (!file) throw std::runtime_error("cannot write " + std::string(name));
}

std::string ScratchDir::Read(std::string_view name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool ScratchDir::Has(std::string_view name) const {
    std::error_code ignored;
    // The link itself is examined, not its target, so a dangling symbolic link still counts as
    // present.
    return fs::symlink_status(path_ / name, ignored).type() != fs::file_type::not_found;
}

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting lets callers compare two listings directly, as
    // RunQuilmet does to see whether a run changed the directory.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path QuilmetBinary() {
    // Another build's program, run by these tests: quilmet.exe under Wine.
    const char* other = std::getenv("QUILMET_TEST_BINARY");
    // A variable that is set but empty counts as unset, and the binary configured at build time is
    // used.
    return other != nullptr && other[0] != '\0' ? fs::path(other) : fs::path(QUILMET_BINARY);
}
fs::path SourceRoot() { return QUILMET_SOURCE_ROOT; }

// Gives the directory as the program under test would print it. Symbolic links are resolved first,
// since a process sees its working directory without them. With another build's program,
// /tmp/quilmet-test-ab12CD becomes Z:\tmp\quilmet-test-ab12CD, Z: being Wine's name for the root.
std::string DirectoryAsShown(const ScratchDir& dir) {
    std::string shown = fs::canonical(dir.path()).string();
    const char* other = std::getenv("QUILMET_TEST_BINARY");
    if (other != nullptr && other[0] != '\0') {
        std::replace(shown.begin(), shown.end(), '/', '\\');
        shown.insert(0, "Z:");
    }
    return shown;
}

#ifndef _WIN32
namespace {

// Reads both pipes to their end while feeding standard input.
void Collect(int outPipe, int errPipe, int inPipe, std::string_view input, RunResult& result) {
    // This function owns the three descriptors and closes each one; -1 marks one as closed or
    // absent. With nothing to feed, the input is closed at once so that the child reads end of
    // file instead of waiting.
    std::size_t fed = 0;
    if (input.empty() && inPipe >= 0) {
        ::close(inPipe);
        inPipe = -1;
    }
    // Both outputs are polled together, so the child cannot get stuck on a full error pipe while
    // we wait for its standard output. The loop ends when both are closed, even if some input was
    // never taken.
    while (outPipe >= 0 || errPipe >= 0) {
        struct pollfd fds[3];
        int count = 0;
        // Positions shift as pipes close: once standard output has ended, the error pipe sits at
        // index 0 and the input at 1. An index left at -1 says the pipe was not polled this round.
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outPipe >= 0) {
            fds[count] = {outPipe, POLLIN, 0};
            outIndex = count++;
        }
        if (errPipe >= 0) {
            fds[count] = {errPipe, POLLIN, 0};
            errIndex = count++;
        }
        if (inPipe >= 0) {
            fds[count] = {inPipe, POLLOUT, 0};
            inIndex = count++;
        }
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buffer[65536];
        auto drain = [&](int& fd, int index, std::string& into) {
            // A closed writer may be reported as POLLHUP without POLLIN. Reading then returns 0,
            // which is what closes the descriptor and lets the loop end.
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        };
        drain(outPipe, outIndex, result.out);
        drain(errPipe, errIndex, result.err);
        if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = ::write(inPipe, input.data() + fed, input.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            // A child that stops reading makes the write fail with EPIPE, because StartQuilmet
            // ignores SIGPIPE in this process. That only ends the feeding; the output is still
            // collected.
            if (put < 0 || fed == input.size()) {
                ::close(inPipe);
                inPipe = -1;
            }
        }
    }
    if (inPipe >= 0) ::close(inPipe);
}

}  // namespace

// Returns while the child is still running. The caller must pass the result to FinishQuilmet,
// which closes the parent's pipe ends and reaps the process. In the child, 126 means the directory
// could not be entered and 127 that the program could not be executed.
RunningQuilmet StartQuilmet(const ScratchDir& dir, const RunOptions& options) {
    int out[2], err[2], in[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0) throw std::runtime_error("pipe");
    ::signal(SIGPIPE, SIG_IGN);
    // Closed before the fork so that no process holds a read end, and the child's first write to
    // standard output meets a broken pipe. The -1 makes the child's close loop and Collect skip
    // it.
    if (options.outputReaderGone) {
        ::close(out[0]);
        out[0] = -1;
    }

    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The originals must go once they are duplicated. A child that kept in[1] would hold its
        // own input open and never read end of file from it.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) ::close(fd);
        }
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        // The program decides about these itself; what the test runner
        // ignores must not reach it.
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(number, SIG_DFL);
        ::unsetenv("NO_COLOR");
        ::setenv("TERM", "xterm", 1);
        // putenv keeps the pointer it is given, hence the copy, which lasts until the exec
        // replaces the process. These entries come after the defaults above, so a test can
        // override TERM or set NO_COLOR.
        for (const std::string& entry : options.environment) ::putenv(::strdup(entry.c_str()));
        // A launcher, when given, becomes argv[0] and receives the binary and its arguments as its
        // own trailing arguments; without one the binary is argv[0].
        std::vector<std::string> command = options.launcher;
        command.push_back((options.binary.empty() ? QuilmetBinary() : options.binary).string());
        command.insert(command.end(), options.arguments.begin(), options.arguments.end());
        std::vector<char*> argv;
        // The pointers refer into the strings of command, so command must be complete before this
        // loop and stay unchanged until the exec.
        for (std::string& part : command) argv.push_back(part.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    return RunningQuilmet{child, in[1], out[0], err[0]};
}

bool HasEnded(const RunningQuilmet& running) {
    siginfo_t info{};
    // WNOWAIT: look without collecting, so that FinishQuilmet still can.
    if (::waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // An interrupted call says nothing about the child, so it counts as still running and the
        // caller asks again. Any other failure counts as ended, which keeps polling loops from
        // spinning on a process that cannot be waited for.
        return errno != EINTR;
    }
    // With WNOHANG, waitid also succeeds when nothing has ended yet; si_pid then keeps the zero it
    // was initialised with.
    return info.si_pid != 0;
}

// Reads the kernel's count of bytes the process has passed to write calls, whatever the
// descriptor. The result is -1 when the file cannot be read or lacks that entry.
long long BytesWritten(const RunningQuilmet& running) {
    std::ifstream io("/proc/" + std::to_string(running.pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return -1;
}

// Drains the pipes before waiting: a child with more output than a pipe holds would never exit if
// it were waited for first. Afterwards the descriptors and pid are -1, which tells
// KilledUnlessFinished that nothing is left to do.
RunResult FinishQuilmet(RunningQuilmet& running, std::string_view input) {
    RunResult result;
    Collect(running.output, running.error, running.input, input, result);
    running.output = running.error = running.input = -1;
    int status = 0;
    while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    running.pid = -1;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

KilledUnlessFinished::~KilledUnlessFinished() {
    // This guard matters beyond skipping work: kill with pid -1 would signal every process we are
    // permitted to signal, and with 0 our own process group.
    if (running.pid <= 0) return;
    ::kill(running.pid, SIGKILL);
    // Reaps the killed child and closes its pipes; the result is of no interest here.
    FinishQuilmet(running);
}

// A non-blocking open for writing fails with ENXIO until some process has the FIFO open for
// reading, so it is retried every millisecond. Returns -1 if the program ends first or the open
// fails otherwise. The caller owns the returned descriptor, which stays non-blocking.
int OpenFifoOnceRead(const std::filesystem::path& fifo, const RunningQuilmet& running) {
    for (;;) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0 || errno != ENXIO) return writer;
        if (HasEnded(running)) return -1;
        struct timespec pause = {0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

bool BlockedInCall(const RunningQuilmet& running, long call) {
    // The call's number and arguments while the process is blocked in one;
    // "running" while it runs, "-1 ..." while blocked outside a call.
    const std::string process = "/proc/" + std::to_string(running.pid);
    std::ifstream syscall(process + "/syscall");
    std::string first;
    // Only the first word is compared. With call number 257, a line starting with "257" matches,
    // while "running" and "-1" do not.
    if (syscall >> first) return first == std::to_string(call);
    // Where that file is closed to us (it asks for the right to trace), the
    // kernel function the process waits in: a FIFO's open waits for the
    // other end, its read in the pipe's read.
    std::ifstream wchan(process + "/wchan");
    std::string waitsIn;
    if (!(wchan >> waitsIn)) return false;
    const bool opening = call == SYS_openat;
    // Only two cases are told apart here: SYS_openat looks for the FIFO open's wait, and any other
    // call number is taken to mean a read from a pipe.
    return waitsIn.find(opening ? "partner" : "pipe_read") != std::string::npos;
}

::testing::AssertionResult HoldOnceTheTableIsBegun(RunningQuilmet& running) {
    // Polls every 100 microseconds until the first bytes are written. An unreadable count is -1
    // and so means "not yet"; HasEnded stops the loop if the program finishes without a count
    // being seen.
    while (BytesWritten(running) <= 0 && !HasEnded(running)) {
        struct timespec pause = {0, 100'000};
        ::nanosleep(&pause, nullptr);
    }
    if (::kill(running.pid, SIGSTOP) != 0) {
        return ::testing::AssertionFailure() << "SIGSTOP: " << std::strerror(errno);
    }
    siginfo_t held{};
    // kill only sends the signal, so this waits until the process has really stopped or ended.
    // WNOWAIT leaves that state uncollected for FinishQuilmet. After success the caller must
    // continue or kill the process before finishing it, since a stopped one keeps its pipes open.
    if (::waitid(P_PID, static_cast<id_t>(running.pid), &held, WSTOPPED | WEXITED | WNOWAIT) != 0) {
        return ::testing::AssertionFailure() << "waitid: " << std::strerror(errno);
    }
    if (held.si_code != CLD_STOPPED) {
        const RunResult ended = FinishQuilmet(running);
        return ::testing::AssertionFailure()
               << "the run ended before it could be held, exit " << ended.exitCode << "\n"
               << ended.out;
    }
    return ::testing::AssertionSuccess();
}

RunResult RunQuilmet(const ScratchDir& dir, const RunOptions& options) {
    const bool underWine = options.binary.empty() && std::getenv("QUILMET_TEST_BINARY") != nullptr;
    // Taken before the start, so that the check after the run can tell whether any entry appeared
    // or vanished. Only names are compared, not contents.
    const std::vector<std::string> before = underWine ? dir.Names() : std::vector<std::string>{};
    RunningQuilmet running = StartQuilmet(dir, options);
    RunResult result = FinishQuilmet(running, options.input);
    // Every end of quilmet writes its screen or a line on standard error.
    // Exit 1 in silence, with the directory untouched, is Wine's: its server
    // ends the processes it stops with code 1, and a CI run under heavy load
    // saw one such start. That run is made once more, and said so.
    if (underWine && result.exitCode == 1 && result.out.empty() && result.err.empty() &&
        dir.Names() == before) {
        std::cerr << "run_quilmet: Wine ended the program before it wrote anything (exit 1);"
                     " running it once more\n";
        running = StartQuilmet(dir, options);
        // The second result stands whatever it is, so a program that really exits with 1 in
        // silence is still reported.
        result = FinishQuilmet(running, options.input);
    }
    return result;
}

namespace {

constexpr const char* kUnprivilegedUser = "nobody";
constexpr const char* kUnprivilegedGroup = "nogroup";

bool RunningAsRoot() { return ::geteuid() == 0; }

// Lets a missing tool be reported by name beforehand, instead of showing up later as exit code 127
// from the child.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && ::access((fs::path(directory) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A copy of the binary that every user may reach and run, made once per
// test program and removed when it ends.
const fs::path& ReachableBinary() {
    struct Copy {
        fs::path directory;
        fs::path binary;
        Copy() {
            std::string pattern = (fs::temp_directory_path() / "quilmet-bin-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            directory = pattern;
            binary = directory / "quilmet";
            fs::copy_file(QuilmetBinary(), binary);
            // mkdtemp leaves the directory open to its owner alone; other users need search
            // permission on it and read and execute permission on the copy.
            fs::permissions(directory, fs::perms(0755));
            fs::permissions(binary, fs::perms(0755));
        }
        ~Copy() {
            std::error_code ignored;
            fs::remove_all(directory, ignored);
        }
    };
    // Built on the first call and destroyed at normal exit. Forked children here leave through
    // _exit, which runs no static destructors, so they do not delete the copy while the parent
    // still needs it.
    static const Copy copy;
    return copy.binary;
}

}  // namespace

// Does nothing unless the tests run as root. Otherwise it replaces any launcher and binary already
// set. The scratch directory needs HandOverToUnprivilegedUser as well, or the new user cannot
// enter it.
void RunAsUnprivilegedUser(RunOptions& options) {
    if (!RunningAsRoot()) return;
    options.launcher = {"setpriv", std::string("--reuid=").append(kUnprivilegedUser),
                        std::string("--regid=").append(kUnprivilegedGroup), "--clear-groups", "--"};
    options.binary = ReachableBinary();
}

::testing::AssertionResult HandOverToUnprivilegedUser(const ScratchDir& dir) {
    if (!RunningAsRoot()) return ::testing::AssertionSuccess();
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    const group* userGroup = ::getgrnam(kUnprivilegedGroup);
    if (user == nullptr || userGroup == nullptr) {
        return ::testing::AssertionFailure()
               << "no user " << kUnprivilegedUser << " or no group " << kUnprivilegedGroup;
    }
    // The ids are copied out because getpwnam and getgrnam return static storage that later
    // lookups may overwrite.
    const uid_t uid = user->pw_uid;
    const gid_t gid = userGroup->gr_gid;
    if (!OnPath("setpriv")) {
        return ::testing::AssertionFailure()
               << "setpriv (util-linux) is not installed; tools/install-deps.sh installs it";
    }

    // Only entries present now change hands, so tests must create their files before this call;
    // anything root adds later stays root's.
    std::vector<fs::path> entries = {dir.path()};
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        entries.push_back(entry.path());
    for (const fs::path& entry : entries) {
        // lchown changes a symbolic link itself, so a link that points outside the scratch
        // directory does not give its target away.
        if (::lchown(entry.c_str(), uid, gid) != 0) {
            return ::testing::AssertionFailure()
                   << "cannot give " << entry << " to " << kUnprivilegedUser << ": "
                   << std::strerror(errno);
        }
    }

    // The binary starts in the directory by a path from the root; every
    // directory above both must let the user pass.
    const std::string directory = dir.path().string();
    // Called before the fork so that the parent makes and owns the copy. A first call in the child
    // would leave a copy behind that the parent knows nothing of.
    const std::string binary = ReachableBinary().string();
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
        // The order is fixed: changing groups needs root's rights, which are gone once the user id
        // is dropped. The real ids are set too because access checks with the real ids, not the
        // effective ones.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(2);
        }
        if (::access(directory.c_str(), X_OK) != 0) ::_exit(3);
        if (::access(binary.c_str(), X_OK) != 0) ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child can report only a number, so each exit code it uses is turned into its message
    // here.
    switch (code) {
        case 0: return ::testing::AssertionSuccess();
        case 2: return ::testing::AssertionFailure() << "cannot become user " << kUnprivilegedUser;
        case 3:
            return ::testing::AssertionFailure()
                   << kUnprivilegedUser << " cannot reach " << directory
                   << ": a directory above it lacks search permission for others";
        case 4:
            return ::testing::AssertionFailure()
                   << kUnprivilegedUser << " cannot run " << binary
                   << ": the temporary directory or one above it lacks search permission for others";
        default:
            return ::testing::AssertionFailure() << "the access check ended with status " << status;
    }
}

namespace {

bool WriteWhole(const char* path, std::string_view text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    // The text goes out in a single write because the kernel expects an id map whole; a short
    // write counts as failure.
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(file) == 0 && written;
}

// In the child: a mount namespace of its own whose mounts do not reach the
// parent's, inside a user namespace where it is root when it is not root.
// Returns the reason when the system refuses.
std::string EnterPrivateMounts(uid_t uid, gid_t gid) {
    // The ids are passed in, taken before the namespace change: inside a new user namespace with
    // no map yet, geteuid would return the overflow id.
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no user namespace for an ordinary user: ") + std::strerror(errno);
        }
        // A map line holds the inside id, the outside id and the length. For uid 1000 it is "0
        // 1000 1": root inside is user 1000 outside, and no other id is mapped.
        const std::string uidMap = "0 " + std::to_string(uid) + " 1";
        const std::string gidMap = "0 " + std::to_string(gid) + " 1";
        // The order matters: without privilege, the kernel accepts a gid_map only after setgroups
        // has been denied.
        if (!WriteWhole("/proc/self/setgroups", "deny") ||
            !WriteWhole("/proc/self/uid_map", uidMap) ||
            !WriteWhole("/proc/self/gid_map", gidMap)) {
            return std::string("cannot map the user into the namespace: ") + std::strerror(errno);
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("no mount namespace: ") + std::strerror(errno);
    }
    // A new mount namespace copies the propagation of the existing mounts, so under a shared root,
    // mounts made here could still spread to the parent's.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace

// Runs the scenario in a forked child, so nothing it changes in memory, recorded test failures
// included, reaches the caller; only its return value does, cut to the low eight bits as an exit
// code. The result holds either the reason the system refused or that status.
PrivateMountRun RunWithPrivateMounts(const std::function<int()>& scenario) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // The child flushes its own copy of the stdio buffers before it exits, so text still pending
    // here would be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::close(report[0]);
        const std::string why = EnterPrivateMounts(uid, gid);
        if (!why.empty()) {
            [[maybe_unused]] ssize_t ignored = ::write(report[1], why.data(), why.size());
            ::_exit(125);
        }
        ::close(report[1]);
        // Kept when the scenario throws: the exception must not unwind into the child's copy of
        // the test runner, so it ends here as exit code 126.
        int status = 126;
        try {
            status = scenario();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(report[1]);
    PrivateMountRun run;
    char buffer[512];
    ssize_t got;
    // Reads until every write end is closed. The child closes its end before the scenario starts,
    // so an empty reason means the mounts were set up, and a refusal arrives as text.
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0)
        run.why.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.entered = run.why.empty();
    // -1 stands for a child that was ended by a signal; a refusal shows as 125 together with a
    // reason in why.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#endif  // _WIN32

}  // namespace quilmet::testing
