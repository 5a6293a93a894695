#!/usr/bin/env python3
"""The main window on a real X server with a window manager: a file whose
company name is far wider than the screen is opened, its import's report is
closed as a user closes it, and the window then keeps its width and the idle
program uses no CPU.

    main_window_settles.py PROGRAM SAMPLE_XAF

Exits 77 (skipped) when Xvfb is not installed."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(message):
    print("main_window_settles: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, until, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = until()
        if value:
            return value
        time.sleep(0.1)
    fail("gave up waiting for " + what)


def x(env, *command):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
    return done.stdout if done.returncode == 0 else ""


def windows_of(env, pid):
    """The program's visible top-level windows: id to title."""
    found = {}
    for line in x(env, "xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ".").split():
        found[line] = x(env, "xdotool", "getwindowname", line).strip()
    return found


def width_of(env, window):
    match = re.search(r"Width:\s+(\d+)", x(env, "xwininfo", "-id", window))
    return int(match.group(1)) if match else None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime


def start_session(work, children):
    """Starts Xvfb (1600 by 900) and openbox on it, each added to children;
    the environment of a Qt program on that display, its XDG folders in work."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(xvfb)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        piece = os.read(read_end, 16)
        if not piece:
            fail("Xvfb did not start")
        number += piece
    os.close(read_end)
    env = dict(os.environ)
    env["DISPLAY"] = ":" + number.decode().strip()
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(work, name.lower())
        os.makedirs(env[name], mode=0o700)
    env["HOME"] = work
    env["QT_QPA_PLATFORM"] = "xcb"
    # The X keyboard library strndup()s a keymap name that has no NUL
    # within its buffer; AddressSanitizer's strict string checks count that
    # read of a system library as an overflow, so they are off here.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] = ":".join(
            o for o in env["ASAN_OPTIONS"].split(":") if o and not o.startswith("strict_string_checks"))
    env.pop("WAYLAND_DISPLAY", None)

    openbox = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(openbox)
    wait_for("openbox", lambda: "window id" in x(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 30)
    return env


def stop(children):
    """Ends the children still running, the last started first."""
    for child in reversed(children):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def main():
    if len(sys.argv) != 3:
        fail("usage: main_window_settles.py PROGRAM SAMPLE_XAF")
    program, sample = sys.argv[1], sys.argv[2]
    if not shutil.which("Xvfb"):
        print("main_window_settles: Xvfb is not installed; skipped")
        return SKIP
    for tool in ("openbox", "xdotool", "xwininfo", "xprop"):
        if not shutil.which(tool):
            fail(tool + " is not installed (scripts/setup installs it)")

    work = tempfile.mkdtemp(prefix="tallyrin-settle-")
    children = []
    try:
        env = start_session(work, children)

        # The sample with a company name of 198 characters.
        name = ("Holding Bakkerijen en Banketbakkers " * 6)[:198]
        with open(sample, encoding="utf-8") as source:
            text = source.read()
        text, count = re.subn(r"<companyName>[^<]*</companyName>", "<companyName>" + name + "</companyName>", text,
                              count=1)
        if count != 1:
            fail(sample + " has no companyName")
        auditfile = os.path.join(work, "lange naam.xaf")
        with open(auditfile, "w", encoding="utf-8") as target:
            target.write(text)

        log = open(os.path.join(work, "program.log"), "w")
        app = subprocess.Popen([program, auditfile], env=env, stdout=log, stderr=subprocess.STDOUT)
        children.append(app)
        def report():
            for window, title in windows_of(env, app.pid).items():
                if title.startswith("Tallyrin"):
                    continue
                if title == "StatusADF":
                    return None
                return window
            return None

        def alive():
            if app.poll() is not None:
                fail("the program ended; its output:\n" + open(log.name).read())
            return True

        main_window = wait_for("the main window", lambda: alive() and next(
            (w for w, t in windows_of(env, app.pid).items() if t.startswith("Tallyrin")), None), 300)
        shown = wait_for("the import's report", lambda: alive() and report(), 300)
        time.sleep(1)
        # As a user closes it: through the window manager (Alt+F4).
        x(env, "xdotool", "windowactivate", "--sync", shown)
        x(env, "xdotool", "key", "--clearmodifiers", "alt+F4")
        wait_for("the report to close", lambda: shown not in windows_of(env, app.pid), 30)

        # The banner shows the name once the open flow has returned, which
        # under load takes a while; the window widens to the screen's room.
        wait_for("the main window to widen for the long name", lambda: (width_of(env, main_window) or 0) > 740, 120)
        # Then it settles at once: it keeps its width and the idle program
        # uses (next to) no CPU.
        time.sleep(2)
        widths = set()
        ticks_before = cpu_ticks(app.pid)
        started = time.monotonic()
        while time.monotonic() - started < 4:
            widths.add(width_of(env, main_window))
            time.sleep(0.05)
        used = (cpu_ticks(app.pid) - ticks_before) / os.sysconf("SC_CLK_TCK")
        share = used / (time.monotonic() - started)
        print(f"main_window_settles: widths {sorted(w for w in widths if w)}, CPU {share:.1%} of a core")
        if app.poll() is not None:
            fail("the program ended; its output:\n" + open(log.name).read())
        if len(widths) != 1 or None in widths:
            fail(f"the main window changed its width while idle: {sorted(w for w in widths if w)}")
        (width,) = widths
        if width <= 740 or width > 1600:
            fail(f"the main window is {width} px wide: it should use the screen's room, not more")
        if share > 0.05:
            fail(f"the idle program used {share:.1%} of a core")
        return 0
    finally:
        stop(children)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
