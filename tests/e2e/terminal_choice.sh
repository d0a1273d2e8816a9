#!/usr/bin/env bash
# Which host kvirl takes, without an X server anywhere:
#
# - no terminal and no display (as in CI): the adapter message, status 255,
#   before any file is opened; the same with TERM=dumb, with standard
#   output not a terminal, and with KVIRL_HOST=window in a terminal;
# - a DISPLAY that names no X server: the window cannot start, so the
#   terminal is taken; KVIRL_HOST=terminal takes it without trying;
# - COLORTERM unset: 256 colours instead of truecolor; KVIRL_TERMINAL of
#   an unknown kind: a one-line warning before the picture, symbols then.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
tmux_session_begin terminal-choice
build_pane_tool
figures=$KVIRL_SOURCE_DIR/figures
NO_ADAPTER=$'\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n'
keys() { t send-keys -t "$pane" "$@" || fail "send-keys $*"; }

# --- no terminal, no display -----------------------------------------------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u KVIRL_HOST TERM=xterm "$KVIRL" "$tmp/no-such-figure.txt" \
  </dev/null >"$tmp/kvirl.out" 2>"$tmp/kvirl.err" || status=$?
printf '%s' "$NO_ADAPTER" >"$tmp/want"
((status == 255)) || fail "without a terminal: status $status (want 255)"
cmp -s "$tmp/kvirl.out" "$tmp/want" || fail "without a terminal: not the adapter message alone"
[[ ! -s $tmp/kvirl.err ]] || fail "without a terminal: something on standard error"
echo "ok: without a terminal or a display: the adapter message, status 255"

# In a terminal, but unusable or not asked for: the same message on the
# pane, status 255, the file never opened.
check_no_adapter() {
  local what=$1
  shift
  run_in_pane 80 24 "$@" -- "$tmp/no-such-figure.txt"
  wait_ended
  ((status == 255)) || fail "$what: status $status (want 255)"
  [[ $(pane_text | grep -c 'FEIL: Fant ikke nødvendig skjermutstyr.') == 1 ]] || fail "$what: no adapter message"
  pane_text | grep -q 'Kunne ikke åpne' && fail "$what: the file was opened"
  expect_restored "$what"
  echo "ok: $what: the adapter message, status 255"
}
check_no_adapter "TERM=dumb" TERM=dumb
check_no_adapter "TERM unset" -u TERM
check_no_adapter "KVIRL_HOST=window without a display" KVIRL_HOST=window

# Standard output to a file: not a terminal to draw on.
new_pane
cat >"$tmp/$pane/run.sh" <<EOF
cd "$tmp/$pane"
echo "before kvirl"
"$KVIRL" "$tmp/no-such-figure.txt" >out.txt
echo \$? >status
echo "kvirl ended: \$(cat status)"
while stty size >/dev/null 2>&1; do sleep 1; done
EOF
start_pane 80 24
wait_ended
((status == 255)) || fail "standard output to a file: status $status (want 255)"
cmp -s "$tmp/$pane/out.txt" "$tmp/want" || fail "standard output to a file: not the adapter message"
echo "ok: standard output not a terminal: the adapter message, status 255"

# --- the terminal taken ------------------------------------------------------------
# (In a sanitizer build, SDL's failed start on that display leaves a block
# of libdbus behind: leaks are not checked there.)
for how in "DISPLAY=:987 ASAN_OPTIONS=detect_leaks=0" "DISPLAY=:987 KVIRL_HOST=terminal"; do
  # shellcheck disable=SC2086
  run_in_pane 80 24 $how -- "$figures/cube.txt"
  poll 60 picture_up || fail "$how: no picture in the terminal"
  keys Escape
  wait_ended
  ((status == 0)) || fail "$how: status $status"
  expect_restored "$how"
  echo "ok: $how: the picture in the terminal"
done

# A fatal error once the terminal was chosen (the first file missing):
# its message and 255, the terminal never switched.
run_in_pane 80 24 -- "$tmp/no-such-figure.txt"
wait_ended
((status == 255)) || fail "a missing file in a terminal: status $status (want 255)"
pane_text | grep -q '^FEIL: Kunne ikke åpne filen$' || fail "a missing file in a terminal: no message"
expect_restored "a missing file in a terminal"
echo "ok: a fatal error with the terminal chosen: the message, status 255"

# --- colours and modes ----------------------------------------------------------------
run_in_pane 80 24 -u COLORTERM -- "$figures/cube.txt"
poll 60 picture_up || fail "COLORTERM unset: no picture"
capture c256.txt
grep -q '38;5;\|48;5;' "$tmp/c256.txt" || fail "COLORTERM unset: no 256-colour sequences"
grep -q '38;2;\|48;2;' "$tmp/c256.txt" && fail "COLORTERM unset: truecolor sequences"
keys Escape
wait_ended
((status == 0)) || fail "COLORTERM unset: status $status"
echo "ok: COLORTERM unset: 256 colours"

run_in_pane 80 24 KVIRL_TERMINAL=ascii -- "$figures/cube.txt"
poll 60 picture_up || fail "KVIRL_TERMINAL=ascii: no picture"
keys Escape
wait_ended
((status == 0)) || fail "KVIRL_TERMINAL=ascii: status $status"
pane_text | grep -q '^kvirl: KVIRL_TERMINAL is "symbols", "sixels" or "kitty", not "ascii"$' ||
  fail "KVIRL_TERMINAL=ascii: no warning"
expect_restored "KVIRL_TERMINAL=ascii"
echo "ok: KVIRL_TERMINAL=ascii: a warning, then symbols"
echo "terminal_choice: passed"
