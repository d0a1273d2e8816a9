# kvirl in a real terminal emulator under a private X server: the parts the
# tests/e2e/real_*.sh scripts share. Sourced after `set -euo pipefail`;
# needs KVIRL, KVIRL_RECORD and KVIRL_SOURCE_DIR.
#
# real_begin NAME PROGRAM...    own folder and X server; exits 77 (skipped) when a
#                               PROGRAM is not installed
# real_tmux_shell [VAR=value...] $tmp/shell.sh runs tmux (allow-passthrough on, borders and
#                               status line black) split right and then below, kvirl in the
#                               bottom right pane (with the variables given); the pane's place
#                               and size in cells go to $tmp/pane
# real_start KIND               the terminal (xterm-sixels, xterm, mlterm, kitty) at 100 x 30
#                               cells running the shell script $tmp/shell.sh, which prints a
#                               line, saves `stty -a`, waits for $tmp/go, runs kvirl on the
#                               cube and saves `stty -a` and the status again; exits 77 when
#                               the terminal cannot start here
# real_shot NAME                the window as $tmp/NAME.ppm (ImageMagick's import)
# real_keys KEYS...             xdotool key into the terminal
# real_area                     the text area in the shot: X,Y,W,H
# real_check_still MIN          the shot "still" against kvirl-record's first frame:
#                               at least MIN % of its lit pixels, nothing outside, 4:3, centred
# real_check_turning            keys turn it, and while it turns it stays whole and inside
# real_check_end                Escape: the shell's screen as before, `stty -a` unchanged
# real_keep_shot                with KVIRL_SHOTS=FOLDER: the still picture there as KIND.png
#                               (half size, 16 colours), and one while turning as KIND-turning.png

source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

compare=$KVIRL_SOURCE_DIR/tests/e2e/lib/picture_compare.py
term_pid=""
wid=""
COLS=100
ROWS=30

skip() {
  echo "SKIP: $*"
  exit 77
}

real_cleanup() {
  [[ -n $term_pid ]] && kill "$term_pid" 2>/dev/null || true
  tmux -S "$tmp/tmux.sock" kill-server 2>/dev/null || true
  x_session_cleanup
}

real_begin() {
  local name=$1
  shift
  for program in Xvfb xdotool import convert "$@"; do
    command -v "$program" >/dev/null || skip "$program is not installed"
  done
  x_session_begin "$name"
  trap real_cleanup EXIT
  start_xvfb 1280x800x24
  cat >"$tmp/shell.sh" <<EOF
printf 'kvirl in a real terminal\n'
stty -a >"$tmp/stty.before"
while [ ! -e "$tmp/go" ]; do sleep 0.05; done
env -u KVIRL_TERMINAL KVIRL_HOST=terminal COLORTERM=truecolor "$KVIRL" "$KVIRL_SOURCE_DIR/figures/cube.txt" 2>"$tmp/kvirl.err"
echo \$? >"$tmp/status"
stty -a >"$tmp/stty.after"
exec sleep 600
EOF
}

real_tmux_shell() {
  local vars="$*"
  cat >"$tmp/tmux.conf" <<EOF
set -g allow-passthrough on
set -g status off
set -g pane-border-style fg=black,bg=black
set -g pane-active-border-style fg=black,bg=black
EOF
  cat >"$tmp/pane.sh" <<EOF
tmux display-message -p -t "\$TMUX_PANE" '#{pane_left} #{pane_top} #{pane_width} #{pane_height}' >"$tmp/pane"
while [ ! -e "$tmp/go" ]; do sleep 0.05; done
env -u KVIRL_TERMINAL KVIRL_HOST=terminal COLORTERM=truecolor $vars "$KVIRL" "$KVIRL_SOURCE_DIR/figures/cube.txt" 2>"$tmp/kvirl.err"
echo \$? >"$tmp/status"
exec sleep 600
EOF
  cat >"$tmp/shell.sh" <<EOF
stty -a >"$tmp/stty.before"
exec tmux -S "$tmp/tmux.sock" -f "$tmp/tmux.conf" new-session 'sleep 600' \; split-window -h 'sleep 600' \; split-window -v "sh $tmp/pane.sh"
EOF
}

terminal_window() {
  wid=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | head -n 1)
  [[ -n $wid ]] && [[ -s $tmp/stty.before ]]
}

real_start() {
  kind=$1
  case $kind in
    xterm-sixels | xterm)
      local ti=()
      [[ $kind == xterm-sixels ]] && ti=(-ti vt340)
      xterm "${ti[@]}" -geometry ${COLS}x${ROWS}+0+0 -fa 'DejaVu Sans Mono' -fs 11 -bg black -fg grey -b 0 +sb \
        -xrm 'XTerm*cursorBlink: false' -e sh "$tmp/shell.sh" >"$tmp/terminal.log" 2>&1 &
      ;;
    mlterm)
      mlterm -g ${COLS}x${ROWS}+0+0 -w 14 -b black -f grey -O none -e sh "$tmp/shell.sh" \
        >"$tmp/terminal.log" 2>&1 &
      ;;
    kitty)
      LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_size=11 -o initial_window_width=${COLS}c \
        -o initial_window_height=${ROWS}c -o remember_window_size=no -o window_padding_width=0 \
        -o cursor_blink_interval=0 -o background=black -o foreground=grey -o placement_strategy=top-left \
        sh "$tmp/shell.sh" >"$tmp/terminal.log" 2>&1 &
      ;;
  esac
  term_pid=$!
  if ! poll 20 terminal_window; then
    echo "--- the terminal's output:"
    head -c 2000 "$tmp/terminal.log"
    skip "$kind does not start here"
  fi
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 0.3
  real_shot before
}

