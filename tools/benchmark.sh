#!/usr/bin/env bash
# The speed of an export, measured against what copying the same bytes costs.
#
#   tools/benchmark.sh [--users "10000 100000 1000000"] [--runs 7] [--build DIR]
#                      [--baseline QUILMET]
#
# For each size, make_users writes a USER.BBS of invented users (seed 7; never
# kept); then each of these runs --runs times, in rounds of one run each,
# every round in a new random order:
#   plain copy     dd reads USER.BBS, dd writes as many bytes as USERLOG.DBF has
#   durable copy   the same with conv=fsync, then a rename: the least a table
#                  that must reach the disk before it replaces the old one costs
#   pipe           quilmet with its output to a pipe (the text form)
#   terminal       quilmet drawing on an 80 x 25 pseudo-terminal (script)
#   terminal null  the same run in the same pseudo-terminal, its output sent to
#                  /dev/null: script's own cost, which terminal / terminal null
#                  cancels out
#   baseline       with --baseline, another quilmet binary in the same three
#                  ways, for a before-and-after comparison in the same rounds
#   companions     quilmet to a pipe writing the users as CSV and as JSON Lines
#                  too (--csv, --json), beside the table
#   durable all    the durable copy of as many bytes as the table and both
#                  companions have: the least that writing them durably costs
#   fastest copy   tools/durable_copy: USER.BBS read in 1 MiB blocks, the
#                  table's bytes written in 512 KiB blocks with their disk
#                  write started every MiB, fsync, a rename to a free name,
#                  fsync of the directory: the fastest durable copy, the
#                  anchor of the table's run
#   single         the single-threaded build (QUILMET_WRITE_BEHIND=OFF, made
#                  in BUILD-single, or --single QUILMET), to a pipe: what the
#                  writer thread saves in time and costs in CPU
#   ... tmpfs      the fastest copy, the pipe run and the single-threaded
#                  one once more in a directory on /dev/shm, where the disk
#                  costs nothing (skipped where /dev/shm is no tmpfs)
#   user.db        quilmet to a pipe reading the same users from Maximus NG's
#                  user.db (made by tests/support/make_user_db.py as NG's
#                  importer makes it, WAL mode, in a directory of its own)
#   floor          database_floor on that user.db: the run's own query stepped
#                  and its 29 values fetched, nothing else; the library's
#                  cost, which the run from user.db is set beside
# and the median, minimum and maximum of each, the ratios of the medians and
# the peak resident memory of every quilmet run are printed; against the
# fastest copy also the worst round's ratio (the run / the copy of the same
# round), the CPU time (user + system) of the run and of the single-threaded
# build, and the machine's load (1-minute average) over the rounds; USER.BBS comes
# from the page cache. Every terminal run must have drawn the screen (cursor
# addressing in what it sent), else the benchmark stops. Then
# conversion_benchmark gives the cost of converting one user in nanoseconds.
#
# Without --build, a Release build is made in build-bench/ (QUILMET_BUILD_DIR
# moves it); with --build DIR the binaries already built there are used. The
# work files go to DIR/benchmark-work, on the disk the build is on: a tmpfs
# would make fsync free. QUILMET_BENCH_MIN_TIME sets conversion_benchmark's
# --benchmark_min_time (default 0.5 s).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

sizes="10000 100000 1000000"
runs=7
build=""
baseline=""
single=""
while (($# > 0)); do
  case "$1" in
    --users) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --single) single=$(realpath "$2"); shift 2 ;;
    *) echo "usage: tools/benchmark.sh [--users \"N ...\"] [--runs R] [--build DIR] [--baseline QUILMET] [--single QUILMET]" >&2
       exit 64 ;;
  esac
done

if [[ -z "$build" ]]; then
  build=${QUILMET_BUILD_DIR:-build-bench}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quilmet make_users durable_copy database_floor >/dev/null
  cmake --build "$build" -j"$(nproc)" --target conversion_benchmark >/dev/null 2>&1 ||
    { echo "benchmark: conversion_benchmark does not build; is libbenchmark-dev installed (tools/install-deps.sh)?" >&2; exit 1; }
  if [[ -z "$single" ]]; then
    cmake -S . -B "$build-single" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DQUILMET_WRITE_BEHIND=OFF >/dev/null
    cmake --build "$build-single" -j"$(nproc)" --target quilmet >/dev/null
  fi
