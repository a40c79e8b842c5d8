#!/usr/bin/env bash
# Builds quilmet and runs every test, in stages: the sources' layout
# (.clang-format); a normal build and its tests; a Windows build run under
# Wine; one with AddressSanitizer and UndefinedBehaviorSanitizer; one with
# ThreadSanitizer of the file layer's tests and a run of 50,000 users (the
# writer thread); three cross builds for other Linux machines (arm64 and
# armhf, the Raspberry Pi; s390x, big-endian) that run their unit tests
# under qemu and must write the normal build's tables; the fuzz targets
# under libFuzzer for 30 s each (tools/fuzz.sh).
#
# Every stage runs whatever another one did, so that one report shows them
# all: each is listed at the end as passed or failed with its time, and the
# exit status is non-zero if any failed. The stages share the machine's
# cores: on fewer than 12 they run one after another, each with all of them;
# on more, the cross builds and the fuzzers run beside the others, each with
# a sixth of the cores, and the other stages take the rest. QUILMET_BUILD_DIR moves the build directories (default: build,
# build-win, build-asan, build-tsan, build-fuzz, build-arm64, build-armhf,
# build-s390x).
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

if ! tools/install-deps.sh test; then
  echo "run-tests: FAILED: the packages the tests need could not be installed" >&2
  exit 1
fi

build=${QUILMET_BUILD_DIR:-build}
cores=$(nproc)
if ((cores >= 12)); then
  beside=1
  side_jobs=$((cores / 6))
  main_jobs=$((cores - 3 * side_jobs))
else
  beside=0
  side_jobs=$cores
  main_jobs=$cores
fi

stage_names=()
stage_statuses=()
stage_seconds=()
record_stage() {  # NAME STATUS SECONDS
  stage_names+=("$1")
  stage_statuses+=("$2")
  stage_seconds+=("$3")
}

# A stage in the foreground, its output here.
run_stage() {  # NAME COMMAND...
  local name=$1
  shift
  local start=$SECONDS status=0
  echo "run-tests: stage ${name}"
  "$@" || status=$?
  record_stage "$name" "$status" $((SECONDS - start))
}

# A stage whose output goes to a log, shown when the stages are gathered at
# the end: beside the others when there are cores to spare, else at once.
side_names=()
side_logs=()
side_pids=()
start_side_stage() {  # NAME LOG COMMAND...
  local name=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  rm -f "$log.status"
  (
    start=$SECONDS
    status=0
    "$@" >"$log" 2>&1 || status=$?
    echo "$status $((SECONDS - start))" >"$log.status"
  ) &
  side_names+=("$name")
  side_logs+=("$log")
  side_pids+=($!)
  ((beside)) || wait $!
}

# ------------------------------------------------------------------ stages

