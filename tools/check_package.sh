#!/usr/bin/env bash
# Builds the Debian package of a finished build and checks it as a sysop would
# meet it:
#
#   check_package.sh BUILD_DIR SOURCE_ROOT VERSION [ARCHITECTURE [EMULATOR...]]
#
# (see tools/CMakeLists.txt). The package is made by cpack into a scratch
# directory, lintian must find no error and no warning in it (its notes are
# listed), its control file and contents are read with dpkg-deb, it is
# unpacked with dpkg -x into a scratch root, and the unpacked quilmet, with
# the unpacked template and sample configuration, must name where they are
# and export the sample board exactly as the build's own quilmet does with the
# source tree's files. A cross build names its Debian architecture and the
# emulator that runs its programs.
set -euo pipefail

build=$(cd "$1" && pwd)
source_root=$(cd "$2" && pwd)
version=$3
architecture=${4:-$(dpkg --print-architecture)}
emulator=("${@:5}")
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
deb="$scratch/out/quilmet_${version}_${architecture}.deb"
if [[ ! -f "$deb" ]]; then
  ls -l "$scratch/out" >&2
  echo "check_package: no quilmet_${version}_${architecture}.deb" >&2
  exit 1
fi

# --- lintian ------------------------------------------------------------------
# Errors and warnings fail; informational tags are listed for the log.
if ! command -v lintian >/dev/null 2>&1; then
  echo "check_package: lintian is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi
lintian_status=0
lintian --info --display-info "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" || lintian_status=$?
if grep -q '^[EW]: ' "$scratch/lintian.log"; then
  grep '^[EW]: ' "$scratch/lintian.log" >&2
  fail "lintian reports errors or warnings"
elif ((lintian_status != 0)); then
  cat "$scratch/lintian.log" "$scratch/lintian.err" >&2
  fail "lintian failed: exit $lintian_status"
fi
sed -n 's/^I: /check_package: lintian notes: /p' "$scratch/lintian.log"
# Kept in the build directory for the test command's log.
{
  echo "lintian $(basename "$deb"): $(grep -c '^E: ' "$scratch/lintian.log" || true) errors," \
    "$(grep -c '^W: ' "$scratch/lintian.log" || true) warnings, $(grep -c '^I: ' "$scratch/lintian.log" || true) notes"
  grep '^[EWI]: ' "$scratch/lintian.log" || true
} >"$build/lintian.log"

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
# Whatever made them (dpkg-shlibdeps, or a cross build's stated minimum), the
# versions named are at least those the binary's symbols ask for.
minimum_of() { sed -n "s/.*$1 (>= \([^)]*\)).*/\1/p" <<<"$(field Depends)"; }
highest_needed() {
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/quilmet >"$scratch/quilmet.elf"
  readelf -V --wide "$scratch/quilmet.elf" | grep -o "$1_[0-9.]*" | sed "s/^$1_//" | sort -uV | tail -n1
}
# The first libstdc++6 of each GLIBCXX_3.4.N symbol version.
libstdcxx_of_symbols=(20:4.9 21:5 22:6 23:7 24:8 25:9 26:9 27:9 28:10 29:11 30:12 31:13)
glibc_needed=$(highest_needed GLIBC)
[[ -n "$(minimum_of libc6)" && "$(printf '%s\n' "$glibc_needed" "$(minimum_of libc6)" | sort -V | tail -n1)" == "$(minimum_of libc6)" ]] ||
  fail "Depends: libc6 (>= $(minimum_of libc6)), the binary needs GLIBC_$glibc_needed"
glibcxx_needed=$(highest_needed GLIBCXX)
libstdcxx_needed=""
for entry in "${libstdcxx_of_symbols[@]}"; do
  [[ "3.4.${entry%:*}" == "$glibcxx_needed" ]] && libstdcxx_needed=${entry#*:}
done
[[ -n "$libstdcxx_needed" && -n "$(minimum_of libstdc++6)" &&
  "$(printf '%s\n' "$libstdcxx_needed" "$(minimum_of libstdc++6)" | sort -V | tail -n1)" == "$(minimum_of libstdc++6)" ]] ||
  fail "Depends: libstdc++6 (>= $(minimum_of libstdc++6)), the binary needs GLIBCXX_$glibcxx_needed (libstdc++6 ${libstdcxx_needed:-of unknown version})"
# Every library the binary needs comes from a package it depends on.
while read -r library; do
  case "$library" in
    libc.so.6 | ld-linux*.so.* | ld64.so.*) package=libc6 ;;
    libstdc++.so.6) package=libstdc++6 ;;
    libgcc_s.so.1) package=libgcc-s1 ;;
    libsqlite3.so.0) package=libsqlite3-0 ;;
    *) package="" ;;
  esac
  [[ -n "$package" && "$(field Depends)" == *"$package ("* ]] ||
    fail "Depends: $(field Depends) names no package of $library, which the binary needs"
