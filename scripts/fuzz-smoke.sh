#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz, -DVIEWER_FUZZ=ON) and runs each one
# for a bounded time on a copy of its committed seed corpus, all at once. Fails when a target
# finds a crash, a leak, a timeout or an out-of-memory input; the input is kept under
# build-fuzz/findings/<target>/.
#
#   bash scripts/fuzz-smoke.sh            60 s per target
#   FUZZ_SECONDS=600 bash scripts/fuzz-smoke.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz

cmake -S . -B "$dir" -DVIEWER_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }

# one target per fuzz/<name>/ folder: <name>_fuzzer, its corpus in fuzz/<name>/corpus
targets=()
for folder in fuzz/*/; do
    name=$(basename "$folder")
    [ -f "$folder/CMakeLists.txt" ] && [ -d "$folder/corpus" ] && targets+=("$name")
done
cmake --build "$dir" -j"${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzzer}"

pids=()
for name in "${targets[@]}"; do
    work="$dir/corpus/$name"
    findings="$dir/findings/$name"
    rm -rf "$work" "$findings"
    mkdir -p "$work" "$findings"
    options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
             -artifact_prefix="$findings/")
    [ -f "fuzz/$name/$name.dict" ] && options+=(-dict="fuzz/$name/$name.dict")
    "$dir/fuzz/$name/${name}_fuzzer" "${options[@]}" "$work" "fuzz/$name/corpus" \
        > "$dir/fuzz-$name.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$dir/fuzz-$name.log" | awk '{print $2}')
        echo "fuzz $name: ${seconds} s, ${runs:-?} inputs, no finding"
    else
        echo "fuzz $name: FINDING (log $dir/fuzz-$name.log, input in $dir/findings/$name/)"
        tail -n 60 "$dir/fuzz-$name.log"
        status=1
    fi
done
exit $status
