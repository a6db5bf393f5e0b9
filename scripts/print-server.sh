#!/usr/bin/env bash
# A private CUPS scheduler with capture queues, beside any system one:
#
#   print-server.sh start DIR [QUEUE...]   start it in DIR (queues default to
#                                          Vesk_A Vesk_B Vesk_C)
#   print-server.sh stop DIR               stop it
#
# Clients reach it with CUPS_SERVER=DIR/cups.sock. Every queue keeps each job
# byte for byte as DIR/jobs/QUEUE-JOBID.pdf (see capture-backend); start
# empties that folder.
set -euo pipefail

usage() {
    echo "usage: $0 start DIR [QUEUE...] | stop DIR" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
dir=$2
shift 2
scripts=$(cd "$(dirname "$0")" && pwd)

stop_server() {
    local pidfile="$dir/cupsd.pid"
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -f "$pidfile" "$dir/cups.sock"
}

write_config() {
    local user group system_group
    if [ "$(id -u)" -eq 0 ]; then
        # cupsd refuses to run its helpers as root.
        user=lp group=lp system_group=root
    else
        user=$(id -un) group=$(id -gn) system_group=$(id -gn)
    fi

    cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
WebInterface no
Browsing No
LogLevel warn
MaxJobs 0
# Jobs stay known once they end, as on a desktop, so the program can tell
# a completed job from a cancelled one; their files go at once.
PreserveJobHistory Yes
PreserveJobFiles No
# A queue whose error policy is retry-job tries a failed job again soon, and
# for as long as a test keeps its device failing.
JobRetryInterval 2
JobRetryLimit 100000
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF

    cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
ServerBin $dir/serverbin
CacheDir $dir/cache
StateDir $dir/state
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
DataDir /usr/share/cups
User $user
Group $group
SystemGroup $system_group
CONF
}

# CUPS looks for backends, filters and the rest under one ServerBin: ours
# holds the capture backend and links everything else to the system's.
make_server_bin() {
    mkdir -p "$dir/serverbin/backend"
    local entry
    for entry in /usr/lib/cups/*; do
        [ "$(basename "$entry")" = backend ] && continue
        ln -sfn "$entry" "$dir/serverbin/$(basename "$entry")"
    done
    install -m 0755 "$scripts/capture-backend" "$dir/serverbin/backend/capture"
    if [ "$(id -u)" -eq 0 ]; then
        # A backend that others cannot run is run as root, so it can write
        # wherever the caller can, whatever DIR's permissions.
        chmod 0700 "$dir/serverbin/backend/capture"
    fi
}

start_server() {
    if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && [ ! -f "$dir/cupsd.conf" ]; then
        echo "$0: $dir is not empty and holds no print server; refusing to use it" >&2
        exit 1
    fi
    stop_server
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # A fresh scheduler numbers its jobs from 1 again, so the jobs of an
    # earlier run go too rather than be overwritten one by one.
    rm -rf "$dir/cache" "$dir/state" "$dir/spool" "$dir/log" "$dir/serverbin" "$dir/jobs" \
        "$dir/printers.conf" "$dir/printers.conf.O" "$dir/classes.conf" "$dir/subscriptions.conf"
    mkdir -p "$dir/cache" "$dir/state" "$dir/spool/tmp" "$dir/log" "$dir/jobs" "$dir/ppd"
    write_config
    make_server_bin

    setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
        </dev/null >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"

    export CUPS_SERVER="$dir/cups.sock"
    for _ in $(seq 300); do
        if [ -S "$dir/cups.sock" ] && lpstat -r >/dev/null 2>&1; then
            break
        fi
        if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            echo "$0: cupsd ended at start; see $dir/log" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null >&2 || true
            exit 1
        fi
        sleep 0.1
    done
    lpstat -r >/dev/null 2>&1 || {
        echo "$0: cupsd did not answer on $dir/cups.sock" >&2
        exit 1
    }

    local queues=("$@") queue
    [ ${#queues[@]} -gt 0 ] || queues=(Vesk_A Vesk_B Vesk_C)
    for queue in "${queues[@]}"; do
        lpadmin -p "$queue" -E -v "capture:$dir/jobs" 2>&1 | grep -v 'Raw queues are deprecated' >&2 || true
        lpstat -p "$queue" >/dev/null
    done
    echo "print server running: CUPS_SERVER=$dir/cups.sock, jobs in $dir/jobs"
}

case $action in
start) start_server "$@" ;;
stop) stop_server ;;
*) usage ;;
esac