fi
build=$(realpath "$build")
quilmet=$build/quilmet
[[ -z "$single" && -x "$build-single/quilmet" ]] && single=$build-single/quilmet
make_users=$build/tools/make_users
durable_copy=$build/tools/durable_copy
conversion_benchmark=$build/tools/conversion_benchmark
database_floor=$build/tools/database_floor
make_user_db=$PWD/tests/support/make_user_db.py
for program in "$quilmet" "$make_users" "$durable_copy" "$conversion_benchmark" "$database_floor" \
  /usr/bin/time "$make_user_db"; do
  [[ -x "$program" ]] || { echo "benchmark: $program is missing (tools/install-deps.sh)" >&2; exit 1; }
done
command -v script >/dev/null || { echo "benchmark: script (util-linux) is missing" >&2; exit 1; }

work=$build/benchmark-work
rm -rf "$work"
mkdir -p "$work"
# The same runs on a tmpfs, where writing costs only the page cache.
tmpfs=""
if [[ -d /dev/shm && -w /dev/shm && "$(stat -f -c %T /dev/shm)" == tmpfs ]]; then
  tmpfs=$(mktemp -d /dev/shm/quilmet-benchmark.XXXXXX)
  cp data/UL_BLANK.DBF examples/QUILMET.CFG "$tmpfs/"
fi
trap 'rm -rf "$work" ${tmpfs:+"$tmpfs"}' EXIT
cp data/UL_BLANK.DBF examples/QUILMET.CFG "$work/"
mkdir "$work/ng"
cp data/UL_BLANK.DBF examples/QUILMET.CFG "$work/ng/"
cd "$work"

# Seconds since the epoch, to the microsecond.
now() { echo "${EPOCHREALTIME/,/.}"; }

# One timed run of "$@": its seconds are appended to times.<name>; every run
# starts with the previous one's output gone and the disk quiet.
timed() {
  local name=$1 start end
  shift
  rm -f USERLOG.DBF users.csv users.jsonl copy.dbf copy.tmp ng/USERLOG.DBF
  [[ -n "$tmpfs" ]] && rm -f "$tmpfs/USERLOG.DBF" "$tmpfs/copy.dbf"
  sync
  start=$(now)
  "$@"
  end=$(now)
  awk -v end="$end" -v start="$start" 'BEGIN { printf "%.6f\n", end - start }' >>"times.$name"
}

