#!/usr/bin/env bash
# Builds the program and starts it.
#
# With a "Vesk" folder in your home, the program works on it as it is.
# Without one, it starts on a demo event instead, in a scratch home of its
# own: a competition whose results grow every 30 seconds while the window is
# open. Where the machine has no printer, the demo also gets a private printer
# that keeps every page it is sent as a PDF file in a folder named below.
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
if [ "$(id -u)" -eq 0 ]; then
    # The web engine's sandbox refuses to run as root.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ -d "$HOME/Vesk" ]; then
    exec "$program"
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/vesk-demo.XXXXXX")
demo_home="$demo/home"
mkdir -p "$demo_home" "$demo/tmp"
event=(python3 "$root/scripts/make_event.py" --home "$demo_home" --competitors 150 --seed 2024)

updater_pid=""
print_server=""
cleanup() {
    [ -n "$updater_pid" ] && kill "$updater_pid" 2>/dev/null || true
    [ -n "$print_server" ] && bash "$root/scripts/print-server.sh" stop "$print_server" || true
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
    print_server="$demo/print-server"
    bash "$root/scripts/print-server.sh" start "$print_server" Vesk_Demo_PDF >/dev/null
    export CUPS_SERVER="$print_server/cups.sock"
    echo "No printer on this machine: printing goes to the demo printer \"Vesk_Demo_PDF\","
    echo "which keeps each page as a PDF file in $print_server/jobs"
fi

# The scratch home holds the program's settings and the web engine's data
# too, so the demo leaves the user's own untouched.
HOME="$demo_home" TMPDIR="$demo/tmp" \
    XDG_CONFIG_HOME="$demo_home/.config" XDG_DATA_HOME="$demo_home/.local/share" \
    XDG_CACHE_HOME="$demo_home/.cache" "$program"
