#!/usr/bin/env bash
# The web page's frame in headless Chromium against kvirl-bench's native
# frame of the same scene (frame/large: three figures of 2100 points), on
# this machine, in one run; the size of build-web/; and what ASYNCIFY
# would cost if it instrumented every function instead of the keyboard
# check's path (a second page built into build-web-asyncify-all/).
#
#   bench/web_bench.sh [NATIVE_BUILD]    NATIVE_BUILD: build-ci (default) or build
#
# KVIRL_WEB_BENCH_FRAMES sets the passes at 60 Hz (default 600, 10 s),
# KVIRL_WEB_BENCH_REPETITIONS the runs of each measurement (default 3).
# On a busy machine, put taskset -c N,M in front.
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

# Which functions ASYNCIFY instrumented: the page's program linked again
# with its function names kept, and every function that reads the state
# global that asyncify_start_unwind sets.
link=$(cd build-web && ninja -t commands kvirl_web | tail -n 1)
(cd build-web && eval "${link/-o kvirl.js/--profiling-funcs -o $work/named.js}")
wasm-dis "$work/named.wasm" -o "$work/named.wat"
state=$(awk '/^ \(func \$asyncify_start_unwind/ {inside = 1} inside && /global.set/ {print $2; exit}' "$work/named.wat")
instrumented=$(awk -v wanted="(global.get $state)" '
  /^ \(func / {name = $2}
  index($0, wanted) {seen[name] = 1}
  END {for (n in seen) if (n !~ /^\$asyncify_/) print n}' "$work/named.wat" |
  sed 's/^\$//; s/\\28/(/g; s/\\29/)/g; s/\\20/ /g; s/\\2c/,/g; s/\\26/\&/g' | sort | paste -sd ';' | sed 's/;/; /g')
echo
echo "instrumented for ASYNCIFY in build-web: $instrumented"
