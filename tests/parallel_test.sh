#!/usr/bin/env bash
# Several runs at once. The README's section "Big batches" as it stands: its
# command blocks, read out of the README and run in a scratch directory, give
# byte for byte what one run gives, for plain lines (the legacy lines and the
# richer answers) and for a CSV file whose quoted fields hold line breaks.
# And four runs started together on one data directory all succeed with the
# answers of one run, reading zip.dat and the address book without
# rebuilding, touching or leaving anything there.
# Usage: parallel_test.sh QUELBIN_CLI README SAMPLE_KEN_ALL
set -euo pipefail

if [[ "$(parallel --version 2>/dev/null || true)" != *"GNU parallel"* ]]; then
  echo "SKIPPED: GNU parallel is not installed (scripts/setup.sh installs it)"
  exit 77
fi

cli="$(realpath "$1")"
readme="$(realpath "$2")"
sample="$(realpath "$3")"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quelbin-parallel-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mkdir "$scratch/bin" "$scratch/data"
ln -s "$cli" "$scratch/bin/quelbin-cli"
export PATH="$scratch/bin:$PATH"
cp "$sample" "$scratch/data/ken_all.csv"
cd "$scratch"

# The section's command blocks: runs of lines indented by four blanks.
awk '/^## Big batches/ { on = 1; next } /^## / { on = 0 }
     on && /^    / { if (!open) { n++; open = 1 } sub(/^    /, ""); print > ("block-" n ".sh"); next }
     on { open = 0 }' "$readme"
blocks=(block-*.sh)
((${#blocks[@]} == 3)) ||
  fail "the README's Big batches has ${#blocks[@]} command blocks; this test knows three (make the data, plain lines, CSV)"

# The codes of the sample list, and inputs made from them.
codes="$(LC_ALL=C awk -F, '{ gsub(/"/, "", $3); print $3 }' "$sample")"
# Four and a half million lines (some 40 MB: five blocks of 10M), with a
# byte order mark, hyphens, codes not in the list, empty lines, words, CR LF
# line ends and no line end after the last.
printf '\xEF\xBB\xBF' >codes.txt
LC_ALL=C awk -v lines=4500000 'BEGIN { srand(15) }
  { code[n++] = $0 }
  END {
    for (i = 1; i <= lines; i++) {
      c = code[int(rand() * n)]
      if (i % 3 == 0) c = substr(c, 1, 3) "-" substr(c, 4)
      if (i % 7 == 0) c = sprintf("%07d", int(rand() * 10000000))
      if (i % 101 == 0) c = ""
      if (i % 211 == 0) c = "abc"
      if (i % 53 == 0) c = c "\r"
      printf "%s%s", c, (i < lines ? "\n" : "")
    }
  }' <<<"$codes" >>codes.txt

# A CSV file in code page 932, as spreadsheets export it: a header whose
# second name holds a line break, quoted fields with commas, doubled quotes
# and line breaks (LF and CR LF), short and long rows, 30,000 records.
LC_ALL=C awk 'BEGIN { srand(3) }
  { code[n++] = $0 }
  END {
    printf "お名前,\"備考\n（改行あり）\",郵便番号,数量\r\n"
    for (i = 1; i <= 30000; i++) {
      c = code[int(rand() * n)]
      note = "普通"
      if (i % 5 == 0) note = "\"一行目\n二行目\""
      if (i % 11 == 0) note = "\"改行\r\nと \"\"引用符\"\" と, カンマ\""
      row = "山田 " i "," note "," c "," i % 9
      if (i % 13 == 0) row = "短い行," note "," c
      if (i % 17 == 0) row = row ",余分,もう一つ"
      printf "%s\r\n", row
    }
  }' <<<"$codes" | iconv -f UTF-8 -t CP932 >orders.csv

# 1. Making the data, then what the data directory holds.
bash -euo pipefail block-1.sh || fail "the README's first block (making the data) failed"
[[ -f data/zip.dat && -f data/quelbin.sqlite ]] || fail "the first block made no zip.dat or quelbin.sqlite"
snapshot() { (cd data && stat -c '%n %s %y' $(ls -A)); }
before="$(snapshot)"

# 2. Plain lines through parallel --pipe: each output against the same
# command run once.
bash -euo pipefail block-2.sh 2>block-2.err || { cat block-2.err >&2; fail "the README's plain-lines block failed"; }
[[ ! -s block-2.err ]] || { cat block-2.err >&2; fail "the plain-lines block wrote messages"; }
while read -r line; do
  once="$(sed -E 's/^parallel --pipe [^q]*(quelbin-cli .*) > ([^ ]+)$/\1 > \2.once/' <<<"$line")"
  [[ "$once" != "$line" ]] || fail "not a 'parallel --pipe ... quelbin-cli ... > FILE' line: $line"
  bash -euo pipefail -c "$once"
  out="${line##*> }"
  [[ -s "$out" ]] || fail "$out is empty"
  cmp "$out" "$out.once" || fail "$out differs from one run's output ($once)"
done <block-2.sh

# 3. The CSV file cut at record ends, converted in parts and joined.
bash -euo pipefail block-3.sh 2>block-3.err || { cat block-3.err >&2; fail "the README's CSV block failed"; }
[[ -f part-004.csv && ! -f part-005.csv ]] || fail "the CSV was not cut into four parts: $(echo part-*.csv)"
csv="$(sed -nE "s/^parallel .*'(quelbin-cli [^']*) \{\} > \{\.\}\.out' ::: .*/\1/p" block-3.sh)"
[[ -n "$csv" ]] || fail "no 'parallel ... 'quelbin-cli ... {} > {.}.out' ::: ...' line in the CSV block"
$csv orders.csv >orders-once.csv 2>/dev/null
cmp orders-with-addresses.csv orders-once.csv || fail "the joined CSV differs from one run's ($csv orders.csv)"
[[ "$(grep -c $'\r' orders-once.csv)" -gt 1000 ]] || fail "the CSV output holds too few quoted CR LF line breaks"

# 4. Four runs started together, on the legacy lines and on the address
# book: all succeed silently with one run's answers.
head -c 3000000 codes.txt >some-codes.txt
for options in "" "--columns code,prefecture,city,town,count"; do
  # shellcheck disable=SC2086
  quelbin-cli -d data $options <some-codes.txt >once.out
  pids=()
  for k in 1 2 3 4; do
    # shellcheck disable=SC2086
    quelbin-cli -d data $options <some-codes.txt >"four-$k.out" 2>"four-$k.err" &
    pids+=($!)
  done
  for k in 1 2 3 4; do
    wait "${pids[k - 1]}" || fail "run $k of four at once ($options) failed: $(cat "four-$k.err")"
    [[ ! -s "four-$k.err" ]] || fail "run $k of four at once ($options) said: $(cat "four-$k.err")"
    cmp "four-$k.out" once.out || fail "run $k of four at once ($options) differs from one run"
  done
done

# Nothing in the data directory was rebuilt, touched or left behind.
after="$(snapshot)"
[[ "$after" == "$before" ]] || fail "the data directory changed:
before:
$before
after:
$after"

echo "parallel: the README's Big batches give one run's output; four runs at once share the data"
