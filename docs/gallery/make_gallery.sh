#!/usr/bin/env bash
# Makes the README's picture (kvirl.gif: the globe, the cube and the axes
# turning together, as scripts/run shows them, and kvirl.svg, the lines of
# its last frame) and the gallery
# (docs/gallery/README.md): an animated GIF of each sample figure turning,
# with kvirl-record, at 640 x 480 (--size): the 4:3 picture scaled sharply
# as the window scales it, so every page row is drawn alike (the nearest
# neighbour stretch of --aspect repeats 130 of the 350 rows twice). The
# imported sample
# figures are made again first with kvirl-import's default options, when
# kvirl-import is built beside kvirl-record and the models are there. Run
# from anywhere:
#   docs/gallery/make_gallery.sh [path/to/kvirl-record]
# The keys QQWWWE set the speeds to 2, 3 and 1 degrees per frame about x, y
# and z in the first six frames. The large figures (big2100 and the three
# imported models, each near 2100 records) get fewer frames so that every
# GIF stays near 1 MB. The imported figures come from Debian's
# assimp-testmodels; the gallery gives each command.
set -euo pipefail
cd "$(dirname "$0")/../.."
record=${1:-build/kvirl-record}

# record_gif NAME FRAMES [svg]: NAME.gif, and with svg the last frame's
# lines as NAME.svg beside it.
record_gif() {
  local name=$1 frames=$2 svg=()
  [[ ${3:-} == svg ]] && svg=(--svg "docs/gallery/$name.svg")
  local command=(kvirl-record --size 640x480 --frames "$frames" --keys QQWWWE --gif "docs/gallery/$name.gif" "${svg[@]}" "figures/$name.txt")
  "$record" "${command[@]:1}" >/dev/null
  echo "${command[*]}   # $(stat -c %s "docs/gallery/$name.gif") bytes${svg:+, $(stat -c %s "docs/gallery/$name.svg") bytes of SVG}"
}

import=$(dirname "$record")/kvirl-import
models=/usr/share/assimp/models
import_figure() {
  local name=$1 model=$2
  if [[ -x $import && -f $models/$model ]]; then
    "$import" -o "figures/$name.txt" "$models/$model"
    echo "kvirl-import -o figures/$name.txt $models/$model   # $(wc -l <"figures/$name.txt") records"
  fi
}
import_figure duck Collada/duck.dae
import_figure house IFC/AC14-FZK-Haus.ifc
import_figure truck glTF/CesiumMilkTruck/CesiumMilkTruck.gltf

# The README's picture: the three figures of scripts/run, 50 frames (near 1 MB).
# Its last frame's lines as SVG beside it (kvirl.svg), and those of the
# first three gallery GIFs.
command=(kvirl-record --size 640x480 --frames 50 --keys QQWWWE --gif docs/gallery/kvirl.gif
         --svg docs/gallery/kvirl.svg figures/globe.txt figures/cube.txt figures/axes.txt)
"$record" "${command[@]:1}" >/dev/null
echo "${command[*]}   # $(stat -c %s docs/gallery/kvirl.gif) bytes, $(stat -c %s docs/gallery/kvirl.svg) bytes of SVG"

record_gif cube 150 svg
record_gif pyramid 150 svg
record_gif axes 150 svg
record_gif stars 150
record_gif globe 60
record_gif big2100 50
record_gif duck 28
record_gif house 40
record_gif truck 40
