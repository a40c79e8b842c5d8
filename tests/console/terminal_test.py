#!/usr/bin/python3
"""quilmet on a real terminal.

Runs the binary under a pseudo-terminal, feeds everything it writes into the
pyte terminal emulator and checks what an operator would see: the banner and
both windows in their colours, the summary or the abort message, the cursor
visible at column 1, row 23 at the end, the screen left in place (no alternate
screen) and the terminal's modes put back.

A terminal of 80 x 24, the size most emulators open with, gets the drawn
screen too (its row 25 is empty in every run); one of 80 x 23 gets the text
form, printed once at the end.

The configuration file is a FIFO, so the program blocks on it right after the
banner is drawn; keys are typed while it waits, and only then are the
configuration lines written. That makes the key timing deterministic. One more
case types Esc while a long run converts its records: the program is held
(SIGSTOP) the moment its table appears, and the key waits for it there.

Three times three more runs stop a run whose table's write is held up (the
fault-injection library, preloaded), on a terminal that is frozen, slow or
read at once, with standard error on a pipe.

The runs of a group go side by side; each group can be run alone, as its
own ctest entry.

Usage: terminal_test.py QUILMET_BINARY SOURCE_ROOT FAULT_LIBRARY [GROUP]
"""

import concurrent.futures
import errno
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
from dataclasses import dataclass, field

try:
    import pyte
except ImportError:
    sys.stderr.write(
        "terminal_test: FAILED: the Python module 'pyte' is missing.\n"
        "Install Debian's python3-pyte (tools/install-deps.sh does) and run this\n"
        "test with /usr/bin/python3.\n")
    sys.exit(1)

COLUMNS, ROWS = 80, 25
CASE_TIMEOUT_S = 20.0
# Long enough for the program to have the key in its input queue before the
# configuration line that makes it poll arrives.
KEY_SETTLE_S = 0.2

USER_COUNT = 3
TITLE = "QUILMET Userlog Exporter, Version 1.10, 23/03/95"
PROGRESS_TITLE = "\u2562 Progress \u255f"          # CP437 0xB6 ... 0xC7
ERRORS_TITLE = "\u2562 Errors / Status \u255f"
SUMMARY = "No Errors: a total of %d records were output" % USER_COUNT
USERS_LINE = "There are %d users in the Maximus userlog file" % USER_COUNT
ABORT = "Abort requested by user......"
CONFIG_LINES = b"; written by the terminal test\r\n; no keys set\r\n"

# (fg, bold) as pyte reports SGR 90-97: the colour's name with bold set.
WHITE = ("white", True)
YELLOW = ("brown", True)
LIGHT_GREEN = ("green", True)
LIGHT_RED = ("red", True)

ALTERNATE_SCREEN = (b"\x1b[?1049h", b"\x1b[?1047h", b"\x1b[?47h")
SGR = re.compile(rb"\x1b\[([0-9;:]*)m")


@dataclass
class Case:
    name: str
    keys: bytes
    exit_code: int
    env: dict = field(default_factory=dict)
    rows: int = ROWS
    # Standard error goes to this file of the run's directory, not the
    # terminal: `quilmet 2>>errors.log`.
    error_log: str = ""

    @property
    def colour(self):
        return not self.env.get("NO_COLOR") and self.drawn

    @property
    def drawn(self):
        """The screen is drawn, not printed as text at the end."""
        return self.rows >= 24


CASES = [
    Case("arrow key is consumed, normal end", b"\x1b[A", 0),
    Case("function key F1 is consumed, normal end", b"\x1bOP", 0),
    Case("lone Esc aborts", b"\x1b", 9),
    Case("Esc with another key typed behind it aborts", b"\x1bx", 9),
    Case("Esc Esc aborts", b"\x1b\x1b", 9),
    Case("Ctrl-C aborts", b"\x03", 9),
    Case("NO_COLOR: normal end without colours", b"", 0, {"NO_COLOR": "1"}),
    Case("an empty NO_COLOR keeps the colours", b"", 0, {"NO_COLOR": ""}),
    Case("standard error to a file: Esc aborts, the reason in the file", b"\x1b", 9,
         error_log="errors.log"),
    Case("standard error to a file: normal end, nothing in the file", b"", 0,
         error_log="errors.log"),
    Case("80 x 24: the drawn screen, normal end", b"", 0, rows=24),
    Case("80 x 24: the drawn screen, Esc aborts", b"\x1b", 9, rows=24),
    Case("80 x 23: the text form at the end", b"", 0, rows=23),
    Case("80 x 23: the text form, Esc aborts", b"\x1b", 9, rows=23),
] + [
    # Another key typed ahead of the Esc: the poll that reads it looks again
    # at once, so the next one reads the Esc. Several runs, as the polls
    # come within a millisecond of each other only most of the time.
    Case("a key and Esc typed ahead: the Esc aborts (run %d of 5)" % run, b"x\x1b", 9)
    for run in range(1, 6)
]

