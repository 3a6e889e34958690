// The core (vorn-core.js, WebAssembly) in a worker of its own: the page sends a call, the worker
// answers with the core's value or its refusal. It holds the open record between calls.
import createVornCore from './vorn-core.js';

let core = null;
let opened = null;  // what openInput said of the open record

function refusal(v) {
  if (v && v.ok === false) throw new Refusal(v.error, v.reason);
  return v;
}

// A refusal of the core: its text, and for pasted text the reason alone (openInput's `reason`).
class Refusal extends Error {
  constructor(text, reason) {
    super(text);
    this.reason = reason;
  }
}

// The label of move n, asked of the core: the module holds the moves, the page none of them.
function moveLabel(n) {
  if (!opened || n <= 0 || n > opened.moveCount) return opened ? opened.startLabel : '開始局面';
  const m = refusal(core.movesAt(n, 1));
  return m.moves.length ? m.moves[0].label : '';
}

// The view of a position as the page shows it.
function view(position, n) {
  return {
    sfen: position.sfen,
    number: position.number,
    squares: position.squares,
    pieces: position.pieces,
    hands: position.hands,
    words: position.description,
    moveText: moveLabel(n),
  };
}

const ops = {
  info() {
    return {version: core.version(), keyTable: core.keyTable(), printLists: core.printLists()};
  },
  // A refused read leaves no record open (the one that was open made room for it): the page
  // lays its record again.
  open({bytes, name}) {
    opened = null;
    const result = refusal(core.openInput(bytes, name));
    opened = result;
    return {moves: result.moveCount, stop: result.stop, note: result.note, notice: result.notice, format: result.format, number: result.number};
  },
  // Whether a file of this size is read, before its bytes are sent here.
  checkSize({name, size}) {
    return refusal(core.checkInputSize(name, size));
  },
  close() {
    core.closeInput();
    opened = null;
    return true;
  },
  // The position after move `move` of the open record.
  at({move}) {
    return view(refusal(core.positionAt(move)), move);
  },
  // A position of the page's own (edited, or new).
  describe({sfen, number}) {
    return view(refusal(core.describePosition(sfen, number)), 0);
  },
  edit({pieces, hands, number}) {
    const {sfen} = refusal(core.makeSfen(pieces, hands, 'sente'));
    return view(refusal(core.describePosition(sfen, number)), 0);
  },
  tenzu({sfen, number, layout, kind}) {
    return refusal(core.tenzu(sfen, number, layout, kind)).bytes;
  },
  ban({sfen, number}) {
    return refusal(core.ban(sfen, number)).bytes;
  },
  dots({sfen, number, layout}) {
    const d = refusal(core.dots(sfen, number, layout));
    return {width: d.width, height: d.height, pixels: d.pixels, png: d.png};
  },
  braille({request}) {
    const r = refusal(core.brailleRecord(request));
    return {files: r.files, pages: r.pages, diagrams: r.diagrams, lines: r.lines, linesPerPage: r.linesPerPage};
  },
  stream({model, copies, what}) {
    return refusal(core.embosserStream(model, copies, what)).bytes;
  },
};

// Calls that come before the module is ready wait for it, in the order they came.
const loaded = createVornCore().then((c) => {
  core = c;
  self.postMessage({ready: true, info: ops.info()});
}, (err) => {
  self.postMessage({loadError: `プログラムの中心部（WebAssembly）を読み込めませんでした。\n${err && err.message ? err.message : err}`});
  throw err;
});

self.onmessage = async (e) => {
  const {id, op, args} = e.data;
  try {
    await loaded;
  } catch (err) {
    self.postMessage({id, ok: false, error: `プログラムの中心部（WebAssembly）を読み込めませんでした。\n${err && err.message ? err.message : err}`});
    return;
  }
  try {
    const value = ops[op](args);
    self.postMessage({id, ok: true, value});
  } catch (err) {
    if (err instanceof Refusal) {
      self.postMessage({id, ok: false, error: err.message, reason: err.reason});
    } else {
      // The module itself failed (out of memory, an abort): it cannot be trusted again, and the
      // page starts a new worker.
      self.postMessage({id, ok: false, fatal: true,
                        error: `プログラムの中心部で問題が起きました（${op}）。\n${err && err.message ? err.message : err}`});
    }
  }
};
