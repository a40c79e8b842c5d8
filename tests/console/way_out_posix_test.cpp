// The way out after a stop on a real terminal (a pseudo-terminal), step by
// step: the console runs in a child process whose standard output is the
// terminal, and the test decides when the terminal reads, stops reading or
// signals, then replays what reached it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screen.h"
#include "console/screen_render.h"

namespace quilmet::console {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAbort = "Abort requested by user......";
constexpr std::string_view kErrorLine = "quilmet: Abort requested by user......\n";

// The run's screen before the stop (count 1000) and at the way out (count
// 2000, the abort on row 20, the cursor shown on row 23). Cells of both in
// several colours, so that a cell drawn in the wrong one shows.
void DrawRunning(Screen& screen) {
    ClearScreen(screen, 0);
    DrawFrame(screen, 1, 1, 80, 10, 15, 0, 2);
    WriteCentred(screen, 3, 14, 0, "QUILMET Userlog Exporter");
    DrawFrame(screen, 11, 11, 71, 17, 10, 0, 1);
    WriteAt(screen, 13, 16, 15, 0, "Currently converting record #");
    WriteAt(screen, 43, 16, 15, 0, "1000    ");
    DrawFrame(screen, 11, 18, 71, 22, 12, 0, 1);
    PlaceCursor(screen, 1, 23);
    CursorOff(screen);
}

void DrawStopped(Screen& screen) {
    DrawRunning(screen);
    WriteAt(screen, 43, 16, 15, 0, "2000    ");
    WriteAt(screen, 13, 20, 15, 0, kAbort);
    CursorOn(screen);
}

// ------------------------------------------------- what the terminal shows

// The ECMA-48 the console sends, replayed: characters with their SGR state,
// the cursor and its visibility, fed in pieces as they are read. NUL, which
// terminals ignore, is what the test fills a frozen terminal with.
struct Replay {
    struct Shown {
        long code = ' ';
        std::string rendition;  // the SGR parameters in force
    };
    std::array<Shown, kScreenCells> cells{};
    std::string rendition = "0";
    int column = 1, row = 1;
    bool cursorVisible = true;

    std::string pending;  // a sequence or character cut by the end of a read

    void Feed(std::string_view more) {
        pending += more;
        const std::string_view bytes = pending;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto lead = static_cast<unsigned char>(bytes[at]);
            if (lead == 0) {
                ++at;
            } else if (lead == 0x1b) {
                const std::size_t next = Sequence(bytes, at);
                if (next == 0) break;
                at = next;
            } else {
                std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
                if (at + length > bytes.size()) break;
                long code = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
                for (std::size_t i = 1; i < length && at + i < bytes.size(); ++i) {
                    code = (code << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
                }
                at += length;
                if (column <= kScreenColumns && row <= kScreenRows) {
                    cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] = {
                        code, rendition};
                }
                ++column;
            }
        }
        pending.erase(0, at);
    }

    std::size_t Sequence(std::string_view bytes, std::size_t at) {
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end >= bytes.size()) return 0;  // the rest is still to come
        const std::string parameters(bytes.substr(at + 2, end - at - 2));
        switch (bytes[end]) {
            case 'H': {
                row = column = 1;
                std::sscanf(parameters.c_str(), "%d;%d", &row, &column);
                break;
            }
            case 'm': rendition = parameters.empty() ? "0" : parameters; break;
            case 'h':
            case 'l':
                if (parameters == "?25") cursorVisible = bytes[end] == 'h';
                break;
            case 'J': cells.fill(Shown{' ', rendition}); break;
            default: break;
        }
        return end + 1;
    }
};

// The SGR parameters the console gives an attribute, in colour.
std::string RenditionOf(std::uint8_t attribute) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = attribute & 0x0F;
    std::string parameters = "0;" + std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]) + ";" +
                             std::to_string(40 + kAnsi[(attribute >> 4) & 7]);
    if (attribute & 0x80) parameters += ";5";
    return parameters;
}

