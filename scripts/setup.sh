#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and
# benchmarking Quelbin needs. Idempotent; as another user than root it asks
# for root through sudo, and only when a package is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  fonts-ipafont-gothic fontconfig
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  libsqlite3-dev libarchive-dev libssl-dev nlohmann-json3-dev libicu-dev
  libexpat1-dev libxlsxwriter-dev python3-openpyxl
  hyperfine python3 parallel
  xvfb xauth xclip xdotool x11-utils imagemagick
  help2man desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
