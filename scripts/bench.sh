#!/usr/bin/env bash
# Builds and runs every benchmark and prints the figures against their
# baselines and targets:
#
#   bash scripts/bench.sh              all of them (about eight minutes)
#   bash scripts/bench.sh report       the report run only (no window, no printer)
#   bash scripts/bench.sh board        the results board over a whole event
#                                      (no window, no printer; about a minute)
#   bash scripts/bench.sh screens      the screens' web server under load with
#                                      wrk (about four minutes)
#   bash scripts/bench.sh print        Print Now and the 200-cycle footprint on
#                                      the private print server (about four
#                                      minutes)
#
# Release build in build-bench ($VESK_BENCH_BUILD, if set, names another
# folder); a private print server for the print and footprint benchmarks; the
# raw results as JSON in the build folder's results/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
only=${1:-all}
case $only in
  all | report | board | screens | print) ;;
  *)
    echo "usage: bash scripts/bench.sh [all|report|board|screens|print]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh

build=${VESK_BENCH_BUILD:-$root/build-bench}
results=$build/results
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVESK_BUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
if [ "$only" = board ]; then
  cmake --build "$build" -j 2 --target bench_board
elif [ "$only" = screens ]; then
  cmake --build "$build" -j 2 --target bench_boardload
elif [ "$only" = print ]; then
  cmake --build "$build" -j 2 --target bench_print bench_footprint
else
  cmake --build "$build" -j 2
fi
rm -rf "$results"
mkdir -p "$results"
# The sheet layout measures with real fonts; no screen is needed.
export QT_QPA_PLATFORM=offscreen

run() {
  local name=$1
  shift
  echo "== $name"
  "$build/bench/$name" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@"
}

case $only in all | report) run bench_report ;; esac
case $only in all | board) run bench_board ;; esac

if [ "$only" = all ] || [ "$only" = print ]; then
  # The window's world: headless, a private home for its settings, and a
  # private print server with one capture queue.
  scratch=$build/scratch
  rm -rf "$scratch"
  mkdir -p "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
  export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime

  server=$build/print-server
  bash scripts/print-server.sh start "$server" Bench
  trap 'bash "$root/scripts/print-server.sh" stop "$server"' EXIT
  export CUPS_SERVER=$server/cups.sock VESK_BENCH_QUEUE=Bench VESK_BENCH_JOBS=$server/jobs

  run bench_print
  run bench_footprint
fi

if [ "$only" = screens ]; then
  echo "== screens"
  bash bench/board_load.sh "$build" "$results/screens"
  exit 0
fi
if [ "$only" = all ]; then
  echo "== screens"
  bash bench/board_load.sh "$build" "$results/screens"
fi

echo
echo "== figures"
python3 bench/summarize.py "$results"
