#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Safe to run again; uses sudo when not run as root. With --list it prints the list and
# installs nothing; with package names it installs those instead of the list.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri libepoxy-dev
  glslang-dev glslang-tools libspirv-cross-c-shared-dev spirv-cross
  libpng-dev libjpeg-dev zlib1g-dev
  libfontconfig-dev libfreetype-dev fonts-dejavu-core
  xvfb xauth xdotool x11-utils x11-apps imagemagick xfonts-base
  libtinyobjloader-dev
)

if [ "${1:-}" = --list ]; then printf '%s\n' "${packages[@]}"; exit 0; fi
if [ $# -gt 0 ]; then packages=("$@"); fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