# Any CSI sequence but SGR: cursor moves, erasing, modes.
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-ln-z]")


class Timeout(Exception):
    pass


def user_records():
    """A few plausible 240-byte Maximus user records."""
    people = [(b"Anna Kowalski", b"Gdansk, Poland"),
              (b"Brian O'Neill", b"Cork, Ireland"),
              (b"Chen Wei", b"Vancouver, BC")]
    records = bytearray()
    for name, city in people[:USER_COUNT]:
        record = bytearray(240)
        record[0:len(name)] = name
        record[36:36 + len(city)] = city
        records += record
    return bytes(records)


def prepare_run_dir(directory, source_root):
    with open(os.path.join(directory, "USER.BBS"), "wb") as users:
        users.write(user_records())
    template = os.path.join(source_root, "data", "UL_BLANK.DBF")
    if os.path.exists(template):
        shutil.copyfile(template, os.path.join(directory, "UL_BLANK.DBF"))
    os.mkfifo(os.path.join(directory, "QUILMET.CFG"))
    return os.path.exists(template)


def take_terminal():
    # Runs in the child after setsid(): the pty becomes its controlling
    # terminal, as a login shell's terminal would be.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Session:
    """One run of the program on a fresh pseudo-terminal."""

    def __init__(self, binary, directory, env, rows, error_log=""):
        self.rows = rows
        self.screen = pyte.Screen(COLUMNS, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()
        self.eof = False
        self.config_opened = False
        self.deadline = time.monotonic() + CASE_TIMEOUT_S
        self.fifo_path = os.path.join(directory, "QUILMET.CFG")

        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, COLUMNS, 0, 0))
        self.modes_before = termios.tcgetattr(slave)
        errors = slave
        if error_log:
            errors = os.open(os.path.join(directory, error_log),
                             os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o600)
        try:
            self.child = subprocess.Popen(
                [binary], cwd=directory, env=env, stdin=slave, stdout=slave, stderr=errors,
                start_new_session=True, preexec_fn=take_terminal)
        finally:
            os.close(slave)
            if errors != slave:
                os.close(errors)

    def close(self):
        if self.child.poll() is None:
            self.child.kill()
            self.child.wait()
        os.close(self.master)

    def row(self, row):
        """Row `row` (1-based) of the program's screen as the terminal shows
        it, allowing for lines that scrolled the text form up."""
        index = row - 1 - self.scrolled()
        return self.screen.display[index] if index >= 0 else None

    def scrolled(self):
        """How many rows the printed text has scrolled off the terminal."""
        return max(0, self.output.count(b"\n") + 1 - self.rows)

    def pump(self, wait_s):
        """Reads what the program wrote, waiting at most `wait_s`."""
        if self.eof:
            return
        ready, _, _ = select.select([self.master], [], [], max(wait_s, 0))
        if not ready:
            return
        try:
            data = os.read(self.master, 65536)
        except OSError as error:
            if error.errno != errno.EIO:  # EIO: every slave descriptor closed
                raise
            data = b""
        if not data:
            self.eof = True
            return
        self.output += data
        self.stream.feed(data)

    def remaining(self, what):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise Timeout("timed out after %.0f s %s" % (CASE_TIMEOUT_S, what))
        return left

    def pump_until(self, done, what):
        while not done():
            if self.eof:
                raise Timeout("the program ended (status %s) %s"
                              % (self.child.poll(), what))
            self.pump(min(self.remaining(what), 0.05))

    def pump_for(self, seconds):
        end = time.monotonic() + seconds
        while not self.eof and time.monotonic() < end:
            self.pump(end - time.monotonic())

    def open_config(self):
        """Opens the FIFO for writing once the program opens it for reading;
        None when the program ended first (an abort)."""
        what = "waiting for the program to open QUILMET.CFG"
        while True:
            try:
                fifo = os.open(self.fifo_path, os.O_WRONLY | os.O_NONBLOCK)
                self.config_opened = True
                return fifo
            except OSError as error:
                if error.errno != errno.ENXIO:  # ENXIO: no reader yet
                    raise
            if self.eof or self.child.poll() is not None:
                return None
            self.pump(min(self.remaining(what), 0.02))

    @staticmethod
    def write_config(fifo, lines):
        if fifo is None:
            return
        try:
            os.write(fifo, lines)
        except BrokenPipeError:
            pass  # the program stopped reading: an abort
        finally:
            os.close(fifo)

    def finish(self):
        what = "waiting for the program to end"
        while not self.eof:
            self.pump(min(self.remaining(what), 0.1))
        try:
            return self.child.wait(timeout=self.remaining(what))
        except subprocess.TimeoutExpired:
            raise Timeout("the program closed the terminal but did not exit")


