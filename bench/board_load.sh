#!/usr/bin/env bash
# The results board under load, on loopback: 1,000 screens asking for
# /results.json every 5 s with the tag they have and 200 open pages asking
# every 2 s, while a 2,000-runner event is read every minute.
#   bash bench/board_load.sh BUILD RESULTS [RUNS]
# Writes the driver's and both crowds' figures into RESULTS and prints them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
results=$2
runs=${3:-3}
run_seconds=60
mkdir -p "$results"
# 1,200 connections on each side of loopback, and then some.
ulimit -n "$(ulimit -Hn)"

out=$results/boardload.out
rm -f "$out"
"$build/bench/bench_boardload" --runs "$runs" --run-seconds "$run_seconds" >"$out" &
driver=$!
trap 'kill "$driver" 2>/dev/null || true' EXIT
for _ in $(seq 600); do
  grep -q '^port ' "$out" 2>/dev/null && break
  sleep 0.5
done
port=$(sed -n 's/^port //p' "$out")
[ -n "$port" ] || { echo "the board did not start" >&2; exit 1; }
url=http://127.0.0.1:$port

# Both crowds stop a little before the last run, so that every figure
# comes from a time with the full load on.
seconds=$((runs * run_seconds - 5))
wrk -t2 -c1000 -d"${seconds}s" --timeout 5s -s "$here/board_poll.lua" "$url" -- 5000 500 \
  >"$results/wrk-screens.txt" &
screens=$!
wrk -t1 -c200 -d"${seconds}s" --timeout 5s -s "$here/board_poll.lua" "$url" -- 2000 200 \
  >"$results/wrk-pages.txt" &
pages=$!
wait "$screens" "$pages"
wait "$driver"
trap - EXIT

echo "screens (1,000, every 5 s): $(tail -n 1 "$results/wrk-screens.txt")"
echo "pages   (200, every 2 s):   $(tail -n 1 "$results/wrk-pages.txt")"
echo "window and board thread:    $(tail -n 1 "$out")"
