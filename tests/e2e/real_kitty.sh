#!/usr/bin/env bash
# kvirl in a real kitty (its graphics protocol; LIBGL_ALWAYS_SOFTWARE=1) under a private X server (lib/real_terminal.sh):
# the picture is kvirl-record's frame (at least 99 % of its lit pixels in
# their colour within a pixel), 4:3, centred, nothing outside it; keys turn
# it and it stays whole; Escape gives back the shell's screen pixel for
# pixel and stty -a unchanged. Skipped (status 77) where kitty cannot
# start.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/real_terminal.sh"
real_begin real-kitty kitty
real_start kitty
real_run
real_check_still 99
real_keep_shot
real_check_turning
real_check_end
echo "real_kitty: passed"
