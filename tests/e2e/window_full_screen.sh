#!/usr/bin/env bash
# Alt+Enter under a bare X server (no window manager: the window host
# sizes the window to the screen itself) and under openbox (the window
# manager does it): the window's real size becomes the screen's, the
# picture fills exactly that size (the lines stand where they stood,
# relative to the window), and Alt+Enter again gives back the earlier
# size and the same picture.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_begin full-screen
build_x_tool
start_xvfb 1024x768x24
figure=$KVIRL_SOURCE_DIR/figures/cube.txt

# The window's size and where the lines are in it, as fractions of its
# size (the picture is 4:3 and so is the screen: it fills the window).
state() {
  shot state
  read -r w h < <("$tool" size "$win")
  read -r x0 y0 x1 y1 < <("$tool" bounds "$tmp/state.ppm")
  echo "$w $h $(awk -v w="$w" -v h="$h" -v a="$x0" -v b="$y0" -v c="$x1" -v d="$y1" \
    'BEGIN { printf "%.3f %.3f %.3f %.3f", a / w, b / h, c / w, d / h }')"
}
# same_place A B: the lines' fractions of states A and B within 1 %.
same_place() {
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, p, " "); split(b, q, " ");
    for (i = 3; i <= n; i++) if (p[i] - q[i] > 0.01 || q[i] - p[i] > 0.01) exit 1 }'
}
sized() { [[ $("$tool" size "$win") == "$1" ]]; }

# toggles WHAT: Alt+Enter twice, the sizes and pictures checked.
toggles() {
  poll 60 drawn || fail "$1: the window stays black"
  poll 30 still || fail "$1: the picture moves"
  local before full after
  before=$(state)
  type_keys alt+Return
  poll 30 sized "1024 768" || fail "$1: full screen is $("$tool" size "$win"), not the screen's 1024 768"
  poll 30 still || true
  full=$(state)
  same_place "$before" "$full" || fail "$1: full screen draws the picture for another size: $before, then $full"
  type_keys alt+Return
  poll 30 sized "$(cut -d' ' -f1,2 <<<"$before")" ||
    fail "$1: back from full screen the window is $("$tool" size "$win"), not as before ($before)"
  poll 30 still || true
  after=$(state)
  [[ $after == "$before" ]] || fail "$1: back from full screen the picture differs: $before, then $after"
  type_keys Escape
  finish "$1"
  echo "ok: $1: Alt+Enter fills the screen ($full), and back ($after)"
}

start_in "$tmp" "$figure"
toggles "no window manager"

openbox --config-file /dev/null >"$tmp/openbox.log" 2>&1 &
openbox_pid=$!
trap 'kill $openbox_pid 2>/dev/null || true; x_session_cleanup' EXIT
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
poll 30 managed || fail "openbox did not start: $(cat "$tmp/openbox.log")"
start_in "$tmp" "$figure"
toggles "openbox"
