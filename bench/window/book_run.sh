#!/usr/bin/env bash
# Big pastes in the address-book window (quelbin --book) on a real display:
# times Ctrl+V of 100,000 and 1,000,000 codes to the last row answered and
# shown (「N 件 完了」), records the window's peak and final memory and,
# separately, the clipboard transfer, under Xvfb with the xcb platform
# (bench/window/book_measure.py does the measuring). The data folder holds
# the postal service's ken_all.zip and jigyosyo.zip as downloaded; the first
# start builds quelbin.sqlite beside them, before any run is timed.
#
# Usage: bench/window/book_run.sh [BUILD_DIR]   (default: build-bench)
# Environment: RUNS (default 5), LINES (default "100000 1000000"),
#   DATA (default ../shared/data), WORK (default BUILD_DIR/book-bench),
#   VERIFY=1 to copy the grid out after each paste and compare it with
#   quelbin-cli's rows.
# BUILD_DIR is configured (Release, benchmarks on) when it does not exist yet.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
data="$(realpath "${DATA:-$root/../shared/data}")"
work="${WORK:-$build/book-bench}"
runs="${RUNS:-5}"
lines="${LINES:-100000 1000000}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELBIN_BUILD_BENCH=ON \
    >/dev/null
fi
cmake --build "$build" --target quelbin quelbin-cli >/dev/null

mkdir -p "$work/data"
for list in ken_all.zip jigyosyo.zip; do
  [[ -f "$work/data/$list" ]] || cp "$data/$list" "$work/data/$list"
done
"$build/src/cli/quelbin-cli" -q -d "$work/data" --offices </dev/null >/dev/null  # the store
inputs=()
for n in $lines; do
  if [[ ! -f "$work/codes-$n.txt" ]]; then
    python3 "$root/bench/cli/make_input.py" "$data/KEN_ALL.CSV" "$work/codes-$n.txt" "$n"
  fi
  inputs+=("$work/codes-$n.txt")
done

verify=()
[[ "${VERIFY:-0}" == 1 ]] && verify=(--verify --cli "$build/src/cli/quelbin-cli")

echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $(git -C "$root" rev-parse --short HEAD)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  python3 "$here/book_measure.py" --quelbin "$build/src/app/quelbin" --data "$work/data" \
  --runs "$runs" "${verify[@]}" "${inputs[@]}"