def cell(session, column, row):
    return session.screen.buffer[row - 1 - session.scrolled()][column - 1]


def check_text_at(failures, session, column, row, text, what):
    shown = session.row(row)[column - 1:column - 1 + len(text)]
    if shown != text:
        failures.append("%s: expected %r at column %d, row %d; row reads %r"
                        % (what, text, column, row, session.row(row).rstrip()))


def check_colour(failures, session, cells, expected, what):
    for column, row in cells:
        char = cell(session, column, row)
        if (char.fg, char.bold) != expected:
            failures.append("%s: cell at column %d, row %d (%r) has fg %s%s, expected %s%s"
                            % (what, column, row, char.data, char.fg,
                               " bold" if char.bold else "", expected[0],
                               " bold" if expected[1] else ""))
            return


def span(row, first, last):
    return [(column, row) for column in range(first, last + 1)]


def check_screen(failures, session, case):
    top = session.row(1)
    if top is not None and not (top.startswith("\u250c") and top.endswith("\u2510")):
        failures.append("banner frame: row 1 reads %r" % top)
    if not session.row(10).startswith("\u2514\u2500"):
        failures.append("banner frame: row 10 reads %r" % session.row(10))
    title_column = 40 - len(TITLE) // 2
    check_text_at(failures, session, title_column, 3, TITLE, "title centred on row 3")
    check_text_at(failures, session, 11, 11, "\u250c\u2500" + PROGRESS_TITLE + "\u2500",
                  "Progress window title")
    check_text_at(failures, session, 11, 18, "\u250c\u2500" + ERRORS_TITLE + "\u2500",
                  "Errors / Status window title")
    if case.exit_code == 0:
        check_text_at(failures, session, 13, 12, USERS_LINE, "user count")
        check_text_at(failures, session, 13, 20, SUMMARY + " ", "summary")
    else:
        check_text_at(failures, session, 13, 20, ABORT + " ", "abort message")


def check_form(failures, session, case):
    """The drawn screen keeps standard error's line off it (it would only repeat
    row 20); the text form is plain text, and an abort's reason follows it."""
    if case.drawn:
        if b"quilmet: " in session.output:
            failures.append("the drawn screen also got the standard error line")
        return
    control = CONTROL.search(session.output)
    if control:
        failures.append("the text form holds the control sequence %r" % control.group(0))
    if b"\x1b[?25l" in session.output:
        failures.append("the text form hides the cursor")
    wanted = b"quilmet: " + ABORT.encode() + b"\r\n"
    if case.exit_code != 0 and not session.output.endswith(wanted):
        failures.append("the text form of an abort should end with %r, it ends %r"
                        % (wanted, bytes(session.output[-80:])))


