#!/usr/bin/env bash
# The screenshot and recording keys of the window, end to end in a real X
# server (Xvfb, no window manager), typed with xdotool as a user types them:
#
# - F12 saves kvirl-NNNN.png in kvirl's current directory, the first free
#   number (a file already there is left alone), byte for byte what
#   `kvirl-record --aspect --png` writes of the same still figure;
#   Ctrl+F12 its lines as kvirl-NNNN.svg, byte for byte kvirl-record's SVG.
# - Shift+F12 twice records kvirl-NNNN.gif in real time: for the time
#   between the presses, 30 frames a second (every second 60 Hz frame,
#   within two frames), held 3, 3, 4 hundredths in turn, the first one the
#   screenshot's picture. A recording of turning figures changes from
#   frame to frame, and Escape during it ends the program and saves it.
# - Each file is told in one line on standard error and in the window's
#   title for a moment ("KVIRL - saved kvirl-0002.png"; "KVIRL - recording"
#   while it records); a directory that cannot be written (kvirl's current
#   directory removed) is told the same way, and kvirl goes on and ends
#   with status 0.
# - Started as the desktop entry starts it (kvirl --from-menu), F12 saves
#   into the KVIRL folder of the Pictures folder that the user-dirs file
#   names, made at the first file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_begin window-capture
: "${KVIRL_RECORD:?}"

figures=$KVIRL_SOURCE_DIR/figures
build_x_tool
build_image_tool
start_xvfb 1280x1024x24

told() { grep -qxF "$1" "$tmp/kvirl.err"; }
titled() { [[ $(xdotool getwindowname "$win" 2>/dev/null) == "$1" ]]; }
wait_titled() { poll 30 titled "$1" || fail "the title is \"$(xdotool getwindowname "$win" 2>/dev/null)\", not \"$1\""; }
wait_told() { poll 30 told "$1" || fail "kvirl did not tell: $1"; }
now_ns() { date +%s%N; }
# gif_line FILE N: line N of the image reader's account of a GIF (read whole: no SIGPIPE).
gif_line() { "$image_tool" gif "$1" | sed -n "${2}p"; }
delays_cycle_334() {
  gif_line "$1" 2 | awk '{ for (i = 2; i <= NF; i++) if ($i != (i % 3 == 1 ? 4 : 3)) exit 1 }'
}

# --- screenshots: the first free number, kvirl-record's PNG ---------------------
shots=$tmp/shots
mkdir "$shots"
printf 'mine' >"$shots/kvirl-0001.png"
"$KVIRL_RECORD" --aspect --png "$tmp/record.png" "$figures/globe.txt" >/dev/null 2>&1 ||
  fail "kvirl-record could not write the reference picture"

start_in "$shots" "$figures/globe.txt"
poll 60 drawn || fail "the window stays black"
poll 60 still || fail "the globe moves before any key"
type_keys F12
wait_told "kvirl: saved kvirl-0002.png"
wait_titled "KVIRL - saved kvirl-0002.png"
cmp -s "$shots/kvirl-0002.png" "$tmp/record.png" ||
  fail "F12's PNG is not byte for byte kvirl-record --aspect --png of the same frame"
[[ $(cat "$shots/kvirl-0001.png") == mine ]] || fail "kvirl-0001.png, there before, was overwritten"
type_keys F12
wait_told "kvirl: saved kvirl-0003.png"
wait_titled "KVIRL - saved kvirl-0003.png"
poll 30 titled "KVIRL" || fail "the title still tells the screenshot after seconds"
echo "ok: F12 saves kvirl-0002.png, kvirl-0003.png: kvirl-record's PNG, the file there before left alone; told in the title for a moment"
"$KVIRL_RECORD" --frames 3 --svg "$tmp/record.svg" "$figures/globe.txt" >/dev/null 2>&1 ||
  fail "kvirl-record could not write the reference SVG"
type_keys ctrl+F12
wait_told "kvirl: saved kvirl-0001.svg"
cmp -s "$shots/kvirl-0001.svg" "$tmp/record.svg" ||
  fail "Ctrl+F12's SVG is not byte for byte kvirl-record --svg of the same frame: $(diff "$shots/kvirl-0001.svg" "$tmp/record.svg" | head -n 6)"
echo "ok: Ctrl+F12 saves kvirl-0001.svg: kvirl-record's SVG"

# --- a recording of the still globe: frames for the time, delays, picture --------
t0=$(now_ns)
type_keys shift+F12
t1=$(now_ns)
wait_titled "KVIRL - recording"
sleep 2
t2=$(now_ns)
type_keys shift+F12
t3=$(now_ns)
wait_told "kvirl: saved kvirl-0001.gif"
wait_titled "KVIRL - saved kvirl-0001.gif"
gif=$shots/kvirl-0001.gif
read -r width height frames < <(gif_line "$gif" 1)
[[ $width == 640 && $height == 480 ]] || fail "the recording is $width x $height, not 640 x 480"
# Recorded from the first press to the second: at least t2 - t1, at most
# t3 - t0. The frame on display at the start, then every second frame.
read -r low high < <(awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" 'BEGIN {
  printf "%d %d\n", int((c - b) / 1e9 * 30) + 1 - 2, int((d - a) / 1e9 * 30 + 0.999) + 1 + 2 }')
