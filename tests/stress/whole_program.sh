#!/usr/bin/env bash
# The whole program under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
#
# 1. From the repository's own ryv.fx and data/: load the dragon and the bunny alternately
#    100 times with A and B, switch the three render modes, quit with Esc.
# 2. With broken inputs in a working directory of their own: a normal map that is
#    truncated, one that lies about its size, one that is a PNG under a .bmp name; an effect
#    file that is empty, one of binary bytes, one whose techniques have other names. Each run
#    dismisses the box the documentation names (if any), loads both models, switches the
#    modes and quits with Esc.
#
# Every run must end with exit code 0, print no sanitizer report, leak nothing, and leave no
# GL object alive. Needs xvfb-run (or an X display) and xdotool.
#
#   whole_program.sh VIEWER REPOSITORY
set -uo pipefail
# on an X server of its own, so that no other window takes the keys
if [ -z "${WHOLE_PROGRAM_OWN_DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    WHOLE_PROGRAM_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
viewer=$(realpath "$1")
repository=$(realpath "$2")
loads=${WHOLE_PROGRAM_LOADS:-100}
title=REZadE3Z9

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repository/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export VIEWER_REPORT_GL_OBJECTS=1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# "id width" of each top-level window whose name is exactly $1.
windows_named() {
    xwininfo -root -children 2>/dev/null | awk -v name="\"$1\":" '
        index($0, " " name " ") && match($0, / [0-9]+x[0-9]+[+-]/) {
            print $1, substr($0, RSTART + 1, index(substr($0, RSTART + 1), "x") - 1)
        }'
}

# The viewer's main window once it is mapped (boxes captioned alike are small).
main_window() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        local found
        found=$(windows_named "$title" | awk '$2 >= 400 { print $1; exit }')
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# Presses Return in each box of the caption until none is left; prints how many it closed.
dismiss_boxes() {
    local caption=$1 closed=0 deadline=$((SECONDS + 30))
    while [ $SECONDS -lt $deadline ]; do
        local boxes
        boxes=$(windows_named "$caption" | awk '{ print $1 }')
        [ -z "$boxes" ] && break
        for b in $boxes; do
            timeout 5 xdotool windowfocus --sync "$b" 2>/dev/null
            xdotool key --window "$b" Return 2>/dev/null
            closed=$((closed + 1))
        done
        sleep 1
    done
    echo "$closed"
}

# run NAME WORKDIR KEYS EXPECTED_BOXES: starts the viewer in WORKDIR, closes the expected
# "Fx Compile Error" boxes, types KEYS into the main window, and checks the end.
run() {
    local name=$1 workdir=$2 keys=$3 boxes=$4
    [[ -n "${WHOLE_PROGRAM_ONLY:-}" && ! $name =~ $WHOLE_PROGRAM_ONLY ]] && return
    local log="$scratch/$name.log" start=$SECONDS problem=""
    (cd "$workdir" && exec "$viewer") > "$log" 2>&1 &
    pid=$!

    # the compile error box holds start-up until it is dismissed
    if [ "$boxes" -gt 0 ]; then
        local deadline=$((SECONDS + 60))
        until [ -n "$(windows_named 'Fx Compile Error')" ]; do
            if [ $SECONDS -ge $deadline ] || ! kill -0 "$pid" 2>/dev/null; then
                problem="no Fx Compile Error box"
                break
            fi
            sleep 0.2
        done
        sleep 0.5
        [ -z "$problem" ] && [ "$(dismiss_boxes 'Fx Compile Error')" -lt 1 ] && problem="box stayed"
    fi

    local window=""
    if [ -z "$problem" ]; then
        window=$(main_window 120) || problem="no main window"
    fi
    if [ -z "$problem" ]; then
        timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null
        # keys one by one, in order: each load runs before the next key is taken
        xdotool key --window "$window" --delay 20 $keys Escape 2>/dev/null ||
            problem="xdotool could not type"
    fi

    # the end: Esc quits with code 0 (a run that went wrong is stopped at once)
    local deadline=$((SECONDS + 600)) code
    [ -n "$problem" ] && deadline=$SECONDS
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        problem="${problem:-did not end after Esc}"
    fi
    wait "$pid"
    code=$?
    [ "$code" -ne 0 ] && problem="${problem:-exit code $code}"
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: ' "$log" &&
        problem="${problem:-sanitizer report}"
    local count
    count=$(sed -n 's/^live GL objects at exit: //p' "$log" | tail -n 1)
    [ "$count" != "0" ] && problem="${problem:-live GL objects at exit: ${count:-none printed}}"

    if [ -n "$problem" ]; then
        echo "FAIL $name: $problem ($((SECONDS - start)) s, exit code $code, GL objects ${count:-?})"
        tail -n 40 "$log"
        failures=$((failures + 1))
    else
        echo "ok   $name: $((SECONDS - start)) s, exit code 0, no leak, no sanitizer report, GL objects at exit 0"
    fi
}

# A working directory with the repository's effect and data, to be broken in one place.
workdir_copy() {
    local dir="$scratch/$1"
    mkdir -p "$dir/data"
    cp "$repository/ryv.fx" "$dir/"
    cp "$repository"/data/*.obj "$repository"/data/*.mtl "$repository"/data/*.bmp "$dir/data/"
    echo "$dir"
}

# 1. the repository's data, loaded again and again, every mode in between
keys=""
for ((i = 0; i < loads; i += 2)); do
    keys+="a b "
    [ $((i % 20)) -eq 0 ] && keys+="1 2 3 "
done
run loads "$repository" "$keys 2 3 1" 0

# 2. broken normal maps (the dragon's; the bunny stays sound)
dir=$(workdir_copy truncated_bmp)
head -c 70000 "$repository/data/dragon.bmp" > "$dir/data/dragon.bmp"
run truncated_normal_map "$dir" "b a 2 3 1 b a" 0

dir=$(workdir_copy lying_bmp)
python3 - "$dir/data/dragon.bmp" <<'EOF'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read()[:4096])
struct.pack_into("<ii", data, 18, 16384, -16384)  # a size the file cannot hold
open(path, "wb").write(data)
EOF
run lying_normal_map "$dir" "b a 2 3 1 b a" 0

dir=$(workdir_copy png_as_bmp)
convert "$repository/data/dragon.bmp" -resize 64x64 "png:$dir/data/dragon.bmp"
run png_named_bmp "$dir" "b a 2 3 1 b a" 0

# 2. broken effect files: a box when the compiler has something to say, frames without it
dir=$(workdir_copy empty_effect)
: > "$dir/ryv.fx"
run empty_effect "$dir" "b a 2 3 1" 1

dir=$(workdir_copy binary_effect)
head -c 4096 "$repository/data/dragon.bmp" > "$dir/ryv.fx"
run binary_effect "$dir" "b a 2 3 1" 1

dir=$(workdir_copy renamed_techniques)
sed -e 's/technique VuzozoDudizi11/technique Other1/' -e 's/technique Gouraud/technique Other2/' \
    -e 's/technique Normals/technique Other3/' "$repository/ryv.fx" > "$dir/ryv.fx"
run missing_techniques "$dir" "b a 2 3 1" 0

if [ $failures -gt 0 ]; then
    echo "whole program: $failures run(s) failed"
    exit 1
fi
echo "whole program: every run ended cleanly"
