#!/usr/bin/env bash
# Pictures of the window for the README, made on a virtual display:
#
#   screenshots.sh [BUILD]      BUILD defaults to build/ (built here if needed)
#
# Three states, each a fresh start of the program on a demo event of 2,000
# runners with a 70-character title and a private print server, written to
# docs/screenshots/ at the window's default size:
#   idle.png      just started, periodic printing off;
#   periodic.png  periodic printing resumed from the last start, a page
#                 printed when its countdown ended (about a minute);
#   screens.png   the same with the results on screens and written to a folder;
#   failure.png   a page printed, then the printer stopped: the failure and
#                 what to do (two periodic runs: about two minutes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
out="$root/docs/screenshots"

# The virtual display, a tool that finds the window and one that saves it.
needed=()
command -v Xvfb >/dev/null || needed+=(xvfb)
command -v xdotool >/dev/null || needed+=(xdotool)
command -v import >/dev/null || needed+=(imagemagick)
if [ ${#needed[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${needed[@]}"
fi
program="$build/app/vesk-printer"
if [ ! -x "$program" ]; then
    bash "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j 2 --target vesk-printer
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-screenshots.XXXXXX")
home="$scratch/home"
mkdir -p "$home/.config/Trelk"
mkdir -m 0700 "$scratch/tmp" "$scratch/runtime"
queue=Board_A4
print_server="$scratch/print-server"
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    bash "$root/scripts/print-server.sh" stop "$print_server" >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

display=""
for n in $(seq 90 99); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free display number in :90..:99" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

bash "$root/scripts/print-server.sh" start "$print_server" "$queue" Splits_80mm >/dev/null
title="Lakeside Spring Cup 2024, Middle Distance Championship, Hørsholm Fores"
competitors=2000
python3 "$root/scripts/make_event.py" --home "$home" --competitors $competitors --seed 7 \
    --finished 0.6 --title "$title" >/dev/null

# settings PERIODIC INTERVAL [MORE]: the choices the program starts with;
# MORE, further lines of the group.
settings() {
    printf '[%%General]\nprinter=%s\ninterval=%s\nnarrow=false\nperiodic=%s\n%s' \
        "$queue" "$2" "$1" "${3:-}" >"$home/.config/Trelk/VeskPrinter.ini"
}

log=""
window=""
# start NAME: starts the program and waits for its window.
start() {
    log="$scratch/$1.log"
    env HOME="$home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
        XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" CUPS_SERVER="$print_server/cups.sock" \
        DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" >"$log" 2>&1 &
    program_pid=$!
    window=$(DISPLAY="$display" timeout 30 xdotool search --sync --onlyvisible \
        --name 'Vesk Periodic Printer' | head -n 1)
}

# wait_for LINE SECONDS: until the program has written LINE to its log.
wait_for() {
    for _ in $(seq $(($2 * 10))); do
        grep -q -- "$1" "$log" && return 0
        sleep 0.1
    done
    echo "the program did not write \"$1\" within $2 seconds:" >&2
    cat "$log" >&2
    exit 1
}

# shoot NAME: saves the window, then ends the program.
shoot() {
    # Let the window paint what it was just told.
    sleep 1
    mkdir -p "$out"
    DISPLAY="$display" import -window "$window" "$out/$1.png"
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
    echo "$out/$1.png"
}

settings false 2
start idle
sleep 3
shoot idle

# Periodic printing left on: the countdown resumes and prints when it ends.
settings true 1
start periodic
wait_for "Printed on $queue" 120
shoot periodic

settings true 1 $'boardEnabled=true\nboardFolder='"$scratch"$'/web\n'
mkdir -p "$scratch/web"
start screens
wait_for "Printed on $queue" 120
shoot screens

# A page printed, then the printer stopped before the next periodic run.
settings true 1
start failure
wait_for "Printed on $queue" 120
CUPS_SERVER="$print_server/cups.sock" cupsdisable "$queue"
python3 "$root/scripts/make_event.py" --home "$home" --competitors $competitors --seed 7 \
    --finished 0.8 --title "$title" >/dev/null
wait_for "Failed to print on $queue" 120
shoot failure
