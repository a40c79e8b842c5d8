#!/usr/bin/env python3
"""Converts a USER.BBS into Maximus NG's user.db as NG's importer does.

    make_user_db.py USER.BBS user.db [--schema 1|2] [--journal wal|delete] [--theme]

Each record becomes one row of `users`, `id` its record number: the texts
up to their first NUL and at most NG's lengths (name 35, city 35, alias 20,
phone 14, dataphone 18), the password as its 16 bytes, stamps as their date
and time words, and every number as NG binds it, a C int (so the unsigned
32-bit counters and the protocol byte come back signed). A 240-byte record
of Maximus 2 has no level at 404: it gets the level of its privilege's class
(byte 140 through Maximus 2's index, then Maximus 3's default classes), so
that both files give a user the same class. The database is left as NG
leaves it: WAL mode, or rollback-journal mode on request.

NG's name index is unique ignoring case, so its importer refuses a file with
two users of one name; the sample board and generated boards have such
pairs (a deleted user and a new one of the same name). --duplicate-names
keeps them, with that one index not unique; nothing read changes.

--theme gives `users` the 63rd column NG added later, `theme`, after
`extra`, with the same schema version.
"""
import argparse
import os
import sqlite3
import struct
import sys

CLASS_LEVELS = [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 65535]

USERS_TABLE = """
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE,
    city TEXT,
    alias TEXT COLLATE NOCASE,
    phone TEXT,
    dataphone TEXT,
    pwd BLOB,
    pwd_encrypted INTEGER DEFAULT 0,
    dob_year INTEGER,
    dob_month INTEGER,
    dob_day INTEGER,
    sex INTEGER DEFAULT 0,
    priv INTEGER DEFAULT 0,
    xkeys INTEGER DEFAULT 0,
    xp_priv INTEGER DEFAULT 0,
    xp_date_date INTEGER,
    xp_date_time INTEGER,
    xp_mins INTEGER DEFAULT 0,
    xp_flag INTEGER DEFAULT 0,
    times INTEGER DEFAULT 0,
    call INTEGER DEFAULT 0,
    msgs_posted INTEGER DEFAULT 0,
    msgs_read INTEGER DEFAULT 0,
    nup INTEGER DEFAULT 0,
    ndown INTEGER DEFAULT 0,
    ndowntoday INTEGER DEFAULT 0,
    up INTEGER DEFAULT 0,
    down INTEGER DEFAULT 0,
    downtoday INTEGER DEFAULT 0,
    ludate_date INTEGER,
    ludate_time INTEGER,
    date_1stcall_date INTEGER,
    date_1stcall_time INTEGER,
    date_pwd_chg_date INTEGER,
    date_pwd_chg_time INTEGER,
    date_newfile_date INTEGER,
    date_newfile_time INTEGER,
    time INTEGER DEFAULT 0,
    time_added INTEGER DEFAULT 0,
    timeremaining INTEGER DEFAULT 0,
    video INTEGER DEFAULT 0,
    lang INTEGER DEFAULT 0,
    width INTEGER DEFAULT 80,
    len INTEGER DEFAULT 24,
    help INTEGER DEFAULT 0,
    nulls INTEGER DEFAULT 0,
    def_proto INTEGER DEFAULT 0,
    compress INTEGER DEFAULT 0,
    lastread_ptr INTEGER DEFAULT 0,
    msg TEXT,
    files TEXT,
    credit INTEGER DEFAULT 0,
    debit INTEGER DEFAULT 0,
    point_credit INTEGER DEFAULT 0,
    point_debit INTEGER DEFAULT 0,
    bits INTEGER DEFAULT 0,
    bits2 INTEGER DEFAULT 0,
    delflag INTEGER DEFAULT 0,
    grp INTEGER DEFAULT 0,
    extra INTEGER DEFAULT 0,
    created_at_unix INTEGER NOT NULL DEFAULT (unixepoch()),
    updated_at_unix INTEGER NOT NULL DEFAULT (unixepoch())
);
CREATE UNIQUE INDEX IF NOT EXISTS users_name_idx ON users(name COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS users_alias_idx ON users(alias COLLATE NOCASE);
"""