def check_colours(failures, session, case):
    if not case.colour:
        for match in SGR.finditer(session.output):
            numbers = [int(p) for p in re.split(rb"[;:]", match.group(1)) if p]
            coloured = [n for n in numbers
                        if 30 <= n <= 38 or 40 <= n <= 48 or 90 <= n <= 97 or 100 <= n <= 107]
            if coloured:
                failures.append("NO_COLOR set, yet the output holds the colour sequence %r"
                                % match.group(0))
                return
        return

    title_column = 40 - len(TITLE) // 2
    check_colour(failures, session, span(1, 1, 80) + [(1, r) for r in range(2, 11)],
                 WHITE, "banner frame")
    check_colour(failures, session, span(3, title_column, title_column + len(TITLE) - 1),
                 YELLOW, "banner title")
    check_colour(failures, session, span(17, 11, 71) + span(11, 13, 12 + len(PROGRESS_TITLE)),
                 LIGHT_GREEN, "Progress window")
    check_colour(failures, session, span(22, 11, 71) + span(18, 13, 12 + len(ERRORS_TITLE)),
                 LIGHT_RED, "Errors / Status window")
    message = SUMMARY if case.exit_code == 0 else ABORT
    text_cells = span(20, 13, 12 + len(message))
    if case.exit_code == 0:
        text_cells += span(12, 13, 12 + len(USERS_LINE))
    check_colour(failures, session, text_cells, WHITE, "text")
    # Every cell of the windows is drawn in a colour of its own, none left
    # in the terminal's default.
    for row in range(1, 23):
        for column in range(1, COLUMNS + 1):
            char = cell(session, column, row)
            if char.fg == "default":
                failures.append("cell at column %d, row %d (%r) is in the terminal's default "
                                "colour" % (column, row, char.data))
                return
    for row in range(1, session.rows + 1):
        for column in range(1, COLUMNS + 1):
            char = cell(session, column, row)
            if char.bg != "black":
                failures.append("background at column %d, row %d is %s, expected black"
                                % (column, row, char.bg))
                return


def check_end_state(failures, session, status, case):
    if status != case.exit_code:
        failures.append("exit status %s, expected %d" % (status, case.exit_code))
    cursor = session.screen.cursor
    if cursor.hidden:
        failures.append("the cursor is left hidden")
    # The shell's prompt after the run comes in the terminal's own colours.
    pen = cursor.attrs
    if (pen.fg, pen.bg, pen.bold, pen.reverse) != ("default", "default", False, False):
        failures.append("the run leaves the terminal drawing in fg %s, bg %s%s%s"
                        % (pen.fg, pen.bg, ", bold" if pen.bold else "",
                           ", reversed" if pen.reverse else ""))
    # The text form of an abort goes on with standard error's line, below.
    end_row = 22 if case.drawn or case.exit_code == 0 else session.rows - 1
    if (cursor.x, cursor.y) != (0, end_row):
        failures.append("the cursor ends at column %d, row %d, expected column 1, row %d"
                        % (cursor.x + 1, cursor.y + 1, end_row + 1))
    for switch in ALTERNATE_SCREEN:
        if switch in session.output:
            failures.append("the output switches to the alternate screen (%r)" % switch)
    # The master reports the slave's modes: a shell must get its terminal back.
    modes_after = termios.tcgetattr(session.master)
    for index, name in ((0, "input"), (3, "local")):
        if modes_after[index] != session.modes_before[index]:
            failures.append("%s modes not restored: %#o before, %#o after"
                            % (name, session.modes_before[index], modes_after[index]))


def check_error_log(failures, path, case):
    # The screen is on the terminal, but the log is not: a failure's reason
    # must reach it as it would without a terminal.
    with open(path, "rb") as log:
        logged = log.read()
    expected = b"quilmet: Abort requested by user......\n" if case.exit_code else b""
    if logged != expected:
        failures.append("standard error's file holds %r, expected %r" % (logged, expected))


def run_case(binary, source_root, case):
    failures = []
    with tempfile.TemporaryDirectory(prefix="quilmet-terminal-") as directory:
        have_template = prepare_run_dir(directory, source_root)
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env["TERM"] = "xterm-256color"
        env.update(case.env)
        session = Session(binary, directory, env, case.rows, case.error_log)
        try:
            # The keys are typed while the program waits for its configuration:
            # on a drawn screen once the windows are up, in the text form once
            # it has the FIFO open.
            if case.drawn:
                session.pump_until(lambda: ERRORS_TITLE in session.row(18),
                                   "before drawing the Errors / Status window")
            fifo = session.open_config()
            if case.keys:
                os.write(session.master, case.keys)
            session.pump_for(KEY_SETTLE_S)
            session.write_config(fifo, CONFIG_LINES)
            status = session.finish()
        except Timeout as timeout:
            failures.append(str(timeout))
            status = None
        if status is not None:
            check_end_state(failures, session, status, case)
            if case.error_log:
                check_error_log(failures, os.path.join(directory, case.error_log), case)
        check_screen(failures, session, case)
        check_form(failures, session, case)
        check_colours(failures, session, case)
        if failures and not session.config_opened:
            failures.append("note: the program never opened QUILMET.CFG for reading, so the "
                            "keys were typed after it had stopped polling (and the terminal "
                            "echoed them)")
        if failures and case.exit_code == 0 and not have_template:
            failures.append("note: data/UL_BLANK.DBF is missing from the source tree, "
                            "so a normal end cannot be reached")
        screen_dump = "\n".join("%2d|%s" % (n + 1, line.rstrip())
                                for n, line in enumerate(session.screen.display))
        session.close()
    return failures, screen_dump


