#!/usr/bin/env bash
# Lints the man page with both of Debian's formatters, and checks that it
# fits an 80-column terminal: check_man_page.sh PAGE (see tools/CMakeLists.txt).
set -euo pipefail
page=$1
status=0

# groff: every warning (-ww) counts, tables through tbl (-t), formatted as
# man formats for an 80-column terminal (MANWIDTH=80: a line length of 78),
# where a table wider than the line is one.
warnings=$(groff -ww -z -t -man -Tutf8 -rLL=78n -rLT=78n "$page" 2>&1) || status=1
if [[ -n "$warnings" ]]; then
  echo "groff -ww: $warnings" >&2
  status=1
fi

# mandoc: anything at the level of a warning or above.
if ! lint=$(mandoc -T lint -W warning "$page" 2>&1) || [[ -n "$lint" ]]; then
  echo "mandoc -T lint: $lint" >&2
  status=1
fi

# man renders for an 80-column terminal with a line length of 78.
wide=$(groff -t -man -Tascii -rLL=78n -P-cbou "$page" 2>/dev/null | awk 'length > 80')
if [[ -n "$wide" ]]; then
  printf 'wider than 80 columns:\n%s\n' "$wide" >&2
  status=1
fi
exit $status
