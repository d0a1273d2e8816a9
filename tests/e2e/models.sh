#!/usr/bin/env bash
# 3-D models and standard input as figures, in kvirl-record and in kvirl's
# window (Xvfb), end to end:
#
# - kvirl-record on a table of mixed arguments (a model by extension, one
#   by content only, a model and two figures, "-" from a pipe of
#   kvirl-import's output and of a model, "./-" a file): the PNG, standard
#   output and the status are those of the run on the figures kvirl-import
#   writes for the models.
# - Refusals: a broken model gives the loader's "Feil filformat" and 255,
#   and one English line that names the file and the reason; a kvirl-record
#   standing where no kvirl-import stands beside it says it has no
#   importer; a file that cannot be opened is named as kvirl names it.
# - kvirl's window on a model and a figure: F12 saves byte for byte
#   kvirl-record --aspect --png of the imported figure and the figure; a
#   broken model there: the loader's message, 255, the English line.
# - Files dropped onto the window (XDND, as a file manager drops them):
#   a broken model is told in the title and on standard error while the
#   run goes on; a model and figures start the viewer again on them in the
#   same window, at the same size; of four, the first three, the fourth told.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_begin models
: "${KVIRL_RECORD:?}"
importer=$(dirname "$KVIRL")/kvirl-import
figures=$KVIRL_SOURCE_DIR/figures
if [[ ! -x $importer ]]; then
  echo "SKIP: kvirl-import is not built here (the refusal without it is tested all the same)"
fi

cd "$tmp"
printf 'v -1 -1 0\nv 1 -1 0\nv 0 1 1\nv 0 0 -1\nf 1 2 3\nf 1 2 4\nf 2 3 4\n' >tetra.obj
cp tetra.obj tetra-no-extension
printf 'v 1 2\nf 1 9 9\n' >broken.obj
cp "$figures/cube.txt" ./-

# record NAME STDIN ARGS...: kvirl-record --png NAME.png ARGS, standard input
# from STDIN (a file, or "|": kvirl-import's output of tetra.obj, piped);
# NAME.out, NAME.err, NAME.status.
record() {
  local name=$1 input=$2
  shift 2
  local status=0
  if [[ $input == "|" ]]; then
    "$importer" tetra.obj | "$KVIRL_RECORD" --png "$name.png" "$@" >"$name.out" 2>"$name.err" || status=$?
  else
    "$KVIRL_RECORD" --png "$name.png" "$@" <"$input" >"$name.out" 2>"$name.err" || status=$?
  fi
  echo "$status" >"$name.status"
}

# same_run WHAT A B: runs A and B gave the same status, standard output and picture.
same_run() {
  cmp -s "$2.status" "$3.status" || fail "$1: status $(cat "$2.status"), not $(cat "$3.status")"
  cmp -s "$2.out" "$3.out" || fail "$1: not the standard output of the figures' run"
  [[ ! -s $2.err ]] || fail "$1: standard error says: $(cat "$2.err")"
  cmp -s "$2.png" "$3.png" || fail "$1: not the picture of the figures kvirl-import writes"
}

