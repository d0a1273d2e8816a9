#!/usr/bin/env bash
# Makes docs/terminal/kvirl-terminal.png, docs/terminal.md's picture of kvirl in a
# terminal: the sample figures in a 100 x 30 pane of a tmux server of our
# own, read back with capture-pane -e and drawn 8 x 16 pixels a cell
# (tests/e2e/pane_tool.cpp, with libpng).
#
#   docs/terminal/make_picture.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
kvirl=$PWD/$build/kvirl
[[ -x $kvirl ]] || { echo "no $kvirl: build first (scripts/run or cmake --build --preset default)" >&2; exit 1; }
tmp=$(mktemp -d)
export TMUX_TMPDIR=$tmp  # the server's socket goes with the folder
socket="kvirl-picture-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
c++ -std=c++20 -O1 -I. -o "$tmp/pane_tool" tests/e2e/pane_tool.cpp -lpng

env -u DISPLAY -u WAYLAND_DISPLAY -u KVIRL_HOST -u KVIRL_TERMINAL COLORTERM=truecolor \
  tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 -s picture \
  "$kvirl figures/globe.txt figures/cube.txt figures/axes.txt; sleep 60"
sleep 1
# Set the figures turning (2, 3 and 1 degrees a frame), then stop them.
tmux -L "$socket" send-keys -t picture q q w w w e
sleep 0.6
tmux -L "$socket" send-keys -t picture v b n
sleep 0.5
tmux -L "$socket" capture-pane -e -N -p -t picture >"$tmp/pane.txt"
tmux -L "$socket" send-keys -t picture Escape
"$tmp/pane_tool" png "$tmp/pane.txt" docs/terminal/kvirl-terminal.png 100 30
echo "docs/terminal/kvirl-terminal.png"
