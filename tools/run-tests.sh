#!/usr/bin/env bash
# Builds quilmet and runs every test: a normal build, a Windows build run
# under Wine, then one with AddressSanitizer and UndefinedBehaviorSanitizer.
# Beside them, once the normal build is there, three cross builds for other
# Linux machines (arm64 and armhf, the Raspberry Pi; s390x, big-endian) run
# their unit tests under qemu and must write the normal build's tables.
# All runs always happen so that one report shows them all; the exit status
# is non-zero if any failed, and each stage's time is listed at the end.
# Meanwhile the fuzz targets run under libFuzzer for 30 s each
# (tools/fuzz.sh). First the sources are checked against .clang-format.
# QUILMET_BUILD_DIR moves the build directories (default: build, build-win,
# build-asan, build-fuzz, build-arm64, build-armhf, build-s390x).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh test

# Every C and C++ source follows .clang-format; the first differences are
# shown, and `clang-format -i FILE` applies the layout.
format_status=0
mapfile -t sources < <(find src tests tools fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
format_report=$(clang-format --dry-run --Werror "${sources[@]}" 2>&1) || format_status=$?
if ((format_status != 0)); then
  printf '%s\n' "$format_report" | head -40 >&2
  echo "run-tests: the sources above differ from .clang-format" >&2
fi

build=${QUILMET_BUILD_DIR:-build}
asan_build=${build}-asan
jobs=$(nproc)

# The fuzz targets under libFuzzer, 30 s each, beside the builds and tests.
fuzz_pid=
fuzz_log=${build}-fuzz/fuzz.log
if command -v clang++ >/dev/null 2>&1; then
  mkdir -p "${build}-fuzz"
  QUILMET_FUZZ_BUILD_DIR=${build}-fuzz tools/fuzz.sh 30 >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
else
  echo "run-tests: clang++ is not installed: no fuzzing (the kept inputs are still replayed)" >&2
fi

stage_times=()
stage_start=$SECONDS
cmake -S . -B "$build" -DQUILMET_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$jobs"

# The cross builds, all three at once beside the rest: each builds, runs its
# unit tests under qemu, then compares its tables with this build's
# (cmake/<triplet>.cmake; tests/cross.cmake). No sanitizer runs of them.
cross_stages=(arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf s390x:s390x-linux-gnu)
cross_pids=()
for stage in "${cross_stages[@]}"; do
  architecture=${stage%%:*}
  cross_build=${build}-${architecture}
  mkdir -p "$cross_build"
  (
    start=$SECONDS
    status=0
    {
      cmake -S . -B "$cross_build" --toolchain "cmake/${stage#*:}.cmake" -DQUILMET_WERROR=ON \
        -DBUILD_TESTING=ON -DQUILMET_HOST_BUILD="$(realpath "$build")" >/dev/null &&
        cmake --build "$cross_build" -j"$jobs" >/dev/null &&
        ctest --test-dir "$cross_build" --output-on-failure -j"$jobs"
    } >"$cross_build/run-tests.log" 2>&1 || status=$?
    echo "$status $((SECONDS - start))" >"$cross_build/run-tests.status"
  ) &
  cross_pids+=($!)
done

plain_status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || plain_status=$?
stage_times+=("plain $((SECONDS - stage_start)) s")

# quilmet.exe cross-built with MinGW-w64, its unit tests, the plain build's
# end-to-end tests against it and its console, all under Wine.
win_build=${build}-win
stage_start=$SECONDS
cmake -S . -B "$win_build" --toolchain cmake/mingw-w64.cmake -DQUILMET_WERROR=ON -DBUILD_TESTING=ON \
  -DQUILMET_HOST_BUILD="$(realpath "$build")" >/dev/null
cmake --build "$win_build" -j"$jobs"
windows_status=0
ctest --test-dir "$win_build" --output-on-failure -j"$jobs" || windows_status=$?
stage_times+=("Windows $((SECONDS - stage_start)) s")

stage_start=$SECONDS
cmake -S . -B "$asan_build" -DQUILMET_WERROR=ON -DQUILMET_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build "$asan_build" -j"$jobs"

# LeakSanitizer stops the world through ptrace; where a sandbox forbids that
# it fails on every exit, so leak checking is dropped there, with a notice.
leaks=1
probe=$(ASAN_OPTIONS=detect_leaks=1 "$asan_build/quilmet" --version 2>&1 >/dev/null || true)
if [[ "$probe" == *"LeakSanitizer has encountered a fatal error"* ]]; then
  echo "run-tests: LeakSanitizer cannot run here (no ptrace); leak checks are off" >&2
  leaks=0
fi
export ASAN_OPTIONS="detect_leaks=${leaks}:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
asan_status=0
ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" || asan_status=$?
stage_times+=("sanitizers $((SECONDS - stage_start)) s")

cross_failed=()
for i in "${!cross_stages[@]}"; do
  architecture=${cross_stages[$i]%%:*}
  cross_build=${build}-${architecture}
  wait "${cross_pids[$i]}" || true
  echo "run-tests: the ${architecture} build under qemu:"
  cat "$cross_build/run-tests.log"
  read -r status seconds <"$cross_build/run-tests.status" 2>/dev/null || { status=1; seconds=?; }
  stage_times+=("${architecture} ${seconds} s")
  ((status == 0)) || cross_failed+=("${architecture}: ${status}")
done

fuzz_status=0
if [[ -n "$fuzz_pid" ]]; then
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$fuzz_log"
fi

for lintian_log in "$build/lintian.log" "${build}"-{arm64,armhf}/lintian.log; do
  if [[ -f "$lintian_log" ]]; then sed 's/^/run-tests: /' "$lintian_log"; fi
done
echo "run-tests: stage times (the cross builds run beside the others): $(IFS=,; echo "${stage_times[*]}" | sed 's/,/, /g')"
if ((format_status != 0 || plain_status != 0 || windows_status != 0 || asan_status != 0 ||
  fuzz_status != 0 || ${#cross_failed[@]} != 0)); then
  echo "run-tests: FAILED (layout: ${format_status}, plain build: ${plain_status}," \
    "Windows build: ${windows_status}, sanitizer build: ${asan_status}, fuzzing: ${fuzz_status}," \
    "cross builds: ${cross_failed[*]:-0})" >&2
  exit 1
fi
echo "run-tests: all tests passed in the six builds"