# Every C and C++ source follows .clang-format; the first differences are
# shown, and `clang-format -i FILE` applies the layout.
layout_stage() {
  local sources report
  mapfile -t sources < <(find src tests tools fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
  if ! report=$(clang-format --dry-run --Werror "${sources[@]}" 2>&1); then
    printf '%s\n' "$report" | head -40 >&2
    echo "run-tests: the sources above differ from .clang-format" >&2
    return 1
  fi
}

plain_build() {
  cmake -S . -B "$build" -DQUILMET_WERROR=ON -DBUILD_TESTING=ON >/dev/null &&
    cmake --build "$build" -j"$main_jobs"
}

# quilmet.exe cross-built with MinGW-w64, its unit tests, the plain build's
# end-to-end tests against it and its console, all under Wine.
windows_stage() {
  local win_build=${build}-win
  cmake -S . -B "$win_build" --toolchain cmake/mingw-w64.cmake -DQUILMET_WERROR=ON -DBUILD_TESTING=ON \
    -DQUILMET_HOST_BUILD="$(realpath -m "$build")" >/dev/null &&
    cmake --build "$win_build" -j"$main_jobs" &&
    ctest --test-dir "$win_build" --output-on-failure -j"$main_jobs"
}

address_sanitizer_stage() {
  local asan_build=${build}-asan
  cmake -S . -B "$asan_build" -DQUILMET_WERROR=ON -DQUILMET_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null &&
    cmake --build "$asan_build" -j"$main_jobs" || return
  # LeakSanitizer stops the world through ptrace; where a sandbox forbids
  # that it fails on every exit, so leak checking is dropped there, with a
  # notice.
  local leaks=1 probe
  probe=$(ASAN_OPTIONS=detect_leaks=1 "$asan_build/quilmet" --version 2>&1 >/dev/null || true)
  if [[ "$probe" == *"LeakSanitizer has encountered a fatal error"* ]]; then
    echo "run-tests: LeakSanitizer cannot run here (no ptrace); leak checks are off" >&2
    leaks=0
  fi
  ASAN_OPTIONS="detect_leaks=${leaks}:abort_on_error=1:strict_string_checks=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan_build" --output-on-failure -j"$main_jobs"
}

# The helper threads under ThreadSanitizer: the file layer's tests, then a
# board of 50,000 users, whose table passes the size from which it is
# written behind and must be the plain build's byte for byte; with the
# users as CSV and JSON Lines too, each written behind by a writer of its
# own; then the same users from a user.db, whose rows a reader thread reads
# ahead.
thread_sanitizer_stage() {
  local tsan_build=${build}-tsan
  cmake -S . -B "$tsan_build" -DQUILMET_WERROR=ON -DQUILMET_SANITIZE_THREADS=ON -DBUILD_TESTING=ON \
    >/dev/null &&
    cmake --build "$tsan_build" -j"$main_jobs" --target console_tests quilmet make_users || return
  local -x TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  "$tsan_build/tests/console_tests" --gtest_filter='FileLayerTest.*' --gtest_brief=1 || return
  local scratch_parent=/dev/shm
  [[ -w "$scratch_parent" ]] || scratch_parent=${TMPDIR:-/tmp}
  local scratch quilmet plain_quilmet status=0
  quilmet=$(realpath "$tsan_build/quilmet") && plain_quilmet=$(realpath -m "$build/quilmet") &&
    scratch=$(mktemp -d "$scratch_parent/quilmet-tsan.XXXXXX") || return
  {
    "$tsan_build/tools/make_users" "$scratch/USER.BBS" 50000 >/dev/null &&
      cp examples/QUILMET.CFG data/UL_BLANK.DBF "$scratch/" &&
      (cd "$scratch" && "$quilmet" --csv=users.csv --json=users.jsonl </dev/null >screen.txt 2>/dev/null) &&
      echo "run-tests: 50,000 users and their CSV and JSON Lines under ThreadSanitizer: no race reported" &&
      if [[ -x "$plain_quilmet" ]]; then
        mv "$scratch/USERLOG.DBF" "$scratch/threads.dbf" &&
          mv "$scratch/users.csv" "$scratch/threads.csv" &&
          mv "$scratch/users.jsonl" "$scratch/threads.jsonl" &&
          (cd "$scratch" && "$plain_quilmet" --csv=users.csv --json=users.jsonl </dev/null >/dev/null 2>&1) &&
          cmp "$scratch/threads.dbf" "$scratch/USERLOG.DBF" &&
          cmp "$scratch/threads.csv" "$scratch/users.csv" &&
          cmp "$scratch/threads.jsonl" "$scratch/users.jsonl" &&
          echo "run-tests: and the plain build's three files, byte for byte"
      fi &&
      mkdir "$scratch/ng" && cp examples/QUILMET.CFG data/UL_BLANK.DBF "$scratch/ng/" &&
      python3 tests/support/make_user_db.py --duplicate-names "$scratch/USER.BBS" "$scratch/ng/user.db" &&
      (cd "$scratch/ng" && "$quilmet" </dev/null >screen.txt) &&
      echo "run-tests: the same users from user.db under ThreadSanitizer: no race reported"
  } || status=$?
  rm -rf "$scratch"
  return "$status"
}

# A cross build: builds, runs its unit tests under qemu, then compares its
# tables with the plain build's (cmake/<triplet>.cmake; tests/cross.cmake).
# No sanitizer runs of them.
cross_stage() {  # ARCHITECTURE TRIPLET
  local cross_build=${build}-$1
  cmake -S . -B "$cross_build" --toolchain "cmake/$2.cmake" -DQUILMET_WERROR=ON \
    -DBUILD_TESTING=ON -DQUILMET_HOST_BUILD="$(realpath -m "$build")" >/dev/null &&
    cmake --build "$cross_build" -j"$side_jobs" >/dev/null &&
    ctest --test-dir "$cross_build" --output-on-failure -j"$side_jobs"
}

fuzz_stage() {
  QUILMET_FUZZ_BUILD_DIR=${build}-fuzz QUILMET_BUILD_JOBS=$side_jobs tools/fuzz.sh 30
}

# ------------------------------------------------------------------ the run

run_stage layout layout_stage

# The fuzz targets, 30 s each; where there are cores to spare, beside
# everything else from the start.
fuzzing=0
if command -v clang++ >/dev/null 2>&1; then
  fuzzing=1
else
  echo "run-tests: clang++ is not installed: no fuzzing (the kept inputs are still replayed)" >&2
fi
((fuzzing && beside)) && start_side_stage fuzzing "${build}-fuzz/fuzz.log" fuzz_stage

plain_start=$SECONDS
plain_status=0
echo "run-tests: stage plain"
plain_build || plain_status=$?

cross_stages=(arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf s390x:s390x-linux-gnu)
if ((beside)); then
  for stage in "${cross_stages[@]}"; do
    start_side_stage "${stage%%:*}" "${build}-${stage%%:*}/run-tests.log" cross_stage "${stage%%:*}" "${stage#*:}"
  done
fi

if ((plain_status == 0)); then
  ctest --test-dir "$build" --output-on-failure -j"$main_jobs" || plain_status=$?
fi
record_stage plain "$plain_status" $((SECONDS - plain_start))

run_stage Windows windows_stage
run_stage sanitizers address_sanitizer_stage
run_stage threads thread_sanitizer_stage

if ((!beside)); then
  for stage in "${cross_stages[@]}"; do
    start_side_stage "${stage%%:*}" "${build}-${stage%%:*}/run-tests.log" cross_stage "${stage%%:*}" "${stage#*:}"
  done
  ((fuzzing)) && start_side_stage fuzzing "${build}-fuzz/fuzz.log" fuzz_stage
fi

for i in "${!side_names[@]}"; do
  wait "${side_pids[$i]}"
  echo "run-tests: stage ${side_names[$i]}:"
  cat "${side_logs[$i]}"
  read -r status seconds <"${side_logs[$i]}.status" 2>/dev/null || { status=1; seconds=0; }
  record_stage "${side_names[$i]}" "$status" "$seconds"
done

for lintian_log in "$build/lintian.log" "${build}"-{arm64,armhf}/lintian.log; do
  if [[ -f "$lintian_log" ]]; then sed 's/^/run-tests: /' "$lintian_log"; fi
done

mode="one after another, ${main_jobs} jobs each"
((beside)) && mode="${main_jobs} jobs; the cross builds and the fuzzers beside them, ${side_jobs} jobs each"
echo "run-tests: the stages on ${cores} cores (${mode}):"
passed=0
failed=0
for i in "${!stage_names[@]}"; do
  if ((stage_statuses[i] == 0)); then
    passed=$((passed + 1))
    echo "run-tests:   ${stage_names[$i]}: passed, ${stage_seconds[$i]} s"
  else
    failed=$((failed + 1))
    echo "run-tests:   ${stage_names[$i]}: FAILED (status ${stage_statuses[$i]}), ${stage_seconds[$i]} s"
  fi
done
echo "stages: ${passed} passed, ${failed} failed"
((failed == 0)) || exit 1
