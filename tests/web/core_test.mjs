// The WebAssembly core (build-web/vorn-core.js) against vorn-cli: for every sample record and
// position, and for hostile inputs, every output byte for byte the same and every refusal in
// the same words.
//   node --no-experimental-fetch core_test.mjs VORN-CLI MODULE-DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [cli, moduleDir] = process.argv.slice(2).map((p) => path.resolve(p));
const here = path.dirname(fileURLToPath(import.meta.url));
const data = path.join(here, '..', 'data');
const readme = fs.readFileSync(path.join(here, '..', '..', 'README.md'), 'utf8');
const { default: createVornCore } = await import(pathToFileURL(path.join(moduleDir, 'vorn-core.js')).href);
const core = await createVornCore();

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-web-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));
const inDir = path.join(tmp, 'in');
fs.mkdirSync(inDir);

let fails = 0, checks = 0;
function check(name, ok, detail) {
  ++checks;
  if (ok) return true;
  ++fails;
  console.log(`FAIL ${name}${detail ? '\n     ' + detail : ''}`);
  return false;
}
const same = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

// vorn-cli in the inputs' folder, so that it names them as the module does; never waits for ever.
function run(args, input) {
  const r = spawnSync(cli, args, { cwd: inDir, input: input ?? '', timeout: 120000, maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}
const lastLine = (text) => text.trimEnd().split('\n').pop();
// A refusal of the module against vorn-cli's: the same status and the same last line on stderr.
function sameRefusal(name, result, cliRun) {
  return check(`${name}: refused as vorn-cli refuses`,
    !result.ok && cliRun.status === result.status && lastLine(cliRun.stderr) === `vorn-cli: ${result.error}`,
    `module ${JSON.stringify(result.error)} (${result.status}), vorn-cli ${JSON.stringify(cliRun.stderr)} (${cliRun.status})`);
}
function freshDir(name) {
  const d = path.join(tmp, name);
  fs.rmSync(d, { recursive: true, force: true });
  fs.mkdirSync(d);
  return d;
}

// --- The inputs -------------------------------------------------------------------------------

const inputs = [];
for (const dir of ['kif', 'kif-samples', 'records'])
  for (const f of fs.readdirSync(path.join(data, dir)).sort())
    if (!/\.(md|txt)$/.test(f)) {
      fs.copyFileSync(path.join(data, dir, f), path.join(inDir, f));
      inputs.push(f);
    }
function put(name, bytes) {
  fs.writeFileSync(path.join(inDir, name), bytes);
  inputs.push(name);
}
// Hostile and odd inputs, as the CLI tests make them.
put('other005.kif', '手合割：その他\n手数----指手--\n1 ７六歩(77)\n2 ３四歩(33)\n');
put('preset.jkf', '{"initial":{"preset":5}}');
put('x.jkf', '{"moves":[{"move":{"from":{"x":7,"y":7},"to":{"x":"7","y":6},"piece":"FU"}}]}');
put('big.jkf', '{"moves":[{"move":{"from":{"x":7,"y":7},"to":{"x":4294967303,"y":6},"piece":"FU"}}]}');
put('deep.jkf', '['.repeat(100000));
put('hand019.kif', '手合割：平手\n後手の持駒：歩十九　飛三\n1 ７六歩(77)\n');
const u8 = Buffer.from('先手の持駒：金\n手合割：平手\n1 ７六歩(77)\n');
const utf16 = (buf, be) => {
  const le = Buffer.from(buf.toString('utf8'), 'utf16le');
  return be ? Buffer.from(le).swap16() : le;
};
put('u8-007.kif', u8);
put('u16-007.kif', Buffer.concat([Buffer.from([0xff, 0xfe]), utf16(u8)]));
put('u16be-007.kif', Buffer.concat([Buffer.from([0xfe, 0xff]), utf16(u8, true)]));
put('nomark.kif', utf16(u8));
const board = 'lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL';
put('noside.sfen', board + '\n');
put('number.sfen', `sfen ${board} b - -5 moves 7g7f\n`);
put('hand.sfen', `sfen ${board} b 40P 1\n`);
put('pos123.sfen', 'sfen 4k4/9/4G4/9/9/9/9/9/4K4 b 2P3p 1 moves 5c5b\n');
put('empty.kif', '');
let seed = 12345;
put('noise.kif', Buffer.from(Array.from({ length: 3000 }, () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) & 0xff)));
put('cut.kif', Buffer.from('手合割：平手\n1 ７六歩(77)\n2 ３四歩(33)\n3 ２六').subarray(0, -1));
put('silver.usi', 'position sfen 4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1 moves 6d5c\n');
put('long.usi', 'position startpos moves' + ' 5i5h 5a5b 5h5i 5b5a'.repeat(300) + '\n');
put('m012.ban', run(['ban', 'mondai012.kif', '-o', '-']).stdout);
put('bad.ban', '12\r\n1 2 3\r\n');
put('BIG013.BAN', run(['ban', 'mondai012.kif', '-o', '-']).stdout);
put('huge.kif', Buffer.alloc((64 << 20) + 1, 0x20));

const models = ['everest', 'basic-d', 'esa721-10x11', 'esa721-8x10'];
const layouts = ['ij', 'a4', 'b5'];
const stemOf = (name) => name.replace(/\.[^.]*$/, '');
const moveSuffix = (n) => `-m${String(n).padStart(3, '0')}`;

// --- Each input: its moves, its positions as files and streams, its braille record -----------

const braille = [
  { title: 'れい', sente: 'やまだ', gote: 'さとう', diagrams: '1,last', output: 'txt' },
  { output: 'brf' },
  { output: 'pef', width: 40, lines: 20, diagrams: '0' },
  { output: 'rvl', layout: 'b5', diagrams: 'last' },
  { output: 'rvi' },
  { output: 'txt', layout: 'ij', width: 16 },
];
function kifuArgs(req) {
  const args = [];
  for (const k of ['title', 'sente', 'gote', 'diagrams', 'width', 'lines', 'layout'])
    if (req[k] !== undefined) args.push('--' + k, String(req[k]));
  return args;
}

check('a KIF hand beyond the set opens with its note',
  core.openInput(fs.readFileSync(path.join(inDir, 'hand019.kif')), 'hand019.kif').note ===
    '2行目の後手の持駒の飛が 0 から 2 枚ではありません（3 枚）。飛は 2 枚にしました。' +
    '2行目の後手の持駒の歩が 0 から 18 枚ではありません（19 枚）。歩は 0 枚のままです');
let opened = 0, positions = 0, records = 0, lastStart = '';
for (const name of inputs) {
  const bytes = fs.readFileSync(path.join(inDir, name));
  const r = core.openInput(bytes, name);
  const moves = run(['moves', name]);
  if (!r.ok) {
    sameRefusal(`${name} openInput`, r, moves);
    // Refused for its size, before it is read: the record that was open stays. Refused as it is
    // read: the record that was open has made room for it.
    const still = core.positionAt(0);
    if (/ファイルが大きすぎます/.test(r.error))
      check(`${name}: refused for its size, the record open stays`, opened === 0 ? !still.ok : still.ok && still.sfen === lastStart);
    else
      check(`${name}: refused as it is read, no record stays open`, !still.ok && still.error === '棋譜が開かれていません。');
    continue;
  }
  ++opened;
  const listing = core.movesText();
  if (r.format === 'ban') {
    sameRefusal(`${name} moves: a BAN file has none`, listing, moves);
    check(`${name}: a BAN file has no moves`, core.movesAt(1, 10).moves.length === 0);
  } else {
    check(`${name} moves`, moves.status === 0 && listing.ok && moves.stdout.toString() === listing.text,
      `${JSON.stringify(listing.text?.slice(0, 200))} vs ${JSON.stringify(moves.stdout.toString().slice(0, 200))}`);
    check(`${name}: the reader's note is vorn-cli's`, moves.stderr.toString() === (r.note ? `vorn-cli: ${name}: ${r.note}\n` : ''),
      `${JSON.stringify(r.note)} vs ${JSON.stringify(moves.stderr.toString())}`);
    // The moves a window at a time: each as vorn-cli's moves lists it.
    const lines = moves.stdout.toString().split('\n');
    const windowed = [];
    for (let first = 1; first <= r.moveCount; first += 1000) windowed.push(...core.movesAt(first, 1000).moves);
    check(`${name} moves a window at a time`, windowed.length === r.moveCount &&
      windowed.every((m, i) => m.number === i + 1 && lines[i] === `${m.number} ${m.text}` && m.label === `${m.number}手目 ${m.text}`));
  }

  // The positions: the start, the first move, the middle, the last.
  const mc = r.moveCount;
  const wanted = [...new Set([0, 1, Math.floor(mc / 2), mc])].filter((n) => n <= mc).sort((a, b) => a - b);
  const views = wanted.map((n) => core.positionAt(n));
  if (!check(`${name} positionAt`, views.every((v) => v.ok), JSON.stringify(views.find((v) => !v.ok)))) continue;
  positions += views.length;
  lastStart = views[0].sfen;
  // Back again after the last: the same position as on the way there.
  check(`${name} positionAt back to ${wanted[0]}`, core.positionAt(wanted[0]).sfen === views[0].sfen);
  const list = wanted.join(',');
  // vorn-cli's outputs for the moves wanted: one file each (as --out-dir names them), or the one.
  function cliOutputs(args, ext) {
    if (wanted.length === 1) return [run([...args, name, '-o', '-']).stdout];
    const dir = freshDir('out');
    const c = run([...args, name, '--move', list, '--out-dir', dir]);
    if (c.status !== 0) return [];
    return wanted.map((n) => fs.readFileSync(path.join(dir, stemOf(name) + moveSuffix(n) + ext)));
  }
  const banFiles = cliOutputs(['ban'], '.ban');
  views.forEach((v, i) => check(`${name} ban at ${wanted[i]}`, banFiles[i] && same(core.ban(v.sfen, v.number).bytes, banFiles[i])));
  // The start alone, as vorn-cli draws a file at no --move (a KIF by its diagram reader).
  check(`${name} ban of the start alone`, same(core.ban(views[0].sfen, views[0].number).bytes, run(['ban', name, '-o', '-']).stdout));
  for (const layout of layouts)
    for (const clip of [false, true]) {
      const kind = clip ? 'clip' : layout === 'ij' ? 'rvi' : 'rvl';
      const files = cliOutputs(['tenzu', '--layout', layout, ...(clip ? ['--clip'] : [])], clip ? '.txt' : '.' + kind);
      views.forEach((v, i) => check(`${name} tenzu ${layout} ${kind} at ${wanted[i]}`,
        files[i] && same(core.tenzu(v.sfen, v.number, layout, kind).bytes, files[i])));
    }
  for (const model of models) {
    const out = path.join(tmp, 'stream');
    const c = run(['emboss', name, '--move', list, '--model', model, '--copies', '2', '-o', out]);
    const s = core.embosserStream(model, 2, views.map((v) => ({ sfen: v.sfen, number: v.number })));
    check(`${name} emboss ${model}`, c.status === 0 && s.ok && same(s.bytes, fs.readFileSync(out)));
  }
  // The views: the same position given as SFEN reads the same, and its pieces make it again.
  views.forEach((v, i) => {
    const d = core.describePosition(v.sfen, v.number);
    check(`${name} describePosition at ${wanted[i]}`, d.ok && d.description === v.description &&
      d.squares.join('|') === v.squares.join('|') && d.squares.length === 81);
    const m = core.makeSfen(v.pieces, v.hands, v.toMove);
    check(`${name} makeSfen at ${wanted[i]}`, m.ok && m.sfen.split(' ').slice(0, 3).join(' ') === v.sfen.split(' ').slice(0, 3).join(' '),
      `${m.sfen} vs ${v.sfen}`);
  });
  check(`${name} a move beyond the record`, sameRefusal(`${name} positionAt(${mc + 1})`, core.positionAt(mc + 1),
    run(['ban', name, '--move', String(mc + 1), '-o', '-'])));

  // The braille record: each request's files (or its refusal), and its embosser streams.
  if (r.format === 'ban') {
    sameRefusal(`${name} brailleRecord`, core.brailleRecord({ output: 'txt' }), run(['kifu', name, '-o', path.join(tmp, 'k.txt')]));
    continue;
  }
  if (mc === 0) continue;
  ++records;
  for (const req of braille) {
    const dir = freshDir('kifu');
    const c = run(['kifu', name, ...kifuArgs(req), '-o', path.join(dir, 'kifu.' + req.output)]);
    const b = core.brailleRecord(req);
    if (!b.ok) {
      sameRefusal(`${name} kifu ${JSON.stringify(req)}`, b, c);
      continue;
    }
    const written = fs.readdirSync(dir).sort();
    // The preview's lines are the text file's, page by page.
    if (req.output === 'txt')
      check(`${name} kifu ${JSON.stringify(req)}: the preview's lines`, b.lines.length === b.pages * b.linesPerPage &&
        b.lines.map((l, i) => (i && i % b.linesPerPage === 0 ? '\f' : '') + l.cells + '\n').join('') ===
          fs.readFileSync(path.join(dir, 'kifu.txt'), 'utf8'));
    check(`${name} kifu ${JSON.stringify(req)}`, c.status === 0 &&
      written.join(' ') === b.files.map((f) => f.name).sort().join(' ') &&
      b.files.every((f) => same(f.bytes, fs.readFileSync(path.join(dir, f.name)))),
    `${written.join(' ')} vs ${b.files.map((f) => f.name).join(' ')}; ${c.stderr}`);
    // Either part left out: the other as it was (the page's preview takes no files, its save no lines).
    if (req.output === 'txt') {
      const alone = [core.brailleRecord({ ...req, files: false }), core.brailleRecord({ ...req, preview: false })];
      check(`${name} kifu ${JSON.stringify(req)}: the preview without the files, the files without the preview`,
        alone[0].files === undefined && JSON.stringify(alone[0].lines) === JSON.stringify(b.lines) &&
        alone[1].lines === undefined && alone[1].files.length === b.files.length &&
        alone[1].files.every((f, i) => f.name === b.files[i].name && same(f.bytes, b.files[i].bytes)));
    }
  }
  for (const [model, copies] of [['everest', 1], ['esa721-8x10', 2]]) {
    const req = { diagrams: 'last' };
    const out = path.join(tmp, 'kstream');
    fs.rmSync(out, { force: true });
    const c = run(['kifu', name, '--diagrams', 'last', '--model', model, '--copies', String(copies), '-o', out]);
    const s = core.embosserStream(model, copies, req);
    if (s.ok) check(`${name} kifu --model ${model}`, c.status === 0 && same(s.bytes, fs.readFileSync(out)));
    else sameRefusal(`${name} kifu --model ${model}`, s, c);
  }
}
check('most inputs open', opened >= 50, `${opened} opened`);
check('records with moves were compared', records >= 30, `${records} records`);

// A file's size alone: checkInputSize refuses what openInput refuses for its size, in its words,
// and lets the largest file read through.
const hugeSize = fs.statSync(path.join(inDir, 'huge.kif')).size;
sameRefusal('huge.kif by its size', core.checkInputSize('huge.kif', hugeSize), run(['moves', 'huge.kif']));
check('a file of 64 MiB is read', core.checkInputSize('huge.kif', hugeSize - 1).ok === true);

// Pasted text over the limit: refused by its size, in the page's words, before it is read (the
// record open stays); checkInputSize says the same of its size.
{
  const open = core.openInput(fs.readFileSync(path.join(inDir, 'long.usi')), 'long.usi');
  const words = '貼り付けた文字が多すぎます（64 MiB まで）。棋譜や局面図だけを貼り付けてください。';
  const pasted = core.openInput(fs.readFileSync(path.join(inDir, 'huge.kif')), '');
  check('pasted text over 64 MiB is refused by its size', open.ok && !pasted.ok && pasted.error === words &&
    pasted.status === 1 && pasted.reason === undefined, JSON.stringify(pasted));
  check('pasted text refused by its size leaves the record open', core.positionAt(open.moveCount).ok);
  check('checkInputSize of pasted text', core.checkInputSize('', hugeSize).error === words && core.checkInputSize('', hugeSize - 1).ok);
}

// --- Windows of the moves ---------------------------------------------------------------------

{
  const r = core.openInput(fs.readFileSync(path.join(inDir, 'long.usi')), 'long.usi');
  const lines = run(['moves', 'long.usi']).stdout.toString().split('\n');
  const numbers = (first, count) => core.movesAt(first, count).moves.map((m) => m.number).join();
  const span = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i).join();
  // [first, count, the numbers given]
  for (const [first, count, want] of [
    [1, 1, '1'], [1200, 1, '1200'], [1199, 5, '1199,1200'], [1201, 3, ''], [0, 3, '1,2'], [-5, 8, '1,2'],
    [10, 0, ''], [10, -4, ''], [1, 5000, span(1, 1000)], [150, 1000, span(150, 1149)],
  ]) check(`movesAt(${first}, ${count})`, numbers(first, count) === want, numbers(first, count));
  check('movesAt(n) is move n', core.movesAt(777).moves.length === 1 && `777 ${core.movesAt(777).moves[0].text}` === lines[776]);
  // Back and forth through the record: each window as vorn-cli lists it.
  const order = [1150, 3, 640, 1, 1025, 1023, 1024, 2];
  check('windows in any order are vorn-cli\'s moves', r.ok && order.every((first) =>
    core.movesAt(first, 50).moves.every((m, i) => m.number === first + i && lines[first + i - 1] === `${m.number} ${m.text}`)));
  core.closeInput();
  check('movesAt with nothing open', core.movesAt(1, 1).error === '棋譜が開かれていません。' &&
    core.movesText().error === '棋譜が開かれていません。');
}

