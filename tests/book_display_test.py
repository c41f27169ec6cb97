#!/usr/bin/env python3
"""The real `quelbin --book` on a real X display, as a user meets it.

Run it under `xvfb-run -a` (CTest does). In a scratch directory holding the
sample list, it starts the address-book window on the xcb platform, puts
100,000 codes on the clipboard with xclip, presses Ctrl+V, then Ctrl+A and
Ctrl+C, and compares what was copied with `quelbin-cli --header --columns
input,code,prefecture,city,town --offices` on the same codes. It saves them
with Ctrl+S as a workbook (typing its name into the save dialog), which
openpyxl must read as the cells of the same command line's CSV output.
Then, after Ctrl+2, it copies 1,000 addresses and compares them with
`quelbin-cli --address --header --columns
input,code,match,prefecture,city,town,rest`.

With --screenshot FILE it pastes a few codes instead and saves the window
(scripts/screenshot.sh uses this for the README's picture).

The helpers (waits that poll with a deadline, xdotool and xclip) are those of
real_display_test.py.
"""

import csv
import io
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_display_test as rd  # noqa: E402

TITLE = "Quelbin 住所録"
COPY_TIMEOUT = 120  # seconds for the answers to be in the grid and copied


def sample_records(sample):
    with open(sample, encoding="cp932", newline="") as f:
        return list(csv.reader(f))


def some_codes(records, count):
    """Codes of the list as people type them, codes it does not hold, and a
    few lines that are no code; a fixed seed."""
    rng = random.Random(18)
    codes = [r[2] for r in records]
    lines = []
    for _ in range(count):
        kind = rng.random()
        code = rng.choice(codes)
        if kind < 0.5:
            lines.append(code)
        elif kind < 0.8:
            lines.append(code[:3] + "-" + code[3:])
        elif kind < 0.97:
            lines.append("%07d" % rng.randrange(10_000_000))
        else:
            lines.append(rng.choice(["", "abc", "〒100-0001", "１００－０００５"]))
    return lines


def some_addresses(records, count):
    """Addresses written from the list's own records, with and without the
    prefecture, some followed by numbers or a building; a fixed seed."""
    rng = random.Random(18)
    lines = []
    for _ in range(count):
        r = rng.choice(records)
        town = r[8].split("（")[0]
        if town == "以下に掲載がない場合":
            town = ""
        address = (r[6] if rng.random() < 0.7 else "") + r[7] + town
        tail = rng.random()
        if tail < 0.3:
            address += "%d-%d-%d" % (rng.randrange(1, 9), rng.randrange(1, 30), rng.randrange(1, 20))
        elif tail < 0.4:
            address += "１丁目２番３号 ビル５階"
        lines.append(address)
    return lines


def cli_output(cli, data, args, lines):
    """quelbin-cli's output with --header for `lines`."""
    text = "".join(line + "\n" for line in lines)
    done = subprocess.run([cli, "-q", "-d", data, "--header", *args], input=text,
                          capture_output=True, text=True, timeout=rd.TIMEOUT)
    if done.returncode != 0:
        raise rd.Failure(f"quelbin-cli {' '.join(args)} ended with {done.returncode}: {done.stderr}")
    return done.stdout


def first_difference(what, got, want, unit):
    """A Failure naming the first of `unit`s where got and want differ."""
    first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                 min(len(got), len(want)))
    return rd.Failure(f"{what}: {len(got)} {unit}s, expected {len(want)}; "
                      f"first difference at {unit} {first + 1}: "
                      f"{got[first] if first < len(got) else None!r} against "
                      f"{want[first] if first < len(want) else None!r}")


def sheet_rows(rows):
    """Rows of cells as a sheet holds them: an empty cell is no text, and a
    row ends with its last cell of text."""
    out = []
    for row in rows:
        cells = ["" if c is None else str(c) for c in row]
        while cells and cells[-1] == "":
            cells.pop()
        out.append(cells)
    return out