if [[ -x $importer ]]; then
  "$importer" -o tetra.txt tetra.obj || fail "kvirl-import cannot convert tetra.obj"
  record ref-tetra /dev/null tetra.txt
  record ref-mixed /dev/null tetra.txt "$figures/cube.txt" "$figures/axes.txt"
  record ref-cube /dev/null "$figures/cube.txt"
  [[ $(cat ref-tetra.status) == 0 ]] || fail "kvirl-record refuses kvirl-import's figure"
  # NAME  STDIN  REFERENCE  ARGS
  cases=(
    "a model by its extension|/dev/null|ref-tetra|tetra.obj"
    "a model by its content|/dev/null|ref-tetra|tetra-no-extension"
    "a model and two figures|/dev/null|ref-mixed|tetra.obj $figures/cube.txt $figures/axes.txt"
    "kvirl-import's figure from a pipe and two figures|PIPE|ref-mixed|- $figures/cube.txt $figures/axes.txt"
    "a model on standard input|tetra.obj|ref-tetra|-"
    "a figure on standard input|$figures/cube.txt|ref-cube|-"
    "./- is a file|/dev/null|ref-cube|./-"
  )
  n=0
  for c in "${cases[@]}"; do
    IFS='|' read -r what input reference args <<<"$c"
    [[ $input == PIPE ]] && input="|"
    n=$((n + 1))
    read -ra words <<<"$args"
    record "case$n" "$input" -- "${words[@]}"
    same_run "$what" "case$n" "$reference"
  done
  echo "ok: kvirl-record takes models (by extension, by content), figures and standard input, mixed: $n cases"

  record broken /dev/null "$figures/cube.txt" broken.obj
  [[ $(cat broken.status) == 255 ]] || fail "a broken model: status $(cat broken.status), not 255"
  printf '\nFEIL: Feil filformat\n' | cmp -s - broken.out || fail "a broken model: not the loader's message"
  grep -qE '^kvirl-record: broken\.obj: .+' broken.err && [[ $(wc -l <broken.err) == 1 ]] ||
    fail "a broken model: not one line naming it: $(cat broken.err)"
  [[ ! -e broken.png ]] || fail "a broken model: a PNG was written"
  echo "ok: a broken model: Feil filformat, 255, $(cat broken.err)"
fi

# kvirl-record alone in a folder: no importer beside it.
mkdir alone
cp "$KVIRL_RECORD" alone/kvirl-record
status=0
alone/kvirl-record -- tetra.obj >alone.out 2>alone.err || status=$?
((status == 255)) || fail "without kvirl-import: status $status, not 255"
printf '\nFEIL: Feil filformat\n' | cmp -s - alone.out || fail "without kvirl-import: not the loader's message"
grep -q '^kvirl-record: tetra\.obj: a 3-D model, and this kvirl-record has no importer: .*libassimp-dev' alone.err ||
  fail "without kvirl-import: $(cat alone.err)"
status=0
alone/kvirl-record -- nosuch.txt >/dev/null 2>alone.err || status=$?
((status == 255)) && [[ $(cat alone.err) == "kvirl-record: nosuch.txt: No such file or directory" ]] ||
  fail "a missing file: status $status, $(cat alone.err)"
mkdir folder.obj
status=0
"$KVIRL_RECORD" -- folder.obj >folder.out 2>folder.err || status=$?
((status == 255)) && printf '\nFEIL: Kunne ikke åpne filen\n' | cmp -s - folder.out &&
  [[ $(cat folder.err) == "kvirl-record: folder.obj: Is a directory" ]] ||
  fail "a folder named as a model is not the loader's: status $status, $(cat folder.err)"
echo "ok: without kvirl-import a model is told so; a missing file and a folder named .obj are the loader's"

# --- the window ----------------------------------------------------------------
[[ -x $importer ]] || exit 0
build_x_tool
start_xvfb 1024x768x24
"$KVIRL_RECORD" --aspect --png window-ref.png tetra.txt "$figures/cube.txt" >/dev/null 2>&1 ||
  fail "kvirl-record could not write the reference picture"
mkdir shots
start_in shots "$tmp/tetra.obj" "$figures/cube.txt"
poll 60 drawn || fail "the window stays black"
poll 60 still || fail "the picture moves before any key"
type_keys F12
poll 30 test -s shots/kvirl-0001.png || fail "F12 saved nothing"
poll 30 grep -q saved "$tmp/kvirl.err" || fail "F12 was not told"
cmp -s shots/kvirl-0001.png window-ref.png || fail "the window's model is not kvirl-import's figure"
type_keys Escape
finish "Escape after a model in the window"