((frames >= low && frames <= high)) || fail "recorded $frames frames in about 2 s (want $low..$high)"
delays_cycle_334 "$gif" || fail "the delays are not 3, 3, 4 in turn: $(gif_line "$gif" 2)"
"$image_tool" same "$shots/kvirl-0002.png" "$gif" 1 || fail "the recording's first frame is not the screenshot"
"$image_tool" same "$shots/kvirl-0002.png" "$gif" "$frames" || fail "the recording's last frame is not the screenshot"
echo "ok: Shift+F12 twice: $frames frames for the time recorded ($low..$high), delays 3 3 4, the globe's picture; the title says it records"

# --- a recording of turning figures, ended by the program's end ------------------
type_keys q w
poll 60 turning || fail "q w did not set the globe turning"
type_keys shift+F12
sleep 1
type_keys Escape
finish "Escape during a recording"
wait_told "kvirl: saved kvirl-0002.gif"
read -r _ _ frames < <(gif_line "$shots/kvirl-0002.gif" 1)
changes=$(gif_line "$shots/kvirl-0002.gif" 3 | awk '{ print $2 }')
((frames >= 20)) || fail "a second of turning recorded in $frames frames"
((changes >= frames - 2)) || fail "the turning globe's recording changes in $changes of $frames frames"
delays_cycle_334 "$shots/kvirl-0002.gif" || fail "the delays are not 3, 3, 4 in turn"
echo "ok: Escape ends a recording of the turning globe and saves it ($frames frames, $changes changes)"

printf 'kvirl: saved kvirl-%s\n' 0002.png 0003.png 0001.svg 0001.gif 0002.gif >"$tmp/want"
cmp -s "$tmp/kvirl.err" "$tmp/want" || fail "standard error is not one line per file saved"
(cd "$shots" && ls) >"$tmp/files"
printf '%s\n' kvirl-0001.gif kvirl-0001.png kvirl-0001.svg kvirl-0002.gif kvirl-0002.png kvirl-0003.png >"$tmp/want"
cmp -s "$tmp/files" "$tmp/want" || fail "the folder holds: $(tr '\n' ' ' <"$tmp/files")"
echo "ok: one line on standard error per file, nothing else in the folder"

# --- a directory that cannot be written -----------------------------------------
gone=$tmp/gone
mkdir "$gone"
start_in "$gone" "$figures/cube.txt"
rmdir "$gone"
type_keys F12
wait_told "kvirl: cannot write kvirl-NNNN.png: No such file or directory"
type_keys shift+F12
wait_told "kvirl: cannot write kvirl-NNNN.gif: No such file or directory"
alive || fail "kvirl ended after a failed save"
type_keys e
poll 60 turning || fail "kvirl does not go on after a failed save"
type_keys Escape
finish "Escape after failed saves"
(($(wc -l <"$tmp/kvirl.err") == 2)) || fail "not one line per failed save"
echo "ok: a directory that cannot be written is told, and kvirl goes on"

# --- started from the desktop menu: the Pictures folder's KVIRL ------------------
home=$tmp/home
mkdir -p "$home/.config"
printf '# written by the test\nXDG_PICTURES_DIR="$HOME/Mine bilder"\n' >"$home/.config/user-dirs.dirs"
elsewhere=$tmp/elsewhere
mkdir "$elsewhere"
HOME=$home XDG_CONFIG_HOME= start_in "$elsewhere" --from-menu "$figures/cube.txt"
type_keys F12
pictures="$home/Mine bilder/KVIRL"
wait_told "kvirl: saved $pictures/kvirl-0001.png"
[[ -f $pictures/kvirl-0001.png ]] || fail "no kvirl-0001.png in $pictures"
[[ -z $(ls -A "$elsewhere") ]] || fail "the current folder got files from the menu's kvirl: $(ls -A "$elsewhere")"
type_keys Escape
finish "Escape from the menu's kvirl"
echo "ok: from the menu F12 saves into the Pictures folder's KVIRL, made at the first file"

# --- F11: the monitor look, on and off, remembered -------------------------------
look_file=$XDG_CONFIG_HOME/kvirl/look
says() { [[ -f $look_file && $(cat "$look_file") == "$1" ]]; }
for present in surface texture; do
  rm -f "$look_file"
  KVIRL_PRESENT=$present start_in "$tmp" "$figures/globe.txt"
  poll 60 drawn || fail "$present: the window stays black"
  poll 60 still || fail "$present: the globe moves before any key"
  shot plain
  type_keys F11
  poll 30 says monitor || fail "$present: F11 did not remember the monitor look"
  poll 30 eval 'shot looked && [[ $(differing plain looked) != 0 ]]' || fail "$present: F11 did not change the picture"
  type_keys Escape
  finish "$present: Escape with the monitor look on"
  KVIRL_PRESENT=$present start_in "$tmp" "$figures/globe.txt"
  poll 60 eval 'shot again && [[ $(differing looked again) == 0 ]]' ||
    fail "$present: the next start does not show the look it remembered"
  type_keys F11
  poll 30 says plain || fail "$present: F11 again did not remember the plain picture"
  poll 30 eval 'shot back && [[ $(differing plain back) == 0 ]]' || fail "$present: F11 again is not the plain picture"
  type_keys Escape
  finish "$present: Escape with the look off"
  echo "ok: $present: F11 turns the monitor look on and off, and the next start remembers it"
done
echo "window_capture: passed"
