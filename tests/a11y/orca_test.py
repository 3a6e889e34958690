#!/usr/bin/env python3
"""What a blind user hears: drives the real vorn window by keys under a real screen reader (Orca
with speech-dispatcher, AT-SPI, Xvfb; see start.sh) and checks what was spoken.

usage: orca_test.py VORN DATA_DIR README
Exit 77 (skipped) when the screen reader's packages are missing, unless VORN_REQUIRE_ORCA=1.
Speech is compared after NFKC (the speech stack writes "５五" as "5五").

Each step waits for a state, with a timeout that a busy machine does not reach: the words it expects
to hear, a file on disk. Nothing depends on the screen reader echoing single typed characters (it
may drop them when the machine is loaded): a path goes into a file dialog as a whole by the
clipboard, and AT-SPI shows it in the field before Return. Which window has come up is
checked by its title on the X display, what is said by the item that takes the focus: on a loaded
machine Orca at times leaves out the title of the window that comes back (seen after Escape from
the print dialog, when only the board's square was said)."""
import os, re, shutil, subprocess, sys, time

from orca_desktop import TIMEOUT, Desktop, norm, require

VORN, DATA, README = sys.argv[1], sys.argv[2], sys.argv[3]
RECORD = os.path.abspath(os.path.join(DATA, "records", "jkfmt-9fu.csa"))  # 61 moves

require("orca_test")


class VornDesktop(Desktop):
    """The desktop with vorn on it."""

    def __init__(self):
        super().__init__("vorn-orca-")
        # vorn keeps its settings beside itself: a copy of its own, so that the test starts clean.
        os.makedirs(os.path.join(self.work, "bin"))
        self.vorn = os.path.join(self.work, "bin", "vorn")
        shutil.copy(VORN, self.vorn)
        self.out = os.path.join(self.work, "out")
        os.makedirs(self.out)

    def start(self):
        # Started in an empty folder: the first file dialog opens there (a big folder keeps the
        # screen reader busy for seconds).
        super().start([self.vorn], cwd=self.out)


failures = []


def check(what, fn):
    try:
        fn()
        print(f"ok: {what}")
    except AssertionError as e:
        failures.append(what)
        print(f"FAIL: {what}: {e}")



def heard_since(offset):
    """Everything said since `offset` of the speech file (whole lines, after NFKC), however
    many reads of it came between."""
    with open(d.spoken, "rb") as f:
        f.seek(offset)
        data = f.read()
    data = data[:data.rfind(b"\n") + 1]
    return " | ".join(norm(l) for l in data.decode("utf-8", "replace").splitlines() if l.strip())


def dialog_up(title, field):
    """Waits until the active window's title is `title` itself (not a window whose title holds
    it), then for Orca's "where am I" to read the focused item as `field`."""
    start = time.time()
    while norm(d.active_window()) != norm(title):
        if time.time() - start > TIMEOUT:
            raise AssertionError(f"the window {title!r} did not come up (active: {d.active_window()!r})")
        time.sleep(0.05)
    d.hear()
    d.press("KP_Enter", field)


def tab_until(name, limit=20):
    """Tabs until the item that takes the focus is read as `name`."""
    reached = {"until": lambda lines: any(norm(l).strip(" .").lower() not in ("tab", "") for l in lines)}
    for _ in range(limit):
        said = d.press("Tab", **reached)
        if norm(name) in said:
            return said
    raise AssertionError(f"{name} was never reached by Tab")


class PtyEmbosser:
    """A pseudo-terminal as the embosser: its device path for ポートの割り当て, and everything sent
    to it read as it comes. It starts paused, as an embosser that has sent XOFF (the run's Xon/Xoff
    is the terminal's own): the run stays under way until resume()."""

    def __init__(self):
        import pty, threading
        self.master, slave = pty.openpty()
        self.path = os.ttyname(slave)
        self.slave = slave  # held open: the device stays while vorn opens and closes it
        self.data = bytearray()
        os.write(self.master, b"\x13")  # XOFF
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.data += chunk

    def resume(self):
        os.write(self.master, b"\x11")  # XON

    def close(self):
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass


