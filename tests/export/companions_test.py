#!/usr/bin/python3
"""The users as CSV and JSON Lines beside the table, read back.

For each board of a table of cases (the sample board; a Maximus 3 board; a
user.db; boards whose names hold commas, quotes, CR/LF and accents in code
pages 437 and 850, and whose flag bytes give every logical both values) the
exporter writes USERLOG.DBF and both companions in one run. The table is read
with dbfread, which takes the code page from byte 29; the CSV with Python's
csv module and the JSON Lines with its json module. Every value of every
user must be the table's in the companions' forms: texts without trailing
blanks and NUL bytes, numbers as numbers, logicals T/F and true/false.

Outside readers must take the files too: jq every line of the JSON file,
csvkit's csvclean the CSV. The files are 0600 under umask 000 and 022;
PASSWORD is left out unless EXPORT_PASSWORDS=Y or --with-passwords asks for
it; a run without the settings writes no other file and says nothing more.

Usage: companions_test.py QUILMET_BINARY SOURCE_ROOT MAKE_USERS
"""

import csv
import io
import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

TIMEOUT_S = 60
USER_RECORD_SIZE = 240


def missing_tools():
    missing = []
    try:
        import dbfread  # noqa: F401
    except ImportError:
        missing.append("python3-dbfread (run this test with /usr/bin/python3)")
    if shutil.which("jq") is None:
        missing.append("jq")
    if shutil.which("csvclean") is None:
        missing.append("csvkit (the program 'csvclean')")
    return missing


def user_record(name, city=b"", password=b"", flags=0x00, skip=False, calls=0):
    """A 240-byte Maximus 2 record: texts NUL-terminated, the flag bytes the
    logicals come from all `flags`, bit 0 of byte 164 the skip mark."""
    record = bytearray(USER_RECORD_SIZE)

    def text(offset, size, value):
        record[offset:offset + size] = (value + b"\0" * size)[:size]

    text(0, 36, name)
    text(36, 36, city)
    text(72, 21, b"alias")
    text(93, 15, b"555-0100")
    text(112, 8, password)
    struct.pack_into("<H", record, 128, calls)
    for offset in (133, 135, 138, 190, 196, 197, 198, 199):
        record[offset] = flags
    record[164] = (flags & 0xFE) | (1 if skip else 0)
    return bytes(record)


# Names and cities that CSV must quote and JSON escape, and letters outside
# ASCII, as a board in each page stores them.
TRICKY = [
    ("Smith, John", "Paris, TX"),
    ('Jo "Zap" Cole', 'The "Big" Apple'),
    ("Line\r\nBreak", "Cr\rOnly"),
    ("Lf\nOnly", "Tab\tCity"),
    ("Zoë Müller", "Göteborg"),
    ("André Dupont", "Besançon"),
    ("Back\\Slash", "Ñandú"),
]


def tricky_board(codec):
    users = []
    for i, (name, city) in enumerate(TRICKY):
        users.append(user_record(name.encode(codec), city.encode(codec),
                                 password=b"pw%d" % i, flags=0xFF if i % 2 else 0x00,
                                 calls=i * 1000))
    users.append(user_record(b"Gone User", b"Nowhere", skip=True))
    return b"".join(users)


def run(binary, directory, arguments=(), umask=None):
    preexec = (lambda: os.umask(umask)) if umask is not None else None
    return subprocess.run([binary, *arguments], cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT_S,
                          preexec_fn=preexec)


# ------------------------------------------------------------ the comparison

def table_of(path):
    """The table's field names and types, and its records as dbfread reads them."""
    import dbfread
    table = dbfread.DBF(path, load=True)
    fields = [(field.name, field.type) for field in table.fields]
    return fields, [list(record.values()) for record in table.records]


def csv_form(kind, value):
    if kind == "C":
        return value.replace("\0", "")
    if kind == "N":
        return "" if value is None else str(value)
    if kind == "L":
        return {True: "T", False: "F", None: ""}[value]
    raise ValueError(kind)


def json_form(kind, value):
    return value.replace("\0", "") if kind == "C" else value