// --- Refusals of a request ------------------------------------------------------------------

function refusalCase(label, name, request, args) {
  const r = core.openInput(fs.readFileSync(path.join(inDir, name)), name);
  if (!check(`${label}: ${name} opens`, r.ok)) return;
  const dir = freshDir('never');
  const c = run(['kifu', name, ...args, '-o', path.join(dir, 'o.' + (request.output ?? 'txt'))]);
  sameRefusal(label, core.brailleRecord(request), c);
  check(`${label}: vorn-cli wrote nothing`, fs.readdirSync(dir).length === 0);
}
refusalCase('more than 1000 diagrams', 'long.usi', { diagrams: '0-last,7' }, ['--diagrams', '0-last,7']);
refusalCase('a kanji in the title', 'jkfmt-9fu.kif'.replace('kif', 'ki2'), { title: '第' }, ['--title', '第']);
refusalCase('a diagram beyond the record', 'silver.usi', { diagrams: '5' }, ['--diagrams', '5']);
refusalCase('a text that is no move selection', 'silver.usi', { diagrams: '5-2' }, ['--diagrams', '5-2']);
refusalCase('a move too wide for the line', 'silver.usi', { width: 16 }, ['--width', '16']);
refusalCase('.rvi pages in A4', 'silver.usi', { output: 'rvi', layout: 'a4' }, ['--layout', 'a4']);
refusalCase('.rvl pages in IJ', 'silver.usi', { output: 'rvl', layout: 'ij' }, ['--layout', 'ij']);
refusalCase('a page wider than IJ holds', 'silver.usi', { output: 'rvi', width: 40 }, ['--width', '40']);
{
  const r = core.openInput(fs.readFileSync(path.join(inDir, 'long.usi')), 'long.usi');
  const c = run(['kifu', 'long.usi', '--diagrams', '1-1000,500', '--model', 'basic-d', '-o', path.join(tmp, 'kmany')]);
  const s = core.embosserStream('basic-d', 1, { diagrams: '1-1000,500' });
  check('1000 diagrams embossed as vorn-cli sends them', r.ok && c.status === 0 && s.ok && same(s.bytes, fs.readFileSync(path.join(tmp, 'kmany'))));
}

