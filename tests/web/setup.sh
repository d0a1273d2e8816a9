#!/usr/bin/env bash
# What the web tests need, made once before them (CTest fixture web_page):
# the page in build-web/ (scripts/web --build; nothing to do when it is up
# to date) and puppeteer-core as the lock file has it (npm ci, only when it
# is not installed yet).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web --build
if [[ ! -e tests/web/node_modules/puppeteer-core/package.json ]]; then
  npm ci --prefix tests/web --no-audit --no-fund --prefer-offline
fi
