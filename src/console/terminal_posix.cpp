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

namespace quilmet::console {

namespace {

volatile sig_atomic_t abortSignal = 0;

// The terminal modes found at start-up, put back on every way out.
struct termios savedModes;
bool modesChanged = false;

// How long the rest of an escape sequence may take to arrive after its Esc.
constexpr int kSequenceWaitMs = 30;

void OnAbortSignal(int) { abortSignal = 1; }

std::int64_t NowMs();

// Once a stop is asked for, the way out (the last screen, the modes, the
// error line) must not block on a terminal or pipe that nobody reads (a
// frozen ssh session, a stuck multiplexer, Ctrl-S): its writes together
// wait at most this long, and what does not fit is dropped.
constexpr std::int64_t kStopWritesMs = 300;
std::int64_t stopWritesEndMs = -1;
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
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) return handle = descriptor;
        RestartSuspendedOutput(descriptor);
        std::array<char, 32> path{};
        std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", descriptor);
        handle = ::open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (handle < 0) handle = kNoUnblocked;
    }
    return handle;
}

// The writes of the way out after a stop request: bounded in time.
void WriteBounded(int descriptor, std::string_view bytes) {
    const int handle = UnblockedDescriptor(descriptor);
    const bool blocking = handle == kNoUnblocked;
    const int target = blocking ? descriptor : handle;
    if (stopWritesEndMs < 0) stopWritesEndMs = NowMs() + kStopWritesMs;
    while (!bytes.empty()) {
        const std::int64_t left = stopWritesEndMs - NowMs();
        if (left <= 0) return;
        struct pollfd output = {target, POLLOUT, 0};
        const int ready = ::poll(&output, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        const std::size_t piece = blocking && bytes.size() > kBlockingPiece ? kBlockingPiece : bytes.size();
        const ssize_t written = ::write(target, bytes.data(), piece);
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        // A reader that stopped reading must not hold a stopped run: a
        // stop request ends the blocked write, and every write after it is
        // bounded.
        if (abortSignal != 0) {
            WriteBounded(descriptor, bytes);
            return;
        }
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Drain(Console& console) {
    WriteAll(STDOUT_FILENO, console.out.View());
    console.out.size = 0;
}

// The clock of the throttles: read on every record, so the coarse clock
// where there is one (a few nanoseconds from the vDSO, ticking every few
// milliseconds), which is all the throttles need.
std::int64_t NowMs() {
#ifdef CLOCK_MONOTONIC_COARSE
    constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
    constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
    struct timespec now;
    clock_gettime(kClock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

KeyPollThrottle keyPoll;

// The next byte of standard input, waiting at most `waitMs`; -1 when none.
// A byte read behind an Esc that did not start a sequence.
int heldByte = -1;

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

void InitConsole(Console& console) {
    InstallAbortHandlers();

    struct winsize size = {};
    bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    if (outputIsTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size = {};
    console.output = ChooseScreenOutput(outputIsTerminal, std::getenv("TERM"), size.ws_col,
                                        size.ws_row);
    if (console.output == ScreenOutput::kTerminal && size.ws_row < kScreenRows) {
        console.view.rows = size.ws_row;
    }
    console.errorsShowOnScreen =
        console.output == ScreenOutput::kTerminal && SameTerminal(STDOUT_FILENO, STDERR_FILENO);
    const char* noColour = std::getenv("NO_COLOR");
    console.colour = noColour == nullptr || noColour[0] == '\0';

    console.keyboard = isatty(STDIN_FILENO) == 1;
    if (console.keyboard) EnterRawKeyboard();
}

void PresentScreen(Console& console, bool now) {
    std::int64_t time = 0;
    if (!PresentIsDue(console, now, NowMs, time)) return;
    if (!RenderTerminalUpdate(console.screen, console.colour, console.view, console.out)) {
        Drain(console);
        RenderTerminalUpdate(console.screen, console.colour, console.view, console.out);
    }
    Drain(console);
    console.screen.changed = false;
    console.lastPresentMs = time;
}

void FinishConsole(Console& console) {
    if (console.finished) return;
    if (console.output == ScreenOutput::kTerminal) {
        PresentScreen(console, true);
        RenderTerminalEnd(console.out);
    } else if (console.output == ScreenOutput::kTextForm) {
        RenderTextForm(console.screen, console.out);
    }
    Drain(console);
    if (modesChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
        modesChanged = false;
    }
    console.finished = true;
}

int ReadWaitingKey(Console& console) {
    if (!console.keyboard) return -1;
    int byte = heldByte;
    heldByte = -1;
    if (byte < 0) {
        const std::int64_t time = NowMs();
        if (!KeyLookIsDue(keyPoll, time, kKeyPollIntervalMs)) return -1;
        byte = NextByte(0);
        NoteKeyLook(keyPoll, time, byte >= 0);
    }
    if (byte != 27) return byte;

    // Arrow and function keys arrive as Esc "[" ... or Esc "O" x, sent at
    // once; an Esc followed by anything else, or by nothing, is the Esc key,
    // and the byte behind it stays for the next poll.
    int next = NextByte(kSequenceWaitMs);
    if (next == '[') {
        // CSI: parameters and intermediates up to a final byte 0x40 to 0x7E.
        for (int part = NextByte(kSequenceWaitMs); part >= 0; part = NextByte(kSequenceWaitMs)) {
            if (part >= 0x40 && part <= 0x7E) break;
        }
        return 0;
    }
    if (next == 'O') {
        NextByte(kSequenceWaitMs);
        return 0;
    }
    heldByte = next;
    return 27;
}

bool AbortSignalled() { return abortSignal != 0; }

void WriteStandardOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void WriteStandardError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

}  // namespace quilmet::console
