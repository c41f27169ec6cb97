#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each for
# SECONDS on its seed corpus, one after the other:
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# New inputs and any crashing input go to $QUELBIN_FUZZ_WORK (default
# build-fuzz/work), never into fuzz/corpus; copy a finding there by hand once
# it is fixed. Exits non-zero when a target finds a fault. Environment:
# QUELBIN_FUZZ_BUILD (build directory, default build-fuzz), QUELBIN_FUZZ_JOBS
# (build jobs, default 2), QUELBIN_FUZZ_RSS_MB (memory limit, default 2048).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
# Every target, in the order fuzz/targets.cmake declares them.
mapfile -t all < <(sed -n 's/.*CALL ${add} \([a-z0-9_]*\) .*/\1/p' fuzz/targets.cmake)
((${#all[@]})) || { echo "fuzz/run.sh: no targets found in fuzz/targets.cmake" >&2; exit 2; }
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

build="${QUELBIN_FUZZ_BUILD:-build-fuzz}"
work="${QUELBIN_FUZZ_WORK:-$build/work}"
rss="${QUELBIN_FUZZ_RSS_MB:-2048}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBIN_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DQUELBIN_BUILD_FUZZ=ON -DQUELBIN_BUILD_GUI=OFF \
  -DQUELBIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUELBIN_FUZZ_JOBS:-2}" --target "${targets[@]}"

failed=0
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts"
  log="$work/$t.log"
  echo "== $t for ${seconds}s (log: $log)"
  # -timeout: one input longer than this is a finding (a hang);
  # -rss_limit_mb: so is memory beyond the limit.
  if "$build/fuzz/$t" "$work/corpus/$t" "fuzz/corpus/$t" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb="$rss" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$t-" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || tail -1 "$log"
  else
    failed=$((failed + 1))
    echo "$t: FAULT FOUND" >&2
    grep -E 'ERROR|invariant failed|SUMMARY|Test unit written' "$log" >&2 || tail -20 "$log" >&2
  fi
done
echo "fuzz targets: $((${#targets[@]} - failed)) passed, $failed failed"
((failed == 0))
