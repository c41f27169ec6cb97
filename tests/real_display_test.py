#!/usr/bin/env python3
"""The real quelbin binary on a real X display, as a user meets it.

Run it under `xvfb-run -a` (CTest does). In a scratch directory holding a
zip.dat that quelbin-cli makes from the sample list, it starts the window on
the xcb platform and checks its client area, its caption once loaded and its
icon; pastes codes into the left box through the clipboard, clicks 変換 and
copies the right box out through the clipboard. Then it starts the window as
the menu entry does and checks that it ignores the working directory for a
per-user data folder, which it creates and, being empty, reports.

With --screenshot FILE it also saves the window after the conversion
(scripts/screenshot.sh uses this for the README's picture).

Every wait polls with a deadline, as the machine running the tests may be
busy; none is a bare sleep.
"""

import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Input pasted into the left box (no line end after the last code: the box
# then holds exactly six lines) and the text the right box must hold; the
# fifth code is not in the list.
CODES = "1000001\n100-0005\n060-0042\n1006890\n9999999\n100-0014"
EXPECTED = (
    "100-0001\t東京都千代田区千代田\n"
    "100-0005\t東京都千代田区丸の内（次のビルを除く）\n"
    "060-0042\t北海道札幌市中央区大通西（１～１９丁目）\n"
    "100-6890\t東京都千代田区大手町ＪＡビル（地階・階層不明）\n"
    "999-9999\t\n"
    "100-0014\t東京都千代田区永田町（次のビルを除く）\n"
)

# Points inside the controls, in client-area pixels (twips / 15).
TEXT1 = (84, 150)
TEXT2 = (432, 150)
COMMAND1 = (472, 328)

CLIENT_SIZE = (645, 380)
TIMEOUT = 60  # seconds for each wait; generous for a loaded machine


class Failure(Exception):
    pass


def run(*cmd, check=True):
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT)
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(cmd)} ended with {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def poll(what, probe, timeout=TIMEOUT):
    """Calls probe until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure(f"gave up after {timeout} s waiting for {what}")
        time.sleep(0.1)


def visible_windows(pid):
    return run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()


def window_name(wid):
    return run("xdotool", "getwindowname", wid, check=False).rstrip("\n")


def window_named(pid, name):
    """The visible window of pid whose title is exactly name, or None."""
    for wid in visible_windows(pid):
        if window_name(wid) == name:
            return wid
    return None


def client_size(wid):
    info = run("xwininfo", "-id", wid)
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    return width, height


def click(wid, point):
    run("xdotool", "mousemove", "--window", wid, str(point[0]), str(point[1]), "click", "1")


def keys(*names):
    run("xdotool", "key", "--clearmodifiers", *names)


def clipboard():
    return run("xclip", "-selection", "clipboard", "-o", check=False)


def set_clipboard(text):
    # xclip stays in the background to serve the text until another client
    # takes the clipboard over.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, text=True,
                   check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL)
    poll("xclip to serve the clipboard", lambda: clipboard() == text)


def copy_box(wid, point, old):
    """Selects all of a text box, copies it and returns the clipboard's new
    text: the first that differs from `old`, what it held before."""
    click(wid, point)
    keys("ctrl+a", "ctrl+c")

    def copied():
        text = clipboard()
        return text if text != old else None

    return poll("the copied text on the clipboard", copied)


def save_screenshot(wid, path):
    """Saves the window as a user leaves it after a conversion: nothing
    selected (the copying above selected both boxes), the focus on 変換."""
    click(wid, TEXT1)
    click(wid, TEXT2)
    click(wid, COMMAND1)
    save_window(wid, path)


def save_window(wid, path):
    """Saves the window as a PNG once it has finished repainting."""
    # The window repaints on its own time: wait until two grabs agree.
    def grab():
        return subprocess.run(["import", "-window", wid, "-depth", "8", "rgb:-"],
                              capture_output=True, check=True, timeout=TIMEOUT).stdout

    previous = [grab()]

    def settled():
        time.sleep(0.2)
        current = grab()
        same = current == previous[0]
        previous[0] = current
        return same

    poll("the window to finish repainting", settled)
    # Without the date chunks, an unchanged window gives an unchanged file.
    run("import", "-window", wid, "-strip", "-define", "png:exclude-chunks=date,time",
        f"png:{path}")


@contextlib.contextmanager
def started(binary, cwd, env, *args):
    """The running program; ended on leaving, and its output shown when a
    check failed."""
    proc = subprocess.Popen([binary, *args], cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    try:
        yield proc
    except Exception:
        stop(proc)
        print(f"{os.path.basename(binary)} said:\n{proc.stdout.read()}", file=sys.stderr)
        raise
    finally:
        stop(proc)


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def still_running(proc):
    if proc.poll() is not None:
        command = " ".join(os.path.basename(a) for a in proc.args)
        raise Failure(f"{command} ended early, with {proc.returncode}")


def check_conversion(args, scratch, env):
    data = os.path.join(scratch, "work")
    os.mkdir(data)
    shutil.copy(args.sample, os.path.join(data, "ken_all.csv"))
    subprocess.run([args.cli], cwd=data, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True, timeout=TIMEOUT)
    os.remove(os.path.join(data, "ken_all.csv"))
    if not os.path.isfile(os.path.join(data, "zip.dat")):
        raise Failure("quelbin-cli wrote no zip.dat from the sample list")

    with started(args.quelbin, data, env) as proc:
        def loaded_window():
            still_running(proc)
            return window_named(proc.pid, "Quelbin")

        wid = poll("the window with the caption 'Quelbin'", loaded_window)
        size = client_size(wid)
        if size != CLIENT_SIZE:
            raise Failure(f"client area {size[0]}x{size[1]}, expected 645x380")
        if "_NET_WM_ICON(CARDINAL)" not in run("xprop", "-id", wid, "_NET_WM_ICON"):
            raise Failure("the window has no icon")

        set_clipboard(CODES)
        click(wid, TEXT1)
        # The window reads the clipboard while it handles the key, before it
        # takes the click that follows; a paste that failed shows as the
        # result of an empty box.
        keys("ctrl+v")
        click(wid, COMMAND1)
        result = copy_box(wid, TEXT2, CODES)
        if result != EXPECTED:
            raise Failure(f"the right box holds {result!r}, expected {EXPECTED!r}")

        if args.screenshot:
            save_screenshot(wid, args.screenshot)


def check_desktop_start(args, scratch, env):
    # The working directory holds data, as the home folder might; the menu
    # entry's start must not use them.
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    shutil.copy(os.path.join(scratch, "work", "zip.dat"), home)
    data_home = os.path.join(scratch, "data-home")
    folder = os.path.join(data_home, "quelbin")
    env = dict(env, HOME=home, XDG_DATA_HOME=data_home)

    with started(args.quelbin, home, env, "--desktop") as proc:
        def message_box():
            still_running(proc)
            # The box bears the application's name; the window behind it
            # keeps its design caption, as nothing was loaded.
            box = window_named(proc.pid, "Quelbin")
            if box and client_size(box) == CLIENT_SIZE:
                raise Failure("the window loaded the data of its working directory")
            return box if box and window_named(proc.pid, "Quelbin v1.0") else None

        box = poll("the missing-data box in front of the unloaded window", message_box)
        if not os.path.isdir(folder):
            raise Failure(f"{folder} was not created")
        if os.listdir(folder):
            raise Failure(f"{folder} is not empty: {os.listdir(folder)}")
        run("xdotool", "windowfocus", "--sync", box)
        keys("Return")
        poll("quelbin to end after the box", lambda: proc.poll() is not None)
        code = proc.returncode
        if code != 0:
            raise Failure(f"quelbin --desktop ended with {code} after the box, expected 0")


def parse_args(doc, cli_help, sample_help, screenshot_help):
    """The display tests' arguments, their paths made absolute."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--quelbin", required=True, help="the window program")
    parser.add_argument("--cli", required=True, help=cli_help)
    parser.add_argument("--sample", required=True, help=sample_help)
    parser.add_argument("--screenshot", help=screenshot_help)
    args = parser.parse_args()
    for name in ("quelbin", "cli", "sample"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.screenshot:
        args.screenshot = os.path.abspath(args.screenshot)
    return args


def run_checks(check, args, prefix, passed):
    """check(args, scratch, env) on this display in a scratch directory that
    is removed after: 0 and `passed` said when it passes, 1 and why not when
    it fails, 2 without a display."""
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: run this under xvfb-run -a", file=sys.stderr)
        return 2
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
    # The sanitizer build's leak report at exit would only hide the exit
    # status checked here; the in-process tests look for leaks.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    scratch = tempfile.mkdtemp(prefix=prefix)
    env["XDG_RUNTIME_DIR"] = scratch  # private (0700), as Qt wants it
    try:
        check(args, scratch, env)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(passed)
    return 0


def main():
    args = parse_args(__doc__, "quelbin-cli, to make zip.dat", "a ken_all.csv with the codes above",
                      "save the window after the conversion here")

    def check(args, scratch, env):
        check_conversion(args, scratch, env)
        if not args.screenshot:
            check_desktop_start(args, scratch, env)

    return run_checks(check, args, "quelbin-display-",
                      "real display: window and conversion as expected" +
                      (f"; saved {args.screenshot}" if args.screenshot else ", desktop start too"))


if __name__ == "__main__":
    sys.exit(main())
