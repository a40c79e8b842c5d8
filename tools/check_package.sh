#!/usr/bin/env bash
# Builds the Debian package of a finished build and checks it as a sysop would
# meet it: check_package.sh BUILD_DIR SOURCE_ROOT VERSION (see tools/CMakeLists.txt).
#
# The package is made by cpack into a scratch directory, its control file and
# contents are read with dpkg-deb, it is unpacked with dpkg -x into a scratch
# root, and the unpacked quilmet, with the unpacked template and sample
# configuration, must export the sample board exactly as the build's own
# quilmet does with the source tree's files.
set -euo pipefail

build=$(cd "$1" && pwd)
source_root=$(cd "$2" && pwd)
version=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quilmet-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "check_package: $*" >&2
  failures=$((failures + 1))
}

# --- the package --------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "check_package: cpack -G DEB failed" >&2
  exit 1
fi
architecture=$(dpkg --print-architecture)
deb="$scratch/out/quilmet_${version}_${architecture}.deb"
if [[ ! -f "$deb" ]]; then
  ls -l "$scratch/out" >&2
  echo "check_package: no quilmet_${version}_${architecture}.deb" >&2
  exit 1
fi

# --- the control file ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == quilmet ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version)"
[[ "$(field Architecture)" == "$architecture" ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == utils ]] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
# dpkg-shlibdeps found the C and C++ run-time libraries.
[[ "$(field Depends)" == *"libc6 (>="* && "$(field Depends)" == *libstdc++6* ]] ||
  fail "Depends: $(field Depends)"
description=$(field Description)
[[ "$description" == "export a Maximus user file to a dBase III table"$'\n'* ]] ||
  fail "Description: $description"
if awk 'length > 80' <<<"$description" | grep -q .; then
  fail "Description has lines over 80 characters"
fi

# --- its contents -------------------------------------------------------------
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quilmet ./usr/share/man/man1/quilmet.1 ./usr/share/quilmet/UL_BLANK.DBF \
  ./usr/share/quilmet/QUILMET.CFG ./usr/share/doc/quilmet/copyright; do
  grep -q " ${path}\$" <<<"$contents" || fail "dpkg-deb -c does not list $path"
done
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/quilmet$' <<<"$contents" ||
  fail "the binary is not an executable of root's: $(grep ' ./usr/bin/quilmet$' <<<"$contents")"

root="$scratch/root"
dpkg -x "$deb" "$root"
binary="$root/usr/bin/quilmet"
for pair in "usr/share/quilmet/UL_BLANK.DBF data/UL_BLANK.DBF" \
  "usr/share/quilmet/QUILMET.CFG examples/QUILMET.CFG" \
  "usr/share/man/man1/quilmet.1 doc/quilmet.1" \
  "usr/share/doc/quilmet/copyright LICENSE" \
  "usr/share/doc/quilmet/examples/quilmet@.service doc/systemd/quilmet@.service" \
  "usr/share/doc/quilmet/examples/quilmet@.timer doc/systemd/quilmet@.timer"; do
  read -r packaged original <<<"$pair"
  cmp -s "$root/$packaged" "$source_root/$original" || fail "/$packaged differs from $original"
done
if readelf -S --wide "$binary" | grep -Eq '\.symtab|\.debug_'; then
  fail "/usr/bin/quilmet is not stripped"
fi

# --- the unpacked program -----------------------------------------------------
version_text=$("$binary" --version)
[[ "$(sed -n 1p <<<"$version_text")" == "quilmet $version" ]] ||
  fail "--version says '$(sed -n 1p <<<"$version_text")', the package $version"
copyright=$(grep -m1 '^Copyright' "$source_root/LICENSE")
[[ "$(sed -n 2p <<<"$version_text")" == "$copyright" ]] ||
  fail "--version's copyright line is not the licence's: $(sed -n 2p <<<"$version_text")"

# The demo: the sample board with the template from data/, exported by the
# build's quilmet; and the first run of the README, with the files from the
# package's share directory, exported by the package's quilmet.
demo="$scratch/demo"
first_run="$scratch/first-run"
mkdir "$demo" "$first_run"
cp "$source_root"/examples/* "$source_root/data/UL_BLANK.DBF" "$demo/"
cp "$source_root/examples/USER.BBS" "$root/usr/share/quilmet/UL_BLANK.DBF" \
  "$root/usr/share/quilmet/QUILMET.CFG" "$first_run/"
status=0
(cd "$demo" && "$build/quilmet" </dev/null >"$scratch/demo.out" 2>&1) || status=$?
[[ $status -eq 0 ]] || fail "the build's quilmet on the sample board: exit $status"
status=0
(cd "$first_run" && "$binary" </dev/null >"$scratch/first-run.out" 2>&1) || status=$?
[[ $status -eq 0 ]] || fail "the packaged quilmet on the sample board: exit $status"
if [[ ! -s "$first_run/USERLOG.DBF" ]]; then
  fail "the packaged quilmet wrote no USERLOG.DBF"
elif ! cmp "$demo/USERLOG.DBF" "$first_run/USERLOG.DBF" >&2; then
  fail "the packaged quilmet's USERLOG.DBF differs from the demo's"
fi
cmp -s "$scratch/demo.out" "$scratch/first-run.out" ||
  fail "the packaged quilmet's screen differs from the demo's"

if ((failures > 0)); then
  echo "check_package: $failures check(s) failed" >&2
  exit 1
fi
echo "check_package: $(basename "$deb") is complete and exports the sample board as the build does"
