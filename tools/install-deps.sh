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
  jq csvkit                     # the CSV and JSON Lines files read by outside readers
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
)

# The SQLite library of each cross build's target (architecture:triplet),
# from Debian's package libsqlite3-dev:<architecture> below.
cross_sqlite=(arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf s390x:s390x-linux-gnu)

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

as_root=()
if [[ "$(id -u)" -ne 0 ]] && command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
fi
need_root() {
  if [[ "$(id -u)" -ne 0 && ${#as_root[@]} -eq 0 ]]; then
    echo "install-deps: missing: $*; run as root or install sudo" >&2
    exit 1
  fi
}
export DEBIAN_FRONTEND=noninteractive
updated=false
update_once() {
  $updated || "${as_root[@]}" apt-get update -qq
  updated=true
}

if ((${#missing[@]} > 0)); then
  need_root "${missing[*]}"
  echo "install-deps: installing ${missing[*]}"
  update_once
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Each cross target's SQLite, where its cross root lacks it: Debian's
# libsqlite3-0:<arch> and libsqlite3-dev:<arch> (their architecture added to
# dpkg, so that apt has their lists), their library and headers unpacked
# into /usr/<triplet>, where the cross compiler's own libraries are, for the
# cross build to link and qemu to load. Not installed as multiarch packages:
# they would bring the target's libc6 into /lib/<triplet>, which the loader
# of the cross libc then takes before its own, and the programs crash.
if [[ "$purpose" == test ]]; then
  for entry in "${cross_sqlite[@]}"; do
    architecture=${entry%%:*}
    triplet=${entry#*:}
    [[ -e /usr/$triplet/lib/libsqlite3.so && -e /usr/$triplet/include/sqlite3.h ]] && continue
    need_root "libsqlite3-dev:$architecture"
    echo "install-deps: unpacking libsqlite3-dev:$architecture into /usr/$triplet"
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      "${as_root[@]}" dpkg --add-architecture "$architecture"
      updated=false
    fi
    update_once
    scratch=$(mktemp -d)
    (cd "$scratch" && apt-get download -qq "libsqlite3-0:$architecture" "libsqlite3-dev:$architecture")
    for deb in "$scratch"/*.deb; do dpkg-deb -x "$deb" "$scratch/root"; done
    "${as_root[@]}" mkdir -p "/usr/$triplet/lib" "/usr/$triplet/include"
    "${as_root[@]}" cp -P "$scratch/root/usr/lib/$triplet"/libsqlite3.so* "/usr/$triplet/lib/"
    "${as_root[@]}" cp "$scratch/root/usr/include"/sqlite3*.h "/usr/$triplet/include/"
    rm -rf "$scratch"
  done
fi
