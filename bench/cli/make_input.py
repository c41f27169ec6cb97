#!/usr/bin/env python3
"""Writes the benchmark input for quelbin-cli: one postal code a line.

80% of the lines are codes drawn from the real list (a third of them written
with a hyphen, 123-4567), 20% random seven-digit numbers, most of which are
not in the list. The seed is fixed, so every run gets the same file.

Usage: make_input.py KEN_ALL.CSV OUTPUT [COUNT]
"""
import csv
import random
import sys

SEED = 20240401
REAL_SHARE = 0.8
HYPHEN_SHARE = 1 / 3


def main() -> None:
    ken_all, output = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    with open(ken_all, encoding="cp932", newline="") as f:
        codes = [row[2] for row in csv.reader(f)]
    rng = random.Random(SEED)
    with open(output, "w", encoding="ascii", newline="\n") as out:
        for _ in range(count):
            if rng.random() < REAL_SHARE:
                code = rng.choice(codes)
                if rng.random() < HYPHEN_SHARE:
                    code = code[:3] + "-" + code[3:]
            else:
                code = "%07d" % rng.randrange(10_000_000)
            out.write(code + "\n")


if __name__ == "__main__":
    main()
