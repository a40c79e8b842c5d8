#!/usr/bin/python3
"""The notes of a run on the terminal that shows its screen.

A board with four findings in its user file (one record with a privilege
byte of 12, a 36-byte name and a date of month 0, and one record of zeros)
and one configuration line not applied as written, run on pseudo-terminals
read back through pyte: with standard error on the terminal, rows 1 to 22
are cell for cell those of the same board without the notes, row 23 holds
the one line that counts them, and nothing scrolled: on 80 x 25 and 80 x 24
(the drawn screen, the cursor then at row 24) and on 79 x 23 (the text form,
whose rows wrap there, and which has no row 24: the line is not ended). With standard error on a pipe
every note is a line of its own there, and the screen is as without notes.
A run that writes the users as CSV and JSON Lines too shows the same screen;
the line that names each file goes to standard error only where that is not
the screen's terminal.

Usage: notes_terminal_test.py QUILMET_BINARY SOURCE_ROOT
"""

import errno
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import termios

try:
    import pyte
except ImportError:
    sys.exit("notes_terminal_test: FAILED: the Python module 'pyte' is missing "
             "(Debian's python3-pyte; tools/install-deps.sh installs it)")

TIMEOUT_S = 20
SUMMARY = "quilmet: 4 notes on USER.BBS, 1 on QUILMET.CFG; quilmet --check lists them"
PIPED_LINES = [
    b'quilmet: QUILMET.CFG line 2: the value "30 " is not a number and counts as 0: '
    b'TIME_LIMIT is 0',
    b"quilmet: USER.BBS: 1 record with privilege byte 140 of 12 to 253 or 255, which gives "
    b"PRIV00's value (record 2)",
    b"quilmet: USER.BBS: 1 record with a name of 36 bytes and no NUL (record 2)",
    b"quilmet: USER.BBS: 1 record with a date of month 0 or above 12, or of day 0 (record 2)",
    b"quilmet: USER.BBS: 1 record of zeros only (record 4); see quilmet --check",
]


def record(name, odd=False):
    bytes_ = bytearray(240)
    bytes_[0:len(name)] = name
    bytes_[36:42] = b"Narvik"
    bytes_[192:194] = ((45 << 9) | (3 << 5) | 14).to_bytes(2, "little")  # 14 March 2025
    if odd:
        bytes_[0:36] = b"X" * 36
        bytes_[140] = 12
        bytes_[192:194] = ((45 << 9) | (0 << 5) | 14).to_bytes(2, "little")  # month 0
    return bytes(bytes_)


def prepare_board(directory, source_root, notes, template=True):
    users = [record(b"Anna"), record(b"Bo", odd=notes), record(b"Cy"),
             bytes(240) if notes else record(b"Di"), record(b"Ed")]
    with open(os.path.join(directory, "USER.BBS"), "wb") as out:
        out.write(b"".join(users))
    with open(os.path.join(directory, "QUILMET.CFG"), "wb") as out:
        out.write(b"PRIV01=10\r\n" + (b"TIME_LIMIT=30 ; minutes\r\n" if notes else b""))
    if template:
        shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                        os.path.join(directory, "UL_BLANK.DBF"))


def run_on_terminal(binary, source_root, columns, rows, notes, error_on_terminal=True,
                    template=True, arguments=()):
    """The terminal as the run leaves it, the bytes written, and standard
    error's bytes where it was a pipe."""
    with tempfile.TemporaryDirectory(prefix="quilmet-notes-") as directory:
        prepare_board(directory, source_root, notes, template)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
        env["TERM"] = "xterm-256color"
        child = subprocess.Popen([binary, *arguments], cwd=directory, env=env, stdin=slave,
                                 stdout=slave,
                                 stderr=slave if error_on_terminal else subprocess.PIPE,
                                 start_new_session=True)
        os.close(slave)
        screen = pyte.Screen(columns, rows)
        stream = pyte.ByteStream(screen)
        written = bytearray()
        while True:
            try:
                data = os.read(master, 65536)
            except OSError as error:
                if error.errno != errno.EIO:  # EIO: the run closed the terminal
                    raise
                break
            if not data:
                break
            written += data
            stream.feed(data)
        piped = b"" if error_on_terminal else child.stderr.read()
        status = child.wait(timeout=TIMEOUT_S)
        os.close(master)
    return screen, bytes(written), piped, status


def cells(screen, row):
    line = screen.buffer[row - 1]
    return [(line[x].data, line[x].fg, line[x].bg, line[x].bold) for x in range(screen.columns)]


def check_rows_kept(failures, screen, plain, what):
    for row in range(1, 23):
        if cells(screen, row) != cells(plain, row):
            failures.append("%s: row %d reads %r, without the notes %r"
                            % (what, row, screen.display[row - 1].rstrip(),
                               plain.display[row - 1].rstrip()))
            return


