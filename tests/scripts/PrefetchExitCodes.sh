#!/bin/bash
# The built prefetch program, run as a process from a folder of its own: 999 when the
# JV-Link control cannot be created, 33 when it can (whatever the day). A process
# status keeps the low 8 bits of the code, so 999 arrives as 231.
set -uo pipefail
program="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
cp "$program" "$tmp/HOOFVIEWSERVICE"
mkdir -p "$tmp/Simulator" "$tmp/feed/JV"

run() # run <presence> <expected exit code>
{
    printf '[JVLink]\nPresence=%s\nDownloadPolls=0\nFeedFolder=%s\n' "$1" "$tmp/feed/JV" >"$tmp/Simulator/Simulator.ini"
    timeout 120 "$tmp/HOOFVIEWSERVICE" </dev/null >"$tmp/out" 2>&1
    local got=$?
    if [ "$got" -ne "$2" ]; then
        echo "FAILED: presence $1 gave exit $got, not $2"; cat "$tmp/out"; fail=1
    else
        echo "ok: presence $1 exits $2"
    fi
}

run absent $((999 % 256))
run failing $((999 % 256))
run present 33
[ "$fail" -eq 0 ] && echo "3 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$fail"
