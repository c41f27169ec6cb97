#!/usr/bin/env bash
# Workbooks, the input column and -o on the real lists:
#   1. 1,000,000 rows written as a workbook (--format xlsx -o) and as CSV, from
#      make_csv.py's file (the code in column 3, a header); the workbook read
#      back (its 1,000,000 rows, the answer columns among them) as CSV; each
#      with /usr/bin/time (wall, user, system, peak memory), ROUNDS times;
#   2. the input column on 1,000,000 codes: leading (answers from the per-code
#      table), elsewhere (made line by line), and without it, with hyperfine;
#   3. with BASE (another quelbin-cli, say main's), the paths without the
#      input column and the cold start of the legacy lines on an empty input
#      against it, hyperfine, ROUNDS rounds, the median of the rounds' CPU.
#
# Usage: bench/cli/xlsx_run.sh [DATA_DIR]
#   environment: CLI (default build/src/cli/quelbin-cli), BASE, WORK, RUNS (10), ROUNDS (3)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/book_folder.sh"
root="$(cd "$here/../.." && pwd)"
data="$(realpath "${1:-$root/../shared/data}")"
work="${WORK:-$root/build-bench-cli/xlsx}"
cli="$(realpath "${CLI:-$root/build/src/cli/quelbin-cli}")"
runs="${RUNS:-10}"
rounds="${ROUNDS:-3}"
python=/usr/bin/python3
base="${BASE:+$(realpath "$BASE")}"

mkdir -p "$work/legacy"
book_folder "$cli" "$work/book" "$data/utf_ken_all.csv" "$data/JIGYOSYO.CSV"
cd "$work"
ln -sf "$data/KEN_ALL.CSV" legacy/ken_all.csv
[[ -f codes.txt ]] || "$python" "$here/make_input.py" "$data/KEN_ALL.CSV" codes.txt
[[ -f orders.csv ]] || "$python" "$here/make_csv.py" codes.txt orders.csv
"$cli" -q -d legacy </dev/null >/dev/null               # builds zip.dat

echo "quelbin-cli: $cli, $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
q="$cli -q -d book"
timed() {  # name, then the command
  local name="$1"
  shift
  /usr/bin/time -f "| $name | %e s | %U s | %S s | %M KB |" "$@" >/dev/null
}
echo "| Run | wall | user | system | peak memory |"
echo "|:---|---:|---:|---:|---:|"
for ((r = 1; r <= rounds; r++)); do
  timed "1,000,000 rows, CSV out" $q --csv-column 3 --header --format csv orders.csv
  timed "1,000,000 rows, workbook out" $q --csv-column 3 --header --format xlsx -o orders.xlsx orders.csv
  timed "1,000,000 rows, workbook in, CSV out" $q --csv-column 3 --header --format csv orders.xlsx
done 2>&1
ls -l orders.xlsx

hyperfine -N --warmup 2 --runs "$runs" \
  -n "columns code,prefecture,city,town" "sh -c 'exec $q --columns code,prefecture,city,town < codes.txt'" \
  -n "columns input,code,prefecture,city,town" "sh -c 'exec $q --columns input,code,prefecture,city,town < codes.txt'" \
  -n "columns code,input,prefecture,city,town" "sh -c 'exec $q --columns code,input,prefecture,city,town < codes.txt'"

if [[ -n "$base" ]]; then
  json="$work/against-base"
  mkdir -p "$json"
  for ((r = 1; r <= rounds; r++)); do
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$json/$r.json" \
      -n "base: 1,000,000 codes, columns" "sh -c 'exec $base -q -d book --columns code,prefecture,city,town < codes.txt'" \
      -n "this: 1,000,000 codes, columns" "sh -c 'exec $q --columns code,prefecture,city,town < codes.txt'" \
      -n "base: CSV mode, 1,000,000 rows" "$base -q -d book --csv-column 3 --header --format csv orders.csv" \
      -n "this: CSV mode, 1,000,000 rows" "$q --csv-column 3 --header --format csv orders.csv" \
      -n "base: legacy lines, empty input" "$base -d legacy" \
      -n "this: legacy lines, empty input" "$cli -d legacy" >/dev/null
  done
  "$python" - "$json" "$rounds" <<'PY'
import json, statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
per = {}
for r in range(1, rounds + 1):
    for res in json.load(open(f"{folder}/{r}.json"))["results"]:
        per.setdefault(res["command"], []).append((res["user"] + res["system"], res["median"]))
print("| Command | CPU (median of round means) | wall (median) |")
print("|:---|---:|---:|")
for name, values in per.items():
    cpu = statistics.median(c for c, _ in values) * 1e3
    wall = statistics.median(w for _, w in values) * 1e3
    print(f"| {name} | {cpu:.1f} ms | {wall:.1f} ms |")
PY
fi
