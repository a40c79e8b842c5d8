#!/usr/bin/env bash
# Another build of quilmet (quilmet.exe under Wine, a cross-built one under
# qemu) writes the host build's table, screen and exit code, byte for byte:
# on the sample board, on 20,000 and 100,000 generated users, on the sample
# board's users in Maximus NG's user.db (not for Windows) and on a user
# file that ends in part of a record; a second run replaces the table it
# wrote. No run may leave anything else in the directory. The users as CSV
# and JSON Lines beside the table are compared byte for byte too.
#
# Usage: same_table_test.sh OTHER_QUILMET POSIX_QUILMET MAKE_USERS SOURCE_ROOT WORK_DIR [OTHER_NAME]
# (OTHER_NAME: how the other build is named in the files and messages,
# "windows" unless given).
set -uo pipefail

other=$1
posix=$2
make_users=$3
root=$4
work=$5
other_side=${6:-windows}

rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "same_table: $*" >&2
  failures=$((failures + 1))
}

# Runs one side in a copy of the board $1; leaves its screen, exit code and
# directory listing beside the table.
run_side() {
  local board=$1 side=$2 program=$3 runs=$4
  local dir="$work/$board.$side"
  cp -r "$work/$board" "$dir"
  for ((run = 1; run <= runs; ++run)); do
    local code=0
    (cd "$dir" && "$program" >"../$board.$side.screen" 2>"../$board.$side.err") || code=$?
    # quilmet always writes its screen or a line; exit 1 in silence is Wine
    # ending the program before it ran: that run is made once more.
    if [[ $side == windows && $code == 1 && ! -s "$work/$board.$side.screen" && ! -s "$work/$board.$side.err" ]]; then
      echo "same_table: $board: Wine ended the program before it wrote anything; running it once more" >&2
      code=0
      (cd "$dir" && "$program" >"../$board.$side.screen" 2>"../$board.$side.err") || code=$?
    fi
    echo "$code" >>"$work/$board.$side.exit"
  done
  ls -A "$dir" >"$work/$board.$side.names"
}

compare() {
  local board=$1 runs=${2:-1}
  run_side "$board" posix "$posix" "$runs"
  run_side "$board" "$other_side" "$other" "$runs"
  for part in screen err exit names; do
    cmp -s "$work/$board.posix.$part" "$work/$board.$other_side.$part" ||
      fail "$board: the $part differs: $(diff "$work/$board.posix.$part" "$work/$board.$other_side.$part" | head -5)"
  done
  for file in USERLOG.DBF users.csv users.jsonl; do
    if [[ -e "$work/$board.posix/$file" || -e "$work/$board.$other_side/$file" ]]; then
      cmp "$work/$board.posix/$file" "$work/$board.$other_side/$file" ||
        fail "$board: $file differs"
    fi
  done
  echo "same_table: $board: exit $(tr '\n' ' ' <"$work/$board.$other_side.exit")"
}

board() {
  mkdir -p "$work/$1"
  cp "$root/examples/QUILMET.CFG" "$root/data/UL_BLANK.DBF" "$work/$1/"
}

board sample
cp "$root/examples/USER.BBS" "$work/sample/"
compare sample 2

# COUNT:SEED, each board its own users.
for size in 20000:19 100000:7; do
  count=${size%:*}
  board "users$count"
  "$make_users" "$work/users$count/USER.BBS" "$count" "${size#*:}" >/dev/null || fail "make_users failed"
  compare "users$count"
done

# Maximus NG's user.db of the sample board's users, which only a build with
# SQLite reads (the Windows build says it does not).
if [[ $other_side != windows ]]; then
  board ngdb
  python3 "$root/tests/support/make_user_db.py" --duplicate-names "$root/examples/USER.BBS" \
    "$work/ngdb/user.db" || fail "make_user_db failed"
  compare ngdb 2
fi

# The users as CSV and JSON Lines beside the table, in another code page.
board companions
cp "$root/examples/USER.BBS" "$work/companions/"
printf 'CSV_FILE=users.csv\r\nJSON_FILE=users.jsonl\r\nCODE_PAGE=850\r\n' >>"$work/companions/QUILMET.CFG"
compare companions 2

board partial
head -c $((2 * 240 + 100)) "$root/examples/USER.BBS" >"$work/partial/USER.BBS"
compare partial

if ((failures > 0)); then
  echo "same_table: $failures differences" >&2
  exit 1
fi
rm -rf "$work"
echo "same_table: the same tables, screens and exit codes"
