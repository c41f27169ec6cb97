#!/usr/bin/env bash
# Installs what Quelbin needs (asking for root only for that step), then, as
# the calling user, checks the code's formatting and builds and runs every
# test: in an ordinary build with warnings as errors, in one without Qt (the
# core and the command line alone), in one built by clang, and under
# AddressSanitizer and UndefinedBehaviorSanitizer; last, each fuzz target
# runs for a short while.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc)"

echo "== format"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBIN_WERROR=ON \
  -DQUELBIN_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test without Qt (core, command line and their tests)"
cmake -S . -B build-nogui -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBIN_WERROR=ON \
  -DQUELBIN_BUILD_GUI=OFF
cmake --build build-nogui -j "$jobs"
ctest --test-dir build-nogui --output-on-failure -j "$jobs"

echo "== build and test with clang"
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBIN_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"

echo "== build and test under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELBIN_WERROR=ON \
  -DQUELBIN_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz each target for 30 seconds on its corpus"
# fuzz/run.sh builds with clang and libFuzzer into build-fuzz and fails when
# a target finds a fault (a crash, a broken invariant, an input running past
# 10 seconds or 2 GB); the input is then in build-fuzz/work/artifacts.
QUELBIN_FUZZ_JOBS="$jobs" bash fuzz/run.sh 30
