#!/usr/bin/env bash
# Installs the Debian packages that the data generator (tools/datagen) needs on top of the
# project's own. The tool is not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/install-deps.sh build-essential cmake pkg-config \
    libmeshoptimizer-dev libembree-dev zlib1g-dev libpng-dev