def compare_board(where, directory, with_passwords, failures):
    fields, records = table_of(os.path.join(directory, "USERLOG.DBF"))
    kept = [i for i, (name, _) in enumerate(fields) if with_passwords or name != "PASSWORD"]
    names = [fields[i][0] for i in kept]

    with open(os.path.join(directory, "users.csv"), "rb") as raw:
        data = raw.read()
    if data.startswith(b"\xEF\xBB\xBF"):
        failures.append("%s: the CSV starts with a byte-order mark" % where)
    if not data.endswith(b"\r\n") or b"\r\n" not in data[:data.index(b"\n") + 1]:
        failures.append("%s: the CSV's lines do not end with CRLF" % where)
    try:
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    except (UnicodeError, csv.Error) as error:
        failures.append("%s: Python's csv cannot read the CSV: %s" % (where, error))
        return
    if not rows or rows[0] != names:
        failures.append("%s: CSV header %r, expected %r" % (where, rows[:1], names))
        return
    if len(rows) - 1 != len(records):
        failures.append("%s: %d CSV rows, the table has %d records"
                        % (where, len(rows) - 1, len(records)))

    with open(os.path.join(directory, "users.jsonl"), "rb") as raw:
        lines = raw.read().decode("utf-8").split("\n")
    if lines[-1] != "":
        failures.append("%s: the JSON file does not end with a line end" % where)
    try:
        objects = [json.loads(line) for line in lines[:-1]]
    except ValueError as error:
        failures.append("%s: Python's json cannot read a line: %s" % (where, error))
        return
    if len(objects) != len(records):
        failures.append("%s: %d JSON lines, the table has %d records"
                        % (where, len(objects), len(records)))

    for n, record in enumerate(records):
        if n + 1 < len(rows):
            expected = [csv_form(fields[i][1], record[i]) for i in kept]
            if rows[n + 1] != expected:
                wrong = [(names[k], rows[n + 1][k], expected[k]) for k in range(len(names))
                         if k < len(rows[n + 1]) and rows[n + 1][k] != expected[k]]
                failures.append("%s: CSV row %d differs (field, CSV, table): %r"
                                % (where, n, wrong[:5] or rows[n + 1][:3]))
        if n < len(objects):
            if list(objects[n].keys()) != names:
                failures.append("%s: JSON line %d keys are not the table's in order" % (where, n))
            expected = {fields[i][0]: json_form(fields[i][1], record[i]) for i in kept}
            for key, value in expected.items():
                got = objects[n].get(key)
                if got != value or type(got) is not type(value):
                    failures.append("%s: JSON line %d %s: %r, table %r" % (where, n, key, got, value))
                    break
    return fields, records


def check_outside_readers(where, directory, failures):
    jq = subprocess.run(["jq", "-c", "-e", "type == \"object\"", "users.jsonl"], cwd=directory,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    lines = sum(1 for _ in open(os.path.join(directory, "users.jsonl"), "rb"))
    answers = jq.stdout.decode().split("\n")[:-1]
    if jq.returncode != 0 or answers != ["true"] * lines:
        failures.append("%s: jq did not take every JSON line (exit %d): %s"
                        % (where, jq.returncode, jq.stderr.decode(errors="replace")))
    clean = subprocess.run(["csvclean", "-n", "users.csv"], cwd=directory,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    if clean.returncode != 0 or clean.stdout.strip() != b"No errors.":
        failures.append("%s: csvclean finds the CSV malformed: %s %s"
                        % (where, clean.stdout.decode(errors="replace"),
                           clean.stderr.decode(errors="replace")))


# ------------------------------------------------------------------ the boards

def place(directory, source_root, users, config=b"", codepage_line=b""):
    shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                    os.path.join(directory, "UL_BLANK.DBF"))
    with open(os.path.join(directory, "QUILMET.CFG"), "wb") as cfg:
        cfg.write(codepage_line + config)
    if users is not None:
        with open(os.path.join(directory, "USER.BBS"), "wb") as out:
            out.write(users)


def boards(source_root, make_users):
    """(name, function placing the board in a directory, arguments)."""
    sample = os.path.join(source_root, "examples")

    def sample_board(directory):
        for name in ("USER.BBS", "QUILMET.CFG"):
            shutil.copyfile(os.path.join(sample, name), os.path.join(directory, name))
        shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                        os.path.join(directory, "UL_BLANK.DBF"))

    def maximus3_board(directory):
        place(directory, source_root, None, b"PRIV03=30\r\nCFG_LFEED=No\r\n")
        subprocess.run([make_users, "--maximus3", os.path.join(directory, "USER.BBS"), "60", "3"],
                       check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT_S)

    def user_db_board(directory):
        sample_board(directory)
        subprocess.run([sys.executable, os.path.join(source_root, "tests", "support",
                                                     "make_user_db.py"), "--duplicate-names",
                        os.path.join(directory, "USER.BBS"), os.path.join(directory, "user.db")],
                       check=True, timeout=TIMEOUT_S)
        os.remove(os.path.join(directory, "USER.BBS"))

    def tricky(codec, page, config):
        return lambda directory: place(directory, source_root, tricky_board(codec), config,
                                       b"CODE_PAGE=%d\r\n" % page)

    return [
        ("the sample board", sample_board),
        ("a Maximus 3 board", maximus3_board),
        ("the sample board's user.db", user_db_board),
        ("names in code page 437", tricky("cp437", 437, b"MULT_LOGI=Yes\r\nCLS1=65\r\nCLS3=67\r\n")),
        ("names in code page 850", tricky("cp850", 850, b"CFG_LFEED=No\r\nMEP_PROMPT=No\r\n")),
    ]


