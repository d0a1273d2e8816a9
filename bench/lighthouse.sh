#!/usr/bin/env bash
# Lighthouse on the web page and on its embed, served gzip-compressed from
# 127.0.0.1, on its mobile defaults, with Debian's chromium
# (bench/lighthouse.mjs says what it prints). Lighthouse is pinned at
# 12.2.3 in bench/package-lock.json and installed without a browser.
#
#   bench/lighthouse.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web --build >/dev/null
if [[ ! -e bench/node_modules/lighthouse/package.json ]]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix bench --no-audit --no-fund --prefer-offline >/dev/null
fi
node bench/lighthouse.mjs build-web "${1:-3}"
