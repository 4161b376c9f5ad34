#!/usr/bin/env bash
# Installs the Debian packages that the data generator (tools/datagen) needs on top of the
# project's own (scripts/install-deps.sh). The tool is not part of CI.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libmeshoptimizer-dev libembree-dev
  zlib1g-dev libpng-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-tool-deps: all packages present"
  exit 0
fi
echo "install-tool-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
