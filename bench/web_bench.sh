#!/usr/bin/env bash
# The web page's frame in headless Chromium against kvirl-bench's native
# frame of the same scene (frame/large: three figures of 2100 points), on
# this machine, in one run; the size of build-web/; and what ASYNCIFY
# would cost if it instrumented every function instead of the keyboard
# check's path (a second page built into build-web-asyncify-all/).
#
#   bench/web_bench.sh [NATIVE_BUILD]    NATIVE_BUILD: build-ci (default) or build
#
# KVIRL_WEB_BENCH_FRAMES sets the passes per page (default 600, 10 s).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build-ci}
bench=$native/bench/kvirl-bench
if [[ ! -x $bench ]]; then
  echo "bench/web_bench.sh: no $bench; build $native first (scripts/test builds build-ci)" >&2
  exit 1
fi

scripts/web --build >/dev/null
cmake --preset web -B build-web-asyncify-all -DKVIRL_WEB_ASYNCIFY_ALL=ON >/dev/null
cmake --build build-web-asyncify-all >/dev/null
[[ -d tests/web/node_modules ]] || npm ci --prefix tests/web --no-audit --no-fund --prefer-offline >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-web-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" --write-figures "$work"
"$bench" --benchmark_filter='^frame/large$' --benchmark_out="$work/native.json" \
  --benchmark_out_format=json >/dev/null
# The fastest repetition, as kvirl-bench's own summary takes it.
native_us=$(node -e '
  const runs = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).benchmarks
    .filter((b) => b.run_type === "iteration");
  console.log(Math.min(...runs.map((b) => b.real_time)));' "$work/native.json")

node bench/web_bench.mjs "$native_us" "$work" build-web build-web-asyncify-all
