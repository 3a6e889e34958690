// The page: wiring between what is shown and the core in its worker. What it shows and says are
// the desktop's words; what it computes is the core's.
import {CoreClient, CoreError} from './core-client.mjs';
import {Board} from './board.mjs';
import {BrailleForm} from './braille-form.mjs';
import {PrintDialog} from './print-dialog.mjs';
import {Settings} from './settings.mjs';
import {findKey} from './keys.mjs';

const $ = (id) => document.getElementById(id);

// The piece buttons in the desktop's order (the key table's choose-kind numbers), with the SFEN
// letter each places.
const PIECES = [
  ['王', 'K'], ['飛', 'R'], ['成飛(龍)', '+R'], ['角', 'B'], ['成角(馬)', '+B'], ['金', 'G'], ['銀', 'S'],
  ['成銀(全)', '+S'], ['桂', 'N'], ['成桂(圭)', '+N'], ['香', 'L'], ['成香(杏)', '+L'], ['歩', 'P'], ['成歩(と)', '+P'],
].map(([caption, letter]) => ({caption, letter}));
// The hands in the desktop's order, with the most of each kind.
const HAND_KINDS = [['飛', 'R', 2], ['角', 'B', 2], ['金', 'G', 4], ['銀', 'S', 4], ['桂', 'N', 4], ['香', 'L', 4],
  ['歩', 'P', 18]].map(([name, letter, max]) => ({name, letter, max}));
const START_SFEN = '9/9/9/9/9/9/9/9/9 b - 1';

// Things said: the status region for news, the alert for errors (shown until the next action).
const say = (() => {
  let flip = false;
  return (text) => {
    // A text said twice in a row is still news: the region's content changes each time.
    flip = !flip;
    $('status').textContent = flip ? text : `${text}\u200b`;
  };
})();

function showError(text) {
  const alert = $('alert');
  alert.hidden = false;
  alert.textContent = '';
  // Filled after it is shown, so that it is announced.
  requestAnimationFrame(() => {
    alert.textContent = text;
  });
}

function clearError() {
  $('alert').hidden = true;
  $('alert').textContent = '';
}

function fail(e) {
  if (e && e.cancelled) return;
  showError(e instanceof CoreError ? e.coreText : String(e && e.message ? e.message : e));
}

