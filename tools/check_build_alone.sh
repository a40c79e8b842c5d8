#!/usr/bin/env bash
# The README's "From source" on a machine without the test libraries: a plain
# configure says in one line that the tests are off and why, and builds the
# program alone; -DBUILD_TESTING=ON still insists on GoogleTest. The
# libraries are hidden from find_package, which is all the build asks of them.
#
#   check_build_alone.sh SOURCE_ROOT WORK_DIR
set -euo pipefail

source_root=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
failures=0
fail() {
  echo "build_alone: $*" >&2
  failures=$((failures + 1))
}

if ! cmake -S "$source_root" -B "$work/build" "${hidden[@]}" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "the plain configure failed"
else
  said=$(grep -c '^-- Tests off: GoogleTest is not installed (Debian.s libgtest-dev); the program is built alone (-DBUILD_TESTING=ON insists on the tests)$' \
    "$work/configure.log" || true)
  [[ "$said" == 1 ]] || fail "the configure does not say once that the tests are off: $(grep -i test "$work/configure.log")"
  if ! cmake --build "$work/build" -j2 >"$work/build.log" 2>&1; then
    tail -20 "$work/build.log" >&2
    fail "the plain build failed"
  else
    [[ "$("$work/build/quilmet" --version | head -n1)" == "quilmet "* ]] || fail "the program built does not run"
    [[ ! -e "$work/build/tests" ]] || fail "the tests were configured all the same"
  fi
fi

if cmake -S "$source_root" -B "$work/insisting" "${hidden[@]}" -DBUILD_TESTING=ON >"$work/insisting.log" 2>&1; then
  fail "-DBUILD_TESTING=ON configured without GoogleTest"
elif ! grep -q "GTest" "$work/insisting.log"; then
  cat "$work/insisting.log" >&2
  fail "-DBUILD_TESTING=ON failed, but not for GoogleTest"
fi

if ((failures > 0)); then
  exit 1
fi
rm -rf "$work"
echo "build_alone: without GoogleTest the program builds alone, and BUILD_TESTING=ON insists"