LONG_RUN_USERS = 200000


def run_abort_during_conversion(binary, source_root):
    """Esc typed while the records are converted stops the run at its next poll."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="quilmet-terminal-") as directory:
        with open(os.path.join(directory, "USER.BBS"), "wb") as users:
            users.write(bytes(240) * LONG_RUN_USERS)  # empty users, none of them deleted
        shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                        os.path.join(directory, "UL_BLANK.DBF"))
        with open(os.path.join(directory, "QUILMET.CFG"), "wb") as config:
            config.write(CONFIG_LINES)
        before = set(os.listdir(directory))
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env["TERM"] = "xterm-256color"
        session = Session(binary, directory, env, ROWS)
        status = None
        try:
            # The label is drawn once the table is begun, before the first record.
            while "Currently converting record #" not in session.row(16):
                if session.eof:
                    raise Timeout("the program ended before it began to convert")
                session.remaining("waiting for the conversion to begin")
                session.pump(0.001)
            os.kill(session.child.pid, signal.SIGSTOP)
            os.write(session.master, b"\x1b")
            os.kill(session.child.pid, signal.SIGCONT)
            status = session.finish()
        except Timeout as timeout:
            failures.append(str(timeout))
        if status is not None:
            check_end_state(failures, session, status, Case("Esc", b"\x1b", 9))
            if set(os.listdir(directory)) != before:
                failures.append("the stopped run left %s" % sorted(set(os.listdir(directory)) - before))
        check_text_at(failures, session, 13, 20, ABORT + " ", "abort message")
        progress = re.match(r"Currently converting record #\s*(\d*)", session.row(16)[12:])
        if not progress:
            failures.append("row 16 reads %r" % session.row(16).rstrip())
        elif progress.group(1) and int(progress.group(1)) >= LONG_RUN_USERS:
            failures.append("all %d records were converted before the Esc was seen"
                            % LONG_RUN_USERS)
        screen_dump = "\n".join("%2d|%s" % (n + 1, line.rstrip())
                                for n, line in enumerate(session.screen.display))
        session.close()
    return failures, screen_dump


STOPPED_RUN_USERS = 300000
PROGRESS_LABEL = "Currently converting record #"


def run_stop_during_conversion(binary, source_root, fault_library, error_on_terminal):
    """One SIGTERM while the records are converted and the progress count
    changes on the screen: the run ends as an abort, and every cell of the
    final screen is in its colours, the count's too. A read of USER.BBS
    well into the conversion is held (the fault library) until the signal,
    so that however slowly this test reads the screen, the run is still
    converting when it gets its signal."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="quilmet-terminal-", dir=scratch_parent()) as directory:
        before = place_board_with_previous_table(directory, source_root, STOPPED_RUN_USERS)
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env["TERM"] = "xterm-256color"
        held_mark = os.path.join(scratch_parent(), os.path.basename(directory) + ".held")
        env.update({"LD_PRELOAD": fault_library,
                    "QUILMET_FAULT": "read:USER.BBS#%d:hold=%d" % (HELD_READ, HELD_READ_MS),
                    "QUILMET_FAULT_HELD_MARK": held_mark})
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = asan + (":" if asan else "") + "verify_asan_link_order=0"
        case = Case("SIGTERM", b"", 9, error_log="" if error_on_terminal else "errors.log")
        session = Session(binary, directory, env, ROWS, case.error_log)
        status = None
        try:
            # Held well into the conversion, with the count of the records
            # converted since the screen was last drawn still to be shown.
            while not os.path.exists(held_mark):
                if session.eof:
                    raise Timeout("the program ended before its read was held")
                session.remaining("waiting for the held read")
                session.pump(0.005)
            os.kill(session.child.pid, signal.SIGTERM)
            status = session.finish()
        except Timeout as timeout:
            failures.append(str(timeout))
        finally:
            if os.path.exists(held_mark):
                os.unlink(held_mark)
        if status is not None:
            check_end_state(failures, session, status, case)
            if case.error_log:
                check_error_log(failures, os.path.join(directory, case.error_log), case)
                before.append(case.error_log)
            if sorted(os.listdir(directory)) != sorted(before):
                failures.append("the stopped run left %s"
                                % sorted(set(os.listdir(directory)) - set(before)))
        check_screen(failures, session, case)
        check_colours(failures, session, case)
        # The label and the count's eight cells, written in the text colour.
        check_colour(failures, session, span(16, 13, 12 + len(PROGRESS_LABEL)) + span(16, 43, 50),
                     WHITE, "Progress line")
        screen_dump = "\n".join("%2d|%s" % (n + 1, line.rstrip())
                                 for n, line in enumerate(session.screen.display))
        session.close()
    return failures, screen_dump


