#!/usr/bin/env python3
"""Two private desktops of start.sh started at the same moment (as two screen-reader tests side by
side): each has a display and an X server of its own, and each X server stays up. A display
chosen by a look for a free number gave both the same one, and the second went on with the
other's X server while its own had ended.

usage: start_test.py     Exit 77 (skipped) when the screen reader's packages are missing, unless
VORN_REQUIRE_ORCA=1."""
import os, shutil, subprocess, sys, threading

from orca_desktop import Desktop, require

require("start_test")

desktops = [Desktop("vorn-desktops-") for _ in range(2)]
errors = []
go = threading.Barrier(len(desktops))


def start(desktop):
    go.wait()
    try:
        desktop.start([])
    except Exception as e:  # noqa: BLE001 - reported below
        errors.append(f"{desktop.work}: {e}")


threads = [threading.Thread(target=start, args=(d,)) for d in desktops]
try:
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise SystemExit("start_test: a desktop did not start: " + "; ".join(errors))
    displays = [d.env["DISPLAY"] for d in desktops]
    if len(set(displays)) != len(displays):
        raise SystemExit(f"start_test: the desktops share a display: {displays}")
    for d in desktops:
        # The first process start.sh started is the X server.
        xvfb = int(open(os.path.join(d.work, "pids")).readline())
        try:
            os.kill(xvfb, 0)
        except ProcessLookupError:
            log = open(os.path.join(d.work, "logs", "xvfb.log"), errors="replace").read()
            raise SystemExit(f"start_test: the X server of {d.env['DISPLAY']} has ended: {log}")
        # And it is the one that answers on the desktop's display.
        if subprocess.run(["xdotool", "getdisplaygeometry"], env=d.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            raise SystemExit(f"start_test: nothing answers on {d.env['DISPLAY']}")
    print(f"start_test: passed (displays {', '.join(displays)})")
finally:
    for d in desktops:
        d.stop()
        shutil.rmtree(d.work, ignore_errors=True)
