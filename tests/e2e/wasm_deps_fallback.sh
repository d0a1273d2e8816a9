#!/usr/bin/env bash
# scripts/wasm-deps-import when the archive does not serve the installed
# version's source (Debian 12 with zlib1g-dev 1:1.2.13.dfsg-1+deb12u1 from
# the security archive, a mirror that only has 1:1.2.13.dfsg-1): with
# stand-ins on PATH for apt-get, apt-cache, dpkg-query and the emscripten
# tools (nothing is fetched or compiled), it builds from the newest other
# version the archive lists and says so on standard error; when no version
# can be fetched it stops with one clear line and status 1.
set -euo pipefail
: "${KVIRL_SOURCE_DIR:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-wasm-deps-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
if [[ ! -e /usr/include/utf8cpp/utf8.h ]]; then
  echo "SKIP: libutfcpp-dev is not installed"
  exit 0
fi

bin=$tmp/bin
mkdir -p "$bin"
stub() { printf '#!/bin/bash\n%s\n' "$2" >"$bin/$1"; chmod +x "$bin/$1"; }
stub emcc 'if [[ $1 == --version ]]; then echo "emcc (Emscripten gcc/clang-like replacement) 3.1.6 ()"; fi; exit 0'
for tool in emar emcmake cmake ninja sudo tee; do stub "$tool" 'cat >/dev/null 2>&1 </dev/null; exit 0'; done
stub dpkg-query 'case "$*" in
  *zlib1g-dev*) echo "1:1.2.13.dfsg-1+deb12u1" ;;
  *libassimp-dev*) echo "5.2.5~ds0-1" ;;
  *libmeshoptimizer-dev*) echo "0.18+dfsg-2" ;;
esac'
# The archive lists three zlib sources; FETCHABLE says which it serves.
stub apt-cache 'if [[ $1 == showsrc ]]; then
  case "$2" in
    zlib) printf "Package: zlib\nVersion: 1:1.2.11.dfsg-2\n\nPackage: zlib\nVersion: 1:1.2.13.dfsg-1\n\nPackage: zlib\nVersion: 1:1.2.13.dfsg-1+deb12u1\n" ;;
    *) printf "Package: %s\nVersion: 1\n" "$2" ;;
  esac
fi'
stub apt-get '[[ $1 == update ]] && exit 0  # (only where no deb-src entry is there yet)
for a in "$@"; do case "$a" in *=*) want=$a ;; esac; done
echo "$want" >>"$APT_LOG"
case " $FETCHABLE " in *" $want "*) ;; *) echo "E: 404 Not Found" >&2; exit 100 ;; esac
dir=${want%%=*}-src
mkdir -p "$dir/contrib/minizip"
touch "$dir/zlib.h" "$dir/zconf.h" "$dir/contrib/minizip/unzip.h" "$dir/contrib/minizip/ioapi.h"
exit 0'

run() {
  local status=0
  env PATH="$bin:$PATH" XDG_CACHE_HOME="$tmp/cache-$1" APT_LOG="$tmp/apt-$1.log" FETCHABLE="$2" \
    bash "$KVIRL_SOURCE_DIR/scripts/wasm-deps-import" >"$tmp/out-$1" 2>"$tmp/err-$1" || status=$?
  echo "$status"
}

status=$(run next "zlib=1:1.2.13.dfsg-1 zlib=1:1.2.11.dfsg-2 meshoptimizer=0.18+dfsg-2 assimp=5.2.5~ds0-1")
((status == 0)) || fail "a fetchable older zlib: status $status: $(cat "$tmp/err-next")"
grep -qx "scripts/wasm-deps-import: the source of zlib=1:1.2.13.dfsg-1+deb12u1 cannot be fetched; built from zlib=1:1.2.13.dfsg-1, the newest other version the archive serves" "$tmp/err-next" ||
  fail "not told which zlib it built: $(cat "$tmp/err-next")"
[[ $(grep '^zlib=' "$tmp/apt-next.log" | tr '\n' ' ') == "zlib=1:1.2.13.dfsg-1+deb12u1 zlib=1:1.2.13.dfsg-1 " ]] ||
  fail "not the installed version first, then the newest other: $(tr '\n' ' ' <"$tmp/apt-next.log")"
grep -q "/import-5.2.5~ds0-1-emcc3.1.6-checked$" "$tmp/out-next" || fail "no prefix printed: $(cat "$tmp/out-next")"
echo "ok: the installed zlib's source missing, wasm-deps-import builds from the newest other version and says so"

status=$(run none "meshoptimizer=0.18+dfsg-2 assimp=5.2.5~ds0-1")
((status == 1)) || fail "no zlib source at all: status $status"
grep -qx "scripts/wasm-deps-import: apt-get source zlib failed for every version the archive lists (tried 1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1 1:1.2.11.dfsg-2); check the deb-src entries and the network" "$tmp/err-none" ||
  fail "no clear line when nothing can be fetched: $(cat "$tmp/err-none")"
echo "ok: no version fetchable: one line naming what was tried, status 1"