// --- The preview's readings ------------------------------------------------------------------

{
  // The desktop's preview test: this record on pages of 16 cells and 4 lines says "1 頁 1 行 キフ",
  // "1 頁 2 行 ヒラテ", "1 頁 3 行 1 76フ 34フ", and for a blank line its place alone.
  const kif = '手合割：平手\n手数----指手---------消費時間--\n1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n4 同　銀(31)\n5 投了\n';
  check('the desktop\'s preview record opens', core.openInput(Buffer.from(kif), 'game.kif').ok);
  const b = core.brailleRecord({ width: 16, lines: 4 });
  const readings = b.ok ? b.lines.map((l) => l.reading) : [];
  check('each line\'s reading is the one the desktop\'s preview says', b.ok && b.linesPerPage === 4 &&
    readings.slice(1, 4).join('|') === 'キフ|ヒラテ|1 76フ 34フ' && readings.slice(-2).join('|') === '|',
  JSON.stringify(readings));
}

// --- Pasted text: the content decides, as standard input ------------------------------------

for (const name of ['jkfmt-9fu.ki2', 'jkfmt-example.csa', 'jkfmt-same_move_minimal.jkf', 'mondai012.kif', 'pos123.sfen', 'noside.sfen', 'noise.kif']) {
  const bytes = fs.readFileSync(path.join(inDir, name));
  const r = core.openInput(bytes, '');
  const c = run(['moves', '-'], bytes);
  if (!r.ok) {
    check(`pasted ${name}: refused with vorn-cli's reason`, c.status !== 0 && r.error !== '' &&
      lastLine(c.stderr).endsWith(r.error.replace(/^.*?: /, '')), `${r.error} vs ${c.stderr}`);
    continue;
  }
  check(`pasted ${name}: moves`, c.status === 0 && c.stdout.toString() === core.movesText().text);
  const p = core.positionAt(r.moveCount);
  check(`pasted ${name}: the last position`, p.ok && same(core.ban(p.sfen, p.number).bytes, run(['ban', '-', '--move', 'last', '-o', '-'], bytes).stdout));
}

