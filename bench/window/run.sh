#!/usr/bin/env bash
# Big pastes in the real window: times Ctrl+V of 100,000 and 1,000,000 codes
# into the input box and the click on 変換, and records the window's peak and
# final memory, under Xvfb with the xcb platform (bench/window/measure.py does
# the measuring). Beside them, `window_bench --floor` times Qt's own
# setPlainText of the same texts in one process.
#
# Usage: bench/window/run.sh [BUILD_DIR]   (default: build-bench)
# Environment: RUNS (default 5), LINES (default "100000 1000000"),
#   KEN_ALL (default ../shared/data/KEN_ALL.CSV), WORK (default
#   BUILD_DIR/window-bench), VERIFY=1 to copy Text2 out after each click
#   and print its line count and checksum, FLOOR=0 to leave out the floor.
# BUILD_DIR is configured (Release, benchmarks on) when it does not exist yet.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
ken_all="$(realpath "${KEN_ALL:-$root/../shared/data/KEN_ALL.CSV}")"
work="${WORK:-$build/window-bench}"
runs="${RUNS:-5}"
lines="${LINES:-100000 1000000}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELBIN_BUILD_BENCH=ON \
    >/dev/null
fi
cmake --build "$build" --target quelbin quelbin-cli window_bench >/dev/null

mkdir -p "$work/data"
if [[ ! -f "$work/data/zip.dat" ]]; then
  cp "$ken_all" "$work/data/ken_all.csv"
  "$build/src/cli/quelbin-cli" --rebuild -q -d "$work/data" </dev/null
  rm "$work/data/ken_all.csv"  # every start loads zip.dat
fi
inputs=()
for n in $lines; do
  if [[ ! -f "$work/codes-$n.txt" ]]; then
    python3 "$root/bench/cli/make_input.py" "$ken_all" "$work/codes-$n.txt" "$n"
  fi
  inputs+=("$work/codes-$n.txt")
done

floor=()
[[ "${FLOOR:-1}" == 1 ]] && floor=(--floor "$build/bench/window_bench")
verify=()
[[ "${VERIFY:-0}" == 1 ]] && verify=(--verify)

echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $(git -C "$root" rev-parse --short HEAD)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  python3 "$here/measure.py" --quelbin "$build/src/app/quelbin" --data "$work/data" \
  --runs "$runs" "${floor[@]}" "${verify[@]}" "${inputs[@]}"
