#!/bin/bash
# The include check passes on the real tree and on a small well-layered tree, and
# fails on each kind of wrong include.
set -uo pipefail
check="$1"
real_src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0

expect() # expect <0|1> <what> <src folder>
{
    "$check" "$3" >"$tmp/out" 2>&1
    local got=$?
    [ "$got" -ne 0 ] && got=1
    if [ "$got" -ne "$1" ]; then
        echo "FAILED: $2 (exit $got)"; cat "$tmp/out"; fail=1
    else
        echo "ok: $2"
    fi
}

make_tree()
{
    rm -rf "$tmp/src"
    mkdir -p "$tmp/src/platform" "$tmp/src/foundation" "$tmp/src/store" "$tmp/src/races" "$tmp/src/frame"
    printf '#include <string>\n#include "platform/IniFile.h"\n' >"$tmp/src/platform/IniFile.cpp"
    printf '#include "platform/IniFile.h"\n#include "foundation/UnitSjis.h"\n' >"$tmp/src/foundation/ClassConfig.cpp"
    printf '#include "foundation/ClassConfig.h"\n' >"$tmp/src/store/StoreFile.h"
    printf '#include "store/StoreFile.h"\n#include "foundation/UnitOpeners.h"\n' >"$tmp/src/races/ClassRace.cpp"
    printf '#include "races/ClassRace.h"\n#include "store/StoreFile.h"\n' >"$tmp/src/frame/FormMain.cpp"
}

expect 0 "the real tree" "$real_src"
make_tree
expect 0 "a well-layered tree" "$tmp/src"

make_tree
printf '#include "frame/FormMain.h"\n' >>"$tmp/src/races/ClassRace.cpp"
expect 1 "a window including the frame" "$tmp/src"

make_tree
printf '  #  include "foundation/ClassConfig.h"\n' >>"$tmp/src/platform/IniFile.cpp"
expect 1 "the platform including the program" "$tmp/src"

make_tree
printf '#include "races/ClassRace.h"\n' >>"$tmp/src/store/StoreFile.h"
expect 1 "the store including a view" "$tmp/src"

make_tree
mkdir -p "$tmp/src/prefetch"
printf '#include "frame/FormMain.h"\n' >"$tmp/src/prefetch/ClassPrefetch.cpp"
expect 1 "a program including another of the same rank" "$tmp/src"

make_tree
mkdir -p "$tmp/src/extras"
printf '#include "store/StoreFile.h"\n' >"$tmp/src/extras/Extra.cpp"
expect 1 "a folder outside the order" "$tmp/src"

exit "$fail"