// Pasted text that is refused: the reason the desktop shows for it, without a name. Where the
// reader says why (an SFEN it took for one), the reason is the USI reader's own words, as
// describePosition says them; text that is no position at all has none.
for (const [text, reason] of [
  [`${board} b 40P 1`, core.describePosition(`${board} b 40P 1`).error],
  [`${board} x - 1`, core.describePosition(`${board} x - 1`).error],
  ['お買い物リスト: 牛乳', ''],
  ['\x01', ''],
]) {
  const r = core.openInput(Buffer.from(text), '');
  check(`pasted ${JSON.stringify(text)}: the desktop's reason`, !r.ok && r.reason === reason && reason !== undefined &&
    !reason.startsWith(':'), `${JSON.stringify(r)} vs ${JSON.stringify(reason)}`);
}
check('a named file\'s refusal has no separate reason', core.openInput(Buffer.from('hello'), 'x.kif').reason === undefined);

// --- Positions given as SFEN ----------------------------------------------------------------

for (const sfen of [board, `${board} x - 1`, `${board} b 40P 1`, `${board} b - 1 junk`, '', 'position startpos moves 7g7f 9z9z']) {
  const d = core.describePosition(sfen, 0);
  fs.writeFileSync(path.join(inDir, 'given.sfen'), sfen + '\n');
  const c = run(['ban', 'given.sfen', '--move', 'last', '-o', '-']);
  if (c.status === 0) check(`SFEN ${JSON.stringify(sfen)}`, d.ok && same(core.ban(d.sfen, 0).bytes, c.stdout));
  else check(`SFEN ${JSON.stringify(sfen)}: refused with the reader's reason`, !d.ok &&
    (lastLine(c.stderr) === `vorn-cli: given.sfen: ${d.error}` || lastLine(c.stderr) === `vorn-cli: ${d.error}: given.sfen`),
  `${d.error} vs ${c.stderr}`);
}
check('a board number beyond 999 is refused', !core.ban(board + ' b - 1', 1000).ok);
check('a tenzu kind the layout does not take is refused', core.tenzu(board + ' b - 1', 0, 'ij', 'rvl').status === 2);
check('an unknown model is refused', core.embosserStream('x', 1, []).status === 2);
check('copies beyond 100 are refused', core.embosserStream('everest', 101, []).status === 2);
check('arguments of the wrong type are a refusal, not an exception', core.tenzu(board + ' b - 1', 0, 'a4', {}).ok === false);

