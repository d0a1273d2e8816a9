# Shared parts of the terminal tests: a temporary folder, a tmux server of
# our own (its own socket name, no configuration), panes that run kvirl
# inside a small script, and the pane reader. Sourced by
# tests/e2e/terminal*.sh after `set -euo pipefail`; needs KVIRL and
# KVIRL_SOURCE_DIR.
#
# tmux_session_begin NAME     temporary folder $tmp, tmux server and folder removed at exit
# fail MESSAGE                prints MESSAGE and the pane, ends the test
# poll SECONDS CMD...         (common.sh) runs CMD every 50 ms until it succeeds, at most SECONDS
# build_pane_tool             compiles tests/e2e/pane_tool.cpp to $pane_tool
# run_in_pane W H [VAR=value...] -- ARGS...
#                             a new pane of W x H cells ($pane) whose script prints "before kvirl",
#                             saves `stty -a`, runs kvirl ARGS in the foreground with the variables set,
#                             then saves its status and `stty -a` again and prints "kvirl ended: STATUS";
#                             $pane_prelude, if set, is a line of the script before kvirl starts
# new_pane, start_pane W H   a pane ($pane, folder $tmp/$pane) for a script of the test's own, run.sh there
# capture FILE                the pane's cells with their colours (capture-pane -e) into $tmp/FILE
# pane_text                   the pane's text as shown now
# pane_flag FORMAT            a tmux format of the pane, e.g. '#{alternate_on}'
# kvirl_pid                   the pid of kvirl in $pane (empty when it is not running)
# wait_ended [SECONDS]        waits for the pane's kvirl to end and the pane to show it; $status is its exit status
# picture_up                  kvirl has switched to the alternate screen and drawn something
# expect_restored WHAT [resized]
#                             the main screen is back, the cursor shown, stty -a as before (but
#                             for the size, after a resize)

: "${KVIRL:?}" "${KVIRL_SOURCE_DIR:?}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

socket=""
pane=""
panes=0
status=""

tmux_cleanup() {
  [[ -n $socket ]] && tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}

tmux_session_begin() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-$1-XXXXXX")
  socket="kvirl-$1-$$-$RANDOM"
  # The server's socket in our folder too, so that nothing is left behind.
  export TMUX_TMPDIR=$tmp
  trap tmux_cleanup EXIT
}

t() { tmux -L "$socket" "$@"; }

fail() {
  echo "FAIL: $*"
  if [[ -n $pane ]]; then
    echo "--- pane $pane:"
    t capture-pane -p -t "$pane" 2>/dev/null | head -n 60 || true
  fi
  exit 1
}

build_pane_tool() {
  build_tool pane_tool "pane reader" -lpng
  pane_tool=$tmp/pane_tool
}

run_in_pane() {
  local w=$1 h=$2
  shift 2
  local vars=()
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  new_pane
  local dir=$tmp/$pane
  {
    echo 'cd "$(dirname "$0")"'
    echo 'stty -a >stty.before'
    echo 'echo "before kvirl"'
    [[ -n ${pane_prelude:-} ]] && echo "$pane_prelude"
    printf 'env'
    printf ' %q' "${vars[@]}" "$KVIRL" "$@"
    echo
    echo 'echo $? >status.new; mv status.new status'
    echo 'stty -a >stty.after'
    echo 'echo "kvirl ended: $(cat status)"'
    echo 'while stty size >/dev/null 2>&1; do sleep 1; done  # until the pane goes'
  } >"$dir/run.sh"
  start_pane "$w" "$h"
}

new_pane() {
  panes=$((panes + 1))
  pane="p$panes"
  mkdir -p "$tmp/$pane"
}

start_pane() {
  # The pane's environment: no display, truecolor unless the test says otherwise.
  env -u DISPLAY -u WAYLAND_DISPLAY -u KVIRL_HOST -u KVIRL_TERMINAL -u TMUX COLORTERM=truecolor \
    tmux -L "$socket" -f /dev/null new-session -d -s "$pane" -x "$1" -y "$2" "bash --norc --noprofile $tmp/$pane/run.sh" ||
    fail "tmux did not start"
}

capture() { t capture-pane -e -N -p -t "$pane" >"$tmp/$1"; }
pane_text() { t capture-pane -p -t "$pane"; }
pane_flag() { t display-message -p -t "$pane" "$1"; }

kvirl_pid() {
  local shell_pid
  shell_pid=$(pane_flag '#{pane_pid}') || return 0
  local child
  for child in $(cat "/proc/$shell_pid/task/$shell_pid/children" 2>/dev/null); do
    if [[ $(readlink "/proc/$child/exe" 2>/dev/null) == "$(readlink -f "$KVIRL")" ]]; then
      echo "$child"
      return 0
    fi
  done
}

# The pane's script prints "kvirl ended: STATUS" last: once tmux shows it,
# it has taken in everything kvirl wrote before.
shows_end() { pane_text | grep -q '^kvirl ended: '; }

wait_ended() {
  poll "${1:-60}" test -s "$tmp/$pane/status" || fail "kvirl did not end"
  status=$(cat "$tmp/$pane/status")
  poll 30 shows_end || fail "the pane does not show the script's end"
}

picture_up() {
  [[ $(pane_flag '#{alternate_on}') == 1 ]] || return 1
  capture up.txt
  "$pane_tool" lit "$tmp/up.txt" >/dev/null
}

expect_restored() {
  [[ $(pane_flag '#{alternate_on}') == 0 ]] || fail "$1: still on the alternate screen"
  [[ $(pane_flag '#{cursor_flag}') == 1 ]] || fail "$1: the cursor is hidden"
  local before=$tmp/$pane/stty.before after=$tmp/$pane/stty.after
  if [[ ${2:-} == resized ]]; then  # the size is the pane's, not a mode
    sed -i 's/rows [0-9]*; columns [0-9]*;//' "$before" "$after"
  fi
  cmp -s "$before" "$after" || fail "$1: the terminal's modes changed: $(diff "$before" "$after" | tr '\n' ' ')"
  pane_text | grep -q '^before kvirl$' || fail "$1: what was printed before is gone"
}
