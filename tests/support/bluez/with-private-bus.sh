#!/bin/bash
# Usage: with-private-bus.sh COMMAND [ARGS...]
#
# Starts a private system-like D-Bus daemon, runs COMMAND with DBUS_SYSTEM_BUS_ADDRESS pointing at
# it (the tests start and stop the BlueZ stand-in on it themselves), then stops the daemon, also on
# failure, on ctest's time-out kill or on Ctrl-C. Exit status is COMMAND's. The machine's own buses
# are never reached.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

# A SIGKILLed run cannot clean up: remove what dead runs left.
for old in "${TMPDIR:-/tmp}"/quorvane-bus.*; do
    [ -f "$old/owner" ] && ! kill -0 "$(cat "$old/owner")" 2>/dev/null && rm -rf "$old"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bus.XXXXXX")
echo $$ >"$work/owner"
daemon_pid=
cmd_pid=
cleanup() {
    [ -n "$cmd_pid" ] && kill "$cmd_pid" 2>/dev/null && wait "$cmd_pid" 2>/dev/null
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
    rm -rf "$work"
}
trap 'status=$?; cleanup; exit $status' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bus="unix:path=$work/bus"
# --nofork keeps the daemon our child (ctest's time-out kill walks the process tree); pdeathsig
# ends it even if this script is SIGKILLed.
setpriv --pdeathsig KILL dbus-daemon --nofork --config-file="$here/system-bus.conf" \
    --address="$bus" --print-address=3 3>"$work/address" </dev/null 2>"$work/daemon.log" &
daemon_pid=$!
for _ in $(seq 250); do
    [ -s "$work/address" ] && break
    kill -0 "$daemon_pid" 2>/dev/null || { echo "dbus-daemon died" >&2; cat "$work/daemon.log" >&2; exit 1; }
    sleep 0.01
done
[ -s "$work/address" ] || { echo "dbus-daemon not listening after 2.5 s" >&2; exit 1; }
export DBUS_SYSTEM_BUS_ADDRESS="$bus"
unset DBUS_SESSION_BUS_ADDRESS
export QUORVANE_TEST_BUS_DIR="$work"

# In the background so that a TERM reaches the trap at once.
"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=
exit $status
