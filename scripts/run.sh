#!/usr/bin/env bash
# Builds the program and starts it.
#
# With a "Vesk" folder in your home, the program works on it as it is.
# Without one, it starts on a demo event instead, in a demo home of its own
# that lasts between starts (${XDG_STATE_HOME:-~/.local/state}/vesk-printer-demo,
# where the window keeps its choices): a competition whose results grow every
# 30 seconds while the window is open. Where the machine has no printer, the
# demo also gets a private printer that keeps every page it is sent as a PDF
# file; they are copied to the demo folder's "printed" folder at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j 2 --target vesk-printer
program="$root/build/app/vesk-printer"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: the window runs without being seen (QT_QPA_PLATFORM=offscreen)."
    echo "Start this command from a desktop session to use the window; Ctrl+C ends it."
    export QT_QPA_PLATFORM=offscreen
fi
if [ -d "$HOME/Vesk" ]; then
    exec "$program"
fi

# The demo's home lasts between starts, so the window keeps its choices
# there; what a run needs only while it lasts goes in a scratch folder that
# is removed at the end.
demo_root="${XDG_STATE_HOME:-$HOME/.local/state}/vesk-printer-demo"
demo_home="$demo_root/home"
mkdir -p "$demo_home"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-demo.XXXXXX")
mkdir -m 0700 "$scratch/tmp"
event=(python3 "$root/scripts/make_event.py" --home "$demo_home" --competitors 150 --seed 2024)

updater_pid=""
print_server=""
cleanup() {
    if [ -n "$updater_pid" ]; then kill "$updater_pid" 2>/dev/null || true; fi
    if [ -n "$print_server" ]; then
        bash "$root/scripts/print-server.sh" stop "$print_server" || true
        # The pages printed outlast the scratch folder.
        if compgen -G "$print_server/jobs/*.pdf" >/dev/null; then
            mkdir -p "$demo_root/printed"
            cp "$print_server"/jobs/*.pdf "$demo_root/printed/"
            echo "The pages printed on the demo printer are in $demo_root/printed"
        fi
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"${event[@]}" --finished 0.2 >/dev/null
# More finishers every 30 seconds; each archive is written whole and renamed
# into place, so a report run never reads half of one.
(
    for finished in 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0; do
        sleep 30
        "${event[@]}" --finished "$finished" >/dev/null
    done
) &
updater_pid=$!

echo "No $HOME/Vesk folder: starting on a demo event in $demo_home"
echo "Its results grow every 30 seconds; press \"Print Now\" or \"Start\"."

if [ -z "$(lpstat -e 2>/dev/null || true)" ]; then
    # In the scratch folder: the print server's helpers must be able to reach it.
    print_server="$scratch/print-server"
    bash "$root/scripts/print-server.sh" start "$print_server" Vesk_Demo_PDF >/dev/null
    export CUPS_SERVER="$print_server/cups.sock"
    echo "No printer on this machine: printing goes to the demo printer \"Vesk_Demo_PDF\","
    echo "which keeps each page as a PDF file in $print_server/jobs while the window is open."
fi

# The demo home holds the program's settings too, so the demo leaves the
# user's own untouched. Not exec: the cleanup runs
# when the window closes.
HOME="$demo_home" TMPDIR="$scratch/tmp" \
    XDG_CONFIG_HOME="$demo_home/.config" XDG_DATA_HOME="$demo_home/.local/share" \
    XDG_CACHE_HOME="$demo_home/.cache" XDG_STATE_HOME="$demo_home/.local/state" "$program"
