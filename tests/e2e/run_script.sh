#!/usr/bin/env bash
# scripts/run started from another folder with a relative figure name, on
# a copy of the clone whose setup and cmake are stand-ins (the built kvirl
# and kvirl-record are copied in as build/ would hold them):
# - without a display or terminal it records the figure named relative to
#   the folder it was started in;
# - in a terminal (a tmux pane) the viewer shows that figure, and F12 saves
#   kvirl-0001.png into the folder it was started in, not into the clone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
: "${KVIRL_RECORD:?}"
tmux_session_begin run-script
build_pane_tool

clone=$tmp/clone
mkdir -p "$clone/scripts" "$clone/build" "$tmp/stubs" "$tmp/elsewhere/sub"
cp "$KVIRL_SOURCE_DIR/scripts/run" "$clone/scripts/run"
cp -r "$KVIRL_SOURCE_DIR/figures" "$clone/figures"
printf '#!/bin/sh\nexit 0\n' >"$clone/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$tmp/stubs/cmake"
chmod +x "$clone/scripts/setup" "$tmp/stubs/cmake"
cp "$KVIRL" "$clone/build/kvirl"
cp "$KVIRL_RECORD" "$clone/build/kvirl-record"
cp "$KVIRL_SOURCE_DIR/figures/cube.txt" "$tmp/elsewhere/sub/mine.txt"

# No display, no terminal: the recording, of the figure named from elsewhere/.
status=0
(cd "$tmp/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u KVIRL_HOST PATH="$tmp/stubs:$PATH" \
  "$clone/scripts/run" sub/mine.txt </dev/null >"$tmp/run.out" 2>&1) || status=$?
((status == 0)) || fail "scripts/run sub/mine.txt without display or terminal: status $status: $(cat "$tmp/run.out")"
[[ -s $clone/build/kvirl-demo.gif ]] || fail "no recording: $(cat "$tmp/run.out")"
echo "ok: scripts/run from another folder records the figure named relative to it"

# In a terminal: the viewer on that figure, F12 saves where scripts/run was started.
new_pane
printf 'cd %q\necho "before kvirl"\nPATH=%q:"$PATH" %q sub/mine.txt\necho $? >%q\n' \
  "$tmp/elsewhere" "$tmp/stubs" "$clone/scripts/run" "$tmp/$pane/status.new" >"$tmp/$pane/run.sh"
printf 'mv %q %q\necho "kvirl ended: $(cat %q)"\nwhile stty size >/dev/null 2>&1; do sleep 1; done\n' \
  "$tmp/$pane/status.new" "$tmp/$pane/status" "$tmp/$pane/status" >>"$tmp/$pane/run.sh"
start_pane 80 24
poll 60 picture_up || fail "scripts/run shows no picture in the terminal"
t send-keys -t "$pane" F12
poll 30 test -s "$tmp/elsewhere/kvirl-0001.png" || fail "F12 saved nothing in the folder scripts/run was started in"
"$KVIRL_RECORD" --aspect --png "$tmp/ref.png" "$tmp/elsewhere/sub/mine.txt" >/dev/null 2>&1
cmp -s "$tmp/elsewhere/kvirl-0001.png" "$tmp/ref.png" || fail "the picture is not that of sub/mine.txt"
[[ -z $(find "$clone" -name 'kvirl-0*.png') ]] || fail "F12 saved into the clone"
t send-keys -t "$pane" Escape
wait_ended
[[ $status == 0 ]] || fail "Escape ended scripts/run's viewer with status $status"
echo "ok: scripts/run in a terminal shows the figure named from elsewhere; F12 saves there"