plain_copy() {
  dd if=USER.BBS of=/dev/null bs=1M status=none
  dd if=/dev/zero of=copy.dbf bs=1M count="$table_bytes" iflag=count_bytes status=none
}
durable_copy() {
  dd if=USER.BBS of=/dev/null bs=1M status=none
  dd if=/dev/zero of=copy.tmp bs=1M count="$table_bytes" iflag=count_bytes conv=fsync status=none
  mv copy.tmp copy.dbf
}
durable_all() {
  dd if=USER.BBS of=/dev/null bs=1M status=none
  dd if=/dev/zero of=copy.tmp bs=1M count="$all_bytes" iflag=count_bytes conv=fsync status=none
  mv copy.tmp copy.dbf
}
fastest_copy() { "$durable_copy" USER.BBS "$table_bytes" copy.dbf; }
fastest_tmpfs() { (cd "$tmpfs" && "$durable_copy" USER.BBS "$table_bytes" copy.dbf); }
# quilmet to a pipe, with the arguments after the binary; its peak memory
# (KiB) is appended to memory.<name>, its user and system seconds to
# cpu.<name>.
on_pipe() {
  local name=$1 binary=$2
  shift 2
  /usr/bin/time -f '%M %U %S' -a -o "$work/resources.$name" "$binary" "$@" </dev/null 2>/dev/null |
    cat >/dev/null
  tail -1 "$work/resources.$name" | awk '{ print $1 }' >>"$work/memory.$name"
  tail -1 "$work/resources.$name" | awk '{ print $2 + $3 }' >>"$work/cpu.$name"
}
# The same in the tmpfs directory.
on_tmpfs() { local here=$PWD; cd "$tmpfs" && on_pipe "$@"; cd "$here"; }
# The same from the user.db in ng/.
on_database() {
  local name=$1 binary=$2
  (cd ng && /usr/bin/time -f %M -a -o "../memory.$name" "$binary" </dev/null | cat >/dev/null)
}
# The library's floor under that run: the same read of the same user.db,
# opened as the run opens it (immutable: no process has it open).
on_floor() {
  (cd ng && "$database_floor" user.db >/dev/null)
}
# quilmet on a pseudo-terminal of 80 x 25, as a sysop watching it sees it;
# what it sent is kept in screen.<name> to check that it drew the screen.
# `to` is "" for the screen, or a redirection of quilmet's output inside
# the same terminal.
on_terminal() {
  local name=$1 binary=$2 to=${3:-}
  TERM=xterm script -qfec "stty cols 80 rows 25; /usr/bin/time -f %M -a -o memory.$name $(printf %q "$binary") $to" \
    /dev/null </dev/null >"screen.$name"
}
# Stops the benchmark unless the last terminal run of `name` drew the
# screen: without a size (a 0 x 0 terminal) quilmet rightly prints its text
# form instead, which costs less.
check_drawn() {
  grep -aq $'\e\\[[0-9]*;[0-9]*H' "screen.$1" ||
    { echo "benchmark: the $1 run did not draw the screen (no cursor addressing)" >&2; exit 1; }
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -g "$1" | head -1; }
most() { sort -g "$1" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "median (min-max)" of a kind's times.
spread() { printf '%.3f (%.3f-%.3f)' "$(median "times.$1")" "$(least "times.$1")" "$(most "times.$1")"; }
# The largest ratio of two kinds' times in the same round.
worst_round() { paste "times.$1" "times.$2" | awk '{ r = $1 / $2; if (r > m) m = r } END { printf "%.2f", m }'; }

echo "quilmet benchmark: $runs runs each in rounds of random order; seconds as median (min-max); $(nproc) CPUs, $(uname -sr)"
printf '\n| users | plain copy | durable copy | pipe | terminal | terminal null | pipe / durable | terminal / terminal null | peak memory (KiB) |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
baseline_rows=()
database_rows=()
base_database_rows=()
companion_rows=()
anchor_rows=()
for users in $sizes; do
  rm -f times.* memory.* screen.* cpu.* resources.* load
  "$make_users" USER.BBS "$users" 7 >/dev/null
  cat USER.BBS >/dev/null  # into the page cache
  [[ -n "$tmpfs" ]] && cp USER.BBS "$tmpfs/"
  rm -f ng/user.db
  python3 "$make_user_db" --duplicate-names USER.BBS ng/user.db
  cat ng/user.db >/dev/null
  "$quilmet" </dev/null >/dev/null
  table_bytes=$(stat -c %s USERLOG.DBF)
  "$quilmet" --csv=users.csv --json=users.jsonl </dev/null >/dev/null 2>&1
  all_bytes=$(($(stat -c %s USERLOG.DBF) + $(stat -c %s users.csv) + $(stat -c %s users.jsonl)))
  (cd ng && "$quilmet" </dev/null >/dev/null)
  cmp -s USERLOG.DBF ng/USERLOG.DBF ||
    { echo "benchmark: the table from user.db differs from the one from USER.BBS" >&2; exit 1; }
  kinds=(plain durable pipe terminal terminal_null database floor companions durable_all fastest)
  [[ -n "$baseline" ]] && kinds+=(base_pipe base_terminal base_terminal_null base_database)
  [[ -n "$single" ]] && kinds+=(single)
  [[ -n "$tmpfs" ]] && kinds+=(fastest_tmpfs pipe_tmpfs)
  [[ -n "$tmpfs" && -n "$single" ]] && kinds+=(single_tmpfs)
  for ((run = 0; run < runs; run++)); do
    awk '{ print $1 }' /proc/loadavg >>load
    # A new random order each round: the disk may still be busy with the
    # round's previous run, and that must not fall on the same kind.
    for kind in $(printf '%s\n' "${kinds[@]}" | shuf); do
      case $kind in
        plain) timed plain plain_copy ;;
        durable) timed durable durable_copy ;;
        pipe) timed pipe on_pipe pipe "$quilmet" ;;
        terminal) timed terminal on_terminal terminal "$quilmet"; check_drawn terminal ;;
        terminal_null) timed terminal_null on_terminal terminal_null "$quilmet" ">/dev/null" ;;
        database) timed database on_database database "$quilmet" ;;
        base_database) timed base_database on_database base_database "$baseline" ;;
        floor) timed floor on_floor ;;
        companions) timed companions on_pipe companions "$quilmet" --csv=users.csv --json=users.jsonl ;;
        durable_all) timed durable_all durable_all ;;
        fastest) timed fastest fastest_copy ;;
        single) timed single on_pipe single "$single" ;;
        fastest_tmpfs) timed fastest_tmpfs fastest_tmpfs ;;
        pipe_tmpfs) timed pipe_tmpfs on_tmpfs pipe_tmpfs "$quilmet" ;;
        single_tmpfs) timed single_tmpfs on_tmpfs single_tmpfs "$single" ;;
        base_pipe) timed base_pipe on_pipe base_pipe "$baseline" ;;
        base_terminal) timed base_terminal on_terminal base_terminal "$baseline"; check_drawn base_terminal ;;
        base_terminal_null) timed base_terminal_null on_terminal base_terminal_null "$baseline" ">/dev/null" ;;
      esac
    done
  done
  durable=$(median times.durable)
  pipe=$(median times.pipe)
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$users" "$(spread plain)" "$(spread durable)" \
    "$(spread pipe)" "$(spread terminal)" "$(spread terminal_null)" "$(ratio "$pipe" "$durable")" \
    "$(ratio "$(median times.terminal)" "$(median times.terminal_null)")" \
    "$(most memory.pipe) / $(most memory.terminal)"
  companion_rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s |' "$users" "$(spread pipe)" \
    "$(spread companions)" "$(spread durable_all)" "$(ratio "$(median times.companions)" "$pipe")" \
    "$(ratio "$(median times.companions)" "$(median times.durable_all)")" \
    "$(most memory.pipe) / $(most memory.companions)")")
  load_range="$(least load)-$(most load)"
  for where in disk tmpfs; do
    suffix=""
    [[ $where == tmpfs ]] && suffix=_tmpfs
    [[ $where == tmpfs && -z "$tmpfs" ]] && continue
    if [[ -n "$single" ]]; then
      single_cells="$(spread "single$suffix") | $(ratio "$(median "cpu.pipe$suffix")" "$(median "cpu.single$suffix")")"
    else
      single_cells="- | -"
    fi
    anchor_rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s | %s |' "$users" "$where" \
      "$(spread "fastest$suffix")" "$(spread "pipe$suffix")" \
      "$(ratio "$(median "times.pipe$suffix")" "$(median "times.fastest$suffix")")" \
      "$(worst_round "pipe$suffix" "fastest$suffix")" "$single_cells" "$load_range")")
  done
  database_rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s |' "$users" "$(spread pipe)" \
    "$(spread database)" "$(spread floor)" "$(ratio "$(median times.database)" "$pipe")" \
    "$(ratio "$(median times.database)" "$(median times.floor)")" \
    "$(most memory.pipe) / $(most memory.database)")")
  if [[ -n "$baseline" ]]; then
    base_pipe=$(median times.base_pipe)
    baseline_rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s | %s |' "$users" "$(spread base_pipe)" \
      "$(spread base_terminal)" "$(spread base_terminal_null)" "$(ratio "$base_pipe" "$durable")" \
      "$(ratio "$(median times.base_terminal)" "$(median times.base_terminal_null)")" \
      "$(ratio "$base_pipe" "$pipe")" "$(most memory.base_pipe) / $(most memory.base_terminal)")")
    base_database_rows+=("$(printf '| %s | %s | %s | %s | %s |' "$users" "$(spread base_database)" \
      "$(ratio "$(median times.base_database)" "$(median times.floor)")" \
      "$(ratio "$(median times.base_database)" "$(median times.database)")" \
      "$(most memory.base_database)")")
  fi
