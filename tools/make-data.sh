#!/usr/bin/env bash
# Regenerates data/: dragon and bunny (.obj, .mtl, .bmp) and data/comparison.png, from the
# full-resolution scans in the folder given (default: ../shared/data/scans beside the
# repository).
set -euo pipefail
cd "$(dirname "$0")/.."
scans=${1:-../shared/data/scans}
bash tools/install-tool-deps.sh
cmake -S tools/datagen -B build-tools -DCMAKE_BUILD_TYPE=Release > build-tools.configure.log
cmake --build build-tools -j"$(nproc)"
./build-tools/datagen "$scans" data --comparison data/comparison.png
