#!/usr/bin/env bash
# scripts/check-layers against the tree and against copies of it with one
# include planted that breaks the layering: the real tree passes; each
# planted line must fail the check with a message that names its file and
# line; the includes the rules allow must still pass.
set -euo pipefail
: "${KVIRL_SOURCE_DIR:?}"
check=$KVIRL_SOURCE_DIR/scripts/check-layers

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-check-layers-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$check" "$KVIRL_SOURCE_DIR" 2>&1) || fail "the real tree: $out"
echo "ok: the real tree: $out"

# The program's folders (sources only) copied once into $tmp/tree; each
# case adds one new file to it and removes it again.
mkdir "$tmp/tree"
for folder in app figure ega pc media host tools entry; do
  cp -r "$KVIRL_SOURCE_DIR/$folder" "$tmp/tree/"
done

# plant FILE TEXT: a new source file of the copy, whose second line is TEXT.
plant() {
  [[ ! -e $tmp/tree/$1 ]] || { echo "FAIL: $1 is already in the tree"; exit 1; }
  mkdir -p "$(dirname "$tmp/tree/$1")"
  printf '// planted\n%s\n' "$2" >"$tmp/tree/$1"
}

# Each row: the file, the line planted at its line 2, and whether the check passes.
cases=(
  'app/planted.cpp|#include "host/headless_host.h"|fails'
  'figure/planted.cpp|#include "host/window/sdl_host.h"|fails'
  'ega/planted.h|#include "figure/render.h"|fails'
  'pc/planted.cpp|#include "ega/ega.h"|fails'
  'pc/planted.cpp|#include "app/fatal_error.h"|fails'
  'pc/planted.cpp|#include "../host/headless_host.h"|fails'
  'pc/planted.cpp|  #  include "tools/record.h"|fails'
  'figure/planted.cpp|#include "app/kvirl_main.h"|fails'
  'app/planted.cpp|#include <SDL.h>|fails'
  'host/planted.cpp|#include <SDL2/SDL_video.h>|fails'
  'host/terminal/planted.cpp|#include <SDL.h>|fails'
  'host/window/planted.cpp|#include <chafa.h>|fails'
  'entry/planted.cpp|#include <emscripten.h>|fails'
  'host/window/planted.cpp|#include <emscripten/html5.h>|fails'
  'host/window/planted.cpp|#include "host/terminal/terminal_host.h"|fails'
  'host/planted.cpp|#include "app/kvirl_main.h"|fails'
  'host/planted.cpp|#include "host/window/sdl_host.h"|fails'
  'tools/planted.cpp|#include "entry/kvirl.cpp"|fails'
  'tools/planted.cpp|#include "tests/support/test_support.h"|fails'
  'tools/planted.cpp|int main(int argc, char** argv) { return 0; }|fails'
  'tools/import/planted.cpp|#include "figure/rotate.h"|fails'
  'tools/import/planted.cpp|#include "app/fatal_error.h"|fails'
  'tools/import/planted.cpp|#include "ega/ega.h"|fails'
  'tools/import/planted.cpp|#include "pc/bios.h"|fails'
  'tools/import/planted.cpp|#include "media/png_writer.h"|fails'
  'media/planted.cpp|#include "host/picture.h"|fails'
  'host/planted.cpp|#include "media/gif_writer.h"|passes'
  'tools/import/planted.cpp|#include "tools/record_options.h"|fails'
  'tools/import/planted.cpp|#include "../record.h"|fails'
  'host/window/planted.cpp|#include <SDL.h>|passes'
  'host/terminal/planted.cpp|#include <chafa.h>|passes'
  'host/web/planted.cpp|#include <emscripten/emscripten.h>|passes'
  'host/window/planted.cpp|#include "host/picture.h"|passes'
  'figure/planted.cpp|#include "app/fatal_error.h"|passes'
  'app/planted.cpp|#include "pc/bios.h"|passes'
  'tools/planted.cpp|#include "host/headless_host.h"|passes'
  'tools/import/planted.cpp|#include "tools/option_text.h"|passes'
  'tools/import/planted.cpp|#include "media/output_file.h"|passes'
  'tools/import/planted.cpp|#include "figure/projection.h"|passes'
  'tools/import/planted.cpp|#include "tools/import/edges.h"|passes'
  'tools/import/planted.cpp|#include "chain.h"|passes'
  'entry/planted.cpp|int main() { return 0; }|passes'
)
for row in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$row"
  plant "$file" "$line"
  status=0
  out=$("$check" "$tmp/tree" 2>&1) || status=$?
  rm "$tmp/tree/$file"
  if [[ $want == passes ]]; then
    ((status == 0)) && echo "ok: $file: $line: passes" || fail "$file: $line: should pass, gave: $out"
    continue
  fi
  if ((status != 1)); then
    fail "$file: $line: status $status (want 1): $out"
  elif ! grep -qF "check-layers: $file:2: " <<<"$out"; then
    fail "$file: $line: no message naming $file:2: $out"
  else
    echo "ok: $(grep -F "$file:2: " <<<"$out" | head -n 1)"
  fi
done

echo "check-layers test: ${#cases[@]} planted lines, $failures failed"
((failures == 0))
