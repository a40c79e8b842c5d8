#!/usr/bin/env bash
# Fuzzes the exporter's input handling with clang's libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer: every target in fuzz/
# (or the ones named) for SECONDS, all at once.
#   tools/fuzz.sh [--merge] [SECONDS] [TARGET...]   (default 60 s; targets:
#                                                 config_line config_file user_record)
# The committed seeds in fuzz/corpus/<target>/ are read, never written; the
# inputs found are kept in the build directory. A crash, a hang (10 s) or a
# broken invariant writes its input to fuzz/crashes/<target>/, which the
# test command replays from then on: commit it with the fix.
# --merge: afterwards the inputs that reach code not yet reached are merged
# into fuzz/corpus/<target>/, for committing a better corpus that stays small.
# QUILMET_FUZZ_BUILD_DIR moves the build (default build-fuzz); QUILMET_BUILD_JOBS
# sets its parallel jobs (default: one per core).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

merge=0
if [[ "${1:-}" == "--merge" ]]; then
  merge=1
  shift
fi
seconds=${1:-60}
(($# > 0)) && shift
targets=("$@")
((${#targets[@]} > 0)) || targets=(config_line config_file user_record)
build=${QUILMET_FUZZ_BUILD_DIR:-build-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DQUILMET_FUZZ=ON -DQUILMET_SANITIZE=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${QUILMET_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}" >/dev/null

export ASAN_OPTIONS="abort_on_error=1:strict_string_checks=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "fuzz/crashes/$target"
  "$build/fuzz/${target}_fuzz" "$build/corpus/$target" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="fuzz/crashes/$target/" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
    echo "fuzz: $target: ${runs:-?} runs in $seconds s, no crash"
  else
    status=1
    echo "fuzz: $target FAILED; the input is in fuzz/crashes/$target/:" >&2
    tail -n 40 "$build/$target.log" >&2
  fi
done

if ((merge && status == 0)); then
  for target in "${targets[@]}"; do
    "$build/fuzz/${target}_fuzz" -merge=1 -use_counters=0 -max_len=4096 "fuzz/corpus/$target" \
      "$build/corpus/$target" \
      >"$build/$target.merge.log" 2>&1
    echo "fuzz: $target: $(find "fuzz/corpus/$target" -type f | wc -l) inputs in fuzz/corpus/$target"
  done
fi
exit "$status"
