#!/usr/bin/env bash
# Times quelbin-cli against the real postal list with hyperfine:
#   1. 1,000,000 codes, cold start included (zip.dat loaded, then converted);
#   2. the same codes through a plain Python 3 script (csv module and a dict);
#   3. a cold start with empty input (zip.dat loaded, nothing converted);
#   4. iconv decoding zip.dat, which is all that a load must at least do.
# Builds a Release quelbin-cli of its own, makes zip.dat from the real list and
# the input codes (fixed seed) once, and writes hyperfine's table to
# $work/results.md.
#
# Usage: bench/cli/run.sh [KEN_ALL.CSV]   (environment: RUNS, WORK)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
ken_all="$(realpath "${1:-$root/../shared/data/KEN_ALL.CSV}")"
work="${WORK:-$root/build-bench-cli/work}"
runs="${RUNS:-20}"
python="$(python3 -c 'import sys; print(sys.executable)')"  # past any shim

cmake -S "$root" -B "$root/build-bench-cli" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUELBIN_BUILD_GUI=OFF -DQUELBIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench-cli" --target quelbin-cli >/dev/null
cli="$root/build-bench-cli/src/cli/quelbin-cli"

mkdir -p "$work/data"
if [[ ! -f "$work/data/zip.dat" ]]; then
  ln -sf "$ken_all" "$work/data/ken_all.csv"
  "$cli" -q -d "$work/data" </dev/null
  rm "$work/data/ken_all.csv"  # from here on, every start loads zip.dat
fi
if [[ ! -f "$work/codes.txt" ]]; then
  "$python" "$here/make_input.py" "$ken_all" "$work/codes.txt"
fi

echo "quelbin-cli: $("$cli" --version), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "zip.dat: $(wc -l <"$work/data/zip.dat") records; input: $(wc -l <"$work/codes.txt") codes"
hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$work/results.md" \
  -n "quelbin-cli, 1,000,000 codes" "$cli -d $work/data $work/codes.txt" \
  -n "python3 convert.py, 1,000,000 codes" "$python $here/convert.py $ken_all $work/codes.txt" \
  -n "quelbin-cli, empty input" "$cli -d $work/data /dev/null" \
  -n "iconv -f CP932 -t UTF-8 zip.dat" "iconv -f CP932 -t UTF-8 $work/data/zip.dat"
echo "hyperfine's table: $work/results.md"
