#!/usr/bin/env python3
"""Writes a CSV file as an order system exports it, for the --csv-column
benchmark: a header, then rows of an id, a name (some quoted, with a comma),
the postal code (the codes of make_input.py's input file), an amount and a
note. UTF-8, CR LF.

Usage: make_csv.py CODES.TXT OUTPUT.CSV
"""
import csv
import random
import sys

SEED = 20240402


def main() -> None:
    rng = random.Random(SEED)
    with open(sys.argv[1], encoding="ascii") as codes, open(
        sys.argv[2], "w", encoding="utf-8", newline=""
    ) as out:
        writer = csv.writer(out, lineterminator="\r\n")
        writer.writerow(["id", "name", "zip", "amount", "note"])
        for i, code in enumerate(codes, 1):
            name = "山田, 太郎" if rng.random() < 0.1 else "注文者%d" % i
            writer.writerow([i, name, code.strip(), rng.randrange(100, 100000), "備考"])


if __name__ == "__main__":
    main()