// Every cell of `screen` as the terminal shows it, in its colours, and the
// cursor; the first difference is told.
testing::AssertionResult ShowsScreen(const Replay& terminal, const Screen& screen) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const Cell& cell = CellAt(screen, column, row);
            const Replay::Shown& shown =
                terminal.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
            if (shown.code != kCp437ToUnicode[cell.character] ||
                shown.rendition != RenditionOf(cell.attribute)) {
                return testing::AssertionFailure()
                       << "column " << column << ", row " << row << " shows U+" << std::hex
                       << shown.code << " in \"" << shown.rendition << "\", the screen has U+"
                       << kCp437ToUnicode[cell.character] << " in \"" << RenditionOf(cell.attribute)
                       << "\"";
            }
        }
    }
    if (terminal.column != screen.cursorColumn || terminal.row != screen.cursorRow ||
        terminal.cursorVisible != CursorVisible(screen)) {
        return testing::AssertionFailure()
               << "the cursor is at column " << terminal.column << ", row " << terminal.row
               << (terminal.cursorVisible ? ", shown" : ", hidden");
    }
    return testing::AssertionSuccess();
}

// ------------------------------------------------ the console in a child

// The steps a child takes; between two, it waits for the test's go.
enum class Script {
    kStopAfterChanges,      // the stop, then the way out
    kPresentAfterStop,      // a redraw asked for after the stop, then the way out
    kErrorLineAfterScreen,  // the way out on a frozen terminal, then the error line
    kWayOutLate,            // the way out begins, its bound is spent elsewhere, then the screen
    kUpdateCutByStop,       // a redraw held by a frozen terminal, cut by SIGTERM, then the way out
};

