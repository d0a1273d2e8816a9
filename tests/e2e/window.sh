#!/usr/bin/env bash
# The viewer in its window, end to end in a real X server (Xvfb, 24-bit, no
# window manager), driven as a user drives it: keys typed into the focused
# window with xdotool (XTest, not synthetic events), screenshots of the
# window read back and compared.
#
# - The globe is drawn in its palette colours, as a 4:3 picture that stays
#   4:3 and centred (letterboxed) when the window is made wide or tall.
# - "q" and "w" set it turning; "1" freezes figure 1; "1" again lets it go
#   on; Escape ends kvirl with status 0 and nothing on standard output.
# - Closing the window (WM_DELETE_WINDOW, as a window manager's close
#   button sends it), SIGTERM and SIGINT end it with status 0 too; a fatal
#   error after the display started ends it with 255, the divide error
#   with the window open with 3, each with only its own message.
# - Without any display, kvirl prints the adapter message and ends with
#   status 255 before it opens its file.
#
# Every wait polls against a generous deadline, so a loaded machine only
# makes it slower.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_begin window

figures=$KVIRL_SOURCE_DIR/figures
NO_ADAPTER=$'\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n'

# --- without a display -------------------------------------------------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$KVIRL" "$tmp/no-such-figure.txt" \
  </dev/null >"$tmp/kvirl.out" 2>"$tmp/kvirl.err" || status=$?
printf '%s' "$NO_ADAPTER" >"$tmp/want"
((status == 255)) || fail "without a display: status $status (want 255)"
cmp -s "$tmp/kvirl.out" "$tmp/want" || fail "without a display: not the adapter message alone (was the file opened?)"
echo "ok: without a display: the adapter message, status 255, the file not opened"

# --- our own X server ----------------------------------------------------------
build_x_tool
start_xvfb 1280x1024x24

# colour_count FILE RRGGBB: pixels of exactly that colour.
colour_count() { "$tool" colours "$tmp/$1.ppm" | awk -v c="$2" '$1 == c { n = $2 } END { print n + 0 }'; }

# picture_is_4_3 W H: the window has that size, and the globe in it is as
# wide, relative to its height, as in a 4:3 picture, and centred. The
# globe's outline stays a circle whatever its angles, so this holds while
# it turns too. In a 4:3 picture its width over its height is 0.94 (the
# projection's horizontal scale 1321/1024 against the 640 x 350 screen
# shown as 4:3); a picture stretched to the window would be 1.41 wide at
# 1200 x 600 and 0.53 at 600 x 800.
picture_is_4_3() {
  [[ $("$tool" size "$win") == "$1 $2" ]] || return 1
  shot look || return 1
  read -r x0 y0 x1 y1 < <("$tool" bounds "$tmp/look.ppm") || return 1
  awk -v w="$1" -v h="$2" -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" 'BEGIN {
    ratio = (x1 - x0) / (y1 - y0)
    cx = (x0 + x1) / 2 - w / 2; cy = (y0 + y1) / 2 - h / 2
    ok = ratio > 0.86 && ratio < 1.02 && cx * cx < (0.03 * w) ^ 2 && cy * cy < (0.03 * h) ^ 2
    exit ok ? 0 : 1
  }'
}
resize() {
  timeout 30 xdotool windowmove "$win" 0 0 >/dev/null 2>&1 || fail "windowmove"
  timeout 30 xdotool windowsize "$win" "$1" "$2" >/dev/null 2>&1 || fail "windowsize $1 $2"
}

