#!/usr/bin/env bash
# kvirl in a terminal (a tmux pane, no display) with its figure on standard
# input: `kvirl-import tetra.obj | kvirl - cube.txt`. Standard input is the
# pipe, so the terminal host tests for a terminal on /dev/tty and takes its
# keys there: the picture comes up, F12 saves byte for byte kvirl-record
# --aspect --png of the same figures, Escape ends it with status 0 and the
# terminal as it was. Then a model named in the pane and a broken one:
# the loader's message, 255 and the English line on the shell's screen.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
: "${KVIRL_RECORD:?}"
importer=$(dirname "$KVIRL")/kvirl-import
if [[ ! -x $importer ]]; then
  echo "SKIP: kvirl-import is not built here"
  exit 0
fi
tmux_session_begin models-terminal
build_pane_tool
cube=$KVIRL_SOURCE_DIR/figures/cube.txt
printf 'v -1 -1 0\nv 1 -1 0\nv 0 1 1\nv 0 0 -1\nf 1 2 3\nf 1 2 4\nf 2 3 4\n' >"$tmp/tetra.obj"
"$importer" -o "$tmp/tetra.txt" "$tmp/tetra.obj" || fail "kvirl-import cannot convert tetra.obj"
"$KVIRL_RECORD" --aspect --png "$tmp/ref.png" "$tmp/tetra.txt" "$cube" >/dev/null 2>&1 ||
  fail "kvirl-record could not write the reference picture"

# pane_runs COMMAND: a pane of 80 x 24 whose script runs COMMAND (kvirl
# in it) and saves its status, as run_in_pane does for kvirl alone.
pane_runs() {
  new_pane
  {
    echo 'cd "$(dirname "$0")"'
    echo 'stty -a >stty.before'
    echo 'echo "before kvirl"'
    echo "$1"
    echo 'echo $? >status.new; mv status.new status'
    echo 'stty -a >stty.after'
    echo 'echo "kvirl ended: $(cat status)"'
    echo 'while stty size >/dev/null 2>&1; do sleep 1; done'
  } >"$tmp/$pane/run.sh"
  start_pane 80 24
}

pane_runs "$(printf '%q %q | %q - %q' "$importer" "$tmp/tetra.obj" "$KVIRL" "$cube")"
poll 60 picture_up || fail "no picture with the figure on standard input"
t send-keys -t "$pane" F12
poll 30 test -s "$tmp/$pane/kvirl-0001.png" || fail "F12 (read from /dev/tty) saved nothing"
cmp -s "$tmp/$pane/kvirl-0001.png" "$tmp/ref.png" || fail "the picture is not that of kvirl-import's figure and cube.txt"
t send-keys -t "$pane" Escape
wait_ended
[[ $status == 0 ]] || fail "Escape ended kvirl with status $status"
expect_restored "the figure on standard input"
echo "ok: kvirl-import | kvirl - in a terminal: the picture, F12 and Escape from /dev/tty"

# The decision kvirl takes (kvirl --hosts, on standard error): in the pane
# the terminal is there; with standard input a file it is not, unless the
# figure is "-", whose terminal is /dev/tty.
pane_runs "$(printf '%q --hosts 2>hosts.tty; %q --hosts </dev/null 2>hosts.file; %q --hosts - </dev/null 2>hosts.dash; %q --hosts ./- </dev/null 2>hosts.dotdash' "$KVIRL" "$KVIRL" "$KVIRL" "$KVIRL")"
wait_ended
for want in "tty window terminal" "file window" "dash window terminal" "dotdash window"; do
  read -r name hosts <<<"$want"
  [[ $(tr '\n' ' ' <"$tmp/$pane/hosts.$name") == "$hosts " ]] ||
    fail "kvirl --hosts ($name): $(cat "$tmp/$pane/hosts.$name"), not $hosts"
done
echo "ok: kvirl --hosts: the terminal on standard input, or on /dev/tty for the figure -"

printf 'v 1 2\nf 1 9 9\n' >"$tmp/broken.obj"
pane_runs "$(printf '%q %q %q' "$KVIRL" "$tmp/tetra.obj" "$tmp/broken.obj")"
wait_ended
[[ $status == 255 ]] || fail "a broken model: status $status"
pane_text | grep -q '^FEIL: Feil filformat$' || fail "a broken model: no Feil filformat on the screen"
pane_text | grep -q "^kvirl: $tmp/broken.obj: ." || fail "a broken model: not named on the screen"
echo "ok: a model and a broken model in a terminal: Feil filformat, 255, the file named"
