#!/usr/bin/env bash
# The window's cost: CPU seconds per wall-clock second of kvirl under its own
# Xvfb for ten seconds, turning the cube and turning the three large figures
# of kvirl-bench, against the presentation floor (present-floor: a bare SDL2
# window that streams a blank 640 x 350 picture stretched to 4:3 at 60 Hz,
# in a window of the size kvirl opened).
#
#   bench/window_cpu.sh [BUILD_DIR]        (default: build)
#
# Needs Xvfb and xdotool (scripts/setup installs them). Prints one line per
# run and the two ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kvirl=$build/kvirl
bench=$build/bench/kvirl-bench
floor=$build/bench/present-floor
seconds=10
for program in "$kvirl" "$bench" "$floor"; do
  [[ -x $program ]] || { echo "window_cpu.sh: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: the first free number from 70 on.
display=70
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.1
done

"$bench" --write-figures "$work"
ticks_per_second=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks (fields 14 and 15 of its stat,
# counted after the parenthesised command name).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
now() { date +%s.%N; }

# Waits for a window of process $2 whose name matches $1 and prints its id.
wait_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$2" --name "$1" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window_cpu.sh: no window '$1' appeared" >&2
  return 1
}

# Measures the running process $program_pid for $seconds seconds; prints CPU s per s.
measure() {
  local t0 c0 t1 c1
  t0=$(now); c0=$(cpu_ticks "$program_pid")
  sleep "$seconds"
  t1=$(now); c1=$(cpu_ticks "$program_pid")
  awk -v c="$((c1 - c0))" -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.3f", c / hz / (t1 - t0) }'
}

# kvirl on the figures given; turned about all three axes by the keys.
run_kvirl() {
  "$kvirl" "$@" >"$work/kvirl.out" 2>&1 &
  program_pid=$!
  local id
  id=$(wait_window '^KVIRL$' "$program_pid")
  xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ { print $2 }' >"$work/size"
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --delay 30 q q w w w e 2>/dev/null  # 2, 3 and 1 degrees per frame about x, y, z
  sleep 1                                         # settle before measuring
  local result
  result=$(measure)
  xdotool key Escape 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  echo "$result"
}

cube=$(run_kvirl "$work/cube.txt")
size=$(cat "$work/size")
[[ -n $size ]] || { echo "window_cpu.sh: could not read the size of kvirl's window" >&2; exit 1; }
large=$(run_kvirl "$work/torus.txt" "$work/spiral.txt" "$work/knot.txt")

"$floor" $((seconds + 3)) "${size%x*}" "${size#*x}" >"$work/floor.out" &
program_pid=$!
wait_window '^present-floor$' "$program_pid" >/dev/null
sleep 1
floor_cpu=$(measure)
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
program_pid=

renderer=$(sed -n "s/^present-floor: renderer //p" "$work/floor.out")
echo "window ${size}, SDL renderer ${renderer:-unknown}, ${seconds} s each, CPU seconds per second of wall time:"
echo "  presentation floor (present-floor)      $floor_cpu"
awk -v f="$floor_cpu" -v c="$cube" -v l="$large" 'BEGIN {
  printf "  kvirl, the cube turning                 %.3f  ratio %.2f (target <= 1.1)\n", c, c / f
  printf "  kvirl, three large figures turning      %.3f  ratio %.2f (target <= 1.3)\n", l, l / f
}'