def save_workbook(wid, proc, path, expected_rows):
    """Ctrl+S, the workbook's name typed into the save dialog; then the
    workbook, once it is there, read with openpyxl."""
    import openpyxl  # Debian's python3-openpyxl; this test runs on /usr/bin/python3

    rd.run("xdotool", "windowfocus", "--sync", wid)
    rd.keys("ctrl+s")

    def dialog():
        rd.still_running(proc)
        return rd.window_named(proc.pid, "保存")

    box = rd.poll("the save dialog", dialog)
    rd.run("xdotool", "windowfocus", "--sync", box)
    rd.keys("ctrl+a")
    rd.run("xdotool", "type", "--delay", "2", path)
    rd.keys("Return")
    rd.poll(f"{path} to be saved", lambda: rd.still_running(proc) or os.path.exists(path),
            COPY_TIMEOUT)
    book = openpyxl.load_workbook(path, read_only=True)
    got = sheet_rows(book.worksheets[0].iter_rows(values_only=True))
    book.close()
    if got != expected_rows:
        raise first_difference("the saved workbook", got, expected_rows, "row")


def paste_and_copy(wid, proc, lines, expected, what):
    rd.set_clipboard("\n".join(lines) + "\n")
    rd.run("xdotool", "windowfocus", "--sync", wid)
    rd.keys("ctrl+v")
    # The rows come in blocks: copy until every one is there.
    last = [""]

    def copied_all():
        rd.still_running(proc)
        rd.keys("ctrl+a", "ctrl+c")
        time.sleep(0.3)
        last[0] = rd.clipboard()
        return last[0] == expected

    try:
        rd.poll(f"the copied {what} to equal quelbin-cli's", copied_all, COPY_TIMEOUT)
    except rd.Failure:
        raise first_difference(f"the copied {what}", last[0].split("\n"), expected.split("\n"),
                               "line")


def check_book(args, scratch, env):
    data = os.path.join(scratch, "work")
    os.mkdir(data)
    shutil.copy(args.sample, os.path.join(data, "ken_all.csv"))
    records = sample_records(args.sample)

    with rd.started(args.quelbin, data, env, "--book") as proc:
        def loaded_window():
            rd.still_running(proc)
            return rd.window_named(proc.pid, TITLE)

        wid = rd.poll(f"the window '{TITLE}'", loaded_window)
        if "_NET_WM_ICON(CARDINAL)" not in rd.run("xprop", "-id", wid, "_NET_WM_ICON"):
            raise rd.Failure("the window has no icon")
        if args.screenshot:
            save_screenshot(wid, proc, records, args.screenshot)
            return

        codes = some_codes(records, 100_000)
        columns = ["--columns", "input,code,prefecture,city,town", "--offices"]
        expected = cli_output(args.cli, data, columns, codes)
        paste_and_copy(wid, proc, codes, expected, "100,000 codes")
        saved = cli_output(args.cli, data, ["--format", "csv", *columns], codes)
        save_workbook(wid, proc, os.path.join(scratch, "saved.xlsx"),
                      sheet_rows(csv.reader(io.StringIO(saved, newline=""))))

        rd.run("xdotool", "windowfocus", "--sync", wid)
        rd.keys("ctrl+2")
        addresses = some_addresses(records, 1000)
        expected = cli_output(
            args.cli, data,
            ["--address", "--columns", "input,code,match,prefecture,city,town,rest"], addresses)
        paste_and_copy(wid, proc, addresses, expected, "1,000 addresses")


def save_screenshot(wid, proc, records, path):
    codes = ["郵便番号", "1000001", "100-0005", "0600042", "060-0041", "4520961", "1006890",
             "9999999", "100-0014"]
    rd.set_clipboard("\n".join(codes) + "\n")
    rd.run("xdotool", "windowfocus", "--sync", wid)
    rd.keys("ctrl+v")
    time.sleep(1.0)
    rd.still_running(proc)
    rd.keys("ctrl+Home")
    rd.save_window(wid, path)


def main():
    args = rd.parse_args(__doc__, "quelbin-cli, the rows to compare with",
                         "the sample ken_all.csv", "save the window with a few codes here")
    return rd.run_checks(check_book, args, "quelbin-book-display-",
                         "real display: the address-book window's copies and saved workbook "
                         "equal quelbin-cli's rows" +
                         (f"; saved {args.screenshot}" if args.screenshot else ""))


if __name__ == "__main__":
    sys.exit(main())
