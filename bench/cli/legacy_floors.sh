#!/usr/bin/env bash
# The legacy lines against their floors on this machine (the small programs
# of ../shared/bench-floors that do only the unavoidable work):
#   1. 1,000,000 codes: quelbin-cli -d DATA < codes.txt against floor_lines;
#   2. a cold start with empty input, against floor_lines on the same zip.dat;
#   3. 10,000,000 codes (codes.txt ten times) cut into blocks for every core
#      with GNU parallel, as the README's "Big batches" does (and with
#      --pipepart, which reads the file's parts in the runs), against one
#      process (wall time; this one on its own).
# Each command and its floor run in one hyperfine call, ROUNDS times over;
# the table gives, for each, the median over the rounds of hyperfine's mean
# CPU time (user + system) and of the ratio to the floor, and the median
# wall time. The 1,000,000 codes come from a file through `sh -c` for both;
# the cold starts run directly, with hyperfine's empty standard input.
#
# Uses run.sh's Release build, zip.dat and input (made when missing); the
# floors are built from ../shared/bench-floors into $WORK/floors.
#
# Usage: bench/cli/legacy_floors.sh [KEN_ALL.CSV]
#   environment: RUNS (per hyperfine call, 10), ROUNDS (9), WORK, CLI (the
#   quelbin-cli to time), FLOORS (the floors' sources)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
ken_all="$(realpath "${1:-$root/../shared/data/KEN_ALL.CSV}")"
work="${WORK:-$root/build-bench-cli/work}"
runs="${RUNS:-10}"
rounds="${ROUNDS:-9}"
floors_src="${FLOORS:-$root/../shared/bench-floors}"
cli="${CLI:-$root/build-bench-cli/src/cli/quelbin-cli}"

if [[ ! -x "$cli" || ! -f "$work/codes.txt" || ! -f "$work/data/zip.dat" ]]; then
  RUNS=1 WORK="$work" "$here/run.sh" "$ken_all" >/dev/null
fi
if [[ ! -x "$work/floors/floor_lines" ]]; then
  mkdir -p "$work/floors"
  cp -r "$floors_src/." "$work/floors/"
  (cd "$work/floors" && ./build.sh)
fi
if [[ ! -f "$work/codes-10m.txt" ]]; then
  for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/codes.txt"; done >"$work/codes-10m.txt"
fi
floor="$work/floors/floor_lines"
data="$work/data"
cmp <("$cli" -d "$data" <"$work/codes.txt") <("$floor" "$data/zip.dat" <"$work/codes.txt") ||
  { echo "quelbin-cli and floor_lines differ on codes.txt" >&2; exit 1; }

echo "quelbin-cli: $cli, $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
json="$work/legacy-floors"
mkdir -p "$json"
for ((r = 1; r <= rounds; r++)); do
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$json/lines-$r.json" \
    -n "quelbin-cli, 1,000,000 codes" "sh -c 'exec $cli -d $data < $work/codes.txt'" \
    -n "floor_lines, 1,000,000 codes" "sh -c 'exec $floor $data/zip.dat < $work/codes.txt'" \
    >/dev/null
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$json/cold-$r.json" \
    -n "quelbin-cli, empty input" "$cli -d $data" \
    -n "floor_lines, empty input" "$floor $data/zip.dat" \
    >/dev/null
done
cores="$(nproc)"
hyperfine -N --warmup 1 --runs "$rounds" --export-json "$json/parallel.json" \
  -n "one process, 10,000,000 codes" \
  "sh -c 'exec $cli -d $data < $work/codes-10m.txt > /dev/null'" \
  -n "parallel --pipe -k -j$cores --block 10M, 10,000,000 codes" \
  "sh -c 'PATH=$(dirname "$cli"):\$PATH exec parallel --pipe -k -j$cores --block 10M quelbin-cli -d $data < $work/codes-10m.txt > /dev/null'" \
  -n "parallel --pipepart -a FILE --block 10M -k -j$cores, 10,000,000 codes" \
  "sh -c 'PATH=$(dirname "$cli"):\$PATH exec parallel --pipepart -a $work/codes-10m.txt --block 10M -k -j$cores quelbin-cli -d $data > /dev/null'" \
  >/dev/null

python3 - "$json" "$rounds" <<'EOF'
import json, statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
def results(name):
    return json.load(open(f"{folder}/{name}.json"))["results"]
print("| Command | CPU (median of round means) | wall (median) | against the floor |")
print("|:---|---:|---:|---:|")
for kind in ("lines", "cold"):
    per = [results(f"{kind}-{r}") for r in range(1, rounds + 1)]
    cpu = [[res["user"] + res["system"] for res in rr] for rr in per]
    for i in range(2):
        mine = statistics.median(c[i] for c in cpu) * 1e3
        wall = statistics.median(t for rr in per for t in rr[i]["times"]) * 1e3
        ratio = statistics.median(c[0] / c[1] for c in cpu)
        print(f"| {per[0][i]['command']} | {mine:.1f} ms | {wall:.1f} ms | "
              + (f"{ratio:.2f}x |" if i == 0 else "1 |"))
par = results("parallel")
for res in par:
    print(f"| {res['command']} | {(res['user'] + res['system']) * 1e3:.0f} ms | "
          f"{res['median'] * 1e3:.0f} ms | |")
EOF
