#!/usr/bin/env bash
# The viewer in a terminal, end to end: kvirl without a display in a
# detached tmux pane of fixed size, driven with send-keys, its screen read
# back with capture-pane -e.
#
# - The picture is there, in the EGA's exact colours (truecolor), as the
#   4:3 rectangle in the middle of the pane; it stands still before any key.
# - q w set it turning, 1 and 2 stop the figures; arrows and other keys
#   without a character do nothing; a lone Escape ends kvirl with status 0
#   and the shell's screen is back as it was, with the loader's warning
#   printed before the switch, the cursor shown and stty -a unchanged.
# - A resize of the pane draws the picture at the new size, 4:3 again.
# - F12 saves kvirl-0001.png, Shift+F12 twice kvirl-0001.gif; their
#   messages appear on the shell's screen after the end, not over the picture.
#
# Every wait polls against a generous deadline, so a loaded machine only
# makes it slower.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
tmux_session_begin terminal
build_pane_tool
figures=$KVIRL_SOURCE_DIR/figures

# The picture changes between two looks a fifth of a second apart.
turning() {
  capture a.txt && sleep 0.2 && capture b.txt && [[ $("$pane_tool" differ "$tmp/a.txt" "$tmp/b.txt") != 0 ]]
}
# The picture stays the same over half a second.
still() {
  capture a.txt && sleep 0.5 && capture b.txt && [[ $("$pane_tool" differ "$tmp/a.txt" "$tmp/b.txt") == 0 ]]
}
keys() { t send-keys -t "$pane" "$@" || fail "send-keys $*"; }

# rect_is W H X Y: the picture's cells (those with a colour of their own)
# are this rectangle, within a cell.
rect_is() {
  capture rect.txt
  read -r x0 y0 x1 y1 < <("$pane_tool" bounds "$tmp/rect.txt") || return 1
  local w=$((x1 - x0)) h=$((y1 - y0))
  ((w >= $1 - 1 && w <= $1 + 1 && h >= $2 - 1 && h <= $2 + 1 && x0 >= $3 - 1 && x0 <= $3 + 1 && y0 >= $4 - 1 && y0 <= $4 + 1))
}

# The globe's outline, in quarters of cells (half a cell wide, half a cell
# high, cells 1 wide by 2 high), is as wide as high as in the 4:3 picture
# of the window: 0.94. A picture stretched to the pane would give 1.4 in
# a wide pane and 0.5 in a tall one.
globe_round() {
  capture globe.txt
  read -r x0 y0 x1 y1 < <("$pane_tool" lit "$tmp/globe.txt") || return 1
  awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" 'BEGIN {
    ratio = (x1 - x0) * 0.5 / (y1 - y0); exit (ratio > 0.86 && ratio < 1.02) ? 0 : 1 }'
}

# --- the picture, keys, Escape -------------------------------------------------
run_in_pane 80 24 -- "$figures/cube.txt" "$figures/big2100.txt"
poll 60 picture_up || fail "no picture"
poll 60 still || fail "the picture moves before any key"
poll 10 rect_is 64 24 8 0 || fail "the picture is not the 64 x 24 rectangle of an 80 x 24 pane"
capture first.txt
"$pane_tool" colours "$tmp/first.txt" >"$tmp/colours"
# Only the EGA's colours, exactly, in truecolor; black the most; the
# cube's light blue, light red and yellow among them.
palette=" 000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA 555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF "
while read -r colour n; do
  [[ $palette == *" $colour "* ]] || fail "colour $colour ($n quarters) is not one of the EGA's"
done <"$tmp/colours"
[[ $(head -n 1 "$tmp/colours" | cut -d' ' -f1) == 000000 ]] || fail "the background is not black"
for colour in 5555FF FF5555 FFFF55; do
  grep -q "^$colour " "$tmp/colours" || fail "the cube's colour $colour is missing"
done
grep -q '38;2;255;255;85' "$tmp/first.txt" || fail "no truecolor sequences in the pane"
echo "ok: the picture in the EGA's colours, 4:3 in the middle of the pane"

