#!/usr/bin/env python3
"""The baseline for --csv-column: Python's csv module merely reading a CSV
file and writing every row back, nothing looked up.

Usage: csv_copy.py INPUT.CSV > OUTPUT.CSV
"""
import csv
import sys


def main() -> None:
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        writer = csv.writer(sys.stdout, lineterminator="\n")
        for row in csv.reader(f):
            writer.writerow(row)


if __name__ == "__main__":
    main()