status=0
(cd shots && env "$KVIRL" "$figures/cube.txt" "$tmp/broken.obj" </dev/null >"$tmp/kvirl.out" 2>"$tmp/kvirl.err") ||
  status=$?
((status == 255)) || fail "a broken model in the window: status $status"
printf '\nFEIL: Feil filformat\n' | cmp -s - kvirl.out || fail "a broken model in the window: not the loader's message"
grep -q "^kvirl: $tmp/broken.obj: " kvirl.err || fail "a broken model in the window: $(cat kvirl.err)"
echo "ok: the window shows a model as kvirl-import's figure; a broken one is refused as the loader refuses"

# --- files dropped onto the window ---------------------------------------------
# The model and a figure dropped onto a window of the cube: the new run's
# picture is kvirl-record's of them, in the same window (same id, same
# size); a broken model dropped is told in the title and on standard error,
# and the run goes on; four files: the first three, the fourth told.
"$KVIRL_RECORD" --aspect --png cube-ref.png "$figures/cube.txt" >/dev/null 2>&1
mkdir drops
start_in drops "$figures/cube.txt"
poll 60 drawn || fail "the window stays black"
size_before=$("$tool" size "$win")
"$tool" drop "$win" "$tmp/broken.obj" || fail "the drop of broken.obj did not take place"
poll 30 grep -q "^kvirl: $tmp/broken.obj: ." kvirl.err || fail "a broken model dropped is not told: $(cat kvirl.err)"
refusal_titled() { [[ $(xdotool getwindowname "$win" 2>/dev/null) == "KVIRL - $tmp/broken.obj: "* ]]; }
poll 10 refusal_titled || fail "the title does not tell the refusal: $(xdotool getwindowname "$win")"
alive || fail "a refused drop ended the run"
type_keys F12
poll 30 test -s drops/kvirl-0001.png || fail "F12 saved nothing after the refused drop"
cmp -s drops/kvirl-0001.png cube-ref.png || fail "after a refused drop the cube is not shown as before"
[[ ! -s kvirl.out ]] || fail "a refused drop wrote on standard output: $(cat kvirl.out)"

"$tool" drop "$win" "$tmp/tetra.obj" "$figures/axes.txt" "$figures/cube.txt" "$figures/globe.txt" ||
  fail "the drop of four files did not take place"
poll 30 grep -q "^kvirl: dropped 4 files: the viewer takes the first three, not 1 more" kvirl.err ||
  fail "four files dropped: the fourth is not told: $(cat kvirl.err)"
"$KVIRL_RECORD" --aspect --png drop3-ref.png tetra.txt "$figures/axes.txt" "$figures/cube.txt" >/dev/null 2>&1
alive || fail "kvirl ended after the drop"
[[ $(xdotool search --onlyvisible --name '^KVIRL' | head -n 1) == "$win" ]] || fail "the drop's run has another window"
[[ $("$tool" size "$win") == "$size_before" ]] || fail "the drop's run changed the window's size"
poll 30 still || fail "the dropped figures move"
type_keys F12
poll 30 test -s drops/kvirl-0002.png || fail "F12 saved nothing after the drop"
cmp -s drops/kvirl-0002.png drop3-ref.png || fail "the dropped model and figures are not kvirl-record's picture of them"
type_keys Escape
finish "Escape after a drop"
echo "ok: files dropped onto the window run the viewer again in it; a broken one is told and the run goes on"

# kvirl alone in a folder, on the display: no importer beside it.
cp "$KVIRL" alone/kvirl
status=0
alone/kvirl -- tetra.obj </dev/null >alone.out 2>alone.err || status=$?
((status == 255)) && printf '\nFEIL: Feil filformat\n' | cmp -s - alone.out &&
  grep -q '^kvirl: tetra\.obj: a 3-D model, and this kvirl has no importer: ' alone.err ||
  fail "kvirl without kvirl-import: status $status, $(cat alone.err)"
echo "ok: kvirl without kvirl-import: Feil filformat, 255, the line says it has no importer"
