#!/usr/bin/env bash
# The window under abuse, end to end in a real X server (Xvfb, 24-bit, no
# window manager): kvirl gets thousands of keys at once (the 15-key buffer
# drops the overflow), is resized to silly sizes and back, toggled to full
# screen and back, minimised (unmapped, as a window manager does) while it
# must not spin a core, restored, flooded again and closed through
# WM_DELETE_WINDOW. It must keep drawing throughout and end with status 0.
#
# Every wait polls against a generous deadline; nothing relies on a fixed
# sleep, so a loaded machine only makes it slower.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/results.sh"
x_session_begin window-abuse

must_be_alive() { alive || fail "kvirl ended during: $1"; }

build_x_tool
start_xvfb 1024x768x24

"$KVIRL" "$KVIRL_SOURCE_DIR/figures/axes.txt" "$KVIRL_SOURCE_DIR/figures/cube.txt" \
  >"$tmp/kvirl.out" 2>"$tmp/kvirl.err" </dev/null &
kvirl_pid=$!
poll 60 find_window || fail "no KVIRL window"

focus() {
  timeout 30 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
}

root_shot() { xwd -root -silent >"$1" 2>/dev/null; }
changed() { root_shot "$tmp/b.xwd" && ! cmp -s "$tmp/a.xwd" "$tmp/b.xwd"; }
# The figures are turning: the screen changes between two looks.
must_turn() {
  must_be_alive "$1"
  root_shot "$tmp/a.xwd" || fail "no screenshot"
  poll 60 changed || fail "the picture stopped changing after: $1"
  must_be_alive "$1"
  echo "ok: $1: still running and turning"
}

# xdotool's key list of N keys from the letters given, cycled.
flood() {
  local n=$1 letters=$2 keys=() i
  for ((i = 0; i < n; i++)); do keys+=("${letters:i % ${#letters}:1}"); done
  timeout 120 xdotool key --delay 0 "${keys[@]}" || fail "xdotool could not type the flood"
}

# The same with keysyms: N keys cycling through the names given.
flood_keysyms() {
  local n=$1 keys=() i
  shift
  for ((i = 0; i < n; i++)); do keys+=("${@:i % $# + 1:1}"); done
  timeout 120 xdotool key --delay 0 "${keys[@]}" || fail "xdotool could not type the flood"
}

# Wait until the window has the given size.
size_is() { [[ $(xdotool getwindowgeometry "$win" 2>/dev/null | grep -o 'Geometry: .*') == "Geometry: $1x$2" ]]; }
resize() {
  xdotool windowsize "$win" "$1" "$2" || fail "windowsize $1 $2"
}

# CPU seconds (user + system) of kvirl so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$kvirl_pid/stat"; }

# --- 1. thousands of keys at once ------------------------------------------------
focus
flood 3000 qwe
must_turn "3000 keys typed at once"

# --- 2. resizing, full screen --------------------------------------------------
for size in "1 1" "3 700" "1000 2" "4000 3000" "640 350" "161 121" "1023 767"; do
  resize $size
done
for ((i = 0; i < 40; i++)); do resize $((100 + i * 37 % 900)) $((80 + i * 53 % 650)); done
resize 800 600
poll 60 size_is 800 600 || fail "the window did not take its last size"
must_turn "resizing to 1 x 1, 4000 x 3000 and 46 other sizes"
focus
timeout 30 xdotool key --delay 0 alt+Return alt+Return alt+Return alt+Return || fail "xdotool alt+Return"
must_turn "full screen toggled four times"

# --- 3. minimised and restored ---------------------------------------------------
# Without a window manager the iconify request goes unanswered; unmapping is
# what a window manager then does to the window.
xdotool windowminimize "$win" >/dev/null 2>&1 || true
timeout 30 xdotool windowunmap --sync "$win" || fail "cannot unmap the window"
ticks_per_second=$(getconf CLK_TCK)
before=$(cpu_ticks)
start_ns=$(date +%s%N)
flood 500 asd
# Let at least two seconds pass while hidden (a measurement, not a wait for
# anything): a loop that spins takes a whole core in that time.
until (( $(date +%s%N) - start_ns >= 2000000000 )); do sleep 0.1; done
used=$(( $(cpu_ticks) - before ))
wall_ticks=$(( ($(date +%s%N) - start_ns) * ticks_per_second / 1000000000 ))
must_be_alive "minimised"
if ((used * 2 > wall_ticks)); then
  fail "minimised, it used $used of $wall_ticks clock ticks of CPU: it spins"
fi
echo "ok: minimised: still running, $used of $wall_ticks clock ticks of CPU"
result window_abuse.minimised_ticks "$used"
result window_abuse.minimised_wall_ticks "$wall_ticks"
timeout 30 xdotool windowmap --sync "$win" || fail "cannot map the window again"
focus
must_turn "restored"

# --- 4. a last flood, then closed ------------------------------------------------
# Letters with commands, characters of code page 865 and outside it (code 0),
# keys without a character, control keys.
flood_keysyms 2000 z x c q w e oslash aring AE EuroSign Greek_alpha Cyrillic_zhe \
  F1 Left Return BackSpace Tab ctrl+a 1 2 3 4
"$tool" close "$win" || fail "cannot send WM_DELETE_WINDOW"
poll 60 eval '! alive' || fail "kvirl did not end after its window was closed"
status=0
wait "$kvirl_pid" || status=$?
kvirl_pid=""
((status == 0)) || fail "closing the window ended kvirl with status $status"
[[ ! -s $tmp/kvirl.out ]] || fail "kvirl printed on standard output"
echo "ok: closed with the keyboard buffer full: status 0"
if [[ -s $tmp/kvirl.err ]]; then
  echo "note: standard error of kvirl:"
  head -c 2000 "$tmp/kvirl.err"
fi
echo "window abuse: passed"
result window_abuse.passed 1
