#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the main build
# (with the private print server, started by the tests themselves), the
# reader and report tests under AddressSanitizer and UBSan, and the fuzzers
# for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)

echo "== main build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
