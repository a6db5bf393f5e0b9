#!/usr/bin/env bash
# Installs what is needed, builds and runs every test:
#   1. the main build: every unit test, the window and print cycle tests on a
#      private print server that the tests start themselves;
#   2. the print route of systems without CUPS (a QPrinter), in a tree of its own;
#   3. the reader and report tests again, built with AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   4. each fuzz target for a bounded time over its committed seed corpus;
#   5. the Debian package, built from the main build and checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== main build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the print route of systems without CUPS, through a QPrinter"
cmake -S . -B build-qprinter -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_PRINT_WITH_QPRINTER=ON
cmake --build build-qprinter -j "$jobs" --target tst_qprinterroute
ctest --test-dir build-qprinter --output-on-failure -R 'app_print_server|tst_qprinterroute'

echo "== reader and report tests with AddressSanitizer and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVESK_SANITIZE=ON -DVESK_BUILD_APP=OFF
cmake --build build-asan -j "$jobs"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVESK_BUILD_APP=OFF -DVESK_BUILD_FUZZ=ON -DBUILD_TESTING=ON
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz

echo "== package"
bash scripts/check-package.sh build
