#!/usr/bin/env bash
# Takes docs/screenshot.png, the README's picture: the window after a
# conversion of a few codes from the sample list, on a virtual X server
# (Xvfb), with the same steps as the real-display test; and
# docs/book_window.png, the address-book window with a few codes answered,
# with the steps of its display test.
# Usage: scripts/screenshot.sh [OUTPUT.png [BOOK_OUTPUT.png]];
# QUELBIN_BUILD_DIR chooses the build directory (default build-release, as
# scripts/run.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/screenshot.png}")"
book_out="$(realpath -m "${2:-$root/docs/book_window.png}")"
build="${QUELBIN_BUILD_DIR:-$root/build-release}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELBIN_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target quelbin quelbin-cli

mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" python3 "$root/tests/real_display_test.py" \
  --quelbin "$build/src/app/quelbin" --cli "$build/src/cli/quelbin-cli" \
  --sample "$root/data/sample/ken_all.csv" --screenshot "$out"
echo "Saved $out"
mkdir -p "$(dirname "$book_out")"
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" python3 "$root/tests/book_display_test.py" \
  --quelbin "$build/src/app/quelbin" --cli "$build/src/cli/quelbin-cli" \
  --sample "$root/data/sample/ken_all.csv" --screenshot "$book_out"
echo "Saved $book_out"
