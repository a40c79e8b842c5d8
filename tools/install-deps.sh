#!/usr/bin/env bash
# Installs the Debian packages that quilmet needs, touching apt only when
# something is missing:
#   tools/install-deps.sh build   what building the program needs (the demo)
#   tools/install-deps.sh [test]  everything the test command needs
set -euo pipefail

purpose=${1:-test}
if [[ "$purpose" != build && "$purpose" != test ]]; then
  echo "usage: tools/install-deps.sh [build | test]" >&2
  exit 64
fi

build_packages=(
  g++ cmake make                # the program alone
  libsqlite3-dev                # reading Maximus NG's user.db (FindSQLite3)
)

test_packages=(
  libgtest-dev                  # unit tests
  googletest                    # its sources, which the Windows and cross builds compile
  python3 python3-pyte          # the terminal test (a real terminal emulator)
  python3-dbfread shapelib      # reading the dBase output back (dbfdump)
  gdal-bin                      # ogrinfo, a second dBase reader
  python3-dbf                   # python-dbf, a third, for the board's code pages
  systemd                       # systemd-analyze verify of the shipped service and timer
  util-linux                    # setpriv, for running tests without privileges
  groff-base mandoc             # linting the man page
  dpkg-dev file binutils        # cpack -G DEB: dpkg-shlibdeps, file, readelf
  clang libclang-rt-14-dev      # libFuzzer and its sanitizer run times (tools/fuzz.sh)
  clang-format                  # the sources' layout, .clang-format (tools/run-tests.sh)
  g++-mingw-w64-x86-64-posix    # quilmet.exe (the posix threads GoogleTest needs)
  wine wine64 tmux procps       # the Windows build's tests, its console in a pane
  libbenchmark-dev time         # the conversion benchmark; peak memory in tools/benchmark.sh
  lintian                       # the Debian package checked as Debian checks its own
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf  # the Raspberry Pi builds (arm64, armhf)
  g++-s390x-linux-gnu           # a big-endian build (s390x)
  qemu-user                     # their tests, run under qemu-aarch64, qemu-arm, qemu-s390x
  # The SQLite library of each cross build's target, from Debian's multiarch
  # packages (the architectures are added to dpkg when missing).
  libsqlite3-dev:arm64 libsqlite3-dev:armhf libsqlite3-dev:s390x
)

packages=("${build_packages[@]}")
if [[ "$purpose" == test ]]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != *"install ok installed"* ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [[ "$(id -u)" -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: missing packages: ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture (name:arch) needs that architecture in
# dpkg before apt's lists are read.
for package in "${missing[@]}"; do
  if [[ "$package" == *:* ]]; then
    architecture=${package##*:}
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      "${as_root[@]}" dpkg --add-architecture "$architecture"
    fi
  fi
done
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
