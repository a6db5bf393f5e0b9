#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's
# machine would see it:
#
#   check-package.sh [BUILD]        BUILD defaults to build/, as test.sh leaves it
#
# - the menu entry and the software-centre metadata pass their validators, and
#   name the program and icon that the package holds;
# - the package holds the program, menu entry, icon and metadata, nothing else;
# - every library the program links comes from a package it depends on, with
#   Qt's widgets, the CUPS client, zlib and the Arial
#   stand-in font among them, no web engine, and apt resolves them;
# - the program unpacked from the package starts offscreen on a demo event and
#   stays up without errors; resuming periodic printing from its settings
#   (key "periodic", a 1-minute interval), it must run a report when the
#   countdown ends and print it on a private print server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"

app_id=org.veskprinter.VeskPrinter
queue=Vesk_Package
# Packages the program cannot run without, whatever dpkg-shlibdeps finds; the
# libraries it links are checked below. It draws its sheets itself: no web engine,
# and needs Qt print support only on the QPrinter route.
# The web server and the QR code serve the results on screens.
required=(libqt6widgets6 libcups2 zlib1g fonts-liberation2 libqt6httpserver6 libqrencode4)
# How long the program must stay up; how long a resumed countdown of one
# minute, and then a report run and its print, may take.
stay_up_seconds=8
resume_seconds=75
print_seconds=40

fail() {
    echo "check-package: $*" >&2
    exit 1
}
step() { echo "-- $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-package.XXXXXX")
program_pid=""
print_server=""
cleanup() {
    if [ -n "$program_pid" ]; then
        # The program leads its own process group.
        kill -TERM -- "-$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$print_server" ]; then
        bash "$root/scripts/print-server.sh" stop "$print_server" || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

step "package"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target vesk-printer >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log" >&2; fail "building vesk-printer failed"; }
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one .deb in $build/package"
fi
deb=${debs[0]}
name=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "${name}_${version}_${arch}.deb" ] ||
    fail "$deb: file name is not ${name}_${version}_${arch}.deb"
echo "$deb"

step "file list"
expected="./usr/bin/vesk-printer
./usr/share/applications/$app_id.desktop
./usr/share/icons/hicolor/scalable/apps/vesk-printer.svg
./usr/share/metainfo/$app_id.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] ||
    fail "$deb holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$files") | sed 's/^/  /')"
dpkg-deb -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/vesk-printer"
[ -x "$program" ] || fail "$program is not executable"

step "menu entry and metadata"
desktop="$scratch/root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "$desktop: desktop-file-validate found faults"
grep -qx 'Exec=vesk-printer' "$desktop" || fail "$desktop: Exec does not start vesk-printer"
grep -qx 'Icon=vesk-printer' "$desktop" || fail "$desktop: Icon is not the packaged vesk-printer.svg"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "$app_id.metainfo.xml: appstreamcli validate found faults"
# The installed tree as a whole: the metadata finds the menu entry it launches.
appstreamcli validate-tree --no-net "$scratch/root" || fail "appstreamcli validate-tree found faults"

step "dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depend_names=" $(echo "$depends" | sed 's/([^)]*)//g; s/[,|]/ /g' | tr -s ' ') "
for package in "${required[@]}"; do
    [[ $depend_names == *" $package "* ]] || fail "$deb: Depends lacks $package"
