#!/usr/bin/env bash
# Measures a whole export of a large invented user file: wall time, CPU time
# and peak memory (GNU time), and, with --instructions, the instruction count
# under callgrind, which repeats exactly from run to run.
#   tools/benchmark.sh [USERS] [--instructions]     (default 200000 users)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

users=${1:-200000}
build=${QUILMET_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target quilmet make_users >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/UL_BLANK.DBF examples/QUILMET.CFG "$work/"
"$build/tools/make_users" "$work/USER.BBS" "$users" 7 >/dev/null
binary=$(realpath "$build/quilmet")

cd "$work"
echo "benchmark: $users users, $(stat -c %s USER.BBS) bytes of USER.BBS"
if command -v /usr/bin/time >/dev/null; then
  /usr/bin/time -f "wall %e s, user %U s, system %S s, peak memory %M KiB" "$binary" 2>&1 >/dev/null
else
  time "$binary" >/dev/null
fi
echo "USERLOG.DBF: $(stat -c %s USERLOG.DBF) bytes"
if [[ "${2:-}" == "--instructions" ]]; then
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" 2>&1 >/dev/null |
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/instructions: \1/p'
fi