done < <(readelf -d "$scratch/quilmet.elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
description=$(field Description)
[[ "$description" == "export a Maximus BBS user base to a dBase III table"$'\n'* ]] ||
  fail "Description: $description"
# Every user base the program reads, Maximus 3's own records and NG's among them.
for named in "240-byte records of Maximus 2" "460-byte records of Maximus 3" "Maximus NG's SQLite user.db"; do
  [[ "$(tr '\n' ' ' <<<"$description" | tr -s ' ')" == *"$named"* ]] ||
    fail "Description does not say: $named"
done
if awk 'length > 80' <<<"$description" | grep -q .; then
  fail "Description has lines over 80 characters"
fi

# --- its contents -------------------------------------------------------------
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quilmet ./usr/share/man/man1/quilmet.1.gz ./usr/share/quilmet/UL_BLANK.DBF \
  ./usr/share/quilmet/QUILMET.CFG ./usr/share/doc/quilmet/copyright ./usr/share/doc/quilmet/changelog.gz; do
  grep -q " ${path}\$" <<<"$contents" || fail "dpkg-deb -c does not list $path"
done
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/quilmet$' <<<"$contents" ||
  fail "the binary is not an executable of root's: $(grep ' ./usr/bin/quilmet$' <<<"$contents")"

root="$scratch/root"
dpkg -x "$deb" "$root"
binary="$root/usr/bin/quilmet"
for pair in "usr/share/quilmet/UL_BLANK.DBF data/UL_BLANK.DBF" \
  "usr/share/quilmet/QUILMET.CFG examples/QUILMET.CFG" \
  "usr/share/doc/quilmet/examples/quilmet@.service doc/systemd/quilmet@.service" \
  "usr/share/doc/quilmet/examples/quilmet@.timer doc/systemd/quilmet@.timer"; do
  read -r packaged original <<<"$pair"
  cmp -s "$root/$packaged" "$source_root/$original" || fail "/$packaged differs from $original"
done
gzip -dc "$root/usr/share/man/man1/quilmet.1.gz" | cmp -s - "$source_root/doc/quilmet.1" ||
  fail "/usr/share/man/man1/quilmet.1.gz is not doc/quilmet.1"
gzip -dc "$root/usr/share/doc/quilmet/changelog.gz" | cmp -s - "$source_root/doc/changelog" ||
  fail "/usr/share/doc/quilmet/changelog.gz is not doc/changelog"
[[ "$(head -n1 "$source_root/doc/changelog")" == "quilmet ($version) "* ]] ||
  fail "doc/changelog's latest entry is not version $version: $(head -n1 "$source_root/doc/changelog")"
# The machine-readable copyright file holds the licence word for word, and
# its copyright line.
copyright_file="$root/usr/share/doc/quilmet/copyright"
[[ "$(head -n1 "$copyright_file")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "copyright: no Format line: $(head -n1 "$copyright_file")"
holders=$(sed -n 's/^Copyright (c) //p' "$source_root/LICENSE")
grep -qxF "Copyright: $holders" "$copyright_file" || fail "copyright: no line 'Copyright: $holders'"
cmp -s <(sed -n '/^License: /,$p' "$copyright_file" | tail -n +2 | sed 's/^ \.$//; s/^ //') \
  <(sed '1,/^Copyright (c)/d' "$source_root/LICENSE" | sed '/./,$!d') ||
  fail "copyright: the licence text is not LICENSE's"
if readelf -S --wide "$binary" | grep -Eq '\.symtab|\.debug_| \.comment | \.note '; then
  fail "/usr/bin/quilmet is not stripped: $(readelf -S --wide "$binary" | grep -Eo '\.symtab|\.debug_[a-z]+|\.comment|\.note ' | tr '\n' ' ')"
fi

# --- the unpacked program -----------------------------------------------------
run() { "${emulator[@]}" "$@"; }
version_text=$(run "$binary" --version)
[[ "$(sed -n 1p <<<"$version_text")" == "quilmet $version" ]] ||
  fail "--version says '$(sed -n 1p <<<"$version_text")', the package $version"
copyright=$(grep -m1 '^Copyright' "$source_root/LICENSE")
[[ "$(sed -n 2p <<<"$version_text")" == "$copyright" ]] ||
  fail "--version's copyright line is not the licence's: $(sed -n 2p <<<"$version_text")"

# --help names the shipped files where the package put them, beside the
# binary's own bin directory: below the scratch root here, and below /usr
# once installed, which a private mount of the unpacked /usr/bin over the
# system's shows (a native package; a tool of the system may be needed).
names_data_directory() {
  local help=$1 data=$2
  [[ "$help" == *"installed in"$'\n'"  $data/UL_BLANK.DBF"$'\n'"  $data/QUILMET.CFG"$'\n'* ]]
}
help_text=$(run "$binary" --help)
names_data_directory "$help_text" "$root/usr/share/quilmet" ||
  fail "--help of the unpacked binary does not name $root/usr/share/quilmet: $(grep -A2 'installed in' <<<"$help_text")"
if ((${#emulator[@]} == 0)); then
  if help_text=$(unshare -rm sh -c 'mount --bind "$1" /usr/bin && exec /usr/bin/quilmet --help' sh \
    "$root/usr/bin" 2>"$scratch/unshare.err"); then
    names_data_directory "$help_text" /usr/share/quilmet ||
      fail "--help of the installed binary does not name /usr/share/quilmet: $(grep -A2 'installed in' <<<"$help_text")"
  elif [[ "${CI:-}" == true ]]; then
    fail "no private mount for the installed binary's --help: $(cat "$scratch/unshare.err")"
  else
    echo "check_package: skipped the installed binary's --help: no private mount here ($(cat "$scratch/unshare.err"))"
  fi
fi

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
(cd "$demo" && run "$build/quilmet" </dev/null >"$scratch/demo.out" 2>&1) || status=$?
[[ $status -eq 0 ]] || fail "the build's quilmet on the sample board: exit $status"
status=0
(cd "$first_run" && run "$binary" </dev/null >"$scratch/first-run.out" 2>&1) || status=$?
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