def check_boards(binary, source_root, make_users, failures):
    logicals = {}  # field name: the values seen over every board
    for where, place_board in boards(source_root, make_users):
        with tempfile.TemporaryDirectory(prefix="quilmet-companions-") as directory:
            place_board(directory)
            result = run(binary, directory, ["--csv=users.csv", "--json=users.jsonl"])
            if result.returncode != 0:
                failures.append("%s: exit %d: %s" % (where, result.returncode,
                                                      result.stderr.decode(errors="replace")))
                continue
            told = result.stderr.decode()
            for line in ("quilmet: wrote users.csv: ", "quilmet: wrote users.jsonl: "):
                if line not in told:
                    failures.append("%s: standard error does not name %r: %r"
                                    % (where, line, told))
            compared = compare_board(where, directory, False, failures)
            check_outside_readers(where, directory, failures)
            if compared:
                fields, records = compared
                for i, (name, kind) in enumerate(fields):
                    if kind == "L":
                        logicals.setdefault(name, set()).update(r[i] for r in records)
    # The flags that the users and the configuration set, both ways.
    for name in ("VIDEO_ON", "F138_BIT1", "F164_BIT1", "LINEFEEDS", "MULT_LOGIN", "MEP_PROMPT"):
        if logicals.get(name) != {True, False}:
            failures.append("the boards give %s only %r" % (name, logicals.get(name)))


