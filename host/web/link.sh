#!/usr/bin/env bash
# Link launcher of the page's program: runs the link command with acorn on
# NODE_PATH (emscripten's JavaScript tools need it), and fails the link
# when ASYNCIFY's list names a function the optimised program does not
# have: the list would be stale, and a function on the sleeping path left
# uninstrumented corrupts the program's stack at the first sleep.
#
#   link.sh NODE_MODULES_FOLDER COMMAND...
set -uo pipefail
export NODE_PATH="$1"
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2> >(tee "$log" >&2)
status=$?
wait
if ((status == 0)) && grep -q "Asyncify onlylist contained a non-" "$log"; then
  echo "link.sh: host/web/asyncify_only.txt names a function that is not in the optimised program; list the functions on the stack at web_page_wait" >&2
  exit 1
fi
exit "$status"
