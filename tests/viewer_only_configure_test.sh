#!/usr/bin/env bash
# scripts/run installs only the viewer's packages, configures build/ with
# -DKVIRL_TESTS=OFF -DKVIRL_BENCH=OFF and builds what that configure offers.
# Such a build must not need the packages of the tests, the benchmarks or
# kvirl-import (here they are made unfindable, CMAKE_DISABLE_FIND_PACKAGE_...),
# and right after it `cmake --install` must work: status 0, the programs,
# the desktop entry, the metadata and every icon under the prefix.
set -euo pipefail
: "${KVIRL_SOURCE_DIR:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-viewer-only-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

disabled=()
for package in GTest GMock benchmark assimp meshoptimizer; do
  disabled+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
# No optimisation: the build is only what scripts/run builds, made quickly.
if ! cmake -S "$KVIRL_SOURCE_DIR" -B "$tmp/build" -G Ninja -DKVIRL_TESTS=OFF -DKVIRL_BENCH=OFF \
     -DCMAKE_BUILD_TYPE= "${disabled[@]}" >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log"
  echo "FAIL: a viewer-only configure needs a package of the tests, the benchmarks or kvirl-import"
  exit 1
fi
echo "ok: a viewer-only configure needs none of the test, benchmark or import packages"

# The build scripts/run makes: everything the configure offers.
if ! cmake --build "$tmp/build" -j "${KVIRL_TEST_JOBS:-4}" >"$tmp/build.log" 2>&1; then
  tail -n 30 "$tmp/build.log"
  echo "FAIL: the viewer-only build failed"
  exit 1
fi
for program in kvirl kvirl-record; do
  [[ -x $tmp/build/$program ]] || fail "the viewer-only build made no $program"
done
[[ -e $tmp/build/kvirl-import ]] && fail "kvirl-import was built without its packages"
# A model given to such a build: the loader's refusal and a line that says
# what is missing.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$tmp/model.obj"
status=0
"$tmp/build/kvirl-record" "$tmp/model.obj" >"$tmp/model.out" 2>"$tmp/model.err" || status=$?
if ((status != 255)) || ! grep -q "^kvirl-record: $tmp/model.obj: a 3-D model, and this kvirl-record has no importer: .*KVIRL_IMPORT" "$tmp/model.err"; then
  fail "a model without kvirl-import: status $status, $(cat "$tmp/model.err")"
fi

# Right after it, an installation into a prefix of our own.
prefix=$tmp/prefix
status=0
cmake --install "$tmp/build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 20 "$tmp/install.log"
  fail "cmake --install after the viewer-only build: status $status"
fi
desktop=$(find "$prefix/share/applications" -name '*.desktop' 2>/dev/null | head -n 1)
[[ -n $desktop ]] || fail "no desktop entry under $prefix/share/applications"
[[ -n $desktop ]] && ! grep -q "^Exec=$prefix/bin/kvirl " "$desktop" && fail "the desktop entry does not start $prefix/bin/kvirl: $(grep '^Exec=' "$desktop")"
[[ -n $(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null) ]] || fail "no AppStream metadata installed"
for size in 16 32 48 64 128 256; do
  [[ -s $prefix/share/icons/hicolor/${size}x${size}/apps/kvirl.png ]] || fail "no ${size}x${size} icon installed"
done
for program in kvirl kvirl-record; do
  [[ -x $prefix/bin/$program ]] || fail "$program is not installed"
done
[[ -f $prefix/share/kvirl/figures/cube.txt ]] || fail "the sample figures are not installed"
[[ -f $prefix/share/doc/kvirl/copyright ]] || fail "the copyright file is not installed"
((failures == 0)) || exit 1
echo "ok: cmake --install right after the viewer-only build: status 0, programs, desktop entry, metadata, icons"
