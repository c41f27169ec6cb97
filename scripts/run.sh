#!/usr/bin/env bash
# Installs what Quelbin needs, builds it, and starts the window in the
# working directory. When that directory holds neither zip.dat nor
# ken_all.csv, the window starts on a copy of the sample list instead, in
# build-release/sample-run/ (the first start imports it, later ones load its zip.dat).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
workdir="$(pwd)"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUELBIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release"

has_data() {
  find "$1" -maxdepth 1 -type f \( -iname zip.dat -o -iname ken_all.csv \) | grep -q .
}
if ! has_data "$workdir"; then
  workdir="$root/build-release/sample-run"
  mkdir -p "$workdir"
  if ! has_data "$workdir"; then
    cp "$root/data/sample/ken_all.csv" "$workdir/"
  fi
  echo "No zip.dat or ken_all.csv here; starting on the sample list in $workdir"
fi

cd "$workdir"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found; starting the window on a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a "$root/build-release/src/app/quelbin" "$@"
fi
exec "$root/build-release/src/app/quelbin" "$@"