// --- The dot picture: the preview's pixels ----------------------------------------------------

// The pixels of an 8-bit RGB PNG (any filter), for comparing pictures whatever their compression.
function pngPixels(png) {
  const buf = Buffer.from(png);
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
    if (type === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 3 ? out[y * stride + x - 3] : 0, b = y ? out[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y ? out[(y - 1) * stride + x - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + x] = (v + pred) & 0xff;
    }
  }
  return { width, height, out };
}
for (const name of ['mondai012.kif', 'jkfmt-9fu.csa', 'm012.ban'])
  for (const layout of layouts) {
    const r = core.openInput(fs.readFileSync(path.join(inDir, name)), name);
    const p = core.positionAt(r.format === 'ban' ? 0 : r.moveCount);
    const d = core.dots(p.sfen, p.number, layout);
    const out = path.join(tmp, 'p.png');
    const c = run(['preview', name, '--move', r.format === 'ban' ? '0' : 'last', '--layout', layout, '-o', out]);
    if (c.status !== 0 && /libpng/.test(c.stderr)) continue;  // a vorn-cli built without libpng
    const mine = pngPixels(d.png), theirs = pngPixels(fs.readFileSync(out));
    check(`${name} dots ${layout}: the preview's pixels`, d.ok && mine.width === theirs.width && same(mine.out, theirs.out));
    const ruvo = new Set([...d.pixels]);
    check(`${name} dots ${layout}: the raster`, d.pixels.length === d.width * d.height && [...ruvo].every((v) => v <= 2) && ruvo.has(1));
  }

