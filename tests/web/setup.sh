#!/usr/bin/env bash
# What the web tests need, made once before them (CTest fixture web_page):
# the page in build-web/ (scripts/web --build; nothing to do when it is up
# to date) and puppeteer-core and @axe-core/puppeteer as the lock file has
# them (npm ci, only when they are not installed yet; no browser download).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web --build
if [[ ! -e tests/web/node_modules/puppeteer-core/package.json || ! -e tests/web/node_modules/@axe-core/puppeteer/package.json ]]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund --prefer-offline
fi