done
echo
echo "Peak memory: the largest of the runs, to a pipe / on a terminal."
printf '\nThe run to a pipe against the fastest durable copy (tools/durable_copy) and the single-threaded build, in the same rounds:\n\n'
printf '| users | where | fastest copy | pipe | pipe / fastest | worst round | single-threaded | CPU pipe / single | load |\n'
printf '|---:|---|---:|---:|---:|---:|---:|---:|---:|\n'
printf '%s\n' "${anchor_rows[@]}"
printf '\nThe table with the users as CSV and JSON Lines beside it (--csv, --json), to a pipe, in the same rounds:\n\n'
printf '| users | table alone | with companions | durable copy of all | companions / table alone | companions / durable all | peak memory, alone / with (KiB) |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|\n'
printf '%s\n' "${companion_rows[@]}"
printf '\nThe same users from user.db (Maximus NG), to a pipe, in the same rounds:\n\n'
printf '| users | USER.BBS pipe | user.db pipe | floor | user.db / USER.BBS | user.db / floor | peak memory, USER.BBS / user.db (KiB) |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|\n'
printf '%s\n' "${database_rows[@]}"
if [[ -n "$baseline" ]]; then
  printf '\nBaseline %s, in the same rounds:\n\n' "$baseline"
  printf '| users | pipe | terminal | terminal null | pipe / durable | terminal / terminal null | pipe / new pipe | peak memory (KiB) |\n'
  printf '|---:|---:|---:|---:|---:|---:|---:|---:|\n'
  printf '%s\n' "${baseline_rows[@]}"
  printf '\nBaseline %s from user.db, in the same rounds:\n\n' "$baseline"
  printf '| users | user.db pipe | user.db / floor | user.db / new user.db | peak memory (KiB) |\n'
  printf '|---:|---:|---:|---:|---:|\n'
  printf '%s\n' "${base_database_rows[@]}"
fi

echo
"$conversion_benchmark" --benchmark_min_time="${QUILMET_BENCH_MIN_TIME:-0.5}" 2>&1 |
  sed -n '/^Benchmark/,$p'
