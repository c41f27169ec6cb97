#!/usr/bin/env bash
# Times quelbin-cli's richer answers (the address book) with hyperfine:
#   1. 1,000,000 codes with --columns code,prefecture,city,town, against the
#      legacy lines and the plain Python script of run.sh;
#   2. a 1,000,000-row CSV file with --csv-column, against Python's csv module
#      merely reading and writing the same file.
# Uses run.sh's Release build and input (run that first, or let this run it
# with RUNS=1), the real lists' UTF-8 edition and business codes, and builds
# the address book once before timing.
#
# Usage: bench/cli/book_run.sh [DATA_DIR]   (environment: RUNS, WORK)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/book_folder.sh"
root="$(cd "$here/../.." && pwd)"
data="$(realpath "${1:-$root/../shared/data}")"
work="${WORK:-$root/build-bench-cli/work}"
runs="${RUNS:-20}"
python="$(python3 -c 'import sys; print(sys.executable)')"
cli="$root/build-bench-cli/src/cli/quelbin-cli"

if [[ ! -x "$cli" || ! -f "$work/codes.txt" ]]; then
  RUNS=1 WORK="$work" "$here/run.sh" "$data/KEN_ALL.CSV" >/dev/null
fi
cmake --build "$root/build-bench-cli" --target quelbin-cli >/dev/null

book="$work/book"
book_folder "$cli" "$book" "$data/utf_ken_all.csv" "$data/JIGYOSYO.CSV"
if [[ ! -f "$work/orders.csv" ]]; then
  "$python" "$here/make_csv.py" "$work/codes.txt" "$work/orders.csv"
fi

echo "quelbin-cli: $("$cli" --version), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$work/book-results.md" \
  -n "quelbin-cli --columns code,prefecture,city,town, 1,000,000 codes" \
  "$cli -d $book --columns code,prefecture,city,town $work/codes.txt" \
  -n "quelbin-cli (legacy lines), 1,000,000 codes" "$cli -d $work/data $work/codes.txt" \
  -n "python3 convert.py, 1,000,000 codes" "$python $here/convert.py $data/KEN_ALL.CSV $work/codes.txt" \
  -n "quelbin-cli --csv-column 3 --header --format csv, 1,000,000 rows" \
  "$cli -d $book --csv-column 3 --header --format csv $work/orders.csv" \
  -n "python3 csv_copy.py, 1,000,000 rows" "$python $here/csv_copy.py $work/orders.csv"
echo "hyperfine's table: $work/book-results.md"
