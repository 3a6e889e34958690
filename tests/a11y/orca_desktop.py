"""The harness of the screen-reader tests (orca_test.py for the window, tests/webpage/
orca_page_test.py for the page): a private desktop of start.sh with one program on it and a real
Orca, keys in by xdotool, speech out of the file Orca's speech is written to.

Each step waits for a state, with a timeout that a busy machine does not reach: the words it
expects to hear, the title of the active window. Speech is compared after NFKC (the speech stack
writes "５五" as "5五")."""
import json, os, shutil, subprocess, sys, tempfile, time, unicodedata

HERE = os.path.dirname(os.path.realpath(__file__))
TIMEOUT = 40.0  # seconds for a step's speech; only a failure waits that long
TOOLS = ("Xvfb", "openbox", "dbus-daemon", "orca", "speech-dispatcher", "xdotool")


def norm(text):
    return unicodedata.normalize("NFKC", text)


def skip_or_fail(test, why):
    """Exit 77 (skipped), or 1 when VORN_REQUIRE_ORCA=1: the screen reader must be there."""
    if os.environ.get("VORN_REQUIRE_ORCA") == "1":
        print(f"{test}: {why}", file=sys.stderr)
        sys.exit(1)
    print(f"{test}: skipped: {why}")
    sys.exit(77)


def require(test, tools=()):
    """Skips or fails `test` when the screen reader's packages or one of `tools` are missing."""
    for tool in TOOLS + tuple(tools):
        if not shutil.which(tool):
            skip_or_fail(test, tool + " is not installed (scripts/install-deps installs it)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip_or_fail(test, "at-spi2-core is not installed")


class Desktop:
    """The private desktop of start.sh with a program on it; keys in, speech out."""

    def __init__(self, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.env = None
        self.spoken = os.path.join(self.work, "spoken.txt")
        self.offset = 0
        self.log = []  # everything pressed and heard, for a failure's report

    def start(self, command, cwd=None):
        subprocess.run([os.path.join(HERE, "start.sh"), self.work, "--"] + command, check=True,
                       stdout=subprocess.DEVNULL, cwd=cwd)
        self.env = dict(os.environ)
        for line in open(os.path.join(self.work, "env")):
            for part in line.replace("export ", "").split():
                if "=" in part:
                    k, v = part.split("=", 1)
                    self.env[k] = v
        self.offset = 0

    def stop(self):
        subprocess.run([os.path.join(HERE, "stop.sh"), self.work], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def new_speech(self):
        with open(self.spoken, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        # Only whole lines.
        end = data.rfind(b"\n") + 1
        self.offset += end
        return [norm(l) for l in data[:end].decode("utf-8", "replace").splitlines() if l.strip()]

    def hear(self, expect=(), timeout=TIMEOUT, quiet=0.4, until=None):
        """What is said from now: until every text of `expect` was heard (and `until`, given the
        lines heard, holds), and then until the speech has been quiet for `quiet` seconds."""
        said, start, last = [], time.time(), time.time()
        expect = [norm(e) for e in expect]
        while True:
            lines = self.new_speech()
            if lines:
                said += lines
                last = time.time()
            text = " | ".join(said)
            done = all(e in text for e in expect) and (until is None or until(said))
            now = time.time()
            if done and now - last >= quiet and now - start >= quiet:
                return text
            if now - start > timeout:
                return text
            time.sleep(0.05)

    def active_window(self):
        run = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return run.stdout.strip() if run.returncode == 0 else ""

    def window(self, title, timeout=TIMEOUT):
        """Waits until the active window's title holds `title` (both after NFKC); a title that
        begins with "=" is the whole title."""
        def shown():
            active = norm(self.active_window())
            return active == norm(title[1:]) if title.startswith("=") else norm(title) in active
        start = time.time()
        while not shown():
            if time.time() - start > timeout:
                raise AssertionError(f"the window {title!r} did not come up (active: {self.active_window()!r})")
            time.sleep(0.05)

    def press(self, keys, *expect, timeout=TIMEOUT, settle=0.4, until=None, window=None, ask=False):
        """Presses `keys` (xdotool names) and checks that every text of `expect` was said. With
        `window`: first that the active window's title holds it; and when the window came up but
        Orca said nothing of its focus (on a loaded machine it at times says nothing at all when a
        window comes up), what Orca's "where am I" (keypad Enter) reads there must hold `expect`.
        `ask`: the same "where am I" for a key that moves the focus into an empty text field, of
        which Orca says nothing (Qt reports the field's caret before its focus; Orca takes the
        caret's field as the focus without a word, and the focus then is no news)."""
        subprocess.run(["xdotool", "key", "--delay", "60"] + keys.split(), env=self.env, check=True)

        def missing(text):
            lacking = [e for e in expect if norm(e) not in text]
            return lacking or (until and not until(text.split(" | ")) and ["speech"])

        if window:
            self.window(window)
        text = self.hear(expect, 15.0 if window or ask else timeout, settle, until)
        if (window or ask) and missing(text):
            self.log.append(f"{keys} -> {text or '(silence)'}; where am I:")
            subprocess.run(["xdotool", "key", "KP_Enter"], env=self.env, check=True)
            text = self.hear(expect, timeout, settle, until)
        self.log.append(f"{keys} -> {text or '(silence)'}")
        if missing(text):
            raise AssertionError(f"after {keys!r} expected {missing(text)}, heard: {text or '(silence)'}")
        return text

    def clipboard(self, text):
        """Holds `text` as the desktop's clipboard (clipboard.py) until the returned process is
        ended."""
        holder = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "clipboard.py"), text], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if holder.stdout.readline().strip() != "ready":
            holder.kill()
            holder.wait()
            raise AssertionError("the clipboard could not be set")
        return holder

    def focused(self):
        """The item with the focus in the active window, as AT-SPI has it (focused.py): a dict
        of its names (its own and its labels') and its text, or None."""
        run = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "focused.py")], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if run.returncode != 0 or not run.stdout.strip():
            return None
        return json.loads(run.stdout)

    def paste(self, text, field):
        """Puts `text` into the focused text field, whose spoken name is `field`, as a whole: from
        the clipboard over whatever the field held. Returns once the focused field, named
        `field`, holds the text; a paste that did not arrive is done again. The field is looked
        at through AT-SPI, not by Orca's "where am I" (keypad Enter): on a loaded machine Orca
        at times let that key through to the program, and a file dialog took it as its Return."""
        holder = self.clipboard(text)
        try:
            for _ in range(3):
                self.press("ctrl+a ctrl+v")
                start, item = time.time(), None
                while time.time() - start < 15.0:
                    item = self.focused()
                    # An editable combo box has no text of its own: its name is what it holds.
                    held = item and (item["text"] if item["text"] is not None else item["names"][0])
                    if item and norm(held) == norm(text) and any(norm(field) in norm(n) for n in item["names"]):
                        self.log.append(f"(focused) -> {item}")
                        return
                    time.sleep(0.1)
                self.log.append(f"(focused) -> {item}")
        finally:
            holder.terminate()
            holder.wait()
        raise AssertionError(f"{text!r} never showed in {field}")
