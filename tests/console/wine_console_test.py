#!/usr/bin/python3
"""quilmet.exe in a Windows console, as Wine gives one on a terminal.

The program runs under Wine in a tmux pane of 80 x 25; Wine's console turns
what it writes with WriteConsoleOutputW into terminal output, and tmux's copy
of the screen (capture-pane) is what the operator sees. Checked: the banner,
both windows and their colours, the summary and the cursor at column 1, row
23 after a normal end; no colour at all with NO_COLOR; Esc and Ctrl-C stop a
run of many users with exit code 9, the abort message on row 20 and no
temporary file left; and a run killed outright leaves no temporary file
either, as the system removes it with the process's last handle.

Usage: wine_console_test.py QUILMET_WINE SOURCE_ROOT TMUX
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

COLUMNS, ROWS = 80, 25
CASE_TIMEOUT_S = 60.0
# Users enough that a run outlasts the key by far, in a sparse file: all
# zero records, each exported.
MANY_USERS = 2_000_000

TITLE = "QUILMET Userlog Exporter, Version 1.10, 23/03/95"
SUMMARY = "No Errors: a total of 21 records were output"  # 4 of the 25 are deleted
ABORT = "Abort requested by user......"
INPUTS = ["QUILMET.CFG", "UL_BLANK.DBF", "USER.BBS"]

# The bright palette colours as SGR codes, which Wine's console sends.
WHITE, YELLOW, LIGHT_GREEN, LIGHT_RED = 97, 93, 92, 91

SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Failure(Exception):
    pass


class Pane:
    """One tmux server of our own, one pane running one command."""

    def __init__(self, tmux, directory, command):
        self.tmux = tmux
        self.socket = os.path.join(directory, "tmux.socket")
        self.status = os.path.join(directory, "status")
        script = "%s; echo $? > %s; sleep 600" % (command, self.status)
        # bash, as an operator's shell: on Ctrl-C (a SIGINT under Wine's
        # console) it waits to see how the program ends, where dash dies.
        self.run("new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "bash", "-c", script)

    def run(self, *arguments):
        return subprocess.run([self.tmux, "-S", self.socket, "-f", "/dev/null"] + list(arguments),
                              check=True, capture_output=True, text=True).stdout

    def screen(self, escapes=False):
        return self.run("capture-pane", "-p", *(["-e"] if escapes else []))

    def rows(self):
        return self.screen().split("\n")

    def cursor(self):
        column, row, visible = self.run("display", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(column) + 1, int(row) + 1, visible == "1"

    def program_pid(self):
        shell = int(self.run("display", "-p", "#{pane_pid}").strip())
        children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(shell)],
                                  capture_output=True, text=True).stdout.split()
        return int(children[0]) if children else None

    def exit_code(self, timeout=CASE_TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.status):
                with open(self.status) as status:
                    text = status.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise Failure("the program did not end within %d s:\n%s" % (timeout, self.screen()))

    def close(self):
        subprocess.run([self.tmux, "-S", self.socket, "kill-server"], capture_output=True)


def colours(line):
    """The foreground SGR code of each character of a captured line."""
    result = []
    foreground = None
    position = 0
    for match in SGR.finditer(line + "\x1b[m"):
        for _ in line[position:match.start()]:
            result.append(foreground)
        position = match.end()
        codes = [int(code) for code in match.group(1).split(";") if code] or [0]
        for code in codes:
            if code in (0, 39):
                foreground = None
            elif 30 <= code <= 37 or 90 <= code <= 97:
                foreground = code
    return result


def check(condition, message):
    if not condition:
        raise Failure(message)


def prepare_board(directory, source_root, users):
    shutil.copyfile(os.path.join(source_root, "examples", "QUILMET.CFG"),
                    os.path.join(directory, "QUILMET.CFG"))
    shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                    os.path.join(directory, "UL_BLANK.DBF"))
    if users is None:
        shutil.copyfile(os.path.join(source_root, "examples", "USER.BBS"),
                        os.path.join(directory, "USER.BBS"))
    else:
        with open(os.path.join(directory, "USER.BBS"), "wb") as board:
            board.truncate(users * 240)


def entries(directory):
    return sorted(os.listdir(directory))


# quilmet always draws its screen: exit 1 with nothing drawn is Wine ending
# the program before it ran (seen under load). Such a run is made once more,
# and said so.
def ended_in_silence(pane):
    return pane.exit_code() == 1 and not pane.screen().strip()


def start_again(pane, case_dir, quilmet, tmux, environment=""):
    print("note: Wine ended the program before it drew anything; starting it once more")
    pane.close()
    again = os.path.join(case_dir, "again")  # a tmux server and status of its own
    os.mkdir(again)
    board = os.path.join(case_dir, "board")
    return Pane(tmux, again, "cd %s && %s %s" % (board, environment, quilmet))


def start(case_dir, quilmet, tmux, environment=""):
    board = os.path.join(case_dir, "board")
    return Pane(tmux, case_dir, "cd %s && %s %s" % (board, environment, quilmet))


def normal_end(quilmet, source_root, tmux, case_dir, colour):
    board = os.path.join(case_dir, "board")
    os.mkdir(board)
    prepare_board(board, source_root, None)
    environment = "" if colour else "NO_COLOR=1"
    pane = start(case_dir, quilmet, tmux, environment)
    if ended_in_silence(pane):
        pane = start_again(pane, case_dir, quilmet, tmux, environment)
    try:
        check(pane.exit_code() == 0, "exit code %s:\n%s" % (pane.exit_code(), pane.screen()))
        rows = pane.rows()
        check(rows[0].startswith("\u250c\u2500") and rows[0].endswith("\u2510"), "banner frame: %r" % rows[0])
        check(TITLE in rows[2], "title row: %r" % rows[2])
        check("\u2562 Progress \u255f" in rows[10], "Progress window: %r" % rows[10])
        check("\u2562 Errors / Status \u255f" in rows[17], "Errors window: %r" % rows[17])
        check(rows[11][12:].startswith("There are 25 users"), "users line: %r" % rows[11])
        check(rows[19][12:].startswith(SUMMARY), "summary: %r" % rows[19])
        check(pane.cursor() == (1, 23, True), "cursor %s, not visible at column 1, row 23" % (pane.cursor(),))

        painted = [colours(line) for line in pane.screen(escapes=True).split("\n")]
        if colour:
            expected = [(1, 1, WHITE, "banner frame"), (16, 3, YELLOW, "title"),
                        (11, 11, LIGHT_GREEN, "Progress frame"), (15, 11, LIGHT_GREEN, "Progress title"),
                        (11, 18, LIGHT_RED, "Errors frame"), (13, 12, WHITE, "users line"),
                        (13, 20, WHITE, "summary")]
            for column, row, code, what in expected:
                got = painted[row - 1][column - 1]
                check(got == code, "%s at column %d, row %d: colour %s, not %d" % (what, column, row, got, code))
        else:
            coloured = [code for line in painted for code in line if code is not None]
            check(not coloured, "NO_COLOR, but colours were sent: %s" % sorted(set(coloured)))
        check(entries(board) == sorted(INPUTS + ["USERLOG.DBF"]), "directory: %s" % entries(board))
    finally:
        pane.close()


def stopped(quilmet, source_root, tmux, case_dir, stop):
    board = os.path.join(case_dir, "board")
    os.mkdir(board)
    prepare_board(board, source_root, MANY_USERS)
    pane = start(case_dir, quilmet, tmux)
    try:
        deadline = time.monotonic() + CASE_TIMEOUT_S
        retried = False
        while not re.search(r"record # \d", pane.screen()):
            check(time.monotonic() < deadline, "no record converted:\n%s" % pane.screen())
            if os.path.exists(pane.status) and not retried and ended_in_silence(pane):
                pane = start_again(pane, case_dir, quilmet, tmux)
                retried = True
                continue
            check(not os.path.exists(pane.status), "ended before the stop:\n%s" % pane.screen())
            time.sleep(0.02)
        check(any(name.startswith(".USERLOG.DBF.") for name in entries(board)),
              "no temporary table while the run goes on: %s" % entries(board))
        if stop == "kill":
            os.kill(pane.program_pid(), signal.SIGKILL)
            check(pane.exit_code() == 128 + signal.SIGKILL, "killed, exit code %d" % pane.exit_code())
        else:
            pane.run("send-keys", stop)
            code = pane.exit_code()
            check(code == 9, "exit code %d after %s:\n%s" % (code, stop, pane.screen()))
            check(pane.rows()[19][12:].startswith(ABORT), "row 20: %r" % pane.rows()[19])
            check(pane.cursor() == (1, 23, True), "cursor %s after the abort" % (pane.cursor(),))
        # The system removes the temporary file once the process is gone.
        deadline = time.monotonic() + 5
        while entries(board) != INPUTS and time.monotonic() < deadline:
            time.sleep(0.05)
        check(entries(board) == INPUTS, "left behind: %s" % entries(board))
    finally:
        pane.close()


CASES = [
    ("normal end in colour", lambda *a: normal_end(*a, colour=True)),
    ("NO_COLOR: normal end without colours", lambda *a: normal_end(*a, colour=False)),
    ("Esc stops the run", lambda *a: stopped(*a, stop="Escape")),
    ("Ctrl-C stops the run", lambda *a: stopped(*a, stop="C-c")),
    ("a killed run leaves nothing", lambda *a: stopped(*a, stop="kill")),
]


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 64
    quilmet, source_root, tmux = sys.argv[1:]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="quilmet-wine-console-") as scratch:
        for number, (name, case) in enumerate(CASES):
            case_dir = os.path.join(scratch, "case%d" % number)
            os.mkdir(case_dir)
            try:
                case(quilmet, source_root, tmux, case_dir)
                print("ok: %s" % name)
            except (Failure, subprocess.CalledProcessError) as failure:
                failures += 1
                print("FAILED: %s: %s" % (name, failure))
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