done
[[ $depend_names != *webengine* ]] || fail "$deb: Depends names a web engine package"
# Each library the program links must come from a package it depends on.
while read -r library path; do
    owner=""
    for candidate in "$(realpath "$path")" "$path" "/usr$path"; do
        owner=$(dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/[:,].*//p') || true
        [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "$program links $library ($path), which no installed package holds"
    [[ $depend_names == *" $owner "* ]] ||
        fail "$deb: Depends lacks $owner, which holds $library that the program links"
done < <(env -u LD_LIBRARY_PATH ldd "$program" | awk -v needed="$(readelf -d "$program" |
    sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')" '
    BEGIN { n = split(needed, list, " "); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    $2 == "=>" && ($1 in want) { print $1, $3 }')
apt-get install --simulate "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log" >&2; fail "apt-get cannot install $deb here"; }
# And on a machine with nothing installed yet, from the archive's package lists.
if [[ $(apt-cache policy fonts-liberation2) == *"Candidate: "[0-9]* ]]; then
    : >"$scratch/empty-status"
    apt-get -o Dir::State::status="$scratch/empty-status" install --simulate "$deb" \
        >"$scratch/apt-fresh.log" 2>&1 ||
        { tail -n 20 "$scratch/apt-fresh.log" >&2; fail "apt-get cannot install $deb on a bare system"; }
    echo "on a bare system apt installs $(grep -c '^Inst' "$scratch/apt-fresh.log") packages with it"
else
    echo "no package lists (apt-get update not run): bare-system resolution not checked"
fi

step "unpacked program on a demo event"
home="$scratch/home"
mkdir -p "$home/.config/Trelk"
mkdir -m 0700 "$scratch/tmp" "$scratch/runtime"
python3 "$root/scripts/make_event.py" --home "$home" --competitors 40 --seed 2024 \
    --title "Package Check Cup" >/dev/null
print_server="$scratch/print-server"
bash "$root/scripts/print-server.sh" start "$print_server" "$queue" >/dev/null
# Qt's INI files keep a group named "General" as [%General].
printf '[%%General]\nprinter=%s\ninterval=1\nnarrow=false\nperiodic=true\n' "$queue" \
    >"$home/.config/Trelk/VeskPrinter.ini"

env HOME="$home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" CUPS_SERVER="$print_server/cups.sock" \
    QT_QPA_PLATFORM=offscreen \
    setsid "$program" </dev/null >"$scratch/program.out" 2>&1 &
program_pid=$!
started=$SECONDS

# The report file, wherever below the temporary folder the program keeps it.
report_written() { [ -n "$(find "$scratch/tmp" -name VeskPrinter.html -print -quit)" ]; }
alive() { kill -0 "$program_pid" 2>/dev/null; }
died() {
    cat "$scratch/program.out" >&2
    wait "$program_pid" && status=0 || status=$?
    program_pid=""
    fail "the unpacked program ended by itself (exit status $status) $*"
}
for _ in $(seq $((resume_seconds * 10))); do
    alive || died "within $resume_seconds seconds of its start"
    report_written && break
    sleep 0.1
done
job=""
if report_written; then
    for _ in $(seq $((print_seconds * 10))); do
        job=$(find "$print_server/jobs" -name "$queue-*.pdf" -print -quit)
        # The job is whole once the queue has none left.
        if [ -n "$job" ] && [ -z "$(CUPS_SERVER="$print_server/cups.sock" lpstat -o "$queue")" ]; then
            break
        fi
        job=""
        alive || died "after writing its report"
        sleep 0.1
    done
    [ -n "$job" ] || {
        cat "$scratch/program.out" >&2
        fail "the program ran a report but printed nothing on $queue within $print_seconds seconds"
    }
    text=$(pdftotext -layout "$job" -) || fail "$job: not a readable PDF"
    for expected_text in "Package Check Cup" "M21E"; do
        [[ $text == *"$expected_text"* ]] || fail "$job: the printed page lacks \"$expected_text\""
    done
    echo "ran a report and printed it: $(pdfinfo "$job" | sed -n 's/^Pages: *//p') page(s) on $queue"
else
    cat "$scratch/program.out" >&2
    fail "the program resumed periodic printing but ran no report within $resume_seconds seconds"
fi

while ((SECONDS - started < stay_up_seconds)); do
    alive || died "within $stay_up_seconds seconds of its start"
    sleep 0.1
done

errors=$(grep -Ei 'fail|error|fatal|cannot|could not|abort|segmentation' "$scratch/program.out" || true)
if [ -n "$errors" ]; then
    cat "$scratch/program.out" >&2
    fail "the unpacked program wrote errors:"$'\n'"$errors"
fi
echo "the unpacked program stayed up and wrote no errors"
step "package checked in $SECONDS s"