export function download(name, bytes, mime = 'application/octet-stream') {
  const blob = new Blob([bytes], {type: mime});
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

class Page {
  constructor() {
    this.settings = new Settings();
    this.core = new CoreClient(new URL('./core-worker.mjs', import.meta.url));
    this.moves = 0;  // moves of the open record; 0 without one
    this.move = 0;
    this.name = '';  // the name of the open file, for the names of downloads
    this.view = 'board';
    this.state = null;
    this.reads = 0;  // files or texts being read: what they give replaces what is shown
  }

  async start() {
    let info;
    try {
      info = await this.core.ready;
    } catch (e) {
      fail(e);
      return;
    }
    this.info = info;
    this.own = {sfen: START_SFEN, number: 0};
    this.board = new Board($('board'), {
      onKey: (e) => this.boardKey(e),
      onPress: (column, row) => this.press(column, row),
    });
    this.buildPieceButtons();
    this.buildHands();
    this.buildKeyHelp();
    this.braille = new BrailleForm(this, $('braille-dialog'));
    this.print = new PrintDialog(this, $('print-dialog'));
    this.wire();
    this.core.onBusy((busy) => this.showBusy(busy));
    await this.refresh();
    this.board.focusCursor();
    document.title = 'VORN — 点図と棋譜の点訳';
    document.body.dataset.ready = 'true';
  }

  buildPieceButtons() {
    const box = $('piece-buttons');
    let row = null;
    // The promoted piece stands on the row of its unpromoted one, as on the desktop.
    PIECES.forEach((p, i) => {
      if (!p.letter.startsWith('+')) {
        row = document.createElement('div');
        row.className = 'piece-row';
        box.append(row);
      }
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = 'piece';
      input.value = String(i);
      input.checked = i === 0;
      label.append(input, ` ${p.caption}`);
      row.append(label);
    });
  }

  buildHands() {
    this.handInputs = {sente: [], gote: []};
    for (const side of ['sente', 'gote']) {
      const box = $(`${side}-hand`);
      const who = document.createElement('span');
      who.className = 'who';
      who.textContent = side === 'sente' ? '先手の持駒' : '後手の持駒';
      who.setAttribute('aria-hidden', 'true');
      box.append(who);
      HAND_KINDS.forEach((k, i) => {
        const label = document.createElement('label');
        const input = document.createElement('input');
        input.type = 'number';
        input.min = '0';
        input.max = String(k.max);
        input.value = '0';
        input.setAttribute('aria-label', `${side === 'sente' ? '先手の持駒' : '後手の持駒'} ${k.name}`);
        input.addEventListener('change', () => this.setHand(side, i, input));
        label.append(`${k.name} `, input);
        box.append(label);
        this.handInputs[side].push(input);
      });
    }
  }

  buildKeyHelp() {
    const body = $('keys-table').tBodies[0];
    const seen = new Set();
    for (const k of this.info.keyTable) {
      const row = `${k.label}\t${k.description}`;
      if (seen.has(row)) continue;
      seen.add(row);
      const tr = body.insertRow();
      tr.insertCell().textContent = k.label;
      tr.insertCell().textContent = k.description;
    }
  }

  wire() {
    $('file-input').addEventListener('change', async (e) => {
      const file = e.target.files[0];
      e.target.value = '';
      if (file) await this.openFile(file);
    });
    $('new-button').addEventListener('click', () => this.newPosition());
    $('view-button').addEventListener('click', () => this.toggleView());
    $('paste-open').addEventListener('click', () => this.openText($('paste-area').value));
    $('cancel-work').addEventListener('click', () => this.cancelWork());
    document.addEventListener('paste', (e) => {
      if (e.target.closest && e.target.closest('input, textarea, dialog')) return;
      const text = e.clipboardData.getData('text/plain');
      if (text) {
        e.preventDefault();
        this.openText(text);
      }
    });
    document.addEventListener('dragover', (e) => {
      if (e.dataTransfer && [...e.dataTransfer.types].includes('Files')) e.preventDefault();
    });
    document.addEventListener('drop', (e) => {
      const file = e.dataTransfer && e.dataTransfer.files[0];
      if (!file) return;
      e.preventDefault();
      this.openFile(file);
    });
    for (const input of document.querySelectorAll('input[name="side"], input[name="piece"]')) {
      input.addEventListener('change', () => say(`置く駒 ${this.chosenPiece().spoken}`));
    }
    $('board-number').addEventListener('change', () => this.setNumber($('board-number')));
    // The record keys work wherever the focus is in the page (not in a dialog, nor in a field
    // where PageUp and PageDown scroll text).
    document.addEventListener('keydown', (e) => {
      if (e.target.closest && e.target.closest('dialog, textarea, input[type="text"]')) return;
      const entry = this.keyEntry(e, 'record');
      if (!entry || !this.moves) return;
      e.preventDefault();
      this.recordKey(entry);
    });
    $('first-move').addEventListener('click', () => this.selectMove(0));
    $('prev-move').addEventListener('click', () => this.selectMove(this.move - 1));
    $('next-move').addEventListener('click', () => this.selectMove(this.move + 1));
    $('last-move').addEventListener('click', () => this.selectMove(this.moves));
    $('move-slider').addEventListener('input', () => this.selectMove(Number($('move-slider').value)));
    $('move-spin').addEventListener('keydown', (e) => {
      const step = {ArrowUp: 1, ArrowDown: -1}[e.key];
      if (step && !e.shiftKey && !e.ctrlKey) {
        e.preventDefault();
        this.selectMove(this.move + step);
      } else if (e.key === 'Home') {
        e.preventDefault();
        this.selectMove(0);
      } else if (e.key === 'End') {
        e.preventDefault();
        this.selectMove(this.moves);
      }
    });
    $('braille-button').addEventListener('click', () => {
      this.returnFocus = $('braille-button');
      this.braille.open();
    });
    $('print-button').addEventListener('click', () => {
      this.returnFocus = $('print-button');
      this.print.open({what: 'position'});
    });
    for (const b of document.querySelectorAll('[data-save]')) {
      b.addEventListener('click', () => this.save(b.dataset.save));
    }
  }

  keyEntry(e, scope) {
    return findKey(this.info.keyTable, e, scope);
  }

  chosenPiece() {
    const side = Number(document.querySelector('input[name="side"]:checked').value);
    const kind = Number(document.querySelector('input[name="piece"]:checked').value);
    const piece = PIECES[kind];
    return {side, kind, spoken: `${side === 0 ? '先手' : '後手'} ${piece.caption}`};
  }

  showBusy(busy) {
    document.body.dataset.busy = busy ? 'true' : 'false';
  }

  // Long work: what it is and its cancel button show once it has taken a moment (the button is
  // the page's, or the dialog's where a dialog is open).
  async long(what, work, cancelButton = $('cancel-work')) {
    this.longWork = true;
    // In a dialog, its cancel button is there from the start (beside the other buttons); the
    // page's shows with the note.
    if (cancelButton.closest('dialog')) cancelButton.hidden = false;
    const timer = setTimeout(() => {
      $('work-note').hidden = false;
      $('work-note').textContent = what;
      cancelButton.hidden = false;
      document.body.dataset.working = 'true';
      say(what);
    }, 300);
    try {
      return await work();
    } finally {
      clearTimeout(timer);
      this.longWork = false;
      $('work-note').hidden = true;
      cancelButton.hidden = true;
      delete document.body.dataset.working;
    }
  }

  say(text) {
    say(text);
  }

  showError(text) {
    showError(text);
  }

  clearError() {
    clearError();
  }

  fail(e) {
    fail(e);
  }

  download(name, bytes, mime) {
    download(name, bytes, mime);
  }

  // A dialog closed: the focus goes back where it was (the board, unless a control had it).
  afterDialog() {
    const under = document.querySelector('dialog[open]');
    if (under) {
      (under.querySelector('#braille-print') || under).focus();
      return;
    }
    if (this.returnFocus && document.contains(this.returnFocus) && !this.returnFocus.closest('dialog')) {
      this.returnFocus.focus();
    } else {
      this.board.focusCursor();
    }
  }

  // Ends the long work under way (its worker); `said` what the page says of it.
  async cancelWork(said = '読み込みをやめました') {
    await this.core.restart();
    say(said);
    await this.refresh();
  }

  // While a file or a text is being read, the board is not changed: the read would replace the
  // change (and the change would close the record read). The page says so instead.
  refusedWhileReading() {
    if (!this.reads) return false;
    say('読み込み中は盤面を変えられません');
    return true;
  }

  async reading(work) {
    this.reads += 1;
    try {
      return await work();
    } finally {
      this.reads -= 1;
    }
  }

  async openFile(file) {
    clearError();
    await this.reading(async () => {
      // A file the core would refuse for its size is refused before its bytes are read (they
      // would be read whole and copied to the worker first).
      try {
        await this.core.call('checkSize', {name: file.name, size: file.size});
      } catch (e) {
        fail(e);
        return;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        showError(`${file.name} を読めませんでした。`);
        return;
      }
      await this.openBytes(bytes, file.name);
    });
  }

  async openText(text) {
    clearError();
    if (!text.trim()) {
      showError('貼り付けた文字がありません。SFEN、USI の position 行、KIF・KI2・CSA・JKF の棋譜や局面図を貼り付けてください。');
      return;
    }
    // The limit of a file read: text that is longer is refused before it is read, in the core's
    // words, as the desktop refuses it (UTF-8 takes at least a byte a unit, so that text with too
    // many units is refused before it is converted).
    const tooLong = async (size) => {
      try {
        await this.core.call('checkSize', {name: '', size});
        return false;
      } catch (e) {
        fail(e);
        return true;
      }
    };
    if (await tooLong(text.length)) return;
    const bytes = new TextEncoder().encode(text);
    if (await tooLong(bytes.length)) return;
    await this.openBytes(bytes, '', true);
  }

  openBytes(bytes, name, pasted = false) {
    return this.reading(() => this.readBytes(bytes, name, pasted));
  }

  async readBytes(bytes, name, pasted) {
    let opened;
    try {
      opened = await this.long(`${name || '貼り付けた文字'}を読んでいます…`,
                               () => this.core.lay('open', {bytes, name: pasted ? '' : name}));
    } catch (e) {
      if (pasted && e instanceof CoreError && e.reason !== undefined) {
        // As the desktop says it: the core's reason for pasted text, when it has one.
        const reason = e.reason ? `${e.reason}\n` : '';
        showError(`クリップボードの文字は局面として読めません。\n${reason}SFEN、USI の position 行、KIF・KI2・CSA・JKF の棋譜や局面図を貼り付けてください。`);
      } else {
        fail(e);
      }
      return;
    }
    this.name = name ? name.replace(/\.[^.]*$/, '') : '';
    this.moves = opened.moves;
    this.move = 0;
    this.own = null;
    this.braille.reset();
    await this.refresh();
    say(this.moves > 0 ? `棋譜 ${this.moves}手。開始局面` : '局面を開きました');
    if (opened.notice) showError(opened.notice);  // the desktop's warning, word for word
    this.board.focusCursor();
  }

  async newPosition() {
    if (this.refusedWhileReading()) return;
    clearError();
    this.moves = 0;
    this.move = 0;
    this.name = '';
    this.own = {sfen: START_SFEN, number: 0};
    this.core.recipe = [];
    await this.refresh();
    say('新規作成。空の盤面');
    this.board.focusCursor();
  }

  // The position shown: of the open record at its move, or the page's own (new or edited).
  async refresh() {
    try {
      this.state = this.own ? await this.core.call('describe', this.own) : await this.core.call('at', {move: this.move});
    } catch (e) {
      fail(e);
      return;
    }
    this.show();
  }

  // What the core calls "the position shown": its SFEN and board number.
  shown() {
    return {sfen: this.state.sfen, number: this.state.number};
  }

  show() {
    const s = this.state;
    this.board.show(s.squares, s.pieces);
    HAND_KINDS.forEach((k, i) => {
      this.handInputs.sente[i].value = String(s.hands.sente[k.letter] || 0);
      this.handInputs.gote[i].value = String(s.hands.gote[k.letter] || 0);
    });
    $('board-number').value = String(s.number);
    $('move-strip').hidden = this.moves === 0;
    const spin = $('move-spin');
    spin.setAttribute('aria-valuemax', String(this.moves));
    spin.setAttribute('aria-valuenow', String(this.move));
    spin.setAttribute('aria-valuetext', s.moveText);
    spin.textContent = s.moveText;
    $('move-slider').max = String(this.moves);
    $('move-slider').value = String(this.move);
    $('dot-text').textContent = s.words;
    document.body.dataset.move = String(this.move);
    document.body.dataset.sfen = s.sfen;
    if (this.view === 'dots') this.drawDots();
  }

  async selectMove(n) {
    if (!this.moves) return;
    n = Math.max(0, Math.min(this.moves, n));
    if (n === this.move) return;
    this.move = n;
    clearError();
    await this.refresh();
    if (this.move === n) say(this.state.moveText);
  }

  recordKey(entry) {
    const to = {
      forward: this.move + entry.argument, back: this.move - entry.argument, first: 0, last: this.moves,
    }[entry.action];
    if (to !== undefined) this.selectMove(to);
  }

  boardKey(e) {
    if (e.ctrlKey && !e.shiftKey && !e.altKey && e.code === 'KeyC') {
      this.copySfen();
      return true;
    }
    const entry = this.keyEntry(e, 'board');
    if (!entry) return false;
    const a = entry.action;
    const cursor = {'cursor-left': [-1, 0], 'cursor-right': [1, 0], 'cursor-up': [0, -1], 'cursor-down': [0, 1]}[a];
    if (cursor) {
      this.board.moveCursor(...cursor);
    } else if (a === 'press') {
      this.press(this.board.column, this.board.row);
    } else if (a === 'choose-kind' || a === 'choose-sente' || a === 'choose-gote') {
      if (a === 'choose-kind') document.querySelectorAll('input[name="piece"]')[entry.argument].checked = true;
      else document.querySelectorAll('input[name="side"]')[a === 'choose-sente' ? 0 : 1].checked = true;
      say(`置く駒 ${this.chosenPiece().spoken}`);
    } else if (a === 'describe') {
      say(this.state.words);
      if (navigator.clipboard) navigator.clipboard.writeText(this.state.words).catch(() => {});
    }
    return true;
  }

  // Ctrl+C on the board: the position shown as SFEN, as the desktop copies it.
  copySfen() {
    const sfen = this.state.sfen;
    const done = () => say('局面を SFEN でコピーしました');
    if (!navigator.clipboard) {
      showError('このブラウザではクリップボードに書けません。');
      return;
    }
    navigator.clipboard.writeText(sfen).then(done, () => showError('クリップボードに書けませんでした。'));
  }

  // The position shown, as the page edits it: the core's pieces and hands.
  editable() {
    return {pieces: [...this.state.pieces], hands: structuredClone(this.state.hands), number: this.state.number};
  }

  async edit(change, spokenAfter) {
    if (this.refusedWhileReading()) {
      this.show();  // the fields edited show the position again
      return false;
    }
    clearError();
    const hadRecord = this.moves > 0;
    const position = this.editable();
    change(position);
    let state;
    try {
      state = await this.core.call('edit', position);
    } catch (e) {
      fail(e);
      await this.refresh();
      return false;
    }
    this.state = state;
    this.own = {sfen: state.sfen, number: state.number};
    this.moves = 0;
    this.move = 0;
    this.show();
    if (spokenAfter) spokenAfter(hadRecord);
    return true;
  }

  // A press on a square: an empty square gets the chosen piece, a piece is taken off.
  async press(column, row) {
    if (this.refusedWhileReading()) return;
    if (this.view === 'dots') this.toggleView(false);
    const {side, kind} = this.chosenPiece();
    const letter = PIECES[kind].letter;
    await this.edit((p) => {
      const i = row * 9 + column;
      p.pieces[i] = p.pieces[i] ? '' : side === 0 ? letter : letter.toLowerCase();
    }, (hadRecord) => {
      this.board.setCursor(column, row);
      say(this.board.nameAtCursor() + (hadRecord ? ' 棋譜を閉じました' : ''));
    });
  }

  async setHand(side, index, input) {
    const count = Math.max(0, Math.min(HAND_KINDS[index].max, Math.trunc(Number(input.value) || 0)));
    await this.edit((p) => {
      p.hands[side][HAND_KINDS[index].letter] = count;
    }, (hadRecord) => {
      if (hadRecord) say('棋譜を閉じました');
    });
  }

  async setNumber(input) {
    const n = Math.max(0, Math.min(999, Math.trunc(Number(input.value) || 0)));
    await this.edit((p) => {
      p.number = n;
    });
  }

  toggleView(speak = true) {
    this.view = this.view === 'board' ? 'dots' : 'board';
    $('board-view').hidden = this.view !== 'board';
    $('dot-view').hidden = this.view !== 'dots';
    document.body.dataset.view = this.view;
    if (this.view === 'dots') this.drawDots();
    if (speak) say(this.view === 'dots' ? '点図の表示' : '盤面の表示');
  }

  async drawDots() {
    let picture;
    try {
      picture = await this.core.call('dots', {...this.shown(), layout: this.settings.get('dotLayout', 'ij')});
    } catch (e) {
      fail(e);
      return;
    }
    const canvas = $('dot-canvas');
    canvas.width = picture.width;
    canvas.height = picture.height;
    const g = canvas.getContext('2d');
    const image = g.createImageData(picture.width, picture.height);
    const colours = [[0x10, 0x20, 0x50], [0xff, 0xff, 0xff], [0xff, 0xff, 0x80]];
    for (let i = 0; i < picture.pixels.length; ++i) {
      const c = colours[picture.pixels[i]] || colours[0];
      image.data.set([c[0], c[1], c[2], 255], i * 4);
    }
    g.putImageData(image, 0, 0);
    canvas.setAttribute('aria-label', `点図 ${this.state.moveText}`);
  }

  fileBase() {
    const base = this.name || 'kyokumen';
    return this.moves ? `${base}-m${String(this.move).padStart(3, '0')}` : base;
  }

  async save(what) {
    clearError();
    const base = this.fileBase();
    const files = {
      'ban': ['ban', {}, `${base}.ban`, 'ＢＡＮファイル'],
      'ij-file': ['tenzu', {layout: 'ij', kind: 'rvi'}, `${base}.rvi`, 'RVIファイル'],
      'a4-file': ['tenzu', {layout: 'a4', kind: 'rvl'}, `${base}.rvl`, 'RVLファイル'],
      'b5-file': ['tenzu', {layout: 'b5', kind: 'rvl'}, `${base}-b5.rvl`, 'RVLファイル'],
      'ij-clip': ['tenzu', {layout: 'ij', kind: 'clip'}, 'RuvoClip.tmp', 'クリップボードファイル'],
      'a4-clip': ['tenzu', {layout: 'a4', kind: 'clip'}, 'RuvoClip.tmp', 'クリップボードファイル'],
      'b5-clip': ['tenzu', {layout: 'b5', kind: 'clip'}, 'RuvoClip.tmp', 'クリップボードファイル'],
      'png': ['dots', {layout: this.settings.get('dotLayout', 'ij')}, `${base}.png`, '点図の画像'],
    };
    const [op, args, name, what2] = files[what];
    try {
      const value = await this.core.call(op, {...this.shown(), ...args});
      const bytes = op === 'dots' ? value.png : value;
      download(name, bytes, op === 'dots' ? 'image/png' : 'application/octet-stream');
      say(`${what2}（${name}）をダウンロードしました`);
    } catch (e) {
      fail(e);
    }
  }
}

export const page = new Page();
page.start();
// Kept for use without a network (sw.js); a page opened from a file has none.
if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
