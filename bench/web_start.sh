#!/usr/bin/env bash
# The web page's start: first frame under a slow mobile link and on
# loopback, the core page's size as a server sends it (gzip), and a
# 10-second GIF recording (bench/web_start.mjs says what each is).
#
#   bench/web_start.sh
#
# KVIRL_WEB_START_RUNS sets the loads of each median (default 5). On a
# busy machine, put taskset -c N,M in front.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web --build >/dev/null
[[ -d tests/web/node_modules ]] || npm ci --prefix tests/web --no-audit --no-fund --prefer-offline >/dev/null
node bench/web_start.mjs build-web
