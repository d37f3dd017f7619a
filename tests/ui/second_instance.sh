#!/bin/bash
# A second start of the application while one runs: it says so and exits with 1, the first keeps
# running; once the first has ended (killed, its lock left behind) the next start runs normally.
set -u
app=$1
lock="$XDG_RUNTIME_DIR/quorvane.lock"
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
first=
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null
    wait
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

rm -f "$lock"
"$app" >"$home/first.log" 2>&1 &
first=$!
until [ -s "$lock" ]; do
    kill -0 "$first" 2>/dev/null || fail "the first instance ended: $(cat "$home/first.log")"
    sleep 0.05
done

"$app" >"$home/second.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "the second instance exited with $code"
grep -qx "Quorvane is already running." "$home/second.log" || fail "the second instance said: $(cat "$home/second.log")"
kill -0 "$first" 2>/dev/null || fail "the first instance did not keep running"

kill -KILL "$first"
wait "$first" 2>/dev/null
first=
[ -e "$lock" ] || fail "a killed instance left no lock behind (the takeover goes untested)"
"$app" --smoke-test >"$home/third.log" 2>&1 || fail "a start after the first ended failed: $(cat "$home/third.log")"
echo "PASS"