# The read of USER.BBS held until the signal: of the 1,100 or so reads of
# the board's 300,000 users, one well into the conversion; the hold far
# longer than any wait for it (a signal ends it).
HELD_READ = 400
HELD_READ_MS = 60000
STOP_DEADLINE_S = 5.0  # far beyond the way out's bound; without it the run never ends
PREVIOUS_TABLE = bytes(range(256)) * 20


# The number of the write system call, as /proc/PID/syscall names it.
WRITE_CALL = {"x86_64": 1, "aarch64": 64, "armv7l": 4, "armv6l": 4, "s390x": 4,
              "i686": 4, "riscv64": 64, "ppc64le": 4}.get(os.uname().machine)


def blocked_writing(pid):
    """True while the process sleeps in a write to the terminal: its system
    call is write (/proc/PID/syscall), or, where that file is closed to us
    (it asks for the right to trace), it waits where the terminal layer
    makes a writer wait."""
    try:
        with open("/proc/%d/syscall" % pid) as syscall:
            first = syscall.read().split()
        if first and WRITE_CALL is not None:
            return first[0] == str(WRITE_CALL)
    except OSError:
        pass
    try:
        with open("/proc/%d/wchan" % pid) as wchan:
            return wchan.read().strip() == "wait_woken"
    except OSError:
        return False


def wait_until_blocked_writing(child, deadline_s):
    """Waits until the run is held in a write to its terminal; False when it
    ended first or was not held by the deadline."""
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        if child.poll() is not None:
            return False
        if blocked_writing(child.pid):
            return True
        time.sleep(0.002)
    return False


def fill_terminal(slave_name):
    """Fills the terminal's output queue, as a reader that stopped reading
    leaves it, through a description of our own (the program's stays
    blocking)."""
    filler = os.open(slave_name, os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        while True:
            try:
                os.write(filler, b"#" * 4096)
            except BlockingIOError:
                return
    finally:
        os.close(filler)


def place_board_with_previous_table(directory, source_root, users):
    """A board of `users` empty users and a previous table; the names in it."""
    with open(os.path.join(directory, "USER.BBS"), "wb") as user_file:
        user_file.truncate(240 * users)
    shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                    os.path.join(directory, "UL_BLANK.DBF"))
    with open(os.path.join(directory, "QUILMET.CFG"), "wb") as config:
        config.write(CONFIG_LINES)
    with open(os.path.join(directory, "USERLOG.DBF"), "wb") as table:
        table.write(PREVIOUS_TABLE)
    return sorted(os.listdir(directory))


def check_stopped_run(failures, modes_before, modes_after, directory, before):
    """A stopped run gives the terminal its modes back and leaves the board
    as it was, the previous table in it."""
    for index, name in ((0, "input"), (3, "local")):
        if modes_after[index] != modes_before[index]:
            failures.append("%s modes not restored: %#o before, %#o after"
                            % (name, modes_before[index], modes_after[index]))
    if sorted(os.listdir(directory)) != before:
        failures.append("the stopped run left %s" % sorted(set(os.listdir(directory)) - set(before)))
    with open(os.path.join(directory, "USERLOG.DBF"), "rb") as table:
        if table.read() != PREVIOUS_TABLE:
            failures.append("the previous table changed")