# Why a title with a kanji cannot be put into braille, as 棋譜の点訳 says it.
KANJI_TITLE = "棋王戦"
KANJI_REASON = "題名:「棋」は点字にできません(かな、数字、空白だけが使えます)"


def readme_section():
    text = open(README, encoding="utf-8").read()
    m = re.search(r"^## Keyboard, screen readers and screens\n(.*?)(?=^## )", text, re.S | re.M)
    return norm(m.group(1)) if m else ""


began = time.time()
d = VornDesktop()
try:
    # The board's square as the program starts (the focus is on the board), in the program's
    # window; "where am I" there if Orca said nothing as the window came up, and a second try if
    # the screen reader missed the start.
    for attempt in range(2):
        d.start()
        try:
            d.window("将棋の棋譜の点訳", timeout=90)
        except AssertionError as e:
            heard = str(e)
            d.stop()
            continue
        heard = d.hear(["5五 空き"], timeout=15)
        if "5五 空き" not in heard:
            d.log.append("start -> " + (heard or "(silence)") + "; where am I:")
            subprocess.run(["xdotool", "key", "KP_Enter"], env=d.env, check=True)
            heard = d.hear(["5五 空き"])
        if "5五 空き" in heard:
            break
        d.stop()
    d.log.append("start -> " + heard)
    if "5五 空き" not in heard:
        raise SystemExit(f"orca_test: the start was not spoken: {heard or '(silence)'}")
    print("ok: start-up reads the board's square in the program's window")

    def board():
        d.press("Right", "4五 空き")
        d.press("Up", "4四 空き")
        d.press("Left", "5四 空き")
        d.press("p", "置く駒 先手 歩")
        d.press("space", "5四 先手 歩")
        d.press("2", "置く駒 後手 歩")
        d.press("shift+r", "置く駒 後手 成飛(龍)")
        d.press("Down", "5五 空き")
        d.press("Return", "5五 後手 龍")
        d.press("space", "5五 空き")  # taken off again
    check("the board cursor, choosing and placing a piece", board)

    def describe():
        d.press("F2", "先手 歩 5四; 先手の持駒 なし; 後手 盤上の駒なし; 後手の持駒 なし")
    check("F2 reads the whole position", describe)

    def hands():
        d.press("Tab", "盤面番号")
        d.press("Tab", "後手の持駒 飛", "0")
        d.press("Up", "1")
        d.press("Down", "0")
        for side in ("後手", "先手"):
            for piece in "角金銀桂香歩" if side == "後手" else "飛角金銀桂香":
                d.press("Tab", f"{side}の持駒 {piece}")
        d.press("Tab", "先手の持駒 歩", "0")
        d.press("Up", "1")
        d.press("Up", "2")
    check("the hand counts", hands)

    def view():
        # From a hand selector, which the dot view hides: the focus goes to the board.
        d.press("alt+v", "点図の表示", "5五 空き")
        d.press("alt+v", "盤面の表示")
    check("Alt+V says which view is shown", view)

    def record():
        d.press("alt+o", "KIFファイルを開く(3)", window="ファイルを開く")
        d.press("Return", "画面をクリアします。よろしいですか?")  # the board is not empty
        d.press("Return", "ファイル名(N)", window="KIFファイルのオープン")
        d.paste(RECORD, "ファイル名(N)")
        d.press("Return", "棋譜 61手。開始局面")
        d.press("Page_Down", "1手目 ▲1三香")
        d.press("Page_Down", "2手目 △1二桂")
        # The last move with the game's ending; a step past either end says where it stays.
        d.press("ctrl+Page_Down", "61手目 ▲1四飛(詰み)")
        d.press("Page_Down", "61手目 ▲1四飛(詰み)")
        d.press("shift+Page_Up", "51手目")
        d.press("ctrl+Page_Up", "開始局面")
        d.press("Page_Up", "開始局面")
    check("opening a record and stepping through its moves, and past either end", record)

    def strip():
        # From the board to the move strip under it: its spin box shows the move.
        d.press("Tab", "開始局面 (Ctrl+PageUp)")
        d.press("Tab", "1手戻る (PageUp)")
        d.press("Tab", "手数", "開始局面")
        d.press("Up", "1手目 ▲1三香")
        d.press("Page_Down", "2手目 △1二桂")
        d.press("Down", "1手目 ▲1三香")
        d.press("Tab", "1手進む (PageDown)")
        d.press("space", "2手目 △1二桂")
        # 点訳… after the strip's buttons, then the board's number and the hands.
        d.press("Tab", "最終局面 (Ctrl+PageDown)")
        d.press("Tab", "棋譜の点訳(K)…")
        d.press("Tab", "盤面番号")
        for side in ("後手", "先手"):
            for piece in "飛角金銀桂香歩":
                d.press("Tab", f"{side}の持駒 {piece}")
    check("the move strip: the spin box, the step buttons and 点訳…", strip)

    def leave():
        # Back to the board, before the 14 hands, the board number and the strip; then an edit.
        hands = [f"{side}の持駒 {piece}" for side in ("先手", "後手") for piece in "歩香桂銀金角飛"]
        for hand in hands[1:]:  # from the last, 先手の持駒 歩
            d.press("shift+Tab", hand)
        d.press("shift+Tab", "盤面番号")
        d.press("shift+Tab", "棋譜の点訳(K)…")
        d.press("shift+Tab", "最終局面 (Ctrl+PageDown)")
        d.press("shift+Tab", "1手進む (PageDown)")
        d.press("shift+Tab", "手数")
        d.press("shift+Tab", "1手戻る")
        d.press("shift+Tab", "開始局面 (Ctrl+PageUp)")
        d.press("shift+Tab", "5五 空き")
        d.press("space", "5五 後手 龍 棋譜を閉じました")
    check("editing a square says that the record is closed", leave)

    def printing():
        # Each key waits for the item it reached: more than Orca's echo of the key or the
        # dialog's title.
        def item(line):
            line = norm(line).strip(" .")
            return line.lower() not in ("tab", "left alt", "r", "return") and not line.endswith(" dialog")
        reached = {"until": lambda lines: any(item(l) for l in lines)}
        said = d.press("alt+r", window="点字印刷", **reached)
        for _ in range(20):  # to the first field, wherever the dialog put the focus
            if "部数 : 1 spin button" in said:
                break
            said = d.press("Tab", **reached)
        else:
            raise AssertionError("部数 was never read")
        d.press("Tab", "用紙", "spin button")
        d.press("Tab", "印刷開始 push button")
        d.press("Tab", "探す push button")
        # The two series fields are empty: read by "where am I".
        d.press("Tab", "連続印刷する最初のKIFファイル", "未選択", ask=True)
        d.press("Tab", "ファイル名の共通部分", "未選択", ask=True)
        d.press("Tab", "最初の番号 1")
        d.press("Tab", "最後の番号 999")
        said = d.press("Tab", "接続")
        if "シリアルポート" not in said:
            d.press("Up", "シリアルポート(RS-232C)直接")
        d.press("Tab", "ポート名", "COM1")
        d.press("Tab", "このポートに使うデバイスを選ぶ")
        # ポートの割り当て (this button, by Return), closed by OK and by Esc: back in the print
        # dialog on the button, not in the main window.
        for close in ("Return", "Escape"):
            d.press("Return", window="ポートの割り当て", **reached)
            d.press(close, "このポートに使うデバイスを選ぶ", window="点字印刷")
        d.press("Tab", "ボーレート", "1200")
        d.press("Down", "2400")
        d.press("Tab", "フロー制御", "Xon/Xoff")
        d.press("Tab", "ビット長", "8")
        d.press("Tab", "ストップビット", "1")
        d.press("Tab", "パリティ", "なし")
        d.press("Down", "奇数")
        # The channel through the printer driver: its own two fields.
        for name in ("ストップビット", "ビット長", "フロー制御", "ボーレート", "このポートに使うデバイスを選ぶ", "ポート名"):
            d.press("shift+Tab", name)
        d.press("shift+Tab", "接続")
        d.press("Down", "プリンタドライバを介する")
        d.press("Tab", "プリンタ名")
        d.press("Tab", "プリンタ選択 push button")
        d.press("Escape", "5五 後手 龍", window="将棋の棋譜の点訳")
    check("every field of the print dialog", printing)

    def saving():
        d.press("alt+s", "BANファイル(1)", window="棋譜データの保存")
        for name in ("ルーヴォIJ用 RVIファイル(2)", "ルーヴォIJ用 クリップボード(5)", "A4 RVLファイル(3)",
                     "A4 クリップボード(6)", "B5 RVLファイル(4)", "B5 クリップボード(7)"):
            d.press("Tab", name)
        d.press("alt+6", "棋譜の点図データをルーヴォのクリップボードへコピーしました。")
        # The message closes into the save window, not the main window.
        d.press("Return", "push button", window="棋譜データの保存")
        d.press("alt+3", "ファイル名(N)", window="RVLファイルに保存")
        d.paste(os.path.join(d.out, "a4"), "ファイル名(N)")
        d.press("Return", "棋譜の点図データをRVLファイルに保存しました。")
        d.press("Return", "push button", window="棋譜データの保存")
        # The file dialog opens in the folder used last: a bare name lands there.
        d.press("alt+4", "ファイル名(N)", window="RVLファイルに保存")
        d.paste("b5", "ファイル名(N)")
        d.press("Return", "棋譜の点図データをRVLファイルに保存しました。")
        d.press("Return", "push button", window="棋譜データの保存")
        for name in ("a4.rvl", "b5.rvl"):
            if not os.path.exists(os.path.join(d.out, name)):
                raise AssertionError(f"{name} was not saved in {d.out}: {os.listdir(d.out)}")
    check("the save dialog's buttons and its messages", saving)

    def new_position():
        d.press("Escape", "5五 後手 龍", window="将棋の棋譜の点訳")
        d.press("alt+o", "KIFファイルを開く(3)", window="ファイルを開く")
        d.press("Tab", "新規作成(1)")
        d.press("Return", "新規作成。空の盤面")
    check("新規作成 says so", new_position)

    def tab_to(name, most=30):
        for _ in range(most):
            if norm(name) in d.press("Tab", until=lambda lines: any(l.strip(" .").lower() != "tab" for l in lines)):
                return
        raise AssertionError(f"{name!r} was never reached by Tab")

    def enter_presses():
        # Return presses the button that has the focus: 開く opens its dialog (closed again),
        # 表示切替 switches the view and back.
        tab_to("開く(O)")
        d.press("Return", "KIFファイルを開く(3)", window="ファイルを開く")
        d.press("Escape", "開く(O)", window="将棋の棋譜の点訳")
        d.press("Tab", "保存(S)")
        d.press("Tab", "表示切替(V)")
        d.press("Return", "点図の表示")
        d.press("Return", "盤面の表示")
        d.press("shift+Tab", "保存(S)")
        d.press("shift+Tab", "開く(O)")
        # The board is empty (新規作成): no question before the file dialog.
        d.press("Return", "KIFファイルを開く(3)", window="ファイルを開く")
        d.press("Return", "ファイル名(N)", window="KIFファイルのオープン")
        d.paste(RECORD, "ファイル名(N)")
        d.press("Return", "棋譜 61手。開始局面")
    check("Return presses the focused button of the main window", enter_presses)

    def braille_record():
        # 棋譜の点訳 from the move strip's button; its title alone, not the main window's.
        tab_to("棋譜の点訳(K)…")
        d.press("Return", "題名（かな）", window="=棋譜の点訳")
        # One pass of Tab: every field by its name, the buttons with their Alt letters.
        # A field is read by its caption where it has one (Orca prefers the label to the name):
        # the words both share. The text fields are empty: read by "where am I" (see Desktop.press).
        fields = ("先手・下手の名前（かな）", "後手・上手の名前（かな）", "図を入れる手", "題名（かな）")
        for name in ("先手・下手の名前（かな）", "後手・上手の名前（かな）", "図を入れる手", "1行のマス数", "1頁の行数",
                     "保存する点図の頁", "印刷の用紙", "点訳のプレビュー"):
            d.press("Tab", name, ask=name in fields)
        # The preview is two stops at present, its frame and its page, both by its name.
        if "保存(A)" not in d.press("Tab", until=lambda lines: any(l.strip(" .").lower() != "tab" for l in lines)):
            d.press("Tab", "保存(A)")
        for name in ("印刷(R)", "印刷の設定(E)…", "閉じる", "題名（かな）"):
            d.press("Tab", name, ask=name in fields)
        # Saved as braille BRF by keys: 保存 by Return, the file type chosen in its list, a name
        # without an extension.
        for name in ("閉じる", "印刷の設定(E)…", "印刷(R)", "保存(A)"):
            d.press("shift+Tab", name)
        d.press("Return", "ファイル名(N)", window="棋譜の点訳を保存")
        # The list of kinds is read with its caption and the kind it starts with (the first,
        # as nothing was saved before), and each kind as it is chosen.
        for _ in range(6):
            said = d.press("Tab", until=lambda lines: any(l.strip(" .").lower() != "tab" for l in lines))
            if "ファイルの種類" in said and "点字テキスト" in said:
                break
        else:
            raise AssertionError("the file type list was never reached")
        d.press("Down", "点字ＢＲＦ")
        d.press("alt+n", "ファイル名(N)", ask=True)
        # A picture of an earlier, longer save is there: it stays, and the message says so.
        with open(os.path.join(d.out, "kifu-2.rvl"), "w") as f:
            f.write("old")
        d.paste(os.path.join(d.out, "kifu"), "ファイル名(N)")
        # The record's text and the picture of its one diagram (the start, by default).
        d.press("Return", "kifu.brf と 図 1 枚（kifu-1.rvl）を保存しました。",
                "前に保存した点図 kifu-2.rvl は、今回の保存には含まれません（そのまま残しています）。")
        d.press("Return", "保存(A)", window="=棋譜の点訳")
        for name in ("kifu.brf", "kifu-1.rvl", "kifu-2.rvl"):
            if not os.path.exists(os.path.join(d.out, name)):
                raise AssertionError(f"{name} was not saved in {d.out}: {os.listdir(d.out)}")
        # 閉じる by Return, and Esc: each time back in the main window on the strip's button.
        for name in ("印刷(R)", "印刷の設定(E)…", "閉じる"):
            d.press("Tab", name)
        d.press("Return", "棋譜の点訳(K)…", window="将棋の棋譜の点訳")
        d.press("Return", "題名（かな）", window="=棋譜の点訳")
        d.press("Escape", "棋譜の点訳(K)…", window="将棋の棋譜の点訳")
    check("棋譜の点訳: its fields and buttons by Tab, a BRF saved by keys, closed back to the main window",
          braille_record)
    def kifu_open():
        # The record again (after 新規作成 no question; one asked is answered), then 点訳… on
        # the move strip, wherever the focus is.
        d.press("alt+o", "KIFファイルを開く(3)", window="ファイルを開く")
        d.press("Return", until=lambda lines: any("画面をクリアします" in l for l in lines)
                or "KIFファイルのオープン" in norm(d.active_window()))
        if "KIFファイルのオープン" not in norm(d.active_window()):
            d.press("Return", "ファイル名(N)", window="KIFファイルのオープン")
        d.paste(RECORD, "ファイル名(N)")
        d.press("Return", "棋譜 61手。開始局面")
        # "Where am I" is waited for past the key's own echo: on a loaded machine its answer came
        # after a short silence, and the Tab pressed meanwhile went past 点訳….
        answered = lambda lines: any(norm(l).strip(" .").lower() not in ("return", "") for l in lines)
        if norm("棋譜の点訳(K)…") not in d.press("KP_Enter", until=answered):
            tab_until("棋譜の点訳(K)…", limit=45)
        d.press("Return")
        dialog_up("棋譜の点訳", "題名")
    check("棋譜の点訳 opens from the move strip", kifu_open)

    def kifu_reason():
        # A kanji pasted into 題名: the reason is said as it appears, by itself (no "where am I"
        # asked); a paste that did not arrive is done again.
        holder = d.clipboard(KANJI_TITLE)
        try:
            for _ in range(3):
                try:
                    d.press("ctrl+a ctrl+v", "notification " + KANJI_REASON, timeout=15.0)
                    break
                except AssertionError:
                    pass
            else:
                raise AssertionError(f"the reason {KANJI_REASON!r} was never said")
        finally:
            holder.terminate()
            holder.wait()
        # 保存 from another field: the reason again, and the focus back on 題名.
        d.press("Tab", "先手・下手の名前")
        said = d.press("alt+a", "notification " + KANJI_REASON, "題名")
        if "棋譜の点訳を保存" in d.active_window():
            raise AssertionError(f"保存 opened its file dialog: {said}")
        d.press("KP_Enter", "題名", KANJI_TITLE)
    check("棋譜の点訳: a kanji in 題名 says why, and 保存 says it again on 題名", kifu_reason)

    def kifu_preview():
        # Kana in 題名 again: the pages are made; the preview is read a line at a time.
        d.paste("きふ", "題名")
        said = tab_until("点訳のプレビュー")
        if "1 頁" not in said:
            raise AssertionError(f"the preview's first line was not read with its name: {said}")
        # The page line is read as its page, the others as their kana with their place.
        d.press("Down", "1 頁 1 行 キフ")
        d.press("Down", "1 頁 2 行 ズ1")
        d.press("Page_Down", "2 頁 2 行 58 16ドーギョク 18キョー 17ヒシャ")
        d.press("Up", "2 頁 1 行 54 18キョー")
        d.press("Escape", window="将棋の棋譜の点訳", until=lambda lines: True)
    check("棋譜の点訳: the preview read line by line", kifu_preview)

    def print_run():
        # The position embossed on a pseudo-terminal chosen in ポートの割り当て: what is sent is said
        # as a notification while the run goes on, the end as the message after it.
        embosser = PtyEmbosser()
        try:
            d.press("alt+p", window="点字印刷", until=lambda lines: any(norm(l).strip(" .").lower() not in ("left alt", "r", "tab") for l in lines))
            said = tab_until("接続", limit=25)
            if "シリアルポート" not in said:
                d.press("Up", "シリアルポート(RS-232C)直接")
            d.press("Tab", "ポート名", "COM1")
            d.press("Tab", "このポートに使うデバイスを選ぶ")
            d.press("space", window="ポートの割り当て", until=lambda lines: True)
            d.paste(embosser.path, "")
            d.press("Return", "このポートに使うデバイスを選ぶ", window="点字印刷")
            tab_until("印刷開始", limit=25)
            d.press("space", "点字印刷を開始します。準備はよろしいですか")
            start = d.offset
            d.press("Return", "notification 局面 No.", "を送信しています")
            embosser.resume()
            d.hear(["を点字プリンタに送りました。"], timeout=120.0)
            heard = heard_since(start)
            d.log.append(f"(the run) -> {heard}")
            if not re.search(r"notification 局面 No\.\d+ を送信しています", heard):
                raise AssertionError(f"the position sent was not said as a notification: {heard}")
            if not re.search(r"alert [^|]*\| 局面 No\.\d+ を点字プリンタに送りました。", heard):
                raise AssertionError(f"the run's end was not said as an alert: {heard}")
            d.press("Return", window="将棋の棋譜の点訳", until=lambda lines: True)
            if not embosser.data:
                raise AssertionError(f"nothing reached {embosser.path}")
        finally:
            embosser.close()
    check("a print run on a pseudo-terminal says its progress and its end", print_run)

    def readme():
        # The README tells what is heard, in the words checked above.
        section = readme_section()
        words = ["4五 空き", "5四 先手 歩", "置く駒 先手 歩", "棋譜 61手。開始局面", "1手目 ▲1三香",
                 "棋譜を閉じました", "新規作成。空の盤面", "先手の持駒 歩", "点図の表示", "未選択", "A4 RVLファイル(3)", "F2",
                 "PageDown", "Ctrl+PageUp"]
        missing = [w for w in words if w not in section]
        if missing:
            raise AssertionError(f"the README's accessibility section does not say {missing}")
    check("the README says what is heard", readme)
finally:
    d.stop()
    if failures or os.environ.get("VORN_ORCA_LOG"):
        print("--- keys and speech:")
        print("\n".join(d.log))
    if not failures and not os.environ.get("VORN_ORCA_KEEP"):
        shutil.rmtree(d.work, ignore_errors=True)
    else:
        print(f"--- the desktop's files: {d.work}")

print(f"orca_test: {time.time() - began:.0f} s")
sys.exit(1 if failures else 0)