real_shot() {
  import -window "$wid" -depth 8 "ppm:$tmp/$1.ppm"
}

real_keys() {
  xdotool windowfocus "$wid" 2>/dev/null || true
  xdotool key --delay 30 "$@"
}

# The text area: the window less its border (none is asked for).
real_area() {
  local w h
  read -r w h < <(identify -format '%w %h\n' "$tmp/before.ppm")
  echo "0,0,$w,$h"
}

kvirl_done() { [[ -s $tmp/status ]]; }

# real_settle NAME RECT: shots of the terminal as NAME until RECT of it
# shows something lit and two shots a moment apart are the same (a busy
# machine may take seconds to start a terminal's drawing), 20 s at most.
real_settle() {
  local name=$1 rect=$2 i lit outside
  sleep 1
  real_shot "$name"
  for ((i = 0; i < 40; ++i)); do
    kvirl_done && fail "$kind: kvirl ended at once: $(cat "$tmp/kvirl.err")"
    mv "$tmp/$name.ppm" "$tmp/$name.previous.ppm"
    sleep 0.5
    real_shot "$name"
    cmp -s "$tmp/$name.ppm" "$tmp/$name.previous.ppm" || continue
    eval "$(python3 "$compare" lit "$tmp/$name.ppm" "$rect")"
    ((lit > 0)) && return 0
  done
}

# Starts kvirl in the terminal and waits for its first frame to settle.
real_run() {
  touch "$tmp/go"
  real_settle still "$(real_area)"
}

real_check_still() {
  local min=$1 result
  "$KVIRL_RECORD" --aspect --png "$tmp/frame.png" "$KVIRL_SOURCE_DIR/figures/cube.txt" ||
    fail "kvirl-record failed"
  convert "$tmp/frame.png" -depth 8 "ppm:$tmp/frame.ppm"
  result=$(python3 "$compare" match "$tmp/still.ppm" "$tmp/frame.ppm" "$(real_area)")
  echo "  $kind, still: $result"
  local rect aspect off_centre lit matched outside
  eval "$result"
  rect_still=$rect
  awk -v m="$matched" -v min="$min" 'BEGIN { exit !(m >= min) }' ||
    fail "$kind: $matched % of the frame's lit pixels shown in their colour (want $min)"
  ((outside == 0)) || fail "$kind: $outside lit pixels outside the picture"
  awk -v a="$aspect" 'BEGIN { exit !(a > 1.30 && a < 1.37) }' || fail "$kind: the picture is $aspect wide for its height, not 4:3"
  local cell=20
  ((off_centre <= cell)) || fail "$kind: the picture is $off_centre pixels off the centre"
  local frame_lit=$lit
  eval "$(python3 "$compare" lit "$tmp/still.ppm" "$rect_still")"
  lit_still=$lit  # the shot's own, to which the shots while turning compare
  lit=$frame_lit
  echo "ok: $kind: the still picture is kvirl-record's ($matched % of $lit lit pixels), 4:3, centred, nothing outside"
}

real_check_turning() {
  real_keys q q w
  sleep 0.6
  real_shot turning1
  sleep 0.4
  real_shot turning2
  local differ
  eval "$(python3 "$compare" same "$tmp/turning1.ppm" "$tmp/turning2.ppm")"
  ((differ > 100)) || fail "$kind: the keys did not turn the picture ($differ pixels differ)"
  for shot in turning1 turning2; do
    local lit outside
    eval "$(python3 "$compare" lit "$tmp/$shot.ppm" "$rect_still")"
    ((outside == 0)) || fail "$kind: $outside lit pixels outside the picture while it turns"
    # The cube's lines turned keep about their length; a picture with
    # holes (patches that lost what did not change) has far fewer.
    [[ -n ${KVIRL_SHOTS:-} && $shot == turning1 ]] && convert "$tmp/$shot.ppm" -resize 50% -colors 16 "PNG8:$KVIRL_SHOTS/$kind-turning.png"
    echo "  $kind, $shot: $lit lit pixels (still: $lit_still)"
    ((lit * 10 >= lit_still * 6)) || fail "$kind: $lit lit pixels while turning, $lit_still still: the picture is not whole"
    # ... and a picture with the wrong colour where black should be, or
    # the remains of old frames, far more.
    ((lit * 10 <= lit_still * 16)) || fail "$kind: $lit lit pixels while turning, $lit_still still: not black where it should be"
  done
  echo "ok: $kind: the keys turn the picture ($differ pixels differ in 0.4 s), whole and inside while it turns"
}

real_check_end() {
  real_keys Escape
  poll 10 kvirl_done || fail "$kind: kvirl did not end on Escape"
  [[ $(cat "$tmp/status") == 0 ]] || fail "$kind: status $(cat "$tmp/status")"
  poll 5 test -s "$tmp/stty.after" || fail "$kind: no stty -a after the end"
  sleep 0.5
  real_shot after
  local differ
  eval "$(python3 "$compare" same "$tmp/before.ppm" "$tmp/after.ppm")"
  ((differ == 0)) || fail "$kind: the shell's screen differs in $differ pixels after Escape"
  cmp -s "$tmp/stty.before" "$tmp/stty.after" || fail "$kind: stty -a changed: $(diff "$tmp/stty.before" "$tmp/stty.after")"
  echo "ok: $kind: Escape gives back the shell's screen pixel for pixel, stty -a unchanged"
}

# The still picture as a small PNG for docs/terminal/, when asked for.
real_keep_shot() {
  [[ -n ${KVIRL_SHOTS:-} ]] || return 0
  mkdir -p "$KVIRL_SHOTS"
  convert "$tmp/still.ppm" -resize 50% -colors 16 "PNG8:$KVIRL_SHOTS/$kind.png"
}