# --- the globe: colours, keys, picture, Escape -----------------------------------
start_in . "$figures/globe.txt"
[[ $("$tool" size "$win") == "960 720" ]] || fail "the window is $("$tool" size "$win"), not 960 x 720"
poll 60 drawn || fail "the window stays black"
poll 60 still || fail "the globe moves before any key"
shot globe
# Meridians light cyan (11), parallels light blue (9), the equator yellow
# (14), the poles white (15): the exact palette colours must be there, on
# black, along with the blends of the smooth scaling at the lines' edges.
for colour in 55FFFF:800 5555FF:800 FFFF55:200 FFFFFF:2; do
  n=$(colour_count globe "${colour%:*}")
  ((n >= ${colour#*:})) || fail "colour ${colour%:*}: $n pixels, want at least ${colour#*:}"
done
most=$("$tool" colours "$tmp/globe.ppm" | awk 'NR == 1 { print $1 }')  # reads all: no SIGPIPE under pipefail
[[ $most == 000000 ]] || fail "the background is $most, not black"
echo "ok: the globe in its palette colours on black"
poll 30 picture_is_4_3 960 720 || fail "the picture is not 4:3 in 960 x 720"

type_keys q w
poll 60 turning || fail "q w did not set the globe turning"
echo "ok: q w set it turning"
type_keys 1
poll 60 still || fail "1 did not make figure 1 stand"
echo "ok: 1 makes it stand"
resize 1200 600
poll 60 picture_is_4_3 1200 600 || fail "the picture is not 4:3 and centred in 1200 x 600"
resize 600 800
poll 60 picture_is_4_3 600 800 || fail "the picture is not 4:3 and centred in 600 x 800"
echo "ok: 4:3 and letterboxed in wide and tall windows"
type_keys 1
poll 60 turning || fail "1 again did not let it turn"
echo "ok: 1 again lets it turn"
type_keys Escape
finish "Escape"

# --- the other ways out --------------------------------------------------------
start_in . "$figures/cube.txt" "$figures/axes.txt"
type_keys e
poll 60 turning || fail "e did not set the cube turning"
"$tool" close "$win" || fail "cannot send WM_DELETE_WINDOW"
finish "closing the window"

start_in . "$figures/pyramid.txt"
kill -TERM "$kvirl_pid"
finish "SIGTERM"

# --- the other ends, with the display started ----------------------------------
# A fatal error after SDL has started (a missing second file), and the
# divide error with the window open (a point at the eye's depth): each
# ends with its own status and message, nothing else.
# Each loader failure keeps the program's message on standard output
# byte for byte and adds one English line on standard error naming the file.
printf '1,2,3\n' >"$tmp/bad.txt"
loader_cases=(
  "$tmp/no-such-figure.txt|Kunne ikke åpne filen|No such file or directory"
  "$tmp|Kunne ikke åpne filen|Is a directory"
  "$tmp/bad.txt|Feil filformat|not a figure file (each record is four integers x,y,z,pen)"
)
for case in "${loader_cases[@]}"; do
  IFS='|' read -r name message reason <<<"$case"
  status=0
  timeout 120 "$KVIRL" "$figures/cube.txt" "$name" </dev/null >"$tmp/kvirl.out" 2>"$tmp/kvirl.err" || status=$?
  printf '\nFEIL: %s\n' "$message" >"$tmp/want"
  printf 'kvirl: %s: %s\n' "$name" "$reason" >"$tmp/want.err"
  ((status == 255)) && cmp -s "$tmp/kvirl.out" "$tmp/want" && cmp -s "$tmp/kvirl.err" "$tmp/want.err" ||
    fail "$(basename "$name"): status $status, out \"$(cat "$tmp/kvirl.out")\", err \"$(cat "$tmp/kvirl.err")\" (want 255, \"FEIL: $message\", \"kvirl: $name: $reason\")"
done
echo "ok: a fatal error of the loader with the display started: status 255, the message, the file named on standard error"
printf '0,0,0,0\n0,0,360,-15\n' >"$tmp/eye.txt"
status=0
timeout 120 "$KVIRL" "$tmp/eye.txt" </dev/null >"$tmp/kvirl.out" 2>"$tmp/kvirl.err" || status=$?
printf 'Divide error\r\n' >"$tmp/want"
((status == 3)) && cmp -s "$tmp/kvirl.err" "$tmp/want" || fail "the divide error in the window: status $status (want 3 and the message)"
echo "ok: the divide error with the window open: status 3"

# 2100 points fill a figure: the loader's warning is all that is printed.
start_in . "$figures/big2100.txt" "$figures/stars.txt"
type_keys w
poll 60 turning || fail "w did not set the torus turning"
kill -INT "$kvirl_pid"
finish "SIGINT" "$figures/big2100.txt: For mange punkter"$'\n'
echo "window: passed"