def check_board(failures, binary, source_root, columns, rows):
    what = "%d x %d" % (columns, rows)
    drawn = rows >= 24
    plain, _, _, status = run_on_terminal(binary, source_root, columns, rows, notes=False)
    if status != 0 or plain.display[22].strip() or (plain.cursor.x, plain.cursor.y) != (0, 22):
        failures.append("%s without notes: exit %s, row 23 %r, cursor at column %d, row %d"
                        % (what, status, plain.display[22].rstrip(), plain.cursor.x + 1,
                           plain.cursor.y + 1))
    # The drawn screen fills the terminal from row 1; the text form's rows of
    # 80 characters wrap on 79 columns, and the terminal shows their end.
    if drawn and not plain.display[0].startswith("\u250c"):
        failures.append("%s without notes: row 1 reads %r" % (what, plain.display[0]))

    screen, written, _, status = run_on_terminal(binary, source_root, columns, rows, notes=True)
    if status != 0:
        failures.append("%s: exit %s" % (what, status))
    check_rows_kept(failures, screen, plain, what)
    if screen.display[22].rstrip() != SUMMARY:
        failures.append("%s: row 23 reads %r, expected %r"
                        % (what, screen.display[22].rstrip(), SUMMARY))
    # The drawn screen's cursor goes below the line; the text form's 23 rows
    # have no row below it, so the line is not ended and nothing scrolls.
    cursor = (0, 23) if drawn else (len(SUMMARY), 22)
    if (screen.cursor.x, screen.cursor.y) != cursor:
        failures.append("%s: the cursor ends at column %d, row %d, expected column %d, row %d"
                        % (what, screen.cursor.x + 1, screen.cursor.y + 1, cursor[0] + 1,
                           cursor[1] + 1))
    if not drawn and written.count(b"\n") != 22:
        failures.append("%s: the text form printed %d line ends, expected 22"
                        % (what, written.count(b"\n")))


def check_piped(failures, binary, source_root):
    plain, _, _, _ = run_on_terminal(binary, source_root, 80, 25, notes=False)
    screen, _, piped, status = run_on_terminal(binary, source_root, 80, 25, notes=True,
                                               error_on_terminal=False)
    if status != 0:
        failures.append("standard error on a pipe: exit %s" % status)
    if piped.split(b"\n") != PIPED_LINES + [b""]:
        failures.append("standard error on a pipe holds %r, expected every note: %r"
                        % (piped, PIPED_LINES))
    check_rows_kept(failures, screen, plain, "standard error on a pipe")
    if screen.display[22].strip() or (screen.cursor.x, screen.cursor.y) != (0, 22):
        failures.append("standard error on a pipe: row 23 reads %r, the cursor at column %d, "
                        "row %d" % (screen.display[22].rstrip(), screen.cursor.x + 1,
                                    screen.cursor.y + 1))


def check_companions(failures, binary, source_root):
    """The users as CSV and JSON Lines beside the table: the same screen, and
    the line that names each file only where standard error is not the
    screen's terminal."""
    companions = ("--csv=users.csv", "--json=users.jsonl")
    plain, _, _, _ = run_on_terminal(binary, source_root, 80, 25, notes=False)
    screen, written, _, status = run_on_terminal(binary, source_root, 80, 25, notes=False,
                                                 arguments=companions)
    if status != 0 or b"quilmet: wrote" in written:
        failures.append("with the files beside the table: exit %s, or their lines on the "
                        "screen's terminal" % status)
    check_rows_kept(failures, screen, plain, "with the files beside the table")
    if screen.display[22].strip():
        failures.append("with the files beside the table: row 23 reads %r"
                        % screen.display[22].rstrip())
    screen, _, piped, status = run_on_terminal(binary, source_root, 80, 25, notes=False,
                                               error_on_terminal=False, arguments=companions)
    wanted = (b"quilmet: wrote users.csv: 5 users as CSV\n"
              b"quilmet: wrote users.jsonl: 5 users as JSON Lines\n")
    if status != 0 or piped != wanted:
        failures.append("with the files beside the table, standard error on a pipe: exit %s, "
                        "%r, expected %r" % (status, piped, wanted))
    check_rows_kept(failures, screen, plain, "with the files beside the table, on a pipe")


def check_failure_in_text_form(failures, binary, source_root):
    """A failed run's line follows the summary in the text form: each is a
    line of its own."""
    _, written, _, status = run_on_terminal(binary, source_root, 79, 23, notes=True,
                                            template=False)
    if status != 1:
        failures.append("without UL_BLANK.DBF: exit %s, expected 1" % status)
    wanted = (b"\r\nquilmet: 1 note on QUILMET.CFG; quilmet --check lists it\r\n"
              b"quilmet: Unable to find file \"UL_BLANK.DBF\" (in ")
    if wanted not in written:
        failures.append("the text form's last lines are %r, expected the summary, then the "
                        "failure's line" % bytes(written[-200:]))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: notes_terminal_test.py QUILMET_BINARY SOURCE_ROOT")
    binary, source_root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    checks = [("80 x 25, standard error on the terminal",
               lambda f: check_board(f, binary, source_root, 80, 25)),
              ("80 x 24, standard error on the terminal",
               lambda f: check_board(f, binary, source_root, 80, 24)),
              ("79 x 23, the text form, standard error on the terminal",
               lambda f: check_board(f, binary, source_root, 79, 23)),
              ("80 x 25, standard error on a pipe",
               lambda f: check_piped(f, binary, source_root)),
              ("79 x 23, the text form of a failed run: the summary, then the failure",
               lambda f: check_failure_in_text_form(f, binary, source_root)),
              ("80 x 25, the users as CSV and JSON Lines beside the table",
               lambda f: check_companions(f, binary, source_root))]
    failed = 0
    for name, check in checks:
        failures = []
        check(failures)
        print("%s %s" % ("FAIL:" if failures else "ok:  ", name))
        for failure in failures:
            print("  - %s" % failure)
        failed += bool(failures)
    print("%d of %d cases passed" % (len(checks) - failed, len(checks)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
