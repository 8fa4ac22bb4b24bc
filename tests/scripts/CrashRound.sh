#!/bin/bash
# A short round of the import crash test: a one-day feed, a few kills of the central
# and the local import. Usage: CrashRound.sh <tools folder> <kills>
set -euo pipefail
tools="$1"
# HOOF_CRASH_KILLS (the sanitizer build) takes the place of the count given.
kills="${HOOF_CRASH_KILLS:-${2:-6}}"
work="$(mktemp -d "${TMPDIR:-/tmp}/hoof-crash-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tools/hoofgen" --date 20240106 --days 1 --out "$work/feed" > /dev/null
"$tools/hoofcrash" --feed "$work/feed" --work "$work/run" --kills "$kills" --seed 16 \
    --steps central,local --hoofimport "$tools/hoofimport"
