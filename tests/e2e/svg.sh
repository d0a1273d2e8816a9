#!/usr/bin/env bash
# kvirl-record --svg, end to end: the SVG of a frame, drawn back in order
# by a plain line drawer (svg_check.py), gives exactly the PNG of the same
# run, for the gallery's figures and for the fixtures that catch faults
# (lines and points drawn over in colour 0, lines clipped at every edge,
# points alone, three figures together); the XML parses; its colours are
# the palette's; rsvg-convert renders it at its 4:3 size. The SVG is
# written only as the images are: whole, after Escape, never over a
# figure.
set -euo pipefail
: "${KVIRL_RECORD:?}" "${KVIRL_SOURCE_DIR:?}"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-svg-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
figures=$KVIRL_SOURCE_DIR/figures
fixtures=$KVIRL_SOURCE_DIR/tests/fixtures/svg
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# png_size FILE: "W x H" of a PNG, from its header.
png_size() { python3 -c 'import struct,sys; print("%d x %d" % struct.unpack(">II", open(sys.argv[1],"rb").read()[16:24]))' "$1"; }

# same NAME [--expect WHAT] -- RECORD_ARGS...: the SVG against the PNG.
same() {
  local name=$1 expect=()
  shift
  if [[ $1 == --expect ]]; then expect=(--expect "$2"); shift 2; fi
  shift  # --
  if ! "$KVIRL_RECORD" --png "$tmp/$name.png" --svg "$tmp/$name.svg" "$@" >/dev/null; then
    fail "$name: kvirl-record failed"
    return
  fi
  if python3 "$KVIRL_SOURCE_DIR/tests/e2e/svg_check.py" "$tmp/$name.svg" "$tmp/$name.png" "${expect[@]}"; then
    echo "ok: $name"
  else
    fail "$name: the SVG drawn back is not the PNG"
  fi
}

for figure in cube pyramid axes stars globe big2100 duck house truck; do
  same "$figure" -- --frames 8 --keys QQWWWE "$figures/$figure.txt"
done
same three -- --frames 30 --keys QQWWWE "$figures/globe.txt" "$figures/cube.txt" "$figures/axes.txt"
same erase --expect erase -- --frames 3 "$fixtures/erase.txt"
same clipped --expect clipped -- --frames 5 "$fixtures/clipped.txt"
same points --expect points -- --frames 4 --keys WW "$fixtures/points.txt"
# The first frame: the first line starts at the top-left corner.
same first -- --frames 1 "$figures/cube.txt"

# rsvg-convert renders it at its size: 640 x 480, or --size.
if rsvg-convert "$tmp/three.svg" -o "$tmp/three-rsvg.png" &&
   [[ $(png_size "$tmp/three-rsvg.png") == "640 x 480" ]]; then
  echo "ok: rsvg-convert renders 640 x 480"
else
  fail "rsvg-convert does not render three.svg at 640 x 480"
fi
"$KVIRL_RECORD" --size 1000x500 --svg "$tmp/wide.svg" "$figures/cube.txt" >/dev/null
if rsvg-convert "$tmp/wide.svg" -o "$tmp/wide.png" && [[ $(png_size "$tmp/wide.png") == "1000 x 500" ]] &&
   grep -q 'width="1000" height="500" viewBox="-' "$tmp/wide.svg"; then
  echo "ok: --size 1000x500 letterboxes"
else
  fail "--size 1000x500 is not a letterboxed 1000 x 500 SVG"
fi

# Refusals: the SVG over a figure or over the PNG; a run that ends before
# Escape (the usage text) writes none.
cp "$figures/cube.txt" "$tmp/cube.txt"
status=0
"$KVIRL_RECORD" --svg "$tmp/cube.txt" "$tmp/cube.txt" >/dev/null 2>"$tmp/err" || status=$?
if ((status == 2)) && cmp -s "$tmp/cube.txt" "$figures/cube.txt" && grep -q -- '--svg names the figure file' "$tmp/err"; then
  echo "ok: --svg over a figure is refused"
else
  fail "--svg over a figure: status $status, $(cat "$tmp/err")"
fi
status=0
"$KVIRL_RECORD" --png "$tmp/x" --svg "$tmp/x" "$tmp/cube.txt" >/dev/null 2>"$tmp/err" || status=$?
if ((status == 2)) && [[ ! -e $tmp/x ]]; then echo "ok: --png and --svg on one file refused"
else fail "--png and --svg on one file: status $status"; fi
"$KVIRL_RECORD" --svg "$tmp/none.svg" >/dev/null || true
if [[ ! -e $tmp/none.svg ]]; then echo "ok: no SVG without a run"; else fail "an SVG without a run"; fi

((failures == 0)) || { echo "$failures failures"; exit 1; }