// The pseudo-terminal, the child on it and the pipes the two talk through.
class WayOutTest : public testing::Test {
   protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0) << "no pseudo-terminal: " << std::strerror(errno);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slaveName_ = ::ptsname(master_);
        ASSERT_EQ(::pipe2(toChild_, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromChild_, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(errors_, O_CLOEXEC), 0);
    }

    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        for (int handle : {master_, toChild_[1], fromChild_[0], errors_[0]}) {
            if (handle >= 0) ::close(handle);
        }
    }

    void Start(Script script) {
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) RunChild(script);
        ::close(toChild_[0]);
        ::close(fromChild_[1]);
        ::close(errors_[1]);
        toChild_[0] = fromChild_[1] = errors_[1] = -1;
    }

    // In the child: standard output is the terminal, standard error the
    // errors pipe; each step is told to the test, each pause waits for it.
    [[noreturn]] void RunChild(Script script) {
        const int slave = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
        struct winsize size = {kScreenRows, kScreenColumns, 0, 0};
        const int empty = ::open("/dev/null", O_RDONLY);
        if (slave < 0 || empty < 0 || ::ioctl(slave, TIOCSWINSZ, &size) != 0 ||
            ::dup2(slave, STDOUT_FILENO) < 0 || ::dup2(errors_[1], STDERR_FILENO) < 0 ||
            ::dup2(empty, STDIN_FILENO) < 0) {
            ::_exit(2);
        }
        ::setenv("TERM", "xterm", 1);
        ::unsetenv("NO_COLOR");
        auto* console = new Console;
        InitConsole(*console);
        if (console->output != ScreenOutput::kTerminal) ::_exit(3);
        DrawRunning(console->screen);
        PresentScreen(*console, true);
        Tell();  // the running screen is drawn
        Wait();
        DrawStopped(console->screen);
        switch (script) {
            case Script::kStopAfterChanges: ::raise(SIGTERM); break;
            case Script::kPresentAfterStop:
                ::raise(SIGTERM);
                PresentScreen(*console, true);
                Tell();  // the redraw was asked for
                Wait();
                break;
            case Script::kErrorLineAfterScreen: ::raise(SIGTERM); break;
            case Script::kWayOutLate:
                ::raise(SIGTERM);
                BeginWayOut();
                Pause(400);
                break;
            case Script::kUpdateCutByStop:
                Tell();  // the redraw begins
                PresentScreen(*console, true);
                Tell();  // the redraw is over
                break;
        }
        BeginWayOut();
        FinishConsole(*console, 20);
        if (script == Script::kErrorLineAfterScreen) {
            Tell();  // the error line follows
            WriteStandardError(kErrorLine);
        }
        ::_exit(0);
    }

    static void Pause(long ms) {
        struct timespec pause = {ms / 1000, ms % 1000 * 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
    void Tell() const {
        const char step = 's';
        if (::write(fromChild_[1], &step, 1) != 1) ::_exit(4);
    }
    void Wait() const {
        char go;
        while (::read(toChild_[0], &go, 1) < 0 && errno == EINTR) {
        }
    }

    // In the test.
    void Go() const {
        const char go = 'g';
        ASSERT_EQ(::write(toChild_[1], &go, 1), 1);
    }
    // Waits for the child's next step, reading the terminal meanwhile when
    // `reading`; false when the child ended first.
    bool NextStep(bool reading) {
        for (;;) {
            struct pollfd ready[2] = {{fromChild_[0], POLLIN, 0}, {master_, POLLIN, 0}};
            if (::poll(ready, reading ? 2 : 1, 10'000) <= 0) return false;
            if (reading && (ready[1].revents & POLLIN) != 0) ReadTerminal(0);
            if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
                char step;
                return ::read(fromChild_[0], &step, 1) == 1;
            }
        }
    }
    // Reads what reached the terminal until it has been quiet for `quietMs`.
    std::string ReadTerminal(int quietMs) {
        std::string got;
        std::array<char, 4096> chunk;
        for (;;) {
            struct pollfd ready = {master_, POLLIN, 0};
            if (::poll(&ready, 1, quietMs) <= 0 || (ready.revents & POLLIN) == 0) break;
            const ssize_t count = ::read(master_, chunk.data(), chunk.size());
            if (count <= 0) break;
            got.append(chunk.data(), static_cast<std::size_t>(count));
        }
        terminal_.Feed(got);
        seen_ += got;
        return got;
    }
    // Fills the terminal's output queue, as a reader that stopped reading
    // leaves it, through a description of the test's own.
    void FillTerminal() const {
        const int filler = ::open(slaveName_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
        ASSERT_GE(filler, 0);
        const std::array<char, 4096> nothing{};
        // Smaller and smaller writes, down to one byte: the last room too;
        // and again until the line discipline makes no more room.
        for (bool grew = true; grew; Pause(20)) {
            grew = false;
            for (std::size_t piece = nothing.size(); piece > 0; piece /= 4) {
                while (::write(filler, nothing.data(), piece) > 0) grew = true;
            }
        }
        ::close(filler);
    }
    // Fills the errors pipe, as a log reader that stopped reading leaves it.
    void FillErrors() const {
        const int flags = ::fcntl(errors_[1], F_GETFL);
        ::fcntl(errors_[1], F_SETFL, flags | O_NONBLOCK);
        const std::array<char, 4096> filler{};
        for (std::size_t piece = filler.size(); piece > 0; piece /= 4) {
            while (::write(errors_[1], filler.data(), piece) > 0) {
            }
        }
        ::fcntl(errors_[1], F_SETFL, flags);
    }
    // The child's exit status once it has ended, reading the terminal
    // meanwhile.
    int Finish() {
        int status = 0;
        while (::waitpid(child_, &status, WNOHANG) == 0) ReadTerminal(10);
        child_ = -1;
        ReadTerminal(50);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static Screen Stopped() {
        Screen screen;
        DrawStopped(screen);
        PlaceCursor(screen, 1, 23);
        return screen;
    }

    int master_ = -1;
    std::string slaveName_;
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    int errors_[2] = {-1, -1};
    pid_t child_ = -1;
    Replay terminal_;
    std::string seen_;  // every byte that reached the terminal
};

// Where each cursor move of `bytes` goes: (offset, row).
std::vector<std::pair<std::size_t, int>> MovesOf(std::string_view bytes) {
    std::vector<std::pair<std::size_t, int>> moves;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        int row = 0, column = 0;
        char final = 0;
        const std::string rest(bytes.substr(at + 2, 8));
        if (std::sscanf(rest.c_str(), "%d;%d%c", &row, &column, &final) == 3 && final == 'H') {
            moves.emplace_back(at, row);
        }
    }
    return moves;
}

// The stop's own rows and the cursor, shown, and the terminal's colours go
// out before anything else still to be drawn (row 16's count here): a slow
// terminal may take nothing more within the bound. The rest follows, in its
// colours, and the end's state comes last again.
TEST_F(WayOutTest, TheStatusRowsAndTheCursorGoFirst) {
    Start(Script::kStopAfterChanges);
    ASSERT_TRUE(NextStep(true));
    ReadTerminal(50);
    const std::size_t stopped = seen_.size();
    Go();
    ASSERT_EQ(Finish(), 0);

    const std::string_view wayOut = std::string_view(seen_).substr(stopped);
    const auto moves = MovesOf(wayOut);
    ASSERT_FALSE(moves.empty());
    EXPECT_GE(moves.front().second, 20)
        << "the first cell sent after the stop is on row " << moves.front().second;
    std::size_t firstAbove = wayOut.size();
    for (const auto& [at, row] : moves) {
        if (row < 20) firstAbove = std::min(firstAbove, at);
    }
    EXPECT_LT(wayOut.find("\x1b[?25h"), firstAbove) << "the cursor is shown after row 16";
    EXPECT_LT(wayOut.find("\x1b[0m"), firstAbove) << "the colours are reset after row 16";
    EXPECT_TRUE(ShowsScreen(terminal_, Stopped()));
    EXPECT_EQ(terminal_.rendition, "0") << "the terminal is left in its own colours";
}

// A redraw asked for once a stop is requested (the loop's next progress
// line) sends nothing: the way out draws, within its bound.
TEST_F(WayOutTest, NothingIsDrawnBetweenTheStopAndTheWayOut) {
    Start(Script::kPresentAfterStop);
    ASSERT_TRUE(NextStep(true));
    ReadTerminal(50);
    const std::size_t stopped = seen_.size();
    Go();
    ASSERT_TRUE(NextStep(false));
    ReadTerminal(100);
    EXPECT_EQ(seen_.size(), stopped) << "drawn after the stop: " << seen_.substr(stopped, 40);
    Go();
    ASSERT_EQ(Finish(), 0);
    EXPECT_TRUE(ShowsScreen(terminal_, Stopped()));
    // The redraw that was not sent leaves the terminal's cells known: the
    // way out sends the changed ones, not the whole screen again.
    EXPECT_LT(seen_.size() - stopped, 400u) << "the way out sent the whole screen";
}

// The way out's writes have spent their bound elsewhere (the writer thread
// waited for, the files closed): each is still tried once, so that a
// terminal that reads gets the final screen.
TEST_F(WayOutTest, AWriteWhoseBoundIsOverIsStillTriedOnce) {
    Start(Script::kWayOutLate);
    ASSERT_TRUE(NextStep(true));
    ReadTerminal(50);
    Go();
    ASSERT_EQ(Finish(), 0);
    for (std::size_t i = 0; i < kAbort.size(); ++i) {
        ASSERT_EQ(terminal_.cells[19 * kScreenColumns + 12 + i].code, kAbort[i])
            << "row 20 never reached the terminal";
    }
    EXPECT_EQ(terminal_.row, 23);
    EXPECT_TRUE(terminal_.cursorVisible);
}

// The error line comes after the screen's writes, which a frozen terminal
// made use up their bound: it has a bound of its own, so that a log reader
// that is slow for a moment still gets it.
TEST_F(WayOutTest, TheErrorLineHasABoundOfItsOwn) {
    FillErrors();
    Start(Script::kErrorLineAfterScreen);
    ASSERT_TRUE(NextStep(true));
    ReadTerminal(50);
    FillTerminal();
    Go();
    ASSERT_TRUE(NextStep(false));
    // The log reader reads again a moment after the line was begun.
    Pause(50);
    std::string logged;
    std::array<char, 4096> chunk;
    for (ssize_t count; (count = ::read(errors_[0], chunk.data(), chunk.size())) > 0;) {
        logged.append(chunk.data(), static_cast<std::size_t>(count));
        if (logged.find(kErrorLine) != std::string::npos) break;
    }
    EXPECT_NE(logged.find(kErrorLine), std::string::npos) << "the error line was dropped";
    EXPECT_EQ(Finish(), 0);
}

// A redraw held by a terminal that takes no more output, when the stop
// comes: it ends at once, so that the way out has its whole bound, and the
// cells it did not get out are sent again then, whatever the terminal was
// thought to show.
TEST_F(WayOutTest, AnUpdateCutByAStopLeavesItsCellsAndTheBoundToTheWayOut) {
    Start(Script::kUpdateCutByStop);
    ASSERT_TRUE(NextStep(true));
    ReadTerminal(50);
    FillTerminal();
    Go();
    ASSERT_TRUE(NextStep(false));
    Pause(100);  // the redraw is held in its write by now
    const Clock::time_point signalled = Clock::now();
    ASSERT_EQ(::kill(child_, SIGTERM), 0);
    ASSERT_TRUE(NextStep(false));
    const double held = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_LT(held, 0.2) << "the cut redraw went on " << held << " s after the stop";
    ASSERT_EQ(Finish(), 0);
    EXPECT_TRUE(ShowsScreen(terminal_, Stopped()));
}

}  // namespace
}  // namespace quilmet::console