// --- The key table --------------------------------------------------------------------------

const keys = core.keyTable();
const section = readme.slice(readme.indexOf('## Keyboard, screen readers and screens'));
check('the key table has every key once',
  new Set(keys.map((k) => `${k.code}/${k.shift}/${k.ctrl}`)).size === keys.length && keys.length >= 30);
check('the README lists every key', keys.every((k) => section.includes(k.label)));
check('the pieces are chosen 0..13', keys.filter((k) => k.action === 'choose-kind').map((k) => k.argument).sort((a, b) => a - b).join() ===
  [...Array(14).keys()].join());

// --- The print settings' lists ----------------------------------------------------------------

{
  const lists = core.printLists();
  // Every model is the embosser streams' model of that name, captioned as the desktop lists it.
  check('print lists: the models', lists.models.length === 4 && lists.models.every((m) => core.embosserStream(m.name, 1, [`${board} b - 1`]).ok) &&
    lists.models[0].caption === 'ＥＶＥＲＥＳＴ（Ａ４単票）');
  // The stop bits, parities and flow controls by the values of vorn-cli's options, in its order.
  const help = run(['emboss', '--help']).stdout.toString();
  check('print lists: the serial values', lists.baudRates.length === 15 && lists.dataBits.join() === '4,5,6,7,8' &&
    help.includes(`--stop-bits ${lists.stopBits.join('|')}`) && help.includes(`--parity ${lists.parity.join('|')}`) &&
    help.includes(`--flow ${lists.flow.join('|')}`), help);
  // The initial choices, as the README gives them: 1200 baud, Xon/Xoff, 8 bits, one stop bit, no parity.
  const i = lists.initial;
  check('print lists: the initial choices', lists.models[i.model].name === 'everest' && lists.baudRates[i.baudRate] === 1200 &&
    lists.dataBits[i.dataBits] === 8 && lists.stopBits[i.stopBits] === '1' && lists.parity[i.parity] === 'none' &&
    lists.flow[i.flow] === 'xonxoff', JSON.stringify(i));
}

console.log(`${checks - fails}/${checks} checks passed (${opened} inputs opened, ${positions} positions, ${records} braille records)`);
process.exit(fails ? 1 : 0);