keys Up Down Left Right Home End PageUp F1 F5 Insert
sleep 0.3
poll 30 still || fail "keys without a character moved the picture"
[[ -z $(cat "$tmp/$pane/status" 2>/dev/null) ]] || fail "keys without a character ended kvirl"
echo "ok: arrows, Home, F1 ... do nothing (and do not read as Escape)"

keys q w
poll 60 turning || fail "q w did not set it turning"
echo "ok: q w set it turning"
keys 1 2
poll 60 still || fail "1 2 did not stop the figures"
echo "ok: 1 2 stop the figures"

keys F12
sleep 0.3
keys C-F12
sleep 0.3
keys S-F12
sleep 0.5
keys S-F12
poll 30 test -s "$tmp/$pane/kvirl-0001.gif" || fail "Shift+F12 twice saved no kvirl-0001.gif"
poll 30 test -s "$tmp/$pane/kvirl-0001.png" || fail "F12 saved no kvirl-0001.png"
poll 30 grep -q '</svg>' "$tmp/$pane/kvirl-0001.svg" || fail "Ctrl+F12 saved no kvirl-0001.svg"
# A 640 x 480 PNG: the signature, then IHDR's width and height.
[[ $(od -An -tx1 -j 16 -N 8 "$tmp/$pane/kvirl-0001.png" | tr -d ' \n') == 00000280000001e0 ]] ||
  fail "the screenshot is not 640 x 480"
pane_text | grep -q 'kvirl: saved' && fail "the messages of F12 are written over the picture"
echo "ok: F12, Ctrl+F12 and Shift+F12 save a picture, its lines and a recording"

keys Escape
wait_ended
((status == 0)) || fail "Escape ended kvirl with status $status (want 0)"
expect_restored "Escape"
pane_text | grep -q "big2100.txt: For mange punkter" || fail "the loader's warning is gone from the screen"
pane_text | grep -q '^kvirl: saved kvirl-0001.png$' || fail "the screenshot's message is not on the screen"
pane_text | grep -q '^kvirl: saved kvirl-0001.gif$' || fail "the recording's message is not on the screen"
echo "ok: Escape ends it with status 0 and the terminal as it was"

# --- resizing -----------------------------------------------------------------------
run_in_pane 80 24 -- "$figures/globe.txt"
poll 60 picture_up || fail "no picture of the globe"
poll 30 globe_round || fail "the globe is not round at 80 x 24"
t resize-window -t "$pane" -x 120 -y 40
poll 30 rect_is 107 40 7 0 || fail "not redrawn as 4:3 at 120 x 40"
poll 30 globe_round || fail "the globe is not round at 120 x 40"
t resize-window -t "$pane" -x 100 -y 80
poll 30 rect_is 100 38 0 21 || fail "not redrawn as 4:3 at 100 x 80"
poll 30 globe_round || fail "the globe is not round at 100 x 80"
echo "ok: a resize draws the picture anew, 4:3, centred"
keys q
poll 60 turning || fail "q did not set the globe turning after the resizes"
keys Escape
wait_ended
((status == 0)) || fail "Escape after resizing: status $status"
expect_restored "Escape after resizing" resized

# --- Escape against a sequence --------------------------------------------------------
# ESC followed by [ A within 50 ms is an arrow, read as one key of code 0;
# the same bytes with a pause after the ESC are Escape.
run_in_pane 80 24 -- "$figures/pyramid.txt"
poll 60 picture_up || fail "no picture of the pyramid"
keys -H 1b 5b 41
sleep 0.5
[[ $(pane_flag '#{alternate_on}') == 1 ]] || fail "ESC [ A ended kvirl"
keys -H 1b
sleep 0.5  # ten times the reader's 50 ms, so that a busy machine still reads the ESC alone
keys -H 5b 41
wait_ended
((status == 0)) || fail "ESC, a pause, [ A: status $status"
expect_restored "a lone ESC"
echo "ok: an arrow's ESC [ A does nothing, a lone ESC ends kvirl"
echo "terminal: passed"