def run_stop_against_unread_terminal(binary, source_root, suspended):
    """One SIGTERM ends a run whose terminal takes no more output: suspended
    by XOFF (Ctrl-S, with standard input not the terminal, so the program
    leaves flow control on), or full because nobody reads it. The run ends
    with exit 9, the previous table stays, nothing is left behind and the
    terminal's modes are put back."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="quilmet-terminal-") as directory:
        before = place_board_with_previous_table(directory, source_root, 1000)
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env["TERM"] = "xterm-256color"

        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        modes_before = termios.tcgetattr(slave)
        if suspended:
            os.write(master, b"\x13")  # XOFF: the terminal's output stops
        else:
            fill_terminal(os.ttyname(slave))
        stdin = subprocess.DEVNULL if suspended else slave
        child = subprocess.Popen([binary], cwd=directory, env=env, stdin=stdin, stdout=slave,
                                 stderr=slave, start_new_session=True,
                                 preexec_fn=lambda: fcntl.ioctl(1, termios.TIOCSCTTY, 0))
        try:
            if not wait_until_blocked_writing(child, STOP_DEADLINE_S):
                if child.poll() is not None:
                    failures.append("the run ended (status %s) before the terminal held it"
                                    % child.returncode)
                else:
                    failures.append("the run was not held in a write to the terminal within %.0f s"
                                    % STOP_DEADLINE_S)
            else:
                child.send_signal(signal.SIGTERM)
                try:
                    status = child.wait(timeout=STOP_DEADLINE_S)
                    if status != 9:
                        failures.append("exit status %s after one SIGTERM, expected 9" % status)
                except subprocess.TimeoutExpired:
                    failures.append("one SIGTERM did not end the run within %.0f s" % STOP_DEADLINE_S)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        check_stopped_run(failures, modes_before, termios.tcgetattr(slave), directory, before)
        os.close(slave)
        os.close(master)
    return failures, ""


STOP_WITHIN_S = 1.0
HELD_BOARD_USERS = 20000  # a table written behind, by the writer thread


def run_stop_with_a_held_write(binary, source_root, fault_library, mode):
    """One SIGTERM during the conversion ends the run within a second while a
    write of the table does not return (the fault library holds the writer's
    first block 20 s), with standard error on a pipe and the screen on a
    terminal that is frozen (its output queue full), drained at 2 kB/s or
    read at once. The error line comes in every run; where the terminal
    reads, row 20's abort text and the cursor shown at column 1, row 23."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="quilmet-terminal-", dir=scratch_parent()) as directory:
        before = place_board_with_previous_table(directory, source_root, HELD_BOARD_USERS)
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env.update({"TERM": "xterm-256color", "LD_PRELOAD": fault_library,
                    "QUILMET_FAULT": "write:2:hold=20000"})
        # AddressSanitizer wants its run time first among the loaded
        # libraries; the preloaded one comes before it, harmlessly.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = asan + (":" if asan else "") + "verify_asan_link_order=0"

        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        modes_before = termios.tcgetattr(slave)
        slave_name = os.ttyname(slave)
        screen = pyte.Screen(COLUMNS, ROWS)
        stream = pyte.ByteStream(screen)
        child = subprocess.Popen([binary], cwd=directory, env=env, stdin=slave, stdout=slave,
                                 stderr=subprocess.PIPE, start_new_session=True,
                                 preexec_fn=take_terminal)
        os.close(slave)
        eof = False

        def read(limit, wait_s):
            nonlocal eof
            if eof:
                return
            ready, _, _ = select.select([master], [], [], wait_s)
            if not ready:
                return
            try:
                data = os.read(master, limit)
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                data = b""
            if not data:
                eof = True
            stream.feed(data)

        def drain(wait_s):
            """One step of the terminal's reading, as `mode` says."""
            if mode == "drained at 2 kB/s":
                read(200, 0)
                time.sleep(wait_s if wait_s < 0.1 else 0.1)
            elif mode == "read at once":
                read(65536, wait_s)
            else:
                # Room that the line discipline makes later is filled too.
                fill_terminal(slave_name)
                time.sleep(wait_s)

        try:
            deadline = time.monotonic() + CASE_TIMEOUT_S
            # Read as the mode says (at once while frozen is still to come)
            # until the conversion shows, held behind the write.
            while "Currently converting record #" not in screen.display[15]:
                if eof or child.poll() is not None or time.monotonic() > deadline:
                    raise Timeout("the conversion never showed")
                if mode == "frozen":
                    read(65536, 0.05)
                else:
                    drain(0.05)
            settled = time.monotonic() + 0.2
            while time.monotonic() < settled:
                drain(0.02)
            child.send_signal(signal.SIGTERM)
            signalled = time.monotonic()
            while child.poll() is None and time.monotonic() - signalled < STOP_WITHIN_S:
                drain(0.01)
            took = time.monotonic() - signalled
            if child.poll() is None:
                failures.append("still running %.1f s after one SIGTERM" % took)
            else:
                if child.returncode != 9:
                    failures.append("exit status %s after one SIGTERM, expected 9"
                                    % child.returncode)
                error_line = child.stderr.read()
                if error_line != ("quilmet: %s\n" % ABORT).encode():
                    failures.append("standard error reads %r" % error_line)
                if mode != "frozen":
                    while not eof and time.monotonic() < deadline:
                        drain(0.1)
                    shown = screen.display[19][12:12 + len(ABORT)]
                    if shown != ABORT:
                        failures.append("row 20 reads %r" % screen.display[19].rstrip())
                    if screen.cursor.hidden:
                        failures.append("the cursor is left hidden")
                    if (screen.cursor.x, screen.cursor.y) != (0, 22):
                        failures.append("the cursor ends at column %d, row %d"
                                        % (screen.cursor.x + 1, screen.cursor.y + 1))
        except Timeout as timeout:
            failures.append(str(timeout))
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stderr.close()
        check_stopped_run(failures, modes_before, termios.tcgetattr(master), directory, before)
        screen_dump = "\n".join("%2d|%s" % (n + 1, line.rstrip())
                                for n, line in enumerate(screen.display))
        os.close(master)
    return failures, screen_dump


