#!/usr/bin/env bash
# Checks the shipped service and timer with systemd-analyze verify, as one
# board's instance (quilmet@srv-bbs), in a scratch root that holds the
# system's targets and a quilmet in /usr/local/bin (an install from source),
# then in /usr/bin (the package): the bare ExecStart= must find either.
# check_systemd_units.sh UNIT_DIR QUILMET_BINARY (see tools/CMakeLists.txt).
# Without systemd-analyze it skips (exit 77), except in CI, where it fails.
set -euo pipefail
units=$(cd "$1" && pwd)
binary=$2

if ! command -v systemd-analyze >/dev/null 2>&1; then
  if [[ "${CI:-}" == true ]]; then
    echo "check_systemd_units: systemd-analyze missing; tools/install-deps.sh installs systemd" >&2
    exit 1
  fi
  echo "check_systemd_units: skipped: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quilmet-units.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
for bin in usr/local/bin usr/bin; do
  root="$scratch/$bin-root"
  mkdir -p "$root/etc/systemd/system" "$root/usr/lib/systemd/system" "$root/$bin"
  # The targets the units are ordered against (sysinit, timers, ...).
  for target in /usr/lib/systemd/system/*.target /lib/systemd/system/*.target; do
    [[ -e "$target" ]] && cp -L "$target" "$root/usr/lib/systemd/system/"
  done
  cp "$units/quilmet@.service" "$units/quilmet@.timer" "$root/etc/systemd/system/"
  cp "$binary" "$root/$bin/quilmet"
  # Any message (an unknown key is only a warning) fails the check too.
  if ! messages=$(systemd-analyze verify --man=no --root="$root" \
      quilmet@srv-bbs.service quilmet@srv-bbs.timer 2>&1) || [[ -n "$messages" ]]; then
    echo "check_systemd_units: with quilmet in /$bin: ${messages:-systemd-analyze verify failed}" >&2
    status=1
  fi
done
exit $status
