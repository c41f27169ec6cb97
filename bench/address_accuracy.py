#!/usr/bin/env python3
"""Scores quelbin-cli --address on a table of make_cases.py.

    bench/address_accuracy.py CLI DATA_DIR CASES.tsv [--failures]

Feeds the table's addresses and given codes as CSV (address in column 1, code
in column 2, --check-column 2) and compares, row by row:
  right code    the candidate set is not empty and inside the expected set
                (for an expected city:JIS, the match is city with that jis)
  wrong single  one code, outside the expected set
  verdict       the verdict equals the expected one
Prints the figures by category and overall.
"""
import collections
import csv
import io
import json
import subprocess
import sys


def main():
    cli, data, cases = sys.argv[1:4]
    show = '--failures' in sys.argv
    with open(cases, encoding='utf-8', newline='') as f:
        rows = list(csv.DictReader(f, delimiter='\t'))
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator='\n')
    for r in rows:
        w.writerow([r['input'], r['given_code']])
    out = subprocess.run(
        [cli, '-q', '-d', data, '--address', '--csv-column', '1', '--check-column', '2',
         '--format', 'json', '--columns', 'code,candidate_codes,match,jis,verdict,rest,town'],
        input=buf.getvalue().encode(), capture_output=True, check=True).stdout.decode()
    answers = [json.loads(line) for line in out.splitlines()]
    assert len(answers) == len(rows), (len(answers), len(rows))
    stats = collections.defaultdict(lambda: [0, 0, 0, 0])  # rows, right, wrong single, verdict
    for r, a in zip(rows, answers):
        exp = r['expected_codes']
        cands = [c.replace('-', '') for c in a['candidate_codes'].split()]
        if exp.startswith('city:'):
            right = a['match'] == 'city' and a['jis'] == exp[5:]
            wrong = len(cands) == 1
        else:
            e = set(exp.split('|'))
            right = bool(cands) and set(cands) <= e
            wrong = len(cands) == 1 and cands[0] not in e
        verdict = a['verdict'] == r['expected_verdict']
        for key in (r['category'], 'ALL'):
            s = stats[key]
            s[0] += 1
            s[1] += right
            s[2] += wrong
            s[3] += verdict
        if show and (not right or not verdict):
            print('FAIL', r['category'], r['input'], r['given_code'], exp, r['expected_verdict'],
                  '->', a['match'], a['candidate_codes'], a['verdict'], a['town'], '|', a['rest'],
                  sep='\t')
    print(f"{'category':18} {'rows':>5} {'right':>7} {'wrong':>6} {'verdict':>8}")
    for key in sorted(stats, key=lambda k: (k == 'ALL', k)):
        n, right, wrong, verdict = stats[key]
        print(f'{key:18} {n:5d} {100 * right / n:6.1f}% {100 * wrong / n:5.1f}% {100 * verdict / n:7.1f}%')


if __name__ == '__main__':
    main()
