#!/usr/bin/env python3
"""The web page as a blind user hears it: Debian's chromium (not headless, with its renderer's
accessibility on) on the private desktop of tests/a11y/start.sh with a real Orca, driven by keys;
what Orca said is checked: the opened record, a square's name on the arrow keys, the move on
PageDown, an error as an alert.

usage: orca_page_test.py      (build-web/ built; VORN_CLI: vorn-cli, for the moves' words)
Exit 77 (skipped) when the screen reader's packages or chromium are missing, unless
VORN_REQUIRE_ORCA=1. Each step waits for the words it expects (up to 40 seconds on a busy
machine), never for a fixed time. Speech is compared after NFKC ("５五" is written "5五")."""
import json, os, shutil, subprocess, sys

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "a11y"))
from orca_desktop import Desktop, require  # noqa: E402

CLI = os.environ.get("VORN_CLI", os.path.join(ROOT, "build", "bin", "vorn-cli"))
RECORD = os.path.join(ROOT, "tests", "data", "records", "jkfmt-9fu.csa")  # 61 moves

require("orca_page_test", ["chromium"])


class PageDesktop(Desktop):
    """The desktop with the page in chromium on it."""

    def __init__(self, url):
        super().__init__("vorn-orca-web-")
        self.url = url

    def start(self):
        # Orca reads a page from the top as it loads ("say all"), and the keys pressed meanwhile
        # steer that reading (→ skips ahead) instead of reaching the page: switched off here, as a
        # user who works in the page would have it.
        prefs = os.path.join(self.work, "home", ".local", "share", "orca")
        os.makedirs(prefs)
        quiet = {"sayAllOnLoad": False, "pageSummaryOnLoad": False, "profile": ["Default", "default"]}
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": dict(quiet, activeProfile=["Default", "default"],
                                       startingProfile=["Default", "default"]),
                       "profiles": {"default": quiet}, "pronunciations": {}, "keybindings": {}}, f)
        profile = os.path.join(self.work, "profile")
        # Chromium speaks to AT-SPI only with its renderer's accessibility on; --app: the page alone
        # in its window, with the focus in it.
        super().start(["chromium", "--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
                       "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--password-store=basic", "--disable-gpu", "--lang=ja",
                       "--user-data-dir=" + profile, "--app=" + self.url])


def main():
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "serve-web"),
                               os.path.join(ROOT, "build-web"), "--port", "0", "--quiet"],
                              stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    moves = subprocess.run([CLI, "moves", RECORD], stdout=subprocess.PIPE, check=True, text=True).stdout.splitlines()
    desktop = PageDesktop(url)
    holders = []
    try:
        desktop.start()
        # The page is ready when its title says so (the core is loaded, the board has the focus).
        desktop.window("VORN — 点図と棋譜の点訳")
        # The focus is on the board's square ５五 (its cursor). Orca reads a loaded page in its
        # browse mode; the focus coming back to the board puts it in focus mode, as a user's Tab
        # would, and the board's keys are the page's from there.
        desktop.press("Tab", "先手の持駒 飛")
        desktop.press("shift+Tab", "5五 空き")
        desktop.press("Right", "4五 空き")
        desktop.press("Left", "5五 空き")
        # A record pasted on the board (Ctrl+V), as the desktop takes it.
        holders.append(desktop.clipboard(open(RECORD, "rb").read().decode("cp932")))
        desktop.press("ctrl+v", "棋譜 61手。開始局面")
        first = moves[0].split(" ", 1)
        desktop.press("Next", f"{first[0]}手目 {first[1]}")
        desktop.press("Right", "4五")
        desktop.press("Up", "4四")
        # An error: text that is no position, announced as an alert.
        holders.append(desktop.clipboard("これは局面ではありません"))
        desktop.press("ctrl+v", "クリップボードの文字は局面として読めません")
        print("\n".join(desktop.log))
        print("orca_page_test: passed")
    except Exception:
        print("\n".join(desktop.log), file=sys.stderr)
        raise
    finally:
        for h in holders:
            h.kill()
            h.wait()
        desktop.stop()
        shutil.rmtree(desktop.work, ignore_errors=True)
        server.terminate()


main()
