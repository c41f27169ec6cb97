#!/usr/bin/env python3
"""Times big pastes and the convert button in the real window on an X display.

Runs inside an X server (bench/window/run.sh starts it under xvfb-run). For
every input file and run it starts a fresh `quelbin` in the data directory,
waits until the table is loaded (caption "Quelbin"), puts the file on the
clipboard with xclip, presses Ctrl+V in the input box and clicks 変換 with
xdotool, each time waiting until the window is idle again. It then reads the
process's peak and final memory from /proc. With --floor it also runs
`window_bench --floor` on the same input, which times Qt's own setPlainText of
the same texts in one process.

"Idle" is measured on the window's main thread: its CPU time comes from
/proc/PID/task/PID/schedstat in nanoseconds, sampled every 2 ms; a sample in
which the thread ran for at least a third of the interval counts as busy, and
the action ends at the last busy sample once a whole second has passed
without one. The text cursor's blinking costs far less than that. Each
action is given as wall time and as the main thread's CPU time over the same
span: on a machine shared with other work the second varies much less.

Usage: measure.py --quelbin BIN --data DIR [--floor WINDOW_BENCH] [--runs N]
                  [--verify] [--label TEXT] [--perf FILE] INPUT...
--perf records the click with `perf record` (call graphs) into FILE.
Prints one line per run and a Markdown table of the medians.
"""
import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time

SAMPLE_S = 0.002
QUIET_S = 1.0
BUSY_SHARE = 1 / 3
TIMEOUT_S = 300

# The client area is fixed (645 x 380); the button and the boxes stand at
# their design places.
BUTTON_XY = (432 + 40, 312 + 16)
TEXT1_XY = (8 + 70, 8 + 140)
TEXT2_XY = (224 + 200, 8 + 140)


def xdotool(*args: str) -> str:
    return subprocess.run(["xdotool", *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def main_thread_cpu_s(pid: int) -> float:
    """The CPU time of the process's main thread, in seconds."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def memory_kb(pid: int) -> dict:
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0])
    return values


def wait_idle(pid: int, since: float, cpu_since: float, cpu=main_thread_cpu_s) -> tuple:
    """Seconds from `since` to the end of the last busy spell that `cpu`
    (seconds of CPU time; the main thread's by default) shows, and its CPU
    seconds from `cpu_since` to then."""
    last_busy, cpu_busy = since, cpu_since
    t_prev, c_prev = time.monotonic(), cpu(pid)
    while True:
        time.sleep(SAMPLE_S)
        t_now, c_now = time.monotonic(), cpu(pid)
        if c_now - c_prev >= BUSY_SHARE * (t_now - t_prev):
            last_busy, cpu_busy = t_now, c_now
        if t_now - last_busy >= QUIET_S:
            return last_busy - since, cpu_busy - cpu_since
        if t_now - since > TIMEOUT_S:
            raise RuntimeError("the window did not become idle")
        t_prev, c_prev = t_now, c_now


def end(*procs) -> None:
    """Ends the processes still given (None: none)."""
    for proc in procs:
        if proc is not None:
            proc.terminate()
            proc.wait()


def act(pid: int, *keys: str, cpu=main_thread_cpu_s) -> tuple:
    """Runs xdotool with `keys` and waits until the window is idle again."""
    start, cpu_start = time.monotonic(), cpu(pid)
    xdotool(*keys)
    return wait_idle(pid, start, cpu_start, cpu)


def copy_out(window: str, pid: int) -> bytes:
    """Text2's text as a user copies it: click, select all, copy."""
    xdotool("mousemove", "--window", window, *map(str, TEXT2_XY), "click", "1")
    act(pid, "key", "ctrl+a", "ctrl+c")
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], check=True,
                          capture_output=True).stdout


def run_window(args, input_path: str) -> dict:
    app = subprocess.Popen([args.quelbin], cwd=args.data, stdout=subprocess.DEVNULL)
    clip = None
    try:
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(app.pid),
                         "--name", "^Quelbin$").split()[0]
        wait_idle(app.pid, time.monotonic(), main_thread_cpu_s(app.pid))
        xdotool("mousemove", "--window", window, *map(str, TEXT1_XY))
        # -quiet keeps xclip in the foreground, serving the clipboard until it
        # is stopped here.
        clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i",
                                 input_path], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        paste, paste_cpu = act(app.pid, "key", "ctrl+v")

        xdotool("mousemove", "--window", window, *map(str, BUTTON_XY))
        perf = None
        if args.perf:
            perf = subprocess.Popen(["perf", "record", "-F", "1999", "--call-graph", "dwarf,16384",
                                     "-o", args.perf, "-p", str(app.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        convert, convert_cpu = act(app.pid, "click", "1")
        if perf is not None:
            perf.send_signal(2)
            perf.wait()
        result = {"paste": paste, "convert": convert, "paste_cpu": paste_cpu,
                  "convert_cpu": convert_cpu, **memory_kb(app.pid)}
        if args.verify:
            text = copy_out(window, app.pid)
            result["lines"] = text.count(b"\n")
            result["sha256"] = hashlib.sha256(text).hexdigest()[:16]
        return result
    finally:
        end(clip, app)


def run_floor(args, input_path: str) -> dict:
    out = subprocess.run([args.floor, "--floor", input_path, args.data],
                         check=True, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        values[key] = float(value)
    return values


def median(rows, key):
    values = [r[key] for r in rows if key in r]
    return statistics.median(values) if values else None


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--quelbin", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--floor")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--verify", action="store_true")
    parser.add_argument("--label", default="")
    parser.add_argument("--perf", help="record the click's profile into this file")
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    args.quelbin = os.path.abspath(args.quelbin)
    args.data = os.path.abspath(args.data)
    if args.floor:
        args.floor = os.path.abspath(args.floor)

    table = []
    for input_path in args.inputs:
        with open(input_path, "rb") as f:
            lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
        window_rows, floor_rows = [], []
        for run in range(args.runs):
            row = run_window(args, input_path)
            print(f"{args.label} {lines} lines, run {run + 1}: {row}", flush=True)
            window_rows.append(row)
            if args.floor:
                floor = run_floor(args, input_path)
                print(f"{args.label} {lines} lines, floor {run + 1}: {floor}", flush=True)
                floor_rows.append(floor)
        table.append((lines, window_rows, floor_rows))

    print()
    print(f"| {args.label} lines | paste [s] | 変換 [s] | paste CPU [s] | 変換 CPU [s] |"
          " peak [MB] | after [MB] | floor: Text1 setPlainText [s] |"
          " floor: Text2 setPlainText [s] | floor: click in-process [s] | floor: after [MB] |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for lines, window_rows, floor_rows in table:
        def fmt(value, scale=1.0, digits=2):
            return "-" if value is None else f"{value * scale:.{digits}f}"
        print(f"| {lines:,} | {fmt(median(window_rows, 'paste'))} |"
              f" {fmt(median(window_rows, 'convert'))} |"
              f" {fmt(median(window_rows, 'paste_cpu'))} |"
              f" {fmt(median(window_rows, 'convert_cpu'))} |"
              f" {fmt(median(window_rows, 'VmHWM'), 1 / 1024, 0)} |"
              f" {fmt(median(window_rows, 'VmRSS'), 1 / 1024, 0)} |"
              f" {fmt(median(floor_rows, 'text1_set'))} |"
              f" {fmt(median(floor_rows, 'text2_set'))} |"
              f" {fmt(median(floor_rows, 'click'))} |"
              f" {fmt(median(floor_rows, 'rss_kb'), 1 / 1024, 0)} |")


if __name__ == "__main__":
    sys.exit(main())
