#!/usr/bin/env bash
# Soak: a long run must stay flat in memory and in open file descriptors.
#
#   soak.sh window     kvirl in its window (own Xvfb) with three figures,
#                      one random key a second (xdotool)
#   soak.sh terminal   kvirl in a tmux pane, one random key a second
#                      (send-keys)
#   soak.sh record     kvirl-record over KVIRL_SOAK_FRAMES frames (default
#                      10,000) of three figures of 2100 points, its GIF
#                      written to /dev/null
#
# The viewers run KVIRL_SOAK_SECONDS (default 600). Resident memory and
# open descriptors are read from /proc every second (every 0.1 s for the
# recording); after the warm-up (the first minute, or the first third of a
# shorter run) memory must stay within 1 MB (1024 KB) of where it was at
# the warm-up's end and the descriptors exactly where they were. The keys
# are the viewer's own and some of no meaning, never Escape; the random
# order is seeded (KVIRL_SOAK_SEED, default 1). The figures go to the
# results file (lib/results.sh): soak.MODE.seconds, .samples, .start_kb,
# .warm_kb, .end_kb, .max_kb, .growth_kb, .fds.
#
# Outside the normal suite: scripts/hardening runs each for a short time.
set -euo pipefail
: "${KVIRL:?}" "${KVIRL_SOURCE_DIR:?}"
mode=${1:-}
seconds=${KVIRL_SOAK_SECONDS:-600}
frames=${KVIRL_SOAK_FRAMES:-10000}
RANDOM=${KVIRL_SOAK_SEED:-1}
figures=$KVIRL_SOURCE_DIR/figures
LIMIT_KB=1024
source "$(dirname "${BASH_SOURCE[0]}")/lib/results.sh"

# Keys of the viewer (speeds, reversal, freezing figures) and a few of
# none; xdotool's names and tmux's.
X_KEYS=(q w e a s d z x c 1 2 3 p space Return Left Right Up Down F1 Home Tab BackSpace)
T_KEYS=(q w e a s d z x c 1 2 3 p Space Enter Left Right Up Down F1 Home Tab BSpace)

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
fd_count() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }

samples=0 start_kb= warm_kb= max_kb=0 end_kb= warm_fds= fds_bad=
# sample PID ELAPSED WARMUP: one reading; false when the process is gone.
sample() {
  local pid=$1 elapsed=$2 warmup=$3 kb fds
  kb=$(rss_kb "$pid") || return 1
  [[ -n $kb ]] || return 1
  fds=$(fd_count "$pid")
  samples=$((samples + 1))
  [[ -n $start_kb ]] || start_kb=$kb
  end_kb=$kb
  if [[ -z $warm_kb ]]; then
    if ((elapsed >= warmup)); then warm_kb=$kb; warm_fds=$fds; max_kb=$kb; fi
  else
    ((kb > max_kb)) && max_kb=$kb
    ((fds != warm_fds)) && fds_bad="$fds open after $warm_fds at the warm-up's end"
  fi
  return 0
}

report() {
  local name=$1
  [[ -n $warm_kb ]] || { echo "FAIL: soak $name: no reading after the warm-up"; exit 1; }
  local growth=$((max_kb - warm_kb))
  echo "soak $name: $samples readings; resident $start_kb KB at the start, $warm_kb KB after the warm-up," \
    "at most $max_kb KB after it (+$growth KB), $end_kb KB at the end; $warm_fds descriptors"
  result "soak.$name.seconds" "$2"
  result "soak.$name.samples" "$samples"
  result "soak.$name.start_kb" "$start_kb"
  result "soak.$name.warm_kb" "$warm_kb"
  result "soak.$name.end_kb" "$end_kb"
  result "soak.$name.max_kb" "$max_kb"
  result "soak.$name.growth_kb" "$growth"
  result "soak.$name.fds" "$warm_fds"
  ((growth <= LIMIT_KB)) || { echo "FAIL: soak $name: memory grew by $growth KB after the warm-up"; exit 1; }
  [[ -z $fds_bad ]] || { echo "FAIL: soak $name: descriptors: $fds_bad"; exit 1; }
  echo "ok: soak $name: flat"
}

warmup=$((seconds / 3 < 60 ? seconds / 3 : 60))
case $mode in
  window)
    source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
    x_session_begin soak-window
    start_xvfb 1024x768x24
    start_in "$tmp" "$figures/cube.txt" "$figures/globe.txt" "$figures/big2100.txt"
    begin=$SECONDS
    while ((SECONDS - begin < seconds)); do
      alive || fail "kvirl ended after $((SECONDS - begin)) s"
      type_keys "${X_KEYS[RANDOM % ${#X_KEYS[@]}]}"  # into the focused window, as typed
      sample "$kvirl_pid" $((SECONDS - begin)) "$warmup" || fail "kvirl is gone"
      sleep 1
    done
    alive || fail "kvirl ended at the end"
    report window "$seconds"
    ;;
  terminal)
    source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_session.sh"
    tmux_session_begin soak-terminal
    build_pane_tool
    run_in_pane 80 24 -- "$figures/cube.txt" "$figures/globe.txt" "$figures/big2100.txt"
    poll 60 picture_up || fail "no picture"
    pid=$(kvirl_pid)
    [[ -n $pid ]] || fail "kvirl is not running"
    begin=$SECONDS
    while ((SECONDS - begin < seconds)); do
      t send-keys -t "$pane" "${T_KEYS[RANDOM % ${#T_KEYS[@]}]}" || fail "send-keys"
      sample "$pid" $((SECONDS - begin)) "$warmup" || fail "kvirl ended after $((SECONDS - begin)) s"
      sleep 1
    done
    report terminal "$seconds"
    ;;
  record)
    : "${KVIRL_RECORD:?}"
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-soak-record-XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    "$KVIRL_RECORD" --frames "$frames" --keys 'qqqwwweee.2.3..zxc..23' --gif /dev/null \
      "$figures/big2100.txt" "$figures/big2100.txt" "$figures/big2100.txt" >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    begin_ns=$(date +%s%N)
    # Time in tenths of a second; the warm-up is the first third of a
    # first guess of the run (a frame takes about 1.5 ms), at most a minute.
    guess=$((frames * 15 / 1000))
    warm=$((guess / 3 < 600 ? guess / 3 : 600))
    while sample "$pid" $(( ($(date +%s%N) - begin_ns) / 100000000 )) "$warm"; do sleep 0.1; done
    status=0
    wait "$pid" || status=$?
    ((status == 0)) || { echo "FAIL: soak record: status $status"; cat "$tmp/err"; exit 1; }
    report record $(( ($(date +%s%N) - begin_ns) / 1000000000 ))
    ;;
  *) echo "usage: soak.sh window|terminal|record" >&2; exit 2 ;;
esac
