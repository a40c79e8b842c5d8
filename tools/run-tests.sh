#!/usr/bin/env bash
# Builds quilmet and runs every test: a normal build, a Windows build run
# under Wine, then one with AddressSanitizer and UndefinedBehaviorSanitizer.
# All runs always happen so that one report shows them all; the exit status
# is non-zero if any failed. Meanwhile the fuzz targets run under libFuzzer
# for 30 s each (tools/fuzz.sh). First the sources are checked against
# .clang-format. QUILMET_BUILD_DIR moves the build
# directories (default: build, build-win, build-asan, build-fuzz).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh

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

cmake -S . -B "$build" -DQUILMET_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
plain_status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || plain_status=$?

# quilmet.exe cross-built with MinGW-w64, its unit tests, the plain build's
# end-to-end tests against it and its console, all under Wine.
win_build=${build}-win
cmake -S . -B "$win_build" --toolchain cmake/mingw-w64.cmake -DQUILMET_WERROR=ON \
  -DQUILMET_HOST_BUILD="$(realpath "$build")" >/dev/null
cmake --build "$win_build" -j"$jobs"
windows_status=0
ctest --test-dir "$win_build" --output-on-failure -j"$jobs" || windows_status=$?

cmake -S . -B "$asan_build" -DQUILMET_WERROR=ON -DQUILMET_SANITIZE=ON >/dev/null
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

fuzz_status=0
if [[ -n "$fuzz_pid" ]]; then
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$fuzz_log"
fi

if ((format_status != 0 || plain_status != 0 || windows_status != 0 || asan_status != 0 || fuzz_status != 0)); then
  echo "run-tests: FAILED (layout: ${format_status}, plain build: ${plain_status}," \
    "Windows build: ${windows_status}, sanitizer build: ${asan_status}, fuzzing: ${fuzz_status})" >&2
  exit 1
fi
echo "run-tests: all tests passed in the three builds"
