#!/usr/bin/env python3
"""Times a big paste into the address-book window (quelbin --book) on an X display.

Runs inside an X server (bench/window/book_run.sh starts it under xvfb-run).
For every input file and run it starts a fresh `quelbin --book` in the data
directory, waits until it is idle (the book open), puts the file on the
clipboard with xclip and presses Ctrl+V with xdotool, then waits until the
window is idle again: every row answered and in the grid, the status bar
reading 「N 件 完了」. The answers are made off the GUI thread, so "idle" is
the whole process's CPU time (/proc/PID/stat), sampled every 2 ms: a sample
in which the process ran for at least a third of the interval counts as
busy, and the paste ends at the last busy sample once a whole second has
passed without one. It then reads the process's peak and final memory from
/proc and, with --verify, selects all, copies, and checks the copied text
against quelbin-cli on the same codes.

The clipboard transfer is recorded on its own: the time `xclip -o` takes to
read the same clipboard from the same xclip, through the same X server.

Usage: book_measure.py --quelbin BIN --data DIR [--cli QUELBIN_CLI --verify]
                       [--runs N] INPUT...
Prints one line per run and a Markdown table of the medians.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import TIMEOUT_S, act, end, memory_kb, wait_idle, xdotool  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_s(pid: int) -> float:
    """The process's CPU time, all its threads, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def clipboard() -> bytes:
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], check=True,
                          capture_output=True, timeout=TIMEOUT_S).stdout


def expected_copy(cli: str, data: str, input_path: str) -> bytes:
    """quelbin-cli --header --columns input,code,prefecture,city,town
    --offices on the same codes."""
    return subprocess.run([cli, "-q", "-d", data, "--header", "--offices", "--columns",
                           "input,code,prefecture,city,town", input_path], check=True,
                          capture_output=True).stdout


def run_window(args, input_path: str) -> dict:
    app = subprocess.Popen([args.quelbin, "--book"], cwd=args.data, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    clip = None
    try:
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(app.pid),
                         "--name", "^Quelbin 住所録$").split()[0]
        wait_idle(app.pid, time.monotonic(), cpu_s(app.pid), cpu_s)
        xdotool("windowfocus", "--sync", window)
        # -quiet keeps xclip in the foreground, serving the clipboard until it
        # is stopped here.
        clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i",
                                 input_path], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        start = time.monotonic()
        clipboard()
        transfer = time.monotonic() - start
        paste, paste_cpu = act(app.pid, "key", "--clearmodifiers", "ctrl+v", cpu=cpu_s)
        result = {"paste": paste, "paste_cpu": paste_cpu, "transfer": transfer,
                  **memory_kb(app.pid)}
        if args.verify:
            end(clip)
            clip = None
            act(app.pid, "key", "--clearmodifiers", "ctrl+a", "ctrl+c", cpu=cpu_s)
            copied = clipboard()
            result["same"] = copied == expected_copy(args.cli, args.data, input_path)
            result["rows"] = copied.count(b"\n") - 1
        return result
    finally:
        end(clip, app)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quelbin", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--cli", help="quelbin-cli, for --verify")
    parser.add_argument("--verify", action="store_true")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    if args.verify and not args.cli:
        parser.error("--verify needs --cli")

    table = []
    for input_path in args.inputs:
        with open(input_path, "rb") as f:
            lines = f.read().count(b"\n")
        runs = []
        for i in range(args.runs):
            r = run_window(args, input_path)
            runs.append(r)
            extra = f"  rows {r['rows']:,} same as quelbin-cli: {r['same']}" if args.verify else ""
            print(f"{lines:>9,} codes, run {i + 1}: paste {r['paste']:.2f} s "
                  f"(CPU {r['paste_cpu']:.2f} s), clipboard {r['transfer']:.2f} s, "
                  f"peak {r['VmHWM'] / 1024:.0f} MB, after {r['VmRSS'] / 1024:.0f} MB{extra}",
                  flush=True)
        med = {k: statistics.median(r[k] for r in runs)
               for k in ("paste", "paste_cpu", "transfer", "VmHWM", "VmRSS")}
        table.append((lines, med))
    print()
    print("| codes | Ctrl+V to 「N 件 完了」 | CPU | clipboard transfer | peak | after |")
    print("|---:|---:|---:|---:|---:|---:|")
    for lines, m in table:
        print(f"| {lines:,} | {m['paste']:.2f} s | {m['paste_cpu']:.2f} s | "
              f"{m['transfer']:.2f} s | {m['VmHWM'] / 1024:.0f} MB | {m['VmRSS'] / 1024:.0f} MB |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
