#!/usr/bin/env bash
# Installs what is needed, builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both builds under a virtual X server;
# checks that every package the programs and tests need is in the install script. Every stage
# runs even when one before it failed, so that one run shows every failure; the exit status is
# that of the first stage that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
jobs=$(nproc)
failed=()

run_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" -j"$jobs" || return 1
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

# intercept_tls_get_addr=0: the leak check does not follow the dynamic TLS blocks of the
# libraries GL loads, whose records sometimes crashed LeakSanitizer's tracer at a display test's
# exit; what those libraries keep is suppressed anyway.
sanitizer_build() {
    ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON
}

stage() {
    local name=$1; shift
    "$@" || { echo "test.sh: $name failed" >&2; failed+=("$name"); }
}

mkdir -p build build-asan
stage "plain build and tests" run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "package check" xvfb-run -a -s "-screen 0 1280x1024x24" python3 scripts/check-packages.py build
stage "sanitizer build and tests" sanitizer_build
if [ -x scripts/fuzz-smoke.sh ]; then stage "fuzzing" bash scripts/fuzz-smoke.sh; fi

if [ ${#failed[@]} -gt 0 ]; then
    printf 'test.sh: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "test.sh: every stage passed"
