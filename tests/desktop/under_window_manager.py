#!/usr/bin/env python3
"""Runs a window test on a real X server with a window manager (Xvfb and
openbox), where windows get their frames and their sizes from the manager as
on a desktop:

    under_window_manager.py TEST_PROGRAM [ARGUMENT...]

Exits with the test's exit code, or 77 (skipped) when Xvfb is not installed."""

import shutil
import subprocess
import sys
import tempfile

from main_window_settles import SKIP, fail, start_session, stop


def main():
    if len(sys.argv) < 2:
        fail("usage: under_window_manager.py TEST_PROGRAM [ARGUMENT...]")
    if not shutil.which("Xvfb"):
        print("under_window_manager: Xvfb is not installed; skipped")
        return SKIP
    for tool in ("openbox", "xprop"):
        if not shutil.which(tool):
            fail(tool + " is not installed (scripts/setup installs it)")
    work = tempfile.mkdtemp(prefix="tallyrin-desktop-")
    children = []
    try:
        env = start_session(work, children)
        return subprocess.run(sys.argv[1:], env=env, timeout=600).returncode
    finally:
        stop(children)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