def check_safety(binary, source_root, failures):
    users = tricky_board("cp437")
    # The modes, whatever the umask; PASSWORD only when asked for.
    for umask in (0o000, 0o022):
        for how, arguments, config in (
                ("by default", [], b""),
                ("with --with-passwords", ["--with-passwords"], b""),
                ("with EXPORT_PASSWORDS=Y", [], b"EXPORT_PASSWORDS=Y\r\n"),
                ("with the keys", ["--csv=other.csv"],
                 b"CSV_FILE=users.csv\r\nJSON_FILE=users.jsonl\r\n")):
            where = "umask %03o, %s" % (umask, how)
            with tempfile.TemporaryDirectory(prefix="quilmet-companions-") as directory:
                place(directory, source_root, users, config)
                if not config.startswith(b"CSV_FILE"):
                    arguments = arguments + ["--csv=users.csv", "--json=users.jsonl"]
                result = run(binary, directory, arguments, umask)
                if result.returncode != 0:
                    failures.append("%s: exit %d: %s" % (where, result.returncode,
                                                          result.stderr.decode(errors="replace")))
                    continue
                csv_name = "other.csv" if "--csv=other.csv" in arguments else "users.csv"
                # The option wins over the key: no file of the key's name.
                if csv_name == "other.csv" and os.path.exists(os.path.join(directory,
                                                                           "users.csv")):
                    failures.append("%s: CSV_FILE's file was written beside --csv's" % where)
                for name in (csv_name, "users.jsonl", "USERLOG.DBF"):
                    mode = stat.S_IMODE(os.stat(os.path.join(directory, name)).st_mode)
                    if mode != 0o600:
                        failures.append("%s: %s has mode %03o, expected 600" % (where, name, mode))
                passwords = how.startswith("with ") and how != "with the keys"
                for name in (csv_name, "users.jsonl"):
                    with open(os.path.join(directory, name), "rb") as f:
                        text = f.read()
                    if (b"PASSWORD" in text) != passwords or (b"pw3" in text) != passwords:
                        failures.append("%s: PASSWORD %s in %s" % (
                            where, "missing" if passwords else "present", name))

    # A file beside the table that would take the place of an input, of the
    # table or of the other file, or a link to one, is refused, by the check
    # too, and nothing changes.
    guarded = [
        ("the table", ["--csv=USERLOG.DBF"], None, "USERLOG.DBF"),
        ("the table in another case", ["--json=userlog.dbf"], None, "userlog.dbf"),
        ("the configuration", ["--csv=QUILMET.CFG"], None, "QUILMET.CFG"),
        ("the user file", ["--json=USER.BBS"], None, "USER.BBS"),
        ("the other file", ["--csv=users.txt", "--json=users.txt"], None, "users.txt"),
        ("a link to the user file", ["--csv=users.csv"], ("users.csv", "USER.BBS"), "users.csv"),
        ("a link to the table", ["--json=users.jsonl"], ("users.jsonl", "USERLOG.DBF"),
         "users.jsonl"),
    ]
    for how, arguments, link, name in guarded:
        where = "a file beside the table that is %s" % how
        with tempfile.TemporaryDirectory(prefix="quilmet-companions-") as directory:
            place(directory, source_root, users)
            with open(os.path.join(directory, "USERLOG.DBF"), "wb") as previous:
                previous.write(b"the previous table")
            if link:
                os.symlink(link[1], os.path.join(directory, link[0]))
            before = {n: open(os.path.join(directory, n), "rb").read()
                      for n in sorted(os.listdir(directory))}
            message = "File access denied: %s" % name
            for check in (True, False):
                result = run(binary, directory, (["--check"] if check else []) + arguments)
                after = {n: open(os.path.join(directory, n), "rb").read()
                         for n in sorted(os.listdir(directory))}
                said = (result.stdout + result.stderr).decode(errors="replace")
                if result.returncode != 4 or message not in said or after != before:
                    failures.append("%s%s: exit %d, files %s, said %r" % (
                        where, " (--check)" if check else "", result.returncode,
                        "unchanged" if after == before else "changed", said[-300:]))

    # Without the settings, nothing else: the same files and the same words;
    # with them, the same screen and the same table.
    with tempfile.TemporaryDirectory(prefix="quilmet-companions-") as directory:
        place(directory, source_root, users)
        before = sorted(os.listdir(directory))
        result = run(binary, directory)
        after = sorted(os.listdir(directory))
        if result.returncode != 0 or result.stderr or after != sorted(before + ["USERLOG.DBF"]):
            failures.append("without the settings: exit %d, standard error %r, files %r"
                            % (result.returncode, result.stderr, after))
        with open(os.path.join(directory, "USERLOG.DBF"), "rb") as table:
            alone = table.read()
        both = run(binary, directory, ["--csv=users.csv", "--json=users.jsonl"])
        with open(os.path.join(directory, "USERLOG.DBF"), "rb") as table:
            beside = table.read()
        if both.stdout != result.stdout or beside != alone or both.returncode != 0:
            failures.append("with the files beside the table the screen or the table differs")

    # --check says what a run would write, to the byte, and writes nothing.
    with tempfile.TemporaryDirectory(prefix="quilmet-companions-") as directory:
        place(directory, source_root, users, b"JSON_FILE=users.jsonl\r\n")
        check = run(binary, directory, ["--check", "--csv=users.csv"])
        said = check.stdout.decode(errors="replace")
        if os.path.exists(os.path.join(directory, "users.csv")):
            failures.append("--check wrote a companion")
        result = run(binary, directory, ["--csv=users.csv"])
        sizes = [os.path.getsize(os.path.join(directory, name))
                 for name in ("users.csv", "users.jsonl")]
        expected = ("A run would write 7 records to USERLOG.DBF, as CSV to users.csv (%d bytes), "
                    "as JSON Lines to users.jsonl (%d bytes) and end with exit code 0.\n"
                    % tuple(sizes))
        for line in ("  CSV_FILE=users.csv  (from --csv)\n",
                     "  JSON_FILE=users.jsonl  (from QUILMET.CFG)\n",
                     "  EXPORT_PASSWORDS=N  (default: PASSWORD left out)\n", expected):
            if line not in said:
                failures.append("--check does not say %r:\n%s" % (line, said))
        if result.returncode != 0:
            failures.append("the run after the check: exit %d" % result.returncode)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: companions_test.py QUILMET_BINARY SOURCE_ROOT MAKE_USERS")
    binary, source_root, make_users = (os.path.abspath(a) for a in sys.argv[1:])
    missing = missing_tools()
    if missing:
        sys.stderr.write("companions_test: FAILED: readers missing. Install the Debian packages "
                         "(tools/install-deps.sh does):\n  " + "\n  ".join(missing) + "\n")
        sys.exit(1)
    failures = []
    check_boards(binary, source_root, make_users, failures)
    check_safety(binary, source_root, failures)
    if failures:
        sys.stderr.write("companions_test: FAILED:\n  " + "\n  ".join(failures[:40]) + "\n")
        sys.exit(1)
    print("companions_test: every value as the table holds it, in CSV and JSON Lines")


if __name__ == "__main__":
    main()
