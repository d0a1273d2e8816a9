# Shared parts of the window tests: a temporary folder, a private X server,
# the X helper, and waiting by polling. Sourced by tests/e2e/window*.sh
# after `set -euo pipefail`; needs KVIRL and KVIRL_SOURCE_DIR.
#
# x_session_begin NAME   temporary folder $tmp, cleaned up with kvirl and Xvfb at exit
# fail MESSAGE           prints MESSAGE and kvirl's output, ends the test
# poll SECONDS CMD...    (common.sh) runs CMD every 50 ms until it succeeds, at most SECONDS
# alive                  kvirl ($kvirl_pid) runs and is not a zombie
# build_x_tool           compiles tests/e2e/x_window_tool.cpp to $tool
# build_image_tool       compiles tests/e2e/image_tool.cpp (PNG and GIF reader) to $image_tool
# start_xvfb GEOMETRY    own X server (WxHxDEPTH) on a free display, DISPLAY set
# find_window            $win = the visible KVIRL window, if there is one
# start_in DIR ARGS...   kvirl ARGS run in DIR in the background, its window in $win, focused
# finish WHAT [STDOUT]   kvirl has ended with status 0, having printed exactly STDOUT
# type_keys KEYS...      xdotool key, into the focused window
# shot NAME              the window's picture (needs build_x_tool) in $tmp/NAME.ppm
# differing A B          how many pixels of shots A and B differ
# drawn                  the window shows something other than black
# turning, still         the picture changes within 0.1 s; it stays the same over 0.25 s

: "${KVIRL:?}" "${KVIRL_SOURCE_DIR:?}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

xvfb_pid=""
kvirl_pid=""
win=""

x_session_cleanup() {
  [[ -n $kvirl_pid ]] && kill "$kvirl_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}

x_session_begin() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-$1-XXXXXX")
  trap x_session_cleanup EXIT
  # In a sanitizer build, the X, D-Bus and GL libraries under SDL keep a few
  # allocations of their own until the process ends (the GL driver is even
  # unloaded first, so they cannot be told apart): leaks are not checked
  # here. Memory errors are, and the program's leaks are checked headless.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  # The window's remembered settings (the monitor look) of this session
  # alone, not the user's.
  export XDG_CONFIG_HOME=$tmp/config
}

fail() {
  echo "FAIL: $*"
  for f in "$tmp/kvirl.out" "$tmp/kvirl.err"; do
    [[ -s $f ]] && { echo "--- $(basename "$f"):"; head -c 4000 "$f"; echo; }
  done
  exit 1
}

alive() {
  local state
  state=$(awk '{ print $3 }' "/proc/$kvirl_pid/stat" 2>/dev/null) && [[ $state != Z ]]
}

# The screenshot and close helper: Xlib is there wherever SDL2's headers are.
build_x_tool() {
  build_tool x_window_tool "X helper" -lX11
  tool=$tmp/x_window_tool
}

# The PNG and GIF reader: libpng and giflib are there wherever the viewer builds.
build_image_tool() {
  build_tool image_tool "image reader" -lgif -lpng
  image_tool=$tmp/image_tool
}

# On a display number the server finds free itself (-displayfd), so that
# tests running side by side never share one.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  poll 60 test -s "$tmp/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$tmp/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# The search is repeated rather than left to --sync: windows that come and
# go while it walks the tree make one search fail with BadWindow.
find_window() {
  alive || fail "kvirl ended during start-up"
  win=$(xdotool search --onlyvisible --name '^KVIRL$' 2>/dev/null | head -n 1)
  [[ -n $win ]]
}

# kvirl's output goes to $tmp/kvirl.out and $tmp/kvirl.err. SIGINT is put
# back to its default: bash starts background jobs with it ignored, and a
# program keeps an ignored SIGINT ignored.
start_in() {
  local dir=$1
  shift
  (cd "$dir" && exec env --default-signal=INT "$KVIRL" "$@" </dev/null >"$tmp/kvirl.out" 2>"$tmp/kvirl.err") &
  kvirl_pid=$!
  poll 60 find_window || fail "no KVIRL window"
  timeout 30 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || fail "cannot focus the window"
}

# Within a minute; nothing on standard output unless STDOUT says so.
finish() {
  poll 60 eval '! alive' || fail "kvirl did not end after $1"
  local status=0
  wait "$kvirl_pid" || status=$?
  kvirl_pid=""
  ((status == 0)) || fail "$1 ended kvirl with status $status (want 0)"
  printf '%s' "${2:-}" >"$tmp/kvirl.out.want"
  cmp -s "$tmp/kvirl.out" "$tmp/kvirl.out.want" || fail "$1: not the expected standard output"
  echo "ok: $1 ends kvirl with status 0"
}

type_keys() { timeout 30 xdotool key "$@" || fail "xdotool key $*"; }

shot() { "$tool" shot "$win" "$tmp/$1.ppm"; }
differing() { "$tool" differ "$tmp/$1.ppm" "$tmp/$2.ppm"; }
turning() { shot a && sleep 0.1 && shot b && [[ $(differing a b) != 0 ]]; }
still() { shot a && sleep 0.25 && shot b && [[ $(differing a b) == 0 ]]; }
# A window mapped but not yet presented to is black, and black stays still:
# wait for this before still on a new window.
drawn() { shot drawn && [[ $("$tool" bounds "$tmp/drawn.ppm") != none ]]; }
