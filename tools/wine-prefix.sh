#!/usr/bin/env bash
# The Wine prefix of the Windows build's tests, a ctest fixture:
#   wine-prefix.sh start PREFIX WINE WINESERVER  makes PREFIX afresh and keeps
#                                                 its wineserver running, so that
#                                                 each test's Wine process starts
#                                                 in a few milliseconds
#   wine-prefix.sh stop PREFIX WINE WINESERVER   ends that wineserver and every
#                                                 Wine process in PREFIX
# Only the server of PREFIX is touched.
set -euo pipefail

action=$1
export WINEPREFIX=$2
wine=$3
wineserver=$4
# As in the test scripts that tests/windows.cmake writes.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8

case "$action" in
  start)
    # A server left by an interrupted run would hold the old prefix.
    if [[ -d "$WINEPREFIX" ]]; then
      "$wineserver" -k 2>/dev/null || true
      "$wineserver" -w 2>/dev/null || true
      rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$WINEPREFIX"
    # Persistent until stopped, or ten minutes after its last client should
    # the stop never come; detached from ctest's output pipes.
    "$wineserver" -p600 </dev/null >/dev/null 2>&1
    "$wine" wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || {
      cat "$WINEPREFIX.log" >&2
      exit 1
    }
    echo "wine-prefix: $WINEPREFIX ready"
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop PREFIX WINE WINESERVER" >&2
    exit 64
    ;;
esac
