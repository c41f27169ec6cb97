#!/usr/bin/env bash
# The richer answers against their floors on this machine (the small programs
# of ../shared/bench-floors that do only the unavoidable work), and the
# output's forms against one another:
#   1. --columns code,prefecture,city,town, 1,000,000 codes, against floor_rows;
#   2. --csv-column 3 --header --format csv on a 1,000,000-row file
#      (make_csv.py), against floor_csv;
#   3. code page 932 output against UTF-8 output of the same run: the
#      1,000,000 codes; the CSV file; the CSV file with three characters that
#      code page 932 lacks in every row (--replace, so many "?");
#   4. JSON Lines against TSV of the same 1,000,000 codes.
# Each command and the one it is measured against run in one hyperfine call,
# ROUNDS times over; the table gives, for each, the median over the rounds of
# hyperfine's mean CPU time (user + system) and of the ratio. The codes come
# from a file through `sh -c` for both sides of the floor_rows pair.
#
# Uses run.sh's Release build and input (made when missing), the real lists'
# UTF-8 edition and business codes (an address book built once in
# $WORK/book); the floors are built from ../shared/bench-floors into
# $WORK/floors.
#
# Usage: bench/cli/answer_floors.sh [DATA_DIR]
#   environment: RUNS (per hyperfine call, 10), ROUNDS (5), WORK, CLI (the
#   quelbin-cli to time), FLOORS (the floors' sources)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/book_folder.sh"
root="$(cd "$here/../.." && pwd)"
data="$(realpath "${1:-$root/../shared/data}")"
work="${WORK:-$root/build-bench-cli/work}"
runs="${RUNS:-10}"
rounds="${ROUNDS:-5}"
floors_src="${FLOORS:-$root/../shared/bench-floors}"
cli="${CLI:-$root/build-bench-cli/src/cli/quelbin-cli}"

if [[ ! -x "$cli" || ! -f "$work/codes.txt" ]]; then
  RUNS=1 WORK="$work" "$here/run.sh" "$data/KEN_ALL.CSV" >/dev/null
fi
if [[ ! -x "$work/floors/floor_csv" ]]; then
  mkdir -p "$work/floors"
  cp -r "$floors_src/." "$work/floors/"
  (cd "$work/floors" && ./build.sh)
fi
book="$work/book"
book_folder "$cli" "$book" "$data/utf_ken_all.csv" "$data/JIGYOSYO.CSV"
codes="$work/codes.txt"
orders="$work/orders.csv"
[[ -f "$orders" ]] || python3 "$here/make_csv.py" "$codes" "$orders"
lacking="$work/orders-lacking.csv"
[[ -f "$lacking" ]] || sed 's/備考/備考😀😀😀/; s/注文者/注文者🍣/' "$orders" >"$lacking"
store="$book/quelbin.sqlite"
rows="$work/floors/floor_rows"
csv="$work/floors/floor_csv"
cmp <("$cli" -d "$book" --columns code,prefecture,city,town "$codes") <("$rows" "$store" <"$codes") ||
  { echo "quelbin-cli and floor_rows differ" >&2; exit 1; }
cmp <("$cli" -d "$book" --csv-column 3 --header --format csv "$orders") <("$csv" "$store" 3 "$orders") ||
  { echo "quelbin-cli and floor_csv differ" >&2; exit 1; }

echo "quelbin-cli: $cli, $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
json="$work/answer-floors"
mkdir -p "$json"
q="$cli -q -d $book"
pair() {  # name, then the two commands
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$json/$1-$r.json" \
    -n "$2" "$3" -n "$4" "$5" >/dev/null
}
for ((r = 1; r <= rounds; r++)); do
  pair rows "columns code,prefecture,city,town, 1,000,000 codes" \
    "sh -c 'exec $q --columns code,prefecture,city,town < $codes'" \
    "floor_rows" "sh -c 'exec $rows $store < $codes'"
  pair csv "CSV mode (csv-column 3, header, csv), 1,000,000 rows" \
    "$q --csv-column 3 --header --format csv $orders" \
    "floor_csv" "$csv $store 3 $orders"
  pair cp932-codes "code page 932 output, 1,000,000 codes" \
    "$q --format tsv --output-encoding cp932 $codes" "UTF-8" "$q --format tsv $codes"
  pair cp932-csv "code page 932 output, CSV mode" \
    "$q --csv-column 3 --header --format csv --output-encoding cp932 $orders" \
    "UTF-8" "$q --csv-column 3 --header --format csv $orders"
  pair cp932-replace "code page 932 output with --replace, CSV mode, 4 '?' a row" \
    "$q --csv-column 3 --header --format csv --output-encoding cp932 --replace $lacking" \
    "UTF-8" "$q --csv-column 3 --header --format csv $lacking"
  pair json "JSON Lines, 1,000,000 codes" "$q --format json $codes" \
    "TSV" "$q --format tsv $codes"
done

python3 - "$json" "$rounds" <<'EOF'
import json, statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
print("| Command | CPU (median of round means) | against | its CPU | ratio |")
print("|:---|---:|:---|---:|---:|")
for name in ("rows", "csv", "cp932-codes", "cp932-csv", "cp932-replace", "json"):
    per = [json.load(open(f"{folder}/{name}-{r}.json"))["results"] for r in range(1, rounds + 1)]
    cpu = [[res["user"] + res["system"] for res in rr] for rr in per]
    mine = statistics.median(c[0] for c in cpu) * 1e3
    theirs = statistics.median(c[1] for c in cpu) * 1e3
    ratio = statistics.median(c[0] / c[1] for c in cpu)
    print(f"| {per[0][0]['command']} | {mine:.1f} ms | {per[0][1]['command']} | "
          f"{theirs:.1f} ms | {ratio:.2f} |")
EOF
