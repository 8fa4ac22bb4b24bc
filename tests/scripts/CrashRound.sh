#!/bin/bash
# A short round of the import crash test: a set-up of a week of both services, then the
# weekly imports of the next week, each import killed at random moments, then the same
# with a few power cuts, then kills followed by a power cut after the run again. Usage: CrashRound.sh <tools folder> <kills> [power cuts]
set -euo pipefail
tools="$1"
# HOOF_CRASH_KILLS (the sanitizer build) takes the place of the count given; the
# power-cut layer is preloaded, which a sanitizer's runtime refuses: no cuts there.
kills="${HOOF_CRASH_KILLS:-${2:-6}}"
if [ -n "${HOOF_CRASH_KILLS:-}" ]; then cuts=0; else cuts="${3:-3}"; fi
work="$(mktemp -d "${TMPDIR:-/tmp}/hoof-crash-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tools/hoofgen" --date 20240106 --days 7 --out "$work/setup" > /dev/null
"$tools/hoofgen" --date 20240113 --days 7 --out "$work/week" > /dev/null
steps="central:setup@$work/setup,local:setup@$work/setup,central@$work/week,local@$work/week"
"$tools/hoofcrash" --feed "$work/setup" --work "$work/run" --kills "$kills" --seed 16 \
    --steps "$steps" --hoofimport "$tools/hoofimport"
if [ "$cuts" -gt 0 ]; then
    "$tools/hoofcrash" --feed "$work/setup" --work "$work/cut" --kills "$cuts" --seed 16 --steps "$steps" \
        --hoofimport "$tools/hoofimport" --mode powercut --powercut "$tools/libhoofpowercut.so"
    # The end of a set-up (write-back, merge, index rebuild, the from-time) syncs many
    # files side by side: two more cuts land there.
    "$tools/hoofcrash" --feed "$work/setup" --work "$work/cut-end" --kills 2 --seed 17 \
        --steps "central:setup@$work/setup,local:setup@$work/setup" --events -20--1 \
        --hoofimport "$tools/hoofimport" --mode powercut --powercut "$tools/libhoofpowercut.so"
    # A kill as the weekly central import saves its list stamp (its write-back and merge
    # written, not yet synced), the import run again, then a power cut: the run again
    # must have synced what it found in place before its refuges went.
    "$tools/hoofcrash" --feed "$work/setup" --work "$work/kill-cut" --kills 2 --seed 18 --steps "$steps" \
        --only 3 --event-path Temp/ComboLists.stamp --mode killcut \
        --hoofimport "$tools/hoofimport" --powercut "$tools/libhoofpowercut.so"
fi
