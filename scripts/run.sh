#!/usr/bin/env bash
# Installs what is needed, builds the viewer and runs it from the repository root, which
# holds ryv.fx and data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j"$(nproc)"
if [ ! -x build/viewer/viewer ]; then
    echo "run: the viewer program is not built yet; the libraries and tests are." >&2
    exit 1
fi
exec build/viewer/viewer
