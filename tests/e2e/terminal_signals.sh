#!/usr/bin/env bash
# Every way out of the viewer in a terminal puts the terminal back: the
# main screen with what was printed before, the cursor shown, stty -a as
# it was. kvirl runs in a detached tmux pane, as in terminal.sh.
#
# - Ctrl+C (SIGINT from the terminal), SIGTERM and SIGHUP end it with
#   status 0, as Escape does; so does SIGTERM with the keyboard buffer
#   full.
# - The divide error, at once and after the picture was up, ends it with
#   status 3 and "Divide error" on the restored screen; SIGQUIT ends it as
#   it ends any process (status 131), with the terminal restored first.
# - Ctrl+Z stops it with the terminal back; continued, it draws again.
# - When the terminal goes away for real (the pane is killed), kvirl ends
#   on its own, with status 0, and does not hang.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
tmux_session_begin terminal-signals
build_pane_tool
figures=$KVIRL_SOURCE_DIR/figures
keys() { t send-keys -t "$pane" "$@" || fail "send-keys $*"; }

# ends_with_status WHAT STATUS: kvirl has ended with STATUS and the terminal is back.
ends_with_status() {
  wait_ended
  ((status == $2)) || fail "$1 ended kvirl with status $status (want $2)"
  expect_restored "$1"
  echo "ok: $1: status $2, the terminal as it was"
}

# --- signals ---------------------------------------------------------------------
run_in_pane 80 24 -- "$figures/cube.txt" "$figures/big2100.txt"
poll 60 picture_up || fail "no picture"
keys q e
keys C-c
ends_with_status "Ctrl+C" 0
pane_text | grep -q "big2100.txt: For mange punkter" || fail "Ctrl+C: the loader's warning is gone"

for signal in TERM HUP; do
  run_in_pane 80 24 -- "$figures/globe.txt"
  poll 60 picture_up || fail "no picture before SIG$signal"
  keys w
  pid=$(kvirl_pid)
  [[ -n $pid ]] || fail "kvirl is not running"
  kill -"$signal" "$pid"
  ends_with_status "SIG$signal" 0
done

# 60 keys at once fill the 15-key buffer; SIGTERM still ends it.
run_in_pane 80 24 -- "$figures/pyramid.txt"
poll 60 picture_up || fail "no picture before the flood"
keys "$(printf 'v%.0s' {1..60})"
pid=$(kvirl_pid)
kill -TERM "$pid"
ends_with_status "SIGTERM with the keyboard buffer full" 0

# SIGQUIT (Ctrl+\) ends a process with a core dump; the terminal is put
# back first all the same. (No core file is written here.)
pane_prelude="ulimit -c 0"
run_in_pane 80 24 -- "$figures/cube.txt"
pane_prelude=""
poll 60 picture_up || fail "no picture before SIGQUIT"
keys e
kill -QUIT "$(kvirl_pid)"
ends_with_status "SIGQUIT" 131

# --- the divide error ------------------------------------------------------------
run_in_pane 80 24 -- "$KVIRL_SOURCE_DIR/tests/fixtures/record/divide_error.txt"
ends_with_status "the divide error on the first frame" 3
pane_text | grep -q '^Divide error$' || fail "no \"Divide error\" on the screen"

# A point 360 from the centre on the y axis reaches the eye's depth when
# the figure has turned some 76 degrees about x: the picture is up before.
printf -- '-80,-80,0,0\n80,-80,0,14\n80,80,0,14\n-80,80,0,14\n-80,-80,0,14\n0,360,0,-15\n' >"$tmp/late.txt"
run_in_pane 80 24 -- "$tmp/late.txt"
poll 60 picture_up || fail "no picture of the square"
keys q q q q q
ends_with_status "the divide error while turning" 3
pane_text | grep -q '^Divide error$' || fail "no \"Divide error\" on the screen after turning"

# --- Ctrl+Z and continuing -------------------------------------------------------------
# With job control (set -m), as in an interactive shell: Ctrl+Z stops kvirl
# and gives the terminal back to the shell, as it was; fg continues it,
# and it draws again.
new_pane
cat >"$tmp/$pane/run.sh" <<EOF
set -m
cd "$tmp/$pane"
stty -a >stty.before
echo "before kvirl"
"$KVIRL" "$figures/globe.txt"
echo "stopped: \$?"
stty -a >stty.stopped
echo "waiting"
read -r line
fg
echo \$? >status.new; mv status.new status
stty -a >stty.after
echo "kvirl ended: \$(cat status)"
while stty size >/dev/null 2>&1; do sleep 1; done
EOF
start_pane 80 24
poll 60 picture_up || fail "no picture before Ctrl+Z"
keys q
keys C-z
poll 30 test -s "$tmp/$pane/stty.stopped" || fail "Ctrl+Z did not stop kvirl"
waiting() { pane_text | grep -q '^waiting$'; }
poll 30 waiting || fail "the pane does not show the script going on"
pane_text | grep -q '^stopped: 148$' || fail "kvirl was not stopped by SIGTSTP"
[[ $(pane_flag '#{alternate_on}') == 0 ]] || fail "stopped, the alternate screen is still on"
[[ $(pane_flag '#{cursor_flag}') == 1 ]] || fail "stopped, the cursor is hidden"
cmp -s "$tmp/$pane/stty.before" "$tmp/$pane/stty.stopped" || fail "stopped, the terminal's modes are not the shell's"
echo "ok: Ctrl+Z stops kvirl with the terminal back as it was"
keys Enter
poll 30 picture_up || fail "continued, kvirl did not draw again"
capture a.txt
turned_on() { capture b.txt && [[ $("$pane_tool" differ "$tmp/a.txt" "$tmp/b.txt") != 0 ]]; }
poll 10 turned_on || fail "continued, the globe does not turn on"
keys Escape
ends_with_status "Escape after Ctrl+Z and fg" 0

# --- the terminal goes away ------------------------------------------------------------
# The pane is killed: its terminal is hung up, and tmux sends SIGHUP and
# SIGTERM. With them at their default, kvirl takes them as a request to
# end. With both ignored (as under nohup, and by a script that so lives on
# to write kvirl's status here), kvirl sees the terminal gone and ends all
# the same, with status 0, rather than run on unseen.
run_in_pane 80 24 -- "$figures/big2100.txt"
poll 60 picture_up || fail "no picture before the hang-up"
pid=$(kvirl_pid)
t kill-session -t "$pane"
poll 30 eval '! kill -0 '"$pid"' 2>/dev/null' || fail "kvirl still runs after SIGHUP from its terminal going away"
echo "ok: the terminal gone, SIGHUP: kvirl ends"

pane_prelude="trap '' HUP TERM"
run_in_pane 80 24 -- "$figures/big2100.txt"
pane_prelude=""
poll 60 picture_up || fail "no picture before the hang-up with SIGHUP ignored"
pid=$(kvirl_pid)
t kill-session -t "$pane"
pane=""
wait_status_file() { test -s "$tmp/p$panes/status"; }
poll 30 wait_status_file || { kill -KILL "$pid" 2>/dev/null; fail "kvirl did not end after its terminal went away, SIGHUP ignored"; }
[[ $(cat "$tmp/p$panes/status") == 0 ]] || fail "the terminal gone: status $(cat "$tmp/p$panes/status") (want 0)"
echo "ok: the terminal gone, SIGHUP and SIGTERM ignored: kvirl ends with status 0"
echo "terminal_signals: passed"