# The tables version 2 adds beside `users`.
VERSION_2_TABLES = """
CREATE TABLE IF NOT EXISTS caller_sessions (
    session_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    login_time INTEGER NOT NULL,
    logoff_time INTEGER,
    task INTEGER NOT NULL,
    flags INTEGER DEFAULT 0,
    logon_priv INTEGER, logoff_priv INTEGER, logon_xkeys INTEGER, logoff_xkeys INTEGER,
    calls INTEGER DEFAULT 0, files_up INTEGER DEFAULT 0, files_dn INTEGER DEFAULT 0,
    kb_up INTEGER DEFAULT 0, kb_dn INTEGER DEFAULT 0, msgs_read INTEGER DEFAULT 0,
    msgs_posted INTEGER DEFAULT 0, paged INTEGER DEFAULT 0, time_added INTEGER DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT (unixepoch()),
    FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS user_preferences (
    pref_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    pref_key TEXT NOT NULL, pref_value TEXT, pref_type TEXT DEFAULT 'string',
    created_at INTEGER NOT NULL DEFAULT (unixepoch()),
    updated_at INTEGER NOT NULL DEFAULT (unixepoch()),
    FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE,
    UNIQUE(user_id, pref_key)
);
CREATE TABLE IF NOT EXISTS achievement_types (
    achievement_type_id INTEGER PRIMARY KEY AUTOINCREMENT,
    badge_code TEXT NOT NULL UNIQUE, badge_name TEXT NOT NULL, badge_desc TEXT,
    threshold_type TEXT NOT NULL, threshold_value INTEGER,
    badge_icon TEXT, badge_color INTEGER, display_order INTEGER DEFAULT 0,
    enabled INTEGER DEFAULT 1,
    created_at INTEGER NOT NULL DEFAULT (unixepoch())
);
CREATE TABLE IF NOT EXISTS user_achievements (
    achievement_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL, achievement_type_id INTEGER NOT NULL,
    earned_at INTEGER NOT NULL DEFAULT (unixepoch()), metadata_json TEXT,
    displayed INTEGER DEFAULT 0, pinned INTEGER DEFAULT 0,
    FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE,
    UNIQUE(user_id, achievement_type_id)
);
CREATE TABLE IF NOT EXISTS user_sessions (
    session_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    token_hash TEXT NOT NULL UNIQUE, token_type TEXT NOT NULL,
    created_at INTEGER NOT NULL DEFAULT (unixepoch()),
    expires_at INTEGER NOT NULL, last_used_at INTEGER,
    ip_address TEXT, user_agent TEXT, scope_json TEXT,
    max_uses INTEGER DEFAULT 1, use_count INTEGER DEFAULT 0,
    revoked INTEGER DEFAULT 0, revoked_at INTEGER, revoked_reason TEXT,
    FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE
);
"""

COLUMNS = ("id name city alias phone dataphone pwd pwd_encrypted dob_year dob_month dob_day sex "
           "priv xkeys xp_priv xp_date_date xp_date_time xp_mins xp_flag times call msgs_posted "
           "msgs_read nup ndown ndowntoday up down downtoday ludate_date ludate_time "
           "date_1stcall_date date_1stcall_time date_pwd_chg_date date_pwd_chg_time "
           "date_newfile_date date_newfile_time time time_added timeremaining video lang width "
           "len help nulls def_proto compress lastread_ptr msg files credit debit point_credit "
           "point_debit bits bits2 delflag grp extra").split()
TEXTS = {"name", "city", "alias", "phone", "dataphone", "msg", "files"}


def text(record, offset, size, keep):
    """strncpy into a buffer of keep + 1 bytes: up to the first NUL, at most keep."""
    raw = record[offset:offset + size]
    return raw.split(b"\0", 1)[0][:keep]


def c_int(value, bits, signed_source=False):
    """A member of `bits` bits bound through a C int."""
    if signed_source and value >= 1 << (bits - 1):
        value -= 1 << bits
    if value >= 1 << 31:
        value -= 1 << 32
    return value


