#!/bin/bash
# A second start of the application while one runs: it says so and exits with 1, the first keeps
# running, also when the second starts from a shell without XDG_RUNTIME_DIR under another home whose
# settings name the same documents folder (the one-instance lock lives beside the database files);
# once the first has ended (killed, its lock left behind) the next start runs normally, and so does a
# start that finds other text saved over the lock; and a start whose documents folder cannot hold the
# lock, or holds a stale one it cannot remove, starts anyway and says so in its log.
set -u
app=$1
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
lock="$HOME/Documents/.quorvane.lock"
first=
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null
    wait
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$app" >"$home/first.log" 2>&1 &
first=$!
until [ -s "$lock" ]; do
    kill -0 "$first" 2>/dev/null || fail "the first instance ended: $(cat "$home/first.log")"
    sleep 0.05
done

# A start that wrongly runs beside the first would never end: 124 after 20 s says so.
timeout 20 "$app" >"$home/second.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "the second instance exited with $code"
grep -qx "Quorvane is already running." "$home/second.log" || fail "the second instance said: $(cat "$home/second.log")"

# Another home and no runtime directory (a cron job, an su shell), the same documents folder.
other="$home/other"
mkdir -p "$other/.config"
echo "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"" >"$other/.config/user-dirs.dirs"
env -u XDG_RUNTIME_DIR HOME="$other" XDG_CONFIG_HOME="$other/.config" XDG_DATA_HOME="$other/.local/share" \
    XDG_CACHE_HOME="$other/.cache" timeout 20 "$app" >"$home/other.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "a start from another home and runtime folder exited with $code: $(cat "$home/other.log")"
grep -qx "Quorvane is already running." "$home/other.log" || fail "that start said: $(cat "$home/other.log")"
kill -0 "$first" 2>/dev/null || fail "the first instance did not keep running"

kill -KILL "$first"
wait "$first" 2>/dev/null
first=
[ -e "$lock" ] || fail "a killed instance left no lock behind (the takeover goes untested)"
"$app" --smoke-test >"$home/third.log" 2>&1 || fail "a start after the first ended failed: $(cat "$home/third.log")"

# Other text saved over the lock a while ago: no instance holds it.
echo "notes" >"$lock"
touch -d "1 minute ago" "$lock"
"$app" --smoke-test >"$home/replaced.log" 2>&1 || fail "a start after the lock was replaced failed: $(cat "$home/replaced.log")"

# A stale lock in a folder that has become read-only (root may write into any folder).
if [ "$(id -u)" -ne 0 ]; then
    echo "notes" >"$lock"
    touch -d "1 minute ago" "$lock"
    chmod a-w "$HOME/Documents"
    "$app" --smoke-test >"$home/read-only.log" 2>&1
    code=$?
    chmod u+w "$HOME/Documents"
    [ "$code" -eq 0 ] || fail "a start beside a stale lock it cannot remove failed: $(cat "$home/read-only.log")"
    grep -q "\[App\] started without the one-instance lock: " "$home/read-only.log" \
        || fail "a start beside a stale lock it cannot remove did not say so: $(cat "$home/read-only.log")"
fi

# A documents folder that cannot be made (its parent is a file, which even root cannot write into).
blocked="$home/blocked"
mkdir -p "$blocked/.config"
touch "$blocked/file"
echo "XDG_DOCUMENTS_DIR=\"$blocked/file/Documents\"" >"$blocked/.config/user-dirs.dirs"
XDG_CONFIG_HOME="$blocked/.config" "$app" --smoke-test >"$home/blocked.log" 2>&1 \
    || fail "a start whose lock cannot be made failed: $(cat "$home/blocked.log")"
grep -q "\[App\] started without the one-instance lock: " "$home/blocked.log" \
    || fail "a start whose lock cannot be made did not say so: $(cat "$home/blocked.log")"
echo "PASS"
