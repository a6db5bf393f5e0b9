#!/usr/bin/env bash
# Runs the board's browser test: installs its driver from the lock file when
# missing, then drives the system's chromium. Usage: run.sh FIXTURE_SERVER
# [SCREENSHOT_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export PUPPETEER_SKIP_DOWNLOAD=1
if [ ! -d "$here/node_modules/puppeteer-core" ] ||
  [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/board.test.mjs" "$@"
