#!/usr/bin/env python3
"""The script a user might write instead of quelbin-cli: read ken_all.csv
with the csv module into a dict, then convert each line of the input.

Standard library only. It keeps the first entry for a shared code, where
quelbin-cli gives the entry that its exact search meets, so a few shared
codes answer differently; the work done per line is the same.

Usage: convert.py KEN_ALL.CSV [INPUT]   (input from standard input without INPUT)
"""
import csv
import sys


def main() -> None:
    addresses = {}
    with open(sys.argv[1], encoding="cp932", newline="") as f:
        for row in csv.reader(f):
            addresses.setdefault(int(row[2]), row[6] + row[7] + row[8])

    source = open(sys.argv[2], encoding="utf-8", errors="replace") if len(sys.argv) > 2 else sys.stdin
    out = []
    for line in source:
        digits = line.strip().replace("-", "")
        code = int(digits) if digits.isdigit() else 0
        text = "%07d" % code
        out.append("%s-%s\t%s\n" % (text[-7:-4], text[-4:], addresses.get(code, "")))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
