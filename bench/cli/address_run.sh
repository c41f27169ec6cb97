#!/usr/bin/env bash
# The address search (quelbin-cli --address) on the real lists:
#   1. accuracy by category on make_cases.py tables of SEEDS (bench/address_accuracy.py);
#   2. speed: 1,000,000 addresses (every address of those tables, repeated) in one
#      run, start-up included, and the start-up alone, with hyperfine; peak memory
#      with /usr/bin/time.
# The data directory holds the lists as downloaded (ken_all.zip, jigyosyo.zip);
# the address book is built once before timing.
#
# Usage: bench/cli/address_run.sh [DATA_DIR]   (environment: RUNS, WORK, SEEDS)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/book_folder.sh"
root="$(cd "$here/../.." && pwd)"
data="$(realpath "${1:-$root/../shared/data}")"
cases="$root/../shared/address-cases/make_cases.py"
work="${WORK:-$root/build-bench-cli/work}"
runs="${RUNS:-10}"
seeds="${SEEDS:-1 2 3}"
build="$root/build-bench-cli"
cli="$build/src/cli/quelbin-cli"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELBIN_BUILD_GUI=OFF \
    -DQUELBIN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target quelbin-cli >/dev/null

book="$work/address-book"
book_folder "$cli" "$book" "$data/ken_all.zip" "$data/jigyosyo.zip"

echo "## accuracy"
: >"$work/addresses.txt"
for seed in $seeds; do
  python3 "$cases" --data "$data" --seed "$seed" --out "$work/cases-$seed.tsv" >/dev/null
  echo "### seed $seed"
  python3 "$root/bench/address_accuracy.py" "$cli" "$book" "$work/cases-$seed.tsv"
  tail -n +2 "$work/cases-$seed.tsv" | cut -f3 >>"$work/addresses.txt"
done

python3 - "$work/addresses.txt" "$work/addresses-1m.txt" <<'PY'
import sys
lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    for i in range(1_000_000):
        f.write(lines[i % len(lines)] + '\n')
PY

echo "## speed"
hyperfine --warmup 1 --runs "$runs" \
  -n "start-up alone" "$cli -q -d $book --address < /dev/null > /dev/null" \
  -n "1,000,000 addresses" "$cli -q -d $book --address $work/addresses-1m.txt > /dev/null"
/usr/bin/time -f "1,000,000 addresses: %e s, peak %M KB" \
  "$cli" -q -d "$book" --address "$work/addresses-1m.txt" >/dev/null
