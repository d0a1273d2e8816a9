#!/usr/bin/env bash
# The window's cost: CPU seconds per second of wall time of kvirl under its
# own Xvfb (1920 x 1200), side by side with present-floor, the plainest
# SDL2 presenter (bench/present_floor.cpp), in a window of kvirl's size.
# Both run at the same time, in windows next to each other, and are
# measured over the same seconds, so a busy machine weighs on both alike.
#
#   bench/window_cpu.sh [--all-ways] [BUILD_DIR]      (default: build)
#
# Scenes: the cube, and the three large figures of kvirl-bench (2100
# points each), turned with Q Q W W W E; each measured over 8 s once the
# figures turn, three rounds, the median ratio kept. --all-ways measures
# kvirl also with each way of presenting forced (KVIRL_PRESENT=renderer,
# texture; see host/window/sdl_screen.h). Needs Xvfb and xdotool
# (scripts/setup installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
all_ways=false
if [[ ${1:-} == --all-ways ]]; then
  all_ways=true
  shift
fi
build=${1:-build}
kvirl=$build/entry/kvirl
bench=$build/bench/kvirl-bench
floor=$build/bench/present-floor
seconds=8
rounds=3
for program in "$kvirl" "$bench" "$floor"; do
  [[ -x $program ]] || { echo "window_cpu.sh: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, on a number the server finds free itself.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "window_cpu.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$bench" --write-figures "$work" >/dev/null
ticks_per_second=$(getconf CLK_TCK)

# utime + stime of a process and all its threads, in clock ticks (fields
# 14 and 15 of its stat, counted after the parenthesised command name).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
now() { date +%s.%N; }

# Waits for a window of process $2 whose name matches $1 and prints its id.
wait_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$2" --name "$1" 2>/dev/null | tail -n 1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window_cpu.sh: no window '$1' appeared" >&2
  return 1
}

stop() {
  local p=$1
  kill "$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
}

# round WAY FIGURE...: kvirl (KVIRL_PRESENT=WAY unless WAY is "default")
# and present-floor side by side; prints "KVIRL FLOOR" in CPU s per s.
round() {
  local way=$1
  shift
  if [[ $way == default ]]; then
    "$kvirl" "$@" >"$work/kvirl.out" 2>&1 &
  else
    KVIRL_PRESENT=$way "$kvirl" "$@" >"$work/kvirl.out" 2>&1 &
  fi
  local kp=$!
  pids+=("$kp")
  local kw fw
  kw=$(wait_window '^KVIRL$' "$kp")
  xdotool windowmove --sync "$kw" 0 0 2>/dev/null || true
  xdotool getwindowgeometry "$kw" 2>/dev/null | awk '/Geometry/ { print $2 }' >"$work/size"
  local size
  size=$(cat "$work/size")
  "$floor" 3600 "${size%x*}" "${size#*x}" >"$work/floor.out" &
  local fp=$!
  pids+=("$fp")
  fw=$(wait_window '^present-floor$' "$fp")
  xdotool windowmove --sync "$fw" "${size%x*}" 0 2>/dev/null || true
  xdotool windowfocus --sync "$kw" 2>/dev/null || true
  xdotool key --delay 30 q q w w w e 2>/dev/null  # 2, 3 and 1 degrees per frame about x, y, z
  sleep 1                                         # turning, settled
  local t0 k0 f0 t1 k1 f1
  t0=$(now); k0=$(cpu_ticks "$kp"); f0=$(cpu_ticks "$fp")
  sleep "$seconds"
  t1=$(now); k1=$(cpu_ticks "$kp"); f1=$(cpu_ticks "$fp")
  xdotool key --window "$kw" Escape 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$kp" 2>/dev/null || break; sleep 0.1; done
  stop "$kp"
  stop "$fp"
  awk -v k="$((k1 - k0))" -v f="$((f1 - f0))" -v hz="$ticks_per_second" -v t="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    'BEGIN { printf "%.3f %.3f\n", k / hz / t, f / hz / t }'
}

# scene LABEL TARGET WAY FIGURE...: the rounds, then one line with the median ratio.
scene() {
  local label=$1 target=$2 way=$3
  shift 3
  local rounds_text="" ratios=() k f
  for ((r = 0; r < rounds; r++)); do
    read -r k f < <(round "$way" "$@")
    rounds_text+=" $k/$f"
    ratios+=("$(awk -v k="$k" -v f="$f" 'BEGIN { printf "%.4f", k / f }')")
  done
  local median
  median=$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
  awk -v label="$label" -v target="$target" -v m="$median" -v rs="$rounds_text" 'BEGIN {
    verdict = target == "" ? "" : (m <= target + 0 ? sprintf(" (target <= %s: met)", target) : sprintf(" (target <= %s: MISSED)", target))
    printf "  %-42s ratio %.2f%s; kvirl/floor CPU s per s by round:%s\n", label, m, verdict, rs
  }'
}

echo "kvirl and present-floor side by side under Xvfb 1920x1200, ${seconds} s a round, median of ${rounds} rounds:"
scene "the cube turning" 1.1 default "$work/cube.txt"
scene "three large figures turning" 1.15 default "$work/torus.txt" "$work/spiral.txt" "$work/knot.txt"
if $all_ways; then
  for way in renderer texture surface; do
    scene "KVIRL_PRESENT=$way, the cube" "" "$way" "$work/cube.txt"
    scene "KVIRL_PRESENT=$way, three large figures" "" "$way" "$work/torus.txt" "$work/spiral.txt" "$work/knot.txt"
  done
fi
echo "windows $(cat "$work/size"), present-floor's renderer $(sed -n "s/^present-floor: renderer //p" "$work/floor.out")"
