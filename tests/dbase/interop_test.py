#!/usr/bin/python3
"""USERLOG.DBF as other programs read it.

Writes a USER.BBS of five known users (one of them carries the skip mark),
runs the exporter on it with a QUILMET.CFG that sets a few keys, and reads the
table back with three independent dBase readers: Python's dbfread, shapelib's
dbfdump and GDAL's ogrinfo. Each must find exactly the exported users, in file
order, with the names, numbers and flags that the layout puts at their record
positions. The readers locate fields through the header's descriptors, so this
also shows that the shipped template describes the records we write.

The header marks code page 437 (language driver 0x01 at byte 29): dbfread and
GDAL must pick that up and decode the CP437 letters in the names themselves;
dbfdump does no decoding and must hand the bytes back as they were stored.

Then boards in three other code pages (CODE_PAGE=850, 865 and 866): names and
cities with letters outside ASCII, stored in the board's page, must come back
as the same Unicode text from dbfread, python-dbf and GDAL, which take the
page from byte 29 alone.

Usage: interop_test.py QUILMET_BINARY SOURCE_ROOT
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TOOL_TIMEOUT_S = 60

HEADER_SIZE = 4033
RECORD_SIZE = 838
USER_RECORD_SIZE = 240


def missing_tools():
    """The Debian packages whose readers are not available."""
    missing = []
    try:
        import dbfread  # noqa: F401
    except ImportError:
        missing.append("python3-dbfread (the Python module 'dbfread'; run this test "
                       "with /usr/bin/python3)")
    if shutil.which("dbfdump") is None:
        missing.append("shapelib (the program 'dbfdump')")
    if shutil.which("ogrinfo") is None:
        missing.append("gdal-bin (the program 'ogrinfo')")
    try:
        import dbf  # noqa: F401
    except ImportError:
        missing.append("python3-dbf (the Python module 'dbf'; run this test with "
                       "/usr/bin/python3)")
    return missing


# ------------------------------------------------------------- the user file

def packed_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def packed_time(hour, minute, second):
    return (hour << 11) | (minute << 5) | (second // 2)


def user_record(name, city, alias=b"", phone=b"", password=b"", after_nul=b"", **fields):
    """A 240-byte Maximus user record. Texts are NUL-terminated unless they
    fill their space; every byte the exporter does not read is 0xA5."""
    record = bytearray(b"\xA5" * USER_RECORD_SIZE)

    def text(offset, size, value):
        assert len(value) <= size
        data = value + b"\0" + after_nul if len(value) < size else value
        record[offset:offset + size] = (data + b"\0" * size)[:size]

    text(0, 36, name)
    text(36, 36, city)
    text(72, 21, alias)
    text(93, 15, phone)
    text(112, 8, password)
    layout = {
        "calls": (128, "<H"), "video": (133, "B"), "nulls": (134, "B"), "b135": (135, "B"),
        "b138": (138, "B"), "priv": (140, "B"), "b164": (164, "B"), "width": (174, "B"),
        "length": (175, "B"), "credit": (176, "<H"), "debit": (178, "<H"),
        "date182": (182, "<H"), "time182": (184, "<H"), "minutes": (186, "<i"),
        "b190": (190, "B"), "date192": (192, "<H"), "time192": (194, "<H"),
        "b196": (196, "B"), "b197": (197, "B"), "b198": (198, "B"), "b199": (199, "B"),
        "b200": (200, "B"), "b201": (201, "B"), "l202": (202, "<i"), "l206": (206, "<i"),
        "l210": (210, "<i"),
    }
    values = {key: 0 for key in layout}
    values.update(fields)
    for key, (offset, form) in layout.items():
        struct.pack_into(form, record, offset, values[key])
    return bytes(record)


# Configuration keys, and what every record must then hold at these positions.
CONFIG = (b"; interoperability run\r\n"
          b"PRIV01=5\r\n"
          b"PRIV03=20\r\n"
          b"PRIV=7\r\n"
          b"TIME_LIMIT=45\r\n"
          b"DL_LIMIT=65536\r\n"
          b"MINS_LIMIT=90\r\n"
          b"CLS1=65\r\n"
          b"CLS2=66\r\n"
          b"CFG_LFEED=No\r\n"
          b"MULT_LOGI=Yes\r\n")
EVERY_RECORD = {
    124: False,       # lineFeeds: CFG_LFEED=No
    128: "AB",        # classCodes: CLS1, CLS2, then four NULs
    145: True,        # fixedFlag145
    146: False,       # fixedFlag146
    151: False,       # skipUser: only users without the mark are written
    152: 45,          # timeLimit
    167: "00000000",  # fixedStamps[1].date
    324: 65536,       # dlLimit
    340: 90,          # minsLimit
    459: True,        # multLogin: MULT_LOGI=Yes
    464: 1,           # mepStyle
    467: True,        # mepPrompt
}

# (record, expected values by record position); None: the user is skipped.
USERS = [
    (user_record(b"Andr\x82 Dupont", b"Lyon", b"Dede", b"+33 4 5550101", b"SECRET",
                 after_nul=b"junk",
                 calls=1234, video=1, nulls=3, b135=0x10, b138=0x0A, priv=2, b164=0x02,
                 width=0, length=24, credit=100, debit=7,
                 date182=packed_date(1994, 7, 14), minutes=125, b190=0x03,
                 date192=packed_date(1995, 3, 23), time192=packed_time(12, 34, 56),
                 b196=0x01, b197=0x80, b200=4, b201=254, l202=3, l206=-3),
     {1: "André Dupont", 31: "André Dupont", 61: "Lyon", 91: "SECRET", 99: 20,
      102: "X.......", 110: ".......X", 118: 3, 121: True, 122: True, 125: 80,
      134: 1234, 150: True, 155: "19950323", 163: "1234", 304: -3072, 314: 3072,
      350: 2, 355: 5, 364: 2, 369: 5, 371: 0, 381: 0, 448: 100, 453: 7, 458: True,
      460: 4, 462: 4, 466: 2, 478: "E", 614: "Dede", 644: "+33 4 5550101",
      830: "19940714"}),
    (user_record(b"Skip Me", b"Nowhere", b"Ghost", b"000", b"GONE",
                 calls=99, video=1, priv=2, b164=0x03, b190=0x03, minutes=61),
     None),
    (user_record(b"Bj\x94rn Str\x94m", b"\x8Frhus", b"Viking", b"45 86 555 0199", b"DRAGON7",
                 calls=65535, video=0, nulls=0, b135=0xEF, b138=0x10, priv=0, width=132,
                 length=25, credit=65535, date182=packed_date(1993, 1, 2), minutes=600,
                 b190=0x00, date192=packed_date(2001, 12, 31), time192=packed_time(9, 5, 0),
                 b196=0xFF, b200=30, b201=249, l206=1, l210=1 << 21),
     {1: "Björn Ström", 61: "Århus", 91: "DRAGON7", 99: 5, 102: "XXXXXXXX", 118: 0,
      121: False, 122: False, 125: 132, 134: 65535, 150: False, 155: "20011231",
      163: "0905", 304: 1024, 314: 0, 350: 0, 355: 0, 371: -214748364, 381: 25,
      448: 65535, 458: False, 460: 24, 466: 1, 478: "Z", 614: "Viking",
      644: "45 86 555 0199", 830: "00000000"}),
    (user_record(b"Christopher Alexander Montgomery-Smy", b"Seattle, WA", b"",
                 b"(206) 555-0142", b"",
                 calls=17, video=0x80, priv=200, width=1, minutes=1439, b190=0x02,
                 b200=0, b201=255, l206=0x7FFFFFFF),
     {1: "Christopher Alexander Montgome", 31: "Christopher Alexander Montgome",
      61: "Seattle, WA", 91: "", 99: 7, 122: True, 125: 1, 134: 17, 155: "19800000",
      163: "0000", 304: -1024, 350: 23, 355: 59, 460: 0, 478: "A", 614: "",
      644: "(206) 555-0142", 830: "00000000"}),
    (user_record(b"Zo\x89 Baker", b"Oslo", b"Zed", b"22 555 01", b"pw",
                 calls=1, video=0xFF, priv=8, width=80, b200=25, b201=12, l202=-1),
     {1: "Zoë Baker", 61: "Oslo", 91: "pw", 99: 0, 122: True, 134: 1, 314: -1024,
      460: 12, 478: "Z", 614: "Zed"}),
]
EXPORTED = [expected for _, expected in USERS if expected is not None]

# The bytes of the CP437 names, as dbfdump must give them back.
RAW_NAMES = [b"Andr\x82 Dupont", b"Bj\x94rn Str\x94m", b"Christopher Alexander Montgome",
             b"Zo\x89 Baker"]


# ---------------------------------------------------------------- the header

def descriptors(header):
    """(name, type, record position) of every field the header describes."""
    fields = []
    position = 1
    for at in range(32, len(header) - 1, 32):
        if header[at] == 0x0D:
            break
        name = header[at:at + 11].split(b"\0", 1)[0].decode("ascii")
        fields.append((name, chr(header[at + 11]), position))
        position += header[at + 16]
    return fields


def check_file(data, failures):
    exported = len(EXPORTED)
    expected_size = HEADER_SIZE + exported * RECORD_SIZE + 1
    if len(data) != expected_size:
        failures.append("USERLOG.DBF is %d bytes, expected %d" % (len(data), expected_size))
        return
    if struct.unpack_from("<I", data, 4)[0] != exported:
        failures.append("header record count %d, expected %d"
                        % (struct.unpack_from("<I", data, 4)[0], exported))
    if data[29] != 0x01:
        failures.append("language driver byte 29 is 0x%02X, expected 0x01 (code page 437)"
                        % data[29])
    if data[-1] != 0x1A:
        failures.append("last byte 0x%02X, expected the end-of-file byte 0x1A" % data[-1])
    for n in range(exported):
        if data[HEADER_SIZE + n * RECORD_SIZE] != 0x20:
            failures.append("record %d: deletion flag is not a blank" % n)


# ---------------------------------------------------------------- the readers

def read_with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, load=True)  # encoding from the language driver
    return table.encoding, [dict(record) for record in table.records], len(table.deleted)


def run_tool(command):
    env = dict(os.environ)
    env.pop("SHAPE_ENCODING", None)  # GDAL must take the code page from the header
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=TOOL_TIMEOUT_S, env=env)
    if result.returncode != 0:
        raise RuntimeError("%s exited with %d: %s" % (command[0], result.returncode,
                                                      result.stderr.decode(errors="replace")))
    return result.stdout


def read_with_dbfdump(path):
    """Records as {name: raw bytes}: -r shows the stored field text, -m one
    field per line."""
    records = []
    for line in run_tool(["dbfdump", "-m", "-r", path]).split(b"\n"):
        if line.startswith(b"Record: "):
            records.append({})
        elif records and b": " in line:
            name, value = line.split(b": ", 1)
            records[-1][name.decode("ascii")] = value
    return records


OGR_FIELD = re.compile(r"^  (\S+) \(([A-Za-z0-9]+(?:\([A-Za-z0-9]+\))?)\) = (.*)$")


def read_with_ogrinfo(path):
    """Features as {name: (type, text)}, texts as GDAL recoded them to UTF-8."""
    records = []
    for line in run_tool(["ogrinfo", "-ro", "-al", path]).decode("utf-8").split("\n"):
        if line.startswith("OGRFeature("):
            records.append({})
            continue
        match = OGR_FIELD.match(line)
        if records and match:
            records[-1][match.group(1)] = (match.group(2), match.group(3))
    return records


# What a reader's text means as the value the test expects.

def typed(kind, text):
    if kind == "N":
        return int(text.strip()) if text.strip() else None
    if kind == "L":
        return {"T": True, "F": False, "1": True, "0": False}.get(text.strip(), text)
    return text.rstrip(" \0")


def from_dbfdump(kind, raw):
    return typed(kind, raw.decode("cp437"))


def from_ogrinfo(kind, field):
    ogr_type, text = field
    if text == "(null)" and kind == "C":
        return ""  # GDAL reports a blank or NUL-filled text as null
    if kind == "L" and ogr_type not in ("String", "Integer(Boolean)", "Integer"):
        return "ogr type " + ogr_type
    return typed(kind, text)


def compare(reader, records, convert, fields, failures):
    if len(records) != len(EXPORTED):
        failures.append("%s: %d records, expected %d (the skipped user must not appear)"
                        % (reader, len(records), len(EXPORTED)))
        return
    by_position = {position: (name, kind) for name, kind, position in fields}
    for n, (record, expected) in enumerate(zip(records, EXPORTED)):
        for position, value in sorted({**EVERY_RECORD, **expected}.items()):
            if position not in by_position:
                failures.append("%s: no field starts at record position %d"
                                % (reader, position))
                continue
            name, kind = by_position[position]
            if name not in record:
                failures.append("%s: record %d has no field %s" % (reader, n, name))
                continue
            got = convert(kind, record[name])
            if got != value or type(got) is not type(value):
                failures.append("%s: record %d, field %s (position %d): %r, expected %r"
                                % (reader, n, name, position, got, value))


# ------------------------------------------------------- the board's code page

# (CODE_PAGE, byte 29, Python codec, [(name, city)]): texts a board in that
# page stores, which every reader must give back as this Unicode.
CODE_PAGES = [
    (850, 0x02, "cp850", [("Ángel García", "Málaga"), ("Françoise Lefèvre", "Besançon")]),
    (865, 0x66, "cp865", [("Søren Østergaard", "Tønsberg"), ("Åse Ærø", "Ålesund")]),
    (866, 0x65, "cp866", [("Иван Петров", "Москва"), ("Ёлка Щукина", "Нижний Новгород")]),
]


def read_with_python_dbf(path):
    """Records as {field name in upper case: text}, decoded by python-dbf
    with the code page it found."""
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        names = [name.upper() for name in table.field_names]
        codepage = table.codepage.name
        records = []
        for record in table:
            records.append({name: record[i] for i, name in enumerate(names)
                            if isinstance(record[i], str)})
        return codepage, records
    finally:
        table.close()


def check_code_pages(binary, source_root, failures):
    for code_page, byte29, codec, people in CODE_PAGES:
        where = "CODE_PAGE=%d" % code_page
        with tempfile.TemporaryDirectory(prefix="quilmet-interop-") as directory:
            shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                            os.path.join(directory, "UL_BLANK.DBF"))
            with open(os.path.join(directory, "USER.BBS"), "wb") as users:
                users.write(b"".join(user_record(name.encode(codec), city.encode(codec))
                                     for name, city in people))
            with open(os.path.join(directory, "QUILMET.CFG"), "wb") as config:
                config.write(b"CODE_PAGE=%d\r\n" % code_page)
            run = subprocess.run([binary], cwd=directory, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=TOOL_TIMEOUT_S)
            if run.returncode != 0 or run.stderr:
                failures.append("%s: quilmet exited with %d: %s"
                                % (where, run.returncode, run.stderr.decode(errors="replace")))
                continue
            path = os.path.join(directory, "USERLOG.DBF")
            with open(path, "rb") as table:
                data = table.read()
            if data[29] != byte29:
                failures.append("%s: byte 29 is 0x%02X, expected 0x%02X"
                                % (where, data[29], byte29))
            fields = descriptors(data[:HEADER_SIZE])
            name_field = [name for name, _, at in fields if at == 1][0]
            city_field = [name for name, _, at in fields if at == 61][0]
            wanted = [(name, city) for name, city in people]

            def check(reader, got):
                if got != wanted:
                    failures.append("%s: %s read %r, expected %r" % (where, reader, got, wanted))

            try:
                encoding, records, _ = read_with_dbfread(path)
                if encoding != codec:
                    failures.append("%s: dbfread took the encoding %r, expected %r"
                                    % (where, encoding, codec))
                check("dbfread", [(r[name_field].rstrip(), r[city_field].rstrip())
                                  for r in records])
            except Exception as error:
                failures.append("%s: dbfread: %s: %s" % (where, type(error).__name__, error))
            try:
                codepage, records = read_with_python_dbf(path)
                if codepage != codec:
                    failures.append("%s: python-dbf took the code page %r, expected %r"
                                    % (where, codepage, codec))
                check("python-dbf", [(r[name_field.upper()].rstrip(),
                                      r[city_field.upper()].rstrip()) for r in records])
            except Exception as error:
                failures.append("%s: python-dbf: %s: %s" % (where, type(error).__name__, error))
            try:
                check("ogrinfo", [(r[name_field][1], r[city_field][1])
                                  for r in read_with_ogrinfo(path)])
            except Exception as error:
                failures.append("%s: ogrinfo: %s: %s" % (where, type(error).__name__, error))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: interop_test.py QUILMET_BINARY SOURCE_ROOT")
    binary, source_root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

    missing = missing_tools()
    if missing:
        sys.stderr.write("interop_test: FAILED: dBase readers missing. Install the Debian "
                         "packages (tools/install-deps.sh does):\n  "
                         + "\n  ".join(missing) + "\n")
        return 1

    failures = []
    with tempfile.TemporaryDirectory(prefix="quilmet-interop-") as directory:
        shutil.copyfile(os.path.join(source_root, "data", "UL_BLANK.DBF"),
                        os.path.join(directory, "UL_BLANK.DBF"))
        with open(os.path.join(directory, "USER.BBS"), "wb") as users:
            users.write(b"".join(record for record, _ in USERS))
        with open(os.path.join(directory, "QUILMET.CFG"), "wb") as config:
            config.write(CONFIG)

        run = subprocess.run([binary], cwd=directory, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=TOOL_TIMEOUT_S)
        if run.returncode != 0:
            sys.stderr.write("interop_test: FAILED: quilmet exited with %d\n%s\n%s\n"
                             % (run.returncode, run.stdout.decode(errors="replace"),
                                run.stderr.decode(errors="replace")))
            return 1
        path = os.path.join(directory, "USERLOG.DBF")
        with open(path, "rb") as table:
            data = table.read()
        check_file(data, failures)
        fields = descriptors(data[:HEADER_SIZE])
        if len(fields) != 125:
            failures.append("header describes %d fields, expected 125" % len(fields))
        for position, value in EVERY_RECORD.items():
            kinds = [kind for _, kind, at in fields if at == position]
            want = {str: "C", int: "N", bool: "L"}[type(value)]
            if kinds and kinds[0] != want:
                failures.append("field at position %d is of type %s, expected %s"
                                % (position, kinds[0], want))

        # dbfread: typed values, texts decoded with the code page it found.
        try:
            encoding, records, deleted = read_with_dbfread(path)
            if encoding != "cp437":
                failures.append("dbfread: encoding %r from the header, expected 'cp437'"
                                % encoding)
            if deleted:
                failures.append("dbfread: %d records marked deleted" % deleted)
            compare("dbfread", records, lambda kind, value: value, fields, failures)
        except Exception as error:  # a reader that cannot read the file fails the test
            failures.append("dbfread: %s: %s" % (type(error).__name__, error))

        # dbfdump: the stored bytes, CP437 included, without any decoding.
        try:
            records = read_with_dbfdump(path)
            name_field = fields[0][0] if fields else "?"
            raw_names = [record.get(name_field, b"").rstrip(b" ") for record in records]
            if raw_names != RAW_NAMES:
                failures.append("dbfdump: names %r, expected the CP437 bytes %r"
                                % (raw_names, RAW_NAMES))
            compare("dbfdump", records, from_dbfdump, fields, failures)
        except Exception as error:
            failures.append("dbfdump: %s: %s" % (type(error).__name__, error))

        # ogrinfo: GDAL recodes the texts from the header's code page to UTF-8.
        try:
            compare("ogrinfo", read_with_ogrinfo(path), from_ogrinfo, fields, failures)
        except Exception as error:
            failures.append("ogrinfo: %s: %s" % (type(error).__name__, error))

    check_code_pages(binary, source_root, failures)

    if failures:
        sys.stderr.write("interop_test: FAILED:\n  " + "\n  ".join(failures) + "\n")
        return 1
    print("interop_test: %d records read alike by dbfread, dbfdump and ogrinfo; "
          "code pages %s read back by dbfread, python-dbf and ogrinfo"
          % (len(EXPORTED), ", ".join(str(page) for page, _, _, _ in CODE_PAGES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
