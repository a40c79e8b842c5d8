// The console on a POSIX terminal: drawing, the raw keyboard poll and the
// signals that ask for an abort.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/terminal_calls.h"

namespace quilmet::console {

namespace {

volatile sig_atomic_t abortSignal = 0;

// The terminal modes found at start-up, put back on every way out.
struct termios savedModes;
bool modesChanged = false;

void OnAbortSignal(int) { abortSignal = 1; }

// Once a stop is asked for, the way out (the last screen, the modes, the
// error line) must not block on a terminal or pipe that nobody reads (a
// frozen ssh session, a stuck multiplexer, Ctrl-S): the screen's writes
// together wait at most this long from the start of the way out, and what
// does not fit is dropped. The error line has a bound of its own and is
// always tried, so that a log on a pipe or file gets it whatever the
// terminal does.
constexpr std::int64_t kStopWritesMs = 300;
constexpr std::int64_t kErrorLineMs = 150;
std::int64_t wayOutMs = -1;
// The end of the bounded writes of standard output and error, once begun.
std::array<std::int64_t, 3> stopWritesEndMs = {-1, -1, -1};
// Standard input, output and error opened once more without blocking: a
// description of our own, so that the shell's keeps its flags.
std::array<int, 3> unblocked = {-1, -1, -1};
constexpr int kNoUnblocked = -2;
// Where no such handle can be had, the writes go to the blocking one in
// pieces this small, each once the descriptor reports room.
constexpr std::size_t kBlockingPiece = 64;

// Output suspended by XOFF (Ctrl-S) is restarted, as nothing else would
// ever restart it. The call is made with SIGTTOU ignored, so that it cannot
// stop a run in the background.
void RestartSuspendedOutput(int descriptor) {
    if (isatty(descriptor) != 1) return;
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGTTOU, &ignore, &previous) != 0) return;
    tcflow(descriptor, TCOON);
    sigaction(SIGTTOU, &previous, nullptr);
}

int UnblockedDescriptor(int descriptor) {
    if (descriptor < 0 || descriptor > 2) return descriptor;
    int& handle = unblocked[static_cast<std::size_t>(descriptor)];
    if (handle == -1) {
        // A file on a disk does not block, and opened once more it would
        // be written from its start, over a log's own lines.
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
            return handle = descriptor;
        RestartSuspendedOutput(descriptor);
        std::array<char, 32> path{};
        std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", descriptor);
        handle = ::open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (handle < 0) handle = kNoUnblocked;
    }
    return handle;
}

// When the bounded writes to `descriptor` must end.
std::int64_t StopWritesEnd(int descriptor) {
    const std::size_t which = descriptor == STDERR_FILENO ? 2 : 1;
    std::int64_t& end = stopWritesEndMs[which];
    if (end < 0) {
        end = which == 2 ? ClockMs() + kErrorLineMs
                         : (wayOutMs >= 0 ? wayOutMs : ClockMs()) + kStopWritesMs;
    }
    return end;
}

// The writes of the way out after a stop request: bounded in time, and
// tried once at least. False when not everything was written.
bool WriteBounded(int descriptor, std::string_view bytes) {
    const int handle = UnblockedDescriptor(descriptor);
    const bool blocking = handle == kNoUnblocked;
    const int target = blocking ? descriptor : handle;
    const std::int64_t end = StopWritesEnd(descriptor);
    bool tried = false;
    while (!bytes.empty()) {
        std::int64_t left = end - ClockMs();
        if (left < 0) left = 0;
        if (left == 0 && tried) return false;
        tried = true;
        struct pollfd output = {target, POLLOUT, 0};
        const int ready = ::poll(&output, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
        if (ready == 0) continue;
        const std::size_t piece =
            blocking && bytes.size() > kBlockingPiece ? kBlockingPiece : bytes.size();
        const ssize_t written = ::write(target, bytes.data(), piece);
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// False when not everything was written.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        // A reader that stopped reading must not hold a stopped run: a
        // stop request ends the blocked write. The rest of a screen update
        // then waits for the way out, which sends the last state first;
        // the error line and the way out's own writes are bounded.
        if (abortSignal != 0) {
            if (descriptor == STDOUT_FILENO && wayOutMs < 0) return false;
            return WriteBounded(descriptor, bytes);
        }
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void Drain(Console& console) {
    if (!WriteAll(STDOUT_FILENO, console.out.View())) ForgetShownCells(console.view);
    console.out.size = 0;
}

// The next byte of standard input, waiting at most `waitMs`; -1 when none.
int NextByte(int waitMs) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&input, 1, waitMs);
    } while (ready < 0 && errno == EINTR && waitMs == 0);
    if (ready <= 0 || !(input.revents & POLLIN)) return -1;
    unsigned char byte;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

void InstallAbortHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnAbortSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits for something that never comes (the
    // open of a FIFO, a hung network mount) returns, and the run ends.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A hang-up or quit ends the run as an interrupt does, so that the
    // temporary table is removed; unless it was ignored when we were started
    // (nohup), which the sysop meant.
    for (int number : {SIGHUP, SIGQUIT}) {
        struct sigaction previous = {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
    // A reader that went away must not decide the exit status; nor a
    // file-size limit (ulimit -f), whose write then fails with EFBIG and is
    // reported as a full disk.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

// True when both descriptors are the same terminal device.
bool SameTerminal(int one, int other) {
    struct stat a, b;
    return isatty(one) == 1 && isatty(other) == 1 && fstat(one, &a) == 0 && fstat(other, &b) == 0 &&
           a.st_rdev == b.st_rdev;
}

void EnterRawKeyboard() {
    if (tcgetattr(STDIN_FILENO, &savedModes) != 0) return;
    struct termios raw = savedModes;
    // Ctrl-C arrives as the character 3, like every other key; type-ahead is
    // kept (TCSANOW, no flush).
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) modesChanged = true;
}

}  // namespace

TerminalFacts StartTerminal() {
    InstallAbortHandlers();
    TerminalFacts facts;
    facts.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    struct winsize size = {};
    if (facts.outputIsTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        facts.columns = size.ws_col;
        facts.rows = size.ws_row;
    }
    facts.errorIsScreen = SameTerminal(STDOUT_FILENO, STDERR_FILENO);
    return facts;
}

bool PrepareKeyboard() {
    if (isatty(STDIN_FILENO) != 1) return false;
    EnterRawKeyboard();
    return true;
}

void RestoreKeyboard() {
    if (!modesChanged) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    modesChanged = false;
}

// Read on every record, so the coarse clock where there is one (a few
// nanoseconds from the vDSO, ticking every few milliseconds), which is all
// the throttles need.
std::int64_t ClockMs() {
#ifdef CLOCK_MONOTONIC_COARSE
    constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
    constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
    struct timespec now;
    clock_gettime(kClock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void DrawScreen(Console& console) {
    if (!RenderTerminalUpdate(console.screen, console.colour, console.view, console.out)) {
        Drain(console);
        RenderTerminalUpdate(console.screen, console.colour, console.view, console.out);
    }
    Drain(console);
}

void EndDrawing(Console& console) {
    RenderTerminalEnd(console.view, console.out);
    Drain(console);
}

void WriteScreenOutput(Console& console) { Drain(console); }

void ConsoleFinished() {}

void BeginWayOut() {
    if (wayOutMs < 0) wayOutMs = ClockMs();
}

int NextKey(Console& console) { return DecodeTerminalKey(console, NextByte); }

bool AbortSignalled() { return abortSignal != 0; }

void WriteStandardOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void WriteStandardError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

}  // namespace quilmet::console