def row_of(record, number):
    u8 = lambda at: record[at]
    u16 = lambda at: struct.unpack_from("<H", record, at)[0]
    u32 = lambda at: struct.unpack_from("<I", record, at)[0]
    if len(record) >= 460:
        priv = u16(404)
    else:
        index = record[140] + 1 if record[140] < 9 else record[140]
        priv = CLASS_LEVELS[index if index <= 11 else 0]
    wide = len(record) >= 460
    at = lambda offset: (lambda read: read(offset) if wide else 0)
    values = {
        "id": number,
        "name": text(record, 0, 36, 35), "city": text(record, 36, 36, 35),
        "alias": text(record, 72, 21, 20), "phone": text(record, 93, 15, 14),
        "dataphone": text(record, 214, 19, 18),
        "pwd": bytes(record[112:128]), "pwd_encrypted": 1 if record[135] & 0x40 else 0,
        "dob_year": at(390)(u16) if wide else 0, "dob_month": 0, "dob_day": 0, "sex": 0,
        "priv": priv, "xkeys": c_int(u32(196), 32),
        "xp_priv": 0,
        "xp_date_date": u16(182), "xp_date_time": u16(184),
        "xp_mins": c_int(u32(186), 32), "xp_flag": u8(190),
        "times": u16(128), "call": 0, "msgs_posted": 0, "msgs_read": 0,
        "nup": 0, "ndown": 0, "ndowntoday": 0,
        "up": c_int(u32(202), 32), "down": c_int(u32(206), 32),
        "downtoday": c_int(u32(210), 32, signed_source=True),
        "ludate_date": u16(192), "ludate_time": u16(194),
        "date_1stcall_date": 0, "date_1stcall_time": 0,
        "date_pwd_chg_date": 0, "date_pwd_chg_time": 0,
        "date_newfile_date": 0, "date_newfile_time": 0,
        "time": 0, "time_added": 0, "timeremaining": 0,
        "video": u8(133), "lang": u8(200), "width": u8(174), "len": u8(175),
        "help": 0, "nulls": u8(134), "def_proto": c_int(u8(201), 8, signed_source=True),
        "compress": 0, "lastread_ptr": 0, "msg": b"", "files": b"",
        "credit": u16(176), "debit": u16(178), "point_credit": 0, "point_debit": 0,
        "bits": u8(135), "bits2": u16(138), "delflag": u16(164), "grp": 0, "extra": 0,
    }
    return [values[name] for name in COLUMNS]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("user_file")
    parser.add_argument("database")
    parser.add_argument("--schema", type=int, choices=(1, 2), default=1)
    parser.add_argument("--journal", choices=("wal", "delete"), default="wal")
    parser.add_argument("--duplicate-names", action="store_true")
    parser.add_argument("--theme", action="store_true")
    arguments = parser.parse_args()
    schema = USERS_TABLE
    if arguments.theme:
        # NG's 63rd column, added in place with user_version unchanged.
        schema = schema.replace("    extra INTEGER DEFAULT 0,\n",
                                "    extra INTEGER DEFAULT 0,\n    theme INTEGER DEFAULT 0,\n")
    if arguments.duplicate_names:
        schema = schema.replace("CREATE UNIQUE INDEX", "CREATE INDEX")
    data = open(arguments.user_file, "rb").read()
    size = 460 if len(data) % 460 == 0 and len(data) >= 460 and data[161] == 23 else 240
    if os.path.exists(arguments.database):
        sys.exit("refusing to overwrite " + arguments.database)
    connection = sqlite3.connect(arguments.database, isolation_level=None)
    connection.execute("PRAGMA journal_mode=" + arguments.journal)
    connection.executescript("BEGIN;" + schema +
                             (VERSION_2_TABLES if arguments.schema == 2 else "") +
                             "PRAGMA user_version = %d;" % arguments.schema)
    marks = ", ".join("CAST(? AS TEXT)" if name in TEXTS else "?" for name in COLUMNS)
    insert = "INSERT INTO users (%s) VALUES (%s)" % (", ".join(COLUMNS), marks)
    for number in range(len(data) // size):
        connection.execute(insert, row_of(data[number * size:(number + 1) * size], number))
    if arguments.theme:
        connection.execute("UPDATE users SET theme = id % 7 + 1")
    connection.execute("COMMIT")
    connection.close()


if __name__ == "__main__":
    main()