def scratch_parent():
    """A tmpfs for the runs that write a table, where there is one."""
    return "/dev/shm" if os.access("/dev/shm", os.W_OK | os.X_OK) else None


def group_runs(binary, source_root, fault_library):
    """The runs by group, each group a ctest entry of its own: (name, run)
    pairs, where run() gives (failures, screen dump)."""
    keys = [(case.name, lambda case=case: run_case(binary, source_root, case)) for case in CASES]
    stops = [
        ("Esc during the conversion of %d users aborts" % LONG_RUN_USERS,
         lambda: run_abort_during_conversion(binary, source_root)),
        ("one SIGTERM ends a run on a terminal suspended by XOFF",
         lambda: run_stop_against_unread_terminal(binary, source_root, True)),
        ("one SIGTERM ends a run on a full terminal that nobody reads",
         lambda: run_stop_against_unread_terminal(binary, source_root, False)),
    ]
    for error_on_terminal in (True, False):
        for attempt in (1, 2, 3):
            stops.append(("SIGTERM during the conversion, standard error %s: every cell of the "
                          "final screen in its colours (run %d of 3)"
                          % ("on the terminal" if error_on_terminal else "to a file", attempt),
                          lambda error_on_terminal=error_on_terminal: run_stop_during_conversion(
                              binary, source_root, fault_library, error_on_terminal)))
    held = []
    for mode in ("frozen", "drained at 2 kB/s", "read at once"):
        for attempt in (1, 2, 3):
            held.append(("a write of the table held, terminal %s: one SIGTERM ends the run "
                         "within 1 s (run %d of 3)" % (mode, attempt),
                         lambda mode=mode: run_stop_with_a_held_write(binary, source_root,
                                                                      fault_library, mode)))
    return {"keys": keys, "stops": stops, "held-writes": held}


# Runs of one group at once: each waits on its terminal far more than it
# computes, and their timing is their own (no run depends on another's pace).
SIDE_BY_SIDE = 8


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: terminal_test.py QUILMET_BINARY SOURCE_ROOT FAULT_LIBRARY [GROUP]")
    binary, source_root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    fault_library = os.path.abspath(sys.argv[3])
    groups = group_runs(binary, source_root, fault_library)
    if len(sys.argv) == 5:
        if sys.argv[4] not in groups:
            sys.exit("terminal_test.py: no group %r; the groups: %s"
                     % (sys.argv[4], ", ".join(groups)))
        runs = groups[sys.argv[4]]
    else:
        runs = [run for group in groups.values() for run in group]
    with concurrent.futures.ThreadPoolExecutor(max_workers=SIDE_BY_SIDE) as pool:
        results = list(pool.map(lambda named_run: named_run[1](), runs))
    failed = 0
    for (name, _), (failures, screen_dump) in zip(runs, results):
        if failures:
            failed += 1
            print("FAIL: %s" % name)
            for failure in failures:
                print("  - %s" % failure)
            print("  screen as the terminal shows it:")
            print(screen_dump)
        else:
            print("ok:   %s" % name)
    print("%d of %d terminal cases passed" % (len(runs) - failed, len(runs)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
