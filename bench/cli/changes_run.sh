#!/usr/bin/env bash
# Times quelbin-cli's changes between two months with hyperfine:
#   1. the report, --changes-since: May 2026's lists against August 2025's,
#      both months read from their .zip archives and compared;
#   2. its summary;
#   3. 1,000,000 codes flagged with --since against the same month, beside
#      the same codes answered without --since;
# and the peak memory of --since for 1,000,000 and 10,000,000 codes.
# Uses run.sh's Release build and input (run that first, or let this run it
# with RUNS=1). The data folders hold links to the real archives; the later
# month's address book is built once before timing.
#
# Usage: bench/cli/changes_run.sh [DATA_DIR]   (environment: RUNS, WORK)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/book_folder.sh"
root="$(cd "$here/../.." && pwd)"
data="$(realpath "${1:-$root/../shared/data}")"
work="${WORK:-$root/build-bench-cli/work}"
runs="${RUNS:-20}"
cli="$root/build-bench-cli/src/cli/quelbin-cli"

if [[ ! -x "$cli" || ! -f "$work/codes.txt" ]]; then
  RUNS=1 WORK="$work" "$here/run.sh" "$data/KEN_ALL.CSV" >/dev/null
fi
cmake --build "$root/build-bench-cli" --target quelbin-cli >/dev/null

later="$work/changes-2026-05"
earlier="$work/changes-2025-08"
mkdir -p "$earlier"
ln -sf "$data/history/2025-08/ken_all.zip" "$earlier/ken_all.zip"
ln -sf "$data/history/2025-08/jigyosyo.zip" "$earlier/jigyosyo.zip"
book_folder "$cli" "$later" "$data/ken_all.zip" "$data/jigyosyo.zip"

echo "quelbin-cli: $("$cli" --version), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "report: $("$cli" -q -d "$later" --changes-since "$earlier" | wc -l) rows"
hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$work/changes-results.md" \
  -n "report (--changes-since), two months from .zip" "$cli -q -d $later --changes-since $earlier" \
  -n "summary (--changes-since --summary)" "$cli -q -d $later --changes-since $earlier --summary" \
  -n "flagged (--since), 1,000,000 codes" \
  "$cli -q -d $later --since $earlier --columns code,prefecture,city,town $work/codes.txt" \
  -n "not flagged (no --since), 1,000,000 codes" \
  "$cli -q -d $later --columns code,prefecture,city,town $work/codes.txt"
echo "hyperfine's table: $work/changes-results.md"

for copies in 1 10; do
  peak="$(for _ in $(seq "$copies"); do cat "$work/codes.txt"; done |
    /usr/bin/time -f %M "$cli" -q -d "$later" --since "$earlier" \
      --columns code,prefecture,city,town 2>&1 >/dev/null | tail -1)"
  echo "--since, $((copies * 1000000)) codes on standard input: peak $((peak / 1024)) MB"
done
