#!/usr/bin/env bash
# kvirl in tmux in real terminals (lib/real_terminal.sh): with
# allow-passthrough on, in a pane that is not at the top left (split right,
# then below: the bottom right pane), the images land inside that pane:
# sixels in xterm -ti vt340 (KVIRL_TERMINAL=sixels: tmux does not tell that
# xterm has them), kitty images in kitty. The picture in the pane is
# kvirl-record's frame (at least 99 % of its lit pixels), nothing lies
# outside the pane. Skipped (status 77) where tmux or a terminal cannot
# start.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/real_terminal.sh"
real_begin real-tmux tmux xterm
"$KVIRL_RECORD" --aspect --png "$tmp/frame.png" "$KVIRL_SOURCE_DIR/figures/cube.txt" || fail "kvirl-record failed"
convert "$tmp/frame.png" -depth 8 "ppm:$tmp/frame.ppm"

in_pane() {
  local kind=$1
  shift
  rm -f "$tmp/go" "$tmp/status" "$tmp/pane" "$tmp/stty.before"
  real_tmux_shell "$@"
  real_start "$kind"
  poll 10 test -s "$tmp/pane" || fail "$kind: tmux did not tell the pane's place"
  local left top width height
  read -r left top width height <"$tmp/pane"
  ((left > 0 && top > 0)) || fail "$kind: the pane is at $left,$top, not away from the top left"
  touch "$tmp/go"
  real_settle pane "$(real_area)"
  local w h
  read -r w h < <(identify -format '%w %h\n' "$tmp/pane.ppm")
  # The cell's size: the window is 100 x 30 cells without a border.
  local cw=$((w / COLS)) ch=$((h / ROWS))
  local rect="$((left * cw)),$((top * ch)),$((width * cw)),$((height * ch))"
  local lit outside
  eval "$(python3 "$compare" lit "$tmp/pane.ppm" "$rect")"
  [[ -n ${KVIRL_SHOTS:-} ]] && convert "$tmp/pane.ppm" -resize 50% -colors 16 "PNG8:$KVIRL_SHOTS/tmux-$kind.png"
  ((lit > 500)) || fail "$kind: hardly anything drawn ($lit lit pixels)"
  ((outside == 0)) || fail "$kind: $outside lit pixels outside the pane ($rect)"
  convert "$tmp/pane.ppm" -crop "$((width * cw))x$((height * ch))+$((left * cw))+$((top * ch))" +repage -depth 8 \
    "ppm:$tmp/cropped.ppm"
  local result rect aspect off_centre matched
  result=$(python3 "$compare" match "$tmp/cropped.ppm" "$tmp/frame.ppm" "0,0,$((width * cw)),$((height * ch))")
  echo "  $kind in the pane at $left,$top ($width x $height cells): $result"
  eval "$result"
  awk -v m="$matched" 'BEGIN { exit !(m >= 99) }' || fail "$kind: $matched % of the frame's lit pixels in the pane"
  real_keys Escape
  poll 10 kvirl_done || fail "$kind: kvirl did not end on Escape"
  [[ $(cat "$tmp/status") == 0 ]] || fail "$kind: status $(cat "$tmp/status")"
  echo "ok: $kind: in tmux's bottom right pane the picture is inside the pane ($matched % of the lit pixels)"
  tmux -S "$tmp/tmux.sock" kill-server 2>/dev/null || true
  kill "$term_pid" 2>/dev/null || true
  wait "$term_pid" 2>/dev/null || true
  term_pid=""
}

in_pane xterm-sixels KVIRL_TERMINAL=sixels
if command -v kitty >/dev/null; then
  in_pane kitty
else
  echo "kitty is not installed: only xterm"
fi
echo "real_tmux: passed"
