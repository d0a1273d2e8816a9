#!/usr/bin/env bash
# scripts/run installs only the viewer's packages and configures build/ with
# -DKVIRL_TESTS=OFF -DKVIRL_BENCH=OFF: such a configure must not need the
# packages of the tests, the benchmarks or kvirl-import. Here they are made
# unfindable (CMAKE_DISABLE_FIND_PACKAGE_...), and the configure must still
# succeed and offer kvirl and kvirl-record to build.
set -euo pipefail
: "${KVIRL_SOURCE_DIR:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-viewer-only-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

disabled=()
for package in GTest GMock benchmark assimp meshoptimizer; do
  disabled+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
if ! cmake -S "$KVIRL_SOURCE_DIR" -B "$tmp/build" -G Ninja -DKVIRL_TESTS=OFF -DKVIRL_BENCH=OFF \
     "${disabled[@]}" >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log"
  echo "FAIL: a viewer-only configure needs a package of the tests, the benchmarks or kvirl-import"
  exit 1
fi
# A dry run (ninja -n) of the build scripts/run asks for: both targets exist.
if ! cmake --build "$tmp/build" --target kvirl kvirl-record -- -n >"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log"
  echo "FAIL: a viewer-only build has no target kvirl or kvirl-record"
  exit 1
fi
echo "ok: a viewer-only configure needs none of the test, benchmark or import packages"
