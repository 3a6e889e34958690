#!/usr/bin/env python3
"""The web page as a blind user hears it: Debian's chromium (not headless, with its renderer's
accessibility on) on the private desktop of tests/a11y/start.sh with a real Orca, driven by keys;
what Orca said is checked: the opened record, a square's name on the arrow keys, the move on
PageDown, an error as an alert.

usage: orca_page_test.py      (build-web/ built; VORN_CLI: vorn-cli, for the moves' words)
Exit 77 (skipped) when the screen reader's packages or chromium are missing, unless
VORN_REQUIRE_ORCA=1. Each step waits for the words it expects (up to 40 seconds on a busy
machine), never for a fixed time. Speech is compared after NFKC ("５五" is written "5五")."""
import json, os, shutil, subprocess, sys, tempfile, time, unicodedata

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
A11Y = os.path.join(ROOT, "tests", "a11y")
CLI = os.environ.get("VORN_CLI", os.path.join(ROOT, "build", "bin", "vorn-cli"))
RECORD = os.path.join(ROOT, "tests", "data", "records", "jkfmt-9fu.csa")  # 61 moves
TIMEOUT = 40.0


def norm(text):
    return unicodedata.normalize("NFKC", text)


def skip_or_fail(why):
    if os.environ.get("VORN_REQUIRE_ORCA") == "1":
        print("orca_page_test: " + why, file=sys.stderr)
        sys.exit(1)
    print("orca_page_test: skipped: " + why)
    sys.exit(77)


for tool in ("Xvfb", "openbox", "dbus-daemon", "orca", "speech-dispatcher", "xdotool", "chromium"):
    if not shutil.which(tool):
        skip_or_fail(tool + " is not installed")


class Desktop:
    def __init__(self, url):
        self.work = tempfile.mkdtemp(prefix="vorn-orca-web-")
        self.url = url
        self.env = None
        self.offset = 0
        self.log = []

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
        browser = ["chromium", "--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
                   "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--password-store=basic", "--disable-gpu", "--lang=ja",
                   "--user-data-dir=" + profile, "--app=" + self.url]
        subprocess.run([os.path.join(A11Y, "start.sh"), self.work, "--"] + browser, check=True,
                       stdout=subprocess.DEVNULL)
        self.env = dict(os.environ)
        for line in open(os.path.join(self.work, "env")):
            for part in line.replace("export ", "").split():
                if "=" in part:
                    k, v = part.split("=", 1)
                    self.env[k] = v
        self.spoken = os.path.join(self.work, "spoken.txt")

    def stop(self):
        subprocess.run([os.path.join(A11Y, "stop.sh"), self.work], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    def new_speech(self):
        with open(self.spoken, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        return [norm(l) for l in data[:end].decode("utf-8", "replace").splitlines() if l.strip()]

    def hear(self, expect, timeout=TIMEOUT):
        """What is said from now until every text of `expect` was heard."""
        said, start = [], time.time()
        expect = [norm(e) for e in expect]
        while True:
            said += self.new_speech()
            text = " | ".join(said)
            if all(e in text for e in expect) or time.time() - start > timeout:
                return text
            time.sleep(0.05)

    def press(self, keys, *expect):
        subprocess.run(["xdotool", "key", "--delay", "60"] + keys.split(), env=self.env, check=True)
        text = self.hear(expect)
        self.log.append(f"{keys} -> {text or '(silence)'}")
        lacking = [e for e in expect if norm(e) not in text]
        if lacking:
            raise AssertionError(f"after {keys}: expected {lacking}, heard {text!r}")
        return text

    def window(self, title):
        """Waits until the active window's title holds `title`."""
        start = time.time()
        while True:
            run = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            if title in run.stdout:
                return
            if time.time() - start > TIMEOUT:
                raise AssertionError(f"no window {title!r} (active: {run.stdout.strip()!r})")
            time.sleep(0.05)

    def clipboard(self, text):
        """Holds `text` as the desktop's clipboard (tests/a11y/clipboard.py) until the returned
        process is ended."""
        holder = subprocess.Popen([os.path.join(A11Y, "clipboard.py"), text], env=self.env,
                                  stdout=subprocess.PIPE, text=True)
        if holder.stdout.readline().strip() != "ready":
            raise AssertionError("the clipboard could not be set")
        return holder


def main():
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "serve-web"),
                               os.path.join(ROOT, "build-web"), "--port", "0", "--quiet"],
                              stdout=subprocess.PIPE, text=True)
    url = server.stdout.readline().strip()
    moves = subprocess.run([CLI, "moves", RECORD], stdout=subprocess.PIPE, check=True, text=True).stdout.splitlines()
    desktop = Desktop(url)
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
        desktop.stop()
        server.terminate()


main()
