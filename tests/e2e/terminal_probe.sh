#!/usr/bin/env bash
# The terminal asked at start, end to end:
#
# - on a pseudo-terminal of the test's own (lib/fake_terminal.py) that
#   answers as kitty, as xterm with sixels, as a plain terminal, or not at
#   all: kitty images, sixels, symbols, symbols; answers that come 0.5 s
#   and 1 s late still give kitty images and sixels; the answers never
#   act as keys: the picture
#   stands still until q is typed; after a resize the next frame is whole
#   (kitty: the base image, sixels: the palette and every row); a terminal that answers nothing holds
#   the start up by the probe's wait only (its 250 ms are measured in
#   bench/terminal_link.cpp; here a generous bound catches a hang);
# - KVIRL_TERMINAL forces a mode whatever the answers;
# - inside tmux: with allow-passthrough on, kitty images reach the terminal
#   tmux runs in (the fake kitty, which tells tmux so); with it off,
#   symbols.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
tmux_session_begin terminal-probe
build_pane_tool
cube=$KVIRL_SOURCE_DIR/figures/cube.txt
fake=$KVIRL_SOURCE_DIR/tests/e2e/lib/fake_terminal.py

# run_fake PERSONA WANT_MODE [fake_terminal options] [-- VAR=value...]
run_fake() {
  local persona=$1 want=$2
  shift 2
  local opts=() vars=()
  while (($#)) && [[ $1 != -- ]]; do opts+=("$1"); shift; done
  (($#)) && shift
  vars=("$@")
  local result
  result=$(env -u TMUX -u TMUX_PANE -u KVIRL_TERMINAL -u KVIRL_HOST -u DISPLAY -u WAYLAND_DISPLAY \
    TERM=xterm-256color COLORTERM=truecolor "${vars[@]}" \
    python3 "$fake" "$persona" "$tmp/$persona.log" "${opts[@]}" -- "$KVIRL" "$cube") ||
    fail "$persona: the fake terminal failed: $result"
  echo "  $persona ${opts[*]} ${vars[*]}: $result"
  local mode startup still moving whole status
  eval "$(tr ' ' '\n' <<<"$result" |
    sed -n 's/^\(mode\|startup_ms\|still_bytes\|moving_frames\|resized_whole\|status\)=/\1=/p' |
    sed 's/^startup_ms/startup/;s/^still_bytes/still/;s/^moving_frames/moving/;s/^resized_whole/whole/')"
  [[ $mode == "$want" ]] || fail "$persona: mode $mode (want $want)"
  ((status == 0)) || fail "$persona: status $status"
  ((still == 0)) || fail "$persona: $still bytes while nothing was typed: an answer read as a key"
  ((moving > 5)) || fail "$persona: q did not set the figures turning ($moving frames)"
  ((whole == 1)) || fail "$persona: the frame after a resize is not the whole picture"
  ((startup >= 0 && startup < 3000)) || fail "$persona: the start waited $startup ms"
  echo "ok: $persona: $mode, still until a key, start-up wait $startup ms"
}

run_fake kitty kitty
run_fake sixel sixels --cell 9x17
# The cell's size from the answer (the pseudo-terminal reports no pixels):
# sixels have no scaling, so the image is 9 pixels a cell across.
width=$(grep -ao $'\eP0;1;0q"1;1;[0-9]*' "$tmp/sixel.log" | head -n 1 | sed 's/.*;//')
[[ -n $width ]] && ((width % 9 == 0 && width % 10 != 0)) || fail "sixels: an image $width pixels wide, not 9 a cell"
echo "ok: the cell's size from the terminal's answer: $width pixels across"
run_fake plain symbols
run_fake silent symbols

# A terminal that reports 65535 x 65535 pixels: the picture takes 8192 x
# 8192 at most (said once, after the picture), and Escape or SIGTERM in the
# middle of a frame of that size ends the viewer at once (its 100 ms are
# measured in docs/performance/terminal-link.md; here a bound that a frame
# made to its end, seconds long, would break).
for how in escape term; do
  result=$(env -u TMUX -u TMUX_PANE -u KVIRL_TERMINAL -u KVIRL_HOST -u DISPLAY -u WAYLAND_DISPLAY \
    TERM=xterm-256color COLORTERM=truecolor python3 "$fake" sixel "$tmp/huge.log" --pixels 65535x65535 --end $how -- \
    "$KVIRL" "$cube" 2>"$tmp/huge.err") || fail "huge size: the fake terminal failed: $result"
  echo "  65535 x 65535 pixels, ended by $how: $result"
  eval "$result"
  ((status == 0)) || fail "huge size, $how: status $status"
  ((end_ms < 1000)) || fail "huge size, $how: the viewer took $end_ms ms to end"
  grep -aq "8192 x 8192 at most" "$tmp/huge.log" || fail "huge size: the clamp was not told"
  (($(grep -ac "8192 x 8192 at most" "$tmp/huge.log") == 1)) || fail "huge size: the clamp told more than once"
  echo "ok: 65535 x 65535 pixels reported, ended by $how in $end_ms ms, the clamp told once"
done
# Answers after the probe's wait (a link with a long round trip): the
# picture starts in symbols and changes to the mode they choose.
run_fake kitty kitty --late 0.5
run_fake sixel sixels --late 1.0
run_fake plain kitty -- KVIRL_TERMINAL=kitty
run_fake kitty sixels -- KVIRL_TERMINAL=sixels
run_fake kitty symbols -- KVIRL_TERMINAL=symbols

# --- tmux ---------------------------------------------------------------------------
# kvirl starts once a client (the fake kitty) is attached, so that tmux
# knows the terminal it runs in.
kvirl_running() { [[ -n $(kvirl_pid) ]]; }
alternate_on() { [[ $(pane_flag "#{alternate_on}") == 1 ]]; }

tmux_case() {
  local passthrough=$1
  shift
  pane_prelude='until [[ -n $(tmux list-clients) ]]; do sleep 0.05; done'
  run_in_pane 100 30 "$@" -- "$cube"
  unset pane_prelude
  t set-option -g allow-passthrough "$passthrough" || fail "tmux: allow-passthrough"
  env TERM=xterm-256color python3 "$fake" kitty "$tmp/outer.log" --attach -- \
    env TERM=xterm-256color tmux -L "$socket" attach -t "$pane" >"$tmp/attach.out" 2>&1 &
  local client=$!
  poll 30 kvirl_running || fail "tmux $passthrough: kvirl did not start: $(cat "$tmp/attach.out")"
  poll 30 alternate_on || fail "tmux $passthrough: no alternate screen"
  sleep 1
  t capture-pane -p -t "$pane" >"$tmp/picture.txt"
  t send-keys -t "$pane" Escape
  wait_ended
  ((status == 0)) || fail "tmux $passthrough: status $status"
  t detach-client -s "$pane" 2>/dev/null || true
  wait "$client" || true
}

tmux_case on
grep -q $'\e_Ga=T,f=100' "$tmp/outer.log" || fail "tmux, passthrough on: no kitty image reached the terminal"
echo "ok: tmux with allow-passthrough on: kitty images through to the terminal"

tmux_case off
grep -q $'\e_Ga=T' "$tmp/outer.log" && fail "tmux, passthrough off: an image reached the terminal"
grep -q $'\xe2\x96' "$tmp/outer.log" || fail "tmux, passthrough off: no symbols drawn"
echo "ok: tmux with allow-passthrough off: symbols"

# Images asked for where tmux passes none: the warning shows on the
# picture's last row while it is up, and on the shell's screen after.
tmux_case off KVIRL_TERMINAL=kitty
tail -n 1 "$tmp/picture.txt" | grep -q "kvirl: tmux passes no images here" ||
  fail "tmux, passthrough off, kitty forced: no warning on the picture's last row: $(tail -n 2 "$tmp/picture.txt")"
t capture-pane -p -t "$pane" | grep -q "kvirl: tmux passes no images here" ||
  fail "tmux, passthrough off, kitty forced: no warning after the end"
echo "ok: tmux with allow-passthrough off, kitty forced: the warning on the picture's last row, and after the end"
echo "terminal_probe: passed"
