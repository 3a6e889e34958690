// The web page in Debian's chromium (headless), driven by keys as a person would: a KIF opened
// through the file chooser, stepped to move 30, the grid read as a screen reader gets it, the
// braille record and the embosser's bytes compared with vorn-cli's, the page's requests, the
// page without a network, axe-core in each view, and hostile inputs.
//   node --test tests/webpage/page.test.mjs     (VORN_CLI, VORN_WEB_DIR, VORN_CHROMIUM as in harness.mjs)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {
  ROOT, AXE_SOURCE, TIMEOUT, WEB_DIR, cli, cliRefusal, tempDir, startServer, launch, downloads, serialDouble, noSerial, said, workerHold, close,
  ready, openFile, alertText, unzipSync,
} from './harness.mjs';

const KIF = path.join(ROOT, 'tests/data/kif-samples/kfjs-ryuou201409020101.kif');  // 117 moves
const BASE = 'kfjs-ryuou201409020101';
const out = tempDir('vorn-webpage-');
let server;
let browser;
let page;
let files;
const requests = [];  // every URL the browser asked for, from the page, its worker and its service worker

before(async () => {
  server = await startServer();
  browser = await launch();
  files = await downloads(browser, out);
  // Requests of every target: the page, the core's worker, the service worker.
  const watch = async (target) => {
    const session = await target.createCDPSession().catch(() => null);
    if (!session) return;
    session.on('Network.requestWillBeSent', (e) => requests.push(e.request.url));
    await session.send('Network.enable').catch(() => {});
    await session.send('Runtime.runIfWaitingForDebugger').catch(() => {});
  };
  browser.on('targetcreated', watch);
  page = await browser.newPage();
  page.on('request', (r) => requests.push(r.url()));
  await page.setBypassCSP(true);  // axe-core goes in as a script of the test's
  await page.evaluateOnNewDocument(serialDouble);
  await page.evaluateOnNewDocument(workerHold);
  await ready(page, server.url);
});

after(async () => {
  try {
    if (browser) await close(browser);
    if (server) await server.stop();
  } finally {
    fs.rmSync(out, {recursive: true, force: true, maxRetries: 10});
  }
});

// The page's core under node, for what the page must show.
let coreUnderNode;
async function nodeCore() {
  coreUnderNode ??= await (await import(pathToFileURL(path.join(WEB_DIR, 'vorn-core.js')).href)).default();
  return coreUnderNode;
}

// A test that failed may leave a dialog open: the next starts from the main view.
async function mainView() {
  await page.evaluate(() => document.querySelectorAll('dialog[open]').forEach((d) => d.close()));
}

async function axe(view) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({content: AXE_SOURCE});
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join('; ')})`));
  assert.deepEqual(violations, [], `axe-core in the ${view}`);
}

test('a KIF opened through the file chooser is announced as the desktop says it', async () => {
  await openFile(page, KIF);
  await said(page, '棋譜 117手。開始局面');
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuetext')), '開始局面');
  assert.equal(await page.$eval('#move-strip', (e) => e.hidden), false);
  await axe('main view with a record');
});

test('the move keys step through the record and say each move', async () => {
  const moves = cli('moves', KIF).stdout.toString('utf8').split('\n');
  const label = (n) => moves[n - 1].replace(/^(\d+) /, '$1手目 ');
  await page.focus('#board [tabindex="0"]');
  await page.keyboard.press('PageDown');
  await said(page, label(1));
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('PageDown');
    await page.keyboard.up('Shift');
  }
  await page.waitForSelector('body[data-move="31"]', {timeout: TIMEOUT});
  await said(page, label(31));
  await page.keyboard.press('PageUp');
  await said(page, label(30));
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuetext')), label(30));
  // Ctrl to the ends, and back to 30 from the end.
  await page.keyboard.down('Control');
  await page.keyboard.press('PageDown');
  await page.keyboard.up('Control');
  await said(page, label(117));
  await page.keyboard.down('Control');
  await page.keyboard.press('PageUp');
  await page.keyboard.up('Control');
  await said(page, '開始局面');
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('PageDown');
    await page.keyboard.up('Shift');
  }
  await said(page, label(30));
});

test('the grid names its 81 squares as the desktop does, and the arrows move through them', async () => {
  const grid = await page.$('#board');
  const tree = await page.accessibility.snapshot({root: grid, interestingOnly: false});
  const cells = [];
  const walk = (n) => {
    if (n.role === 'gridcell') cells.push(n.name);
    for (const c of n.children || []) walk(c);
  };
  walk(tree);
  assert.equal(tree.role, 'grid');
  assert.equal(tree.name, '盤面');
  assert.equal(cells.length, 81);
  // The position after move 30 in vorn-cli's BAN file: 81 squares, file 9..1 by rank, as the grid.
  const ban = cli('ban', KIF, '--move', '30', '-o', '-').stdout.toString('latin1').split(/\s+/).filter(Boolean);
  const files = '９８７６５４３２１';
  const ranks = '一二三四五六七八九';
  const kinds = ['', '王', '玉', '飛', '龍', '角', '馬', '金', '銀', '全', '桂', '圭', '香', '杏', '歩', 'と'];
  assert.match(cells[0], /^９一 /);
  assert.match(cells[80], /^１九 /);
  // Every name has the desktop's form, and the empty squares are exactly the BAN file's.
  let pieces = 0;
  for (const [i, name] of cells.entries()) {
    const square = `${files[i % 9]}${ranks[Math.floor(i / 9)]}`;
    assert.match(name, new RegExp(`^${square} (空き|先手 (${kinds.slice(1).join('|')})|後手 (${kinds.slice(1).join('|')}))$`));
    if (!name.endsWith('空き')) pieces += 1;
  }
  assert.equal(pieces, ban.slice(1, 82).filter((v) => v !== '0').length, 'the pieces on the board');
  // Two squares read by hand from the record (move 30 is △３三金).
  assert.ok(cells.includes('３三 後手 金'), cells.join(','));
  // The arrow keys: the focus moves to the next square, which is read by its name.
  await page.focus('#board [tabindex="0"]');
  const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
  const start = await focused();
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((s) => document.activeElement.getAttribute('aria-label') !== s, {timeout: TIMEOUT}, start);
  const next = await focused();
  const at = cells.indexOf(start);
  assert.equal(next, cells[at + 1]);
});

test('the dot view is a picture with the position in words', async () => {
  await page.click('#view-button');
  await said(page, '点図の表示');
  await page.waitForFunction(() => document.getElementById('dot-canvas').width > 0, {timeout: TIMEOUT});
  const words = await page.$eval('#dot-text', (e) => e.textContent);
  assert.match(words, /^先手 .*; 先手の持駒 .*; 後手 .*; 後手の持駒 /);
  const label = await page.$eval('#dot-canvas', (e) => [e.getAttribute('role'), e.getAttribute('aria-describedby')]);
  assert.deepEqual(label, ['img', 'dot-text']);
  await axe('dot view');
  await page.click('#view-button');
  await said(page, '盤面の表示');
});

test('the position shown downloads as vorn-cli writes it', async () => {
  const cases = [
    ['ban', `${BASE}-m030.ban`, ['ban', KIF, '--move', '30', '-o', '-']],
    ['ij-file', `${BASE}-m030.rvi`, ['tenzu', KIF, '--move', '30', '--layout', 'ij', '-o', '-']],
    ['a4-file', `${BASE}-m030.rvl`, ['tenzu', KIF, '--move', '30', '--layout', 'a4', '-o', '-']],
    ['b5-clip', 'RuvoClip.tmp', ['tenzu', KIF, '--move', '30', '--layout', 'b5', '--clip', '-o', '-']],
  ];
  for (const [button, name, args] of cases) {
    await page.click(`[data-save="${button}"]`);
    const got = await files.next(name);
    assert.ok(got.equals(cli(...args).stdout), `${button}: ${name} is vorn-cli's`);
  }
  await page.click('[data-save="png"]');
  const png = await files.next(`${BASE}-m030.png`);
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
});

async function fill(selector, text) {
  await page.$eval(selector, (e) => { e.value = ''; });
  await page.focus(selector);
  if (text) await page.keyboard.sendCharacter(text);
  await page.keyboard.press('Tab');
}

test('棋譜の点訳: the form, its preview by lines, and its files are vorn-cli kifu\'s', async () => {
  await page.click('#braille-button');
  await page.waitForSelector('#braille-dialog[open]', {timeout: TIMEOUT});
  await page.waitForFunction(() => /頁、図/.test(document.getElementById('braille-message').textContent), {timeout: TIMEOUT});
  await fill('#title-field', 'りゅうおうせん');
  await fill('#sente-field', 'もりうち');
  await fill('#gote-field', 'はぶ');
  await fill('#diagrams-field', '0,30,last');
  await fill('#lines-field', '20');
  const dir = path.join(out, 'kifu');
  fs.mkdirSync(dir);
  const args = [KIF, '--title', 'りゅうおうせん', '--sente', 'もりうち', '--gote', 'はぶ', '--diagrams', '0,30,last',
    '--lines', '20', '--layout', 'a4'];
  for (const ext of ['txt', 'brf', 'pef']) assert.equal(cli('kifu', ...args, '-o', path.join(dir, `${BASE}.${ext}`)).status, 0);
  const pages = fs.readFileSync(path.join(dir, `${BASE}.txt`), 'utf8').split('\f').length;
  await said(page, `${pages} 頁、図 3 枚`);
  await axe('braille-record form');
  // The preview: a list read a line at a time.
  await page.focus('#preview');
  // The line under the list's cursor, by its accessible name.
  const current = async () => {
    const id = await page.$eval('#preview', (e) => e.getAttribute('aria-activedescendant'));
    return (await page.accessibility.snapshot({root: await page.$(`#${id}`), interestingOnly: false})).name;
  };
  // Each line is said as the desktop's preview says it: its place, the lines counted below the
  // page line, and the line's kana reading, here from the core under node with the form's request.
  const core = await nodeCore();
  assert.ok(core.openInput(fs.readFileSync(KIF), path.basename(KIF)).ok);
  const built = core.brailleRecord({title: 'りゅうおうせん', sente: 'もりうち', gote: 'はぶ', diagrams: '0,30,last', lines: 20,
                                    width: Number(await page.$eval('#width-field', (e) => e.value)), layout: 'a4'});
  const per = built.linesPerPage;
  const desktop = (i) => {
    const place = `${Math.floor(i / per) + 1} 頁`;
    return i % per === 0 ? place : `${place} ${i % per} 行 ${built.lines[i].reading}`.trim();
  };
  const at = async (i) => {
    await page.waitForFunction((id) => document.getElementById('preview').getAttribute('aria-activedescendant') === id,
                               {timeout: TIMEOUT}, `preview-line-${i}`);
    return current();
  };
  assert.equal(await at(0), '1 頁');
  const heard = [];
  for (let i = 1; i <= 5; ++i) {
    await page.keyboard.press('ArrowDown');
    heard.push(await at(i));
  }
  assert.deepEqual(heard, [1, 2, 3, 4, 5].map(desktop));
  assert.deepEqual(heard.slice(0, 4), ['1 頁 1 行 リュウオウセン', '1 頁 2 行 センテ モリウチ', '1 頁 3 行 ゴテ ハブ', '1 頁 4 行 ヒラテ']);
  await page.keyboard.press('PageDown');
  assert.equal(await at(25), desktop(25));
  assert.match(desktop(25), /^2 頁 5 行 \d/);
  // The list holds the pages around the cursor, not the whole record: it stays quick however
  // long the record; each line still says its place in the whole.
  assert.ok(await page.$$eval('#preview li', (l) => l.length) <= 3 * 20);
  const lines = fs.readFileSync(path.join(dir, `${BASE}.txt`), 'utf8').split('\f')
    .reduce((n, p) => n + p.replace(/\n$/, '').split('\n').length, 0);
  assert.equal(await page.$eval('#preview-line-25', (e) => e.getAttribute('aria-setsize')), String(lines));
  // The files: the text and the diagrams' pictures, as vorn-cli kifu writes them, one zip a
  // save (a browser may hold back the downloads of a burst after its first), said as it came.
  for (const ext of ['txt', 'brf', 'pef']) {
    await page.click(`#braille-${ext}`);
    const zip = `${BASE}-${ext}.zip`;
    const got = unzipSync(await files.next(zip));
    const names = [`${BASE}.${ext}`, `${BASE}-1.rvl`, `${BASE}-2.rvl`, `${BASE}-3.rvl`];
    assert.deepEqual(Object.keys(got), names, zip);
    for (const name of names) assert.ok(Buffer.from(got[name]).equals(fs.readFileSync(path.join(dir, name))), name);
    await said(page, `${BASE}.${ext} ほか 3 個のファイルを ${zip} にまとめてダウンロードしました`);
  }
});

test('棋譜の点訳 embossed: the stand-in port gets vorn-cli kifu --model\'s bytes', async () => {
  await page.click('#braille-print');
  await page.waitForSelector('#print-dialog[open]', {timeout: TIMEOUT});
  await page.select('#model-field', '1');  // Basic-D
  await page.click('#print-start');
  await page.waitForSelector('#print-dialog[data-runs="1"]', {timeout: TIMEOUT});
  const sent = Buffer.from(await page.evaluate(() => window.__serial.written));
  const expected = cli('kifu', KIF, '--title', 'りゅうおうせん', '--sente', 'もりうち', '--gote', 'はぶ', '--diagrams',
                       '0,30,last', '--lines', '20', '--model', 'basic-d', '-o', '-').stdout;
  assert.ok(sent.equals(expected), `${sent.length} bytes sent, vorn-cli ${expected.length}`);
  await page.click('#print-close');
  await page.click('#braille-close');
  await page.waitForFunction(() => !document.querySelector('dialog[open]'), {timeout: TIMEOUT});
});

test('the position embossed through Web Serial: vorn-cli emboss\'s bytes, held by XOFF until XON', async () => {
  await mainView();
  await page.evaluate(() => { window.__serial.written.length = 0; window.__serial.writes = 0; });
  await page.click('#print-button');
  await page.waitForSelector('#print-dialog[open]', {timeout: TIMEOUT});
  // The lists are the core's, captioned as the desktop's dialog captions them.
  const lists = (await nodeCore()).printLists();
  const options = (id) => page.$$eval(`#${id} option`, (o) => o.map((e) => e.textContent));
  assert.deepEqual(await options('model-field'), lists.models.map((m) => m.caption));
  assert.deepEqual((await options('baud-field')).slice(0, 4), ['１１０', '３００', '６００', '１２００']);
  assert.equal((await options('baud-field')).length, lists.baudRates.length);
  assert.deepEqual(await options('data-bits-field'), ['４', '５', '６', '７', '８']);
  await page.select('#model-field', '0');  // EVEREST
  await page.select('#baud-field', '6');  // 9600
  await page.select('#parity-field', '2');  // even
  await page.$eval('#copies-field', (e) => { e.value = '2'; e.dispatchEvent(new Event('change')); });
  await axe('print settings');
  // The embosser says XOFF to the first bytes: nothing more goes until its XON.
  await page.evaluate(() => { window.__serial.xoffOnFirstWrite = true; });
  await page.click('#print-start');
  await page.waitForSelector('#print-dialog[data-paused="true"]', {timeout: TIMEOUT});
  const expected = cli('emboss', KIF, '--move', '30', '--model', 'everest', '--copies', '2', '-o', '-').stdout;
  assert.equal(await page.evaluate(() => window.__serial.written.length), 64);
  assert.match(await page.$eval('#print-progress-text', (e) => e.textContent), /点字プリンタがデータを受け取っていません/);
  await page.evaluate(() => { window.__serial.xoffOnFirstWrite = false; window.__serial.send([0x11]); });
  await page.waitForSelector('#print-dialog[data-runs="2"]', {timeout: TIMEOUT});
  const sent = Buffer.from(await page.evaluate(() => window.__serial.written));
  assert.ok(sent.equals(expected), `${sent.length} bytes sent, vorn-cli ${expected.length}`);
  const opened = await page.evaluate(() => window.__serial.opened);
  assert.deepEqual([opened.baudRate, opened.dataBits, opened.stopBits, opened.parity], [9600, 8, 1, 'even']);
  assert.equal(await page.evaluate(() => window.__serial.closed), true);
  await page.$eval('#copies-field', (e) => { e.value = '1'; e.dispatchEvent(new Event('change')); });
  await page.click('#print-close');
});

test('a refusal is shown and announced as an alert with the core\'s text; axe finds nothing there', async () => {
  await mainView();
  const bad = path.join(out, 'hand.sfen');
  fs.writeFileSync(bad, 'lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b 40P 1\n');
  await openFile(page, bad);
  const text = await alertText(page);
  assert.equal(text, cliRefusal('ban', bad, '-o', '-'));
  assert.equal(await page.$eval('#alert', (e) => e.getAttribute('role')), 'alert');
  await axe('page with an error');
  // The record that was open stays, and its moves are there.
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax')), '117');
  const moves = cli('moves', KIF).stdout.toString('utf8').split('\n');
  await page.waitForSelector('body[data-busy="false"]', {timeout: TIMEOUT});
  await page.focus('#board [tabindex="0"]');
  await page.keyboard.down('Control');
  await page.keyboard.press('PageUp');
  await page.keyboard.up('Control');
  await page.keyboard.press('PageDown');
  await said(page, moves[0].replace(/^(\d+) /, '$1手目 '));
});

test('hostile inputs get the core\'s refusals, and the page goes on', async () => {
  await mainView();
  const write = (name, data) => {
    fs.writeFileSync(path.join(out, name), data);
    return path.join(out, name);
  };
  // Each input, and what the page must show: vorn-cli's refusal, or the desktop's warning with
  // the line where vorn-cli moves says reading stopped.
  const cases = [
    [write('deep.jkf', `${'['.repeat(100000)}${']'.repeat(100000)}`), 'refusal'],
    [write('zeros.kif', Buffer.alloc(4096)), 'refusal'],
    [write('short.ban', '1 2 3\r\n'), 'refusal'],
    [path.join(ROOT, 'tests/data/records/LICENSE-json-kifu-format.txt'), 'refusal'],
    [write('stop.kif', '手合割：平手\n手数----指手--\n1 ７六歩(77)\n2 ５五角(88)\n'), 'stop'],
  ];
  for (const [file, expect] of cases) {
    await page.evaluate(() => { document.getElementById('alert').hidden = true; document.getElementById('alert').textContent = ''; });
    await openFile(page, file);
    const shown = await alertText(page);
    if (expect === 'refusal') {
      assert.equal(shown, cliRefusal('ban', file, '-o', '-'), path.basename(file));
    } else {
      const stop = cli('moves', file).stdout.toString('utf8').trim().split('\n').pop();
      assert.equal(shown, `棋譜を最後まで読めませんでした。\n${stop}`);
    }
  }
  // Still answering: a move key moves.
  await page.focus('#board [tabindex="0"]');
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => document.body.dataset.move === '1', {timeout: TIMEOUT});
});

// A USI record in out/ of `moves` legal moves (a multiple of 4): the kings walk up and back.
function kingsWalk(name, moves) {
  const walk = [];
  for (let i = 0; i < moves / 4; ++i) walk.push('5i5h', '5a5b', '5h5i', '5b5a');
  const file = path.join(out, name);
  fs.writeFileSync(file, `position startpos moves ${walk.join(' ')}\n`);
  return file;
}

test('a long read can be cancelled; the page never waits on it', async () => {
  await mainView();
  // A legal record of 200 000 moves: seconds of reading.
  const long = kingsWalk('long.usi', 200000);
  const movesBefore = await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax'));
  // The read is held for as long as the test needs it (a real one may end before a click).
  await page.evaluate(() => window.__hold.add('open'));
  await openFile(page, long);
  await page.waitForSelector('#cancel-work:not([hidden])', {timeout: TIMEOUT});
  // The page answers while the read goes on: the view switch works.
  await page.click('#view-button');
  await said(page, '点図の表示');
  await page.evaluate(() => window.__hold.clear());
  await page.click('#cancel-work');
  await said(page, '読み込みをやめました');
  await page.waitForSelector('body[data-busy="false"]', {timeout: TIMEOUT});
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax')), movesBefore);
  await page.click('#view-button');
  await said(page, '盤面の表示');
  // The new worker holds the record that was open: its moves are there.
  await page.focus('#board [tabindex="0"]');
  await page.keyboard.press('PageUp');
  await said(page, '開始局面');
});

test('a record of 12 M moves opens in seconds and steps to its end and back, each move said', async () => {
  await mainView();
  // 60 MB: the most moves a file the page reads holds. The worker keeps none of them: the page
  // asks the core for the move it shows.
  const file = path.join(out, 'twelve.usi');
  const unit = ' 5i5h 5a5b 5h5i 5b5a';
  fs.writeFileSync(file, `position startpos moves${unit.repeat(3000000)}\n`);
  try {
    await openFile(page, file);
    await said(page, '棋譜 12000000手。開始局面');
    await page.waitForSelector('body[data-busy="false"]', {timeout: TIMEOUT});
    // The worker's JavaScript holds nothing of the moves (the module holds them, 6 bytes each).
    const worker = page.workers().at(-1).client;
    await worker.send('HeapProfiler.collectGarbage');
    const {usedSize} = await worker.send('Runtime.getHeapUsage');
    assert.ok(usedSize < 32 << 20, `the worker's JavaScript holds ${Math.round(usedSize / 1048576)} MiB`);
    await page.focus('#board [tabindex="0"]');
    await page.keyboard.down('Control');
    await page.keyboard.press('PageDown');
    await page.keyboard.up('Control');
    await said(page, '12000000手目 △５一玉');
    await page.keyboard.press('PageUp');
    await said(page, '11999999手目 ▲５九玉');
    assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuetext')), '11999999手目 ▲５九玉');
  } finally {
    fs.rmSync(file, {force: true});
  }
});

test('a change of the board while a record is being read is refused in words; the record read is shown', async () => {
  await mainView();
  const record = kingsWalk('edited.usi', 40);
  const before = await page.evaluate(() => document.body.dataset.sfen);
  const gold = '#gote-hand input[aria-label="後手の持駒 金"]';
  const goldBefore = await page.$eval(gold, (e) => e.value);
  const numberBefore = await page.$eval('#board-number', (e) => e.value);
  // The read is held until the test lets it end.
  await page.evaluate(() => window.__hold.add('open'));
  await openFile(page, record);
  await page.waitForSelector('#cancel-work:not([hidden])', {timeout: TIMEOUT});
  const changes = [
    ['a click on a square', () => page.click('#board [data-column="4"][data-row="4"]')],
    ['Space on the board', async () => {
      await page.focus('#board [tabindex="0"]');
      await page.keyboard.press('Space');
    }],
    ['a hand', () => page.$eval(gold, (e) => { e.value = '3'; e.dispatchEvent(new Event('change')); })],
    ['the board number', () => page.$eval('#board-number', (e) => { e.value = '5'; e.dispatchEvent(new Event('change')); })],
    ['新規作成', () => page.click('#new-button')],
  ];
  for (const [what, change] of changes) {
    await page.$eval('#status', (e) => { e.textContent = ''; });
    await change();
    await said(page, '読み込み中は盤面を変えられません');
    assert.equal(await page.evaluate(() => document.body.dataset.sfen), before, what);
    assert.equal(await page.$eval(gold, (e) => e.value), goldBefore, what);
    assert.equal(await page.$eval('#board-number', (e) => e.value), numberBefore, what);
  }
  // The read ends: the record read is open, at its start, with its move strip.
  await page.evaluate(() => window.__release());
  await said(page, '棋譜 40手。開始局面');
  await page.waitForSelector('body[data-busy="false"]', {timeout: TIMEOUT});
  assert.equal(await page.$eval('#move-strip', (e) => e.hidden), false);
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax')), '40');
  assert.equal(await page.evaluate(() => document.body.dataset.sfen), 'lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1');
});

test('a file larger than the core reads is refused by its size, before it is read', async () => {
  await mainView();
  const big = path.join(out, 'big.kif');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, 70 << 20);  // sparse: nothing written
  const movesBefore = await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax'));
  // Every read of a file's bytes by the page is counted.
  await page.evaluate(() => {
    window.__reads = 0;
    const read = Blob.prototype.arrayBuffer;
    window.__unread = () => { Blob.prototype.arrayBuffer = read; };
    Blob.prototype.arrayBuffer = function () {
      window.__reads += 1;
      return read.call(this);
    };
  });
  try {
    await page.evaluate(() => { document.getElementById('alert').hidden = true; document.getElementById('alert').textContent = ''; });
    await openFile(page, big);
    assert.equal(await alertText(page), cliRefusal('ban', big, '-o', '-'));
    assert.equal(await page.evaluate(() => window.__reads), 0);
  } finally {
    await page.evaluate(() => window.__unread());
  }
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax')), movesBefore);  // the record stays
});

test('a long braille record is made in the worker and can be cancelled', async () => {
  await mainView();
  const long = kingsWalk('walk.usi', 50000);
  await openFile(page, long);
  await said(page, '棋譜 50000手。開始局面');
  await page.evaluate(() => window.__hold.add('braille'));
  await page.click('#braille-button');
  await page.waitForSelector('#braille-cancel:not([hidden])', {timeout: TIMEOUT});
  await page.evaluate(() => window.__hold.clear());
  await page.click('#braille-cancel');
  await said(page, '点訳をやめました');
  assert.equal(await page.$eval('#braille-message', (e) => e.textContent), '点訳をやめました');
  assert.equal(await page.$eval('#braille-txt', (e) => e.disabled), true);
  await page.click('#braille-close');
  // The record is still open in the new worker.
  await page.focus('#board [tabindex="0"]');
  await page.keyboard.press('PageDown');
  await said(page, '1手目 ▲５八玉');
});

test('a record by drop, a position by paste, and the board edited by the key table\'s keys', async () => {
  await mainView();
  // A file dropped anywhere on the page.
  const kif = fs.readFileSync(KIF).toString('base64');
  await page.evaluate((data, name) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const drop = new DataTransfer();
    drop.items.add(new File([bytes], name));
    document.getElementById('main').dispatchEvent(new DragEvent('drop', {dataTransfer: drop, bubbles: true, cancelable: true}));
  }, kif, path.basename(KIF));
  await said(page, '棋譜 117手。開始局面');
  // Pasted text that is no position: the desktop's warning, with the core's reason alone where
  // it has one (the USI reader's words, no name nor ": " before them), else without one.
  const paste = (text) => page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
  }, text);
  const warning = (reason) => `クリップボードの文字は局面として読めません。\n${reason ? `${reason}\n` : ''}` +
    'SFEN、USI の position 行、KIF・KI2・CSA・JKF の棋譜や局面図を貼り付けてください。';
  for (const [text, reason] of [
    ['lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b 40P 1', 'SFEN の先手の持駒の歩が 0 から 18 枚ではありません（40 枚）'],
    ['お買い物リスト: 牛乳', ''],
  ]) {
    await page.evaluate(() => { document.getElementById('alert').hidden = true; document.getElementById('alert').textContent = ''; });
    await page.focus('#board [tabindex="0"]');
    await paste(text);
    assert.equal(await alertText(page), warning(reason), text);
  }
  // Text longer than a file may be, in units or only in UTF-8 bytes (kanji of three bytes each):
  // refused before anything is read.
  for (const [unit, count] of [['9', (64 << 20) + 1], ['歩', Math.floor((64 << 20) / 3) + 1]]) {
    await page.evaluate(() => { document.getElementById('alert').hidden = true; document.getElementById('alert').textContent = ''; });
    await page.focus('#board [tabindex="0"]');
    await page.evaluate((u, n) => {
      const data = new DataTransfer();
      data.setData('text/plain', u.repeat(n) + '\n');
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    }, unit, count);
    assert.equal(await alertText(page), '貼り付けた文字が多すぎます（64 MiB まで）。棋譜や局面図だけを貼り付けてください。', unit);
  }
  assert.equal(await page.$eval('#move-spin', (e) => e.getAttribute('aria-valuemax')), '117');  // the record stays
  // An SFEN pasted on the board.
  await page.focus('#board [tabindex="0"]');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '4k4/9/9/9/9/9/9/9/4K4 b 2P 1');
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
  });
  await said(page, '局面を開きました');
  assert.equal(await page.$eval('#move-strip', (e) => e.hidden), true);
  assert.equal(await page.$eval('#sente-hand input[aria-label="先手の持駒 歩"]', (e) => e.value), '2');
  // The piece and side keys say the piece Space places; Space places it and says the square.
  await page.click('#board [data-column="4"][data-row="4"]');  // ５五: a press with 王 would place it
  await said(page, '５五 先手 玉');
  await page.keyboard.press('Space');
  await said(page, '５五 空き');
  await page.keyboard.press('KeyP');
  await said(page, '置く駒 先手 歩');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyR');
  await page.keyboard.up('Shift');
  await said(page, '置く駒 先手 成飛(龍)');
  await page.keyboard.press('Digit2');
  await said(page, '置く駒 後手 成飛(龍)');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Space');
  await said(page, '５四 後手 龍');
  // The hand as a spin button; F2 reads the whole position.
  await page.$eval('#gote-hand input[aria-label="後手の持駒 金"]', (e) => { e.value = '3'; e.dispatchEvent(new Event('change')); });
  await page.waitForFunction(() => /後手の持駒 金/.test(document.getElementById('dot-text').textContent), {timeout: TIMEOUT});
  await page.focus('#board [tabindex="0"]');
  await page.keyboard.press('F2');
  await said(page, await page.$eval('#dot-text', (e) => e.textContent));
  assert.match(await page.$eval('#dot-text', (e) => e.textContent), /^先手 .*; 後手 .*龍 ５四.*; 後手の持駒 金 三/);
  // Ctrl+C copies the position as SFEN; the position edited on the page downloads as vorn-cli
  // writes it from that SFEN.
  await browser.defaultBrowserContext().overridePermissions(new URL(server.url).origin,
                                                            ['clipboard-read', 'clipboard-sanitized-write']);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await said(page, '局面を SFEN でコピーしました');
  const sfen = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(sfen, await page.evaluate(() => document.body.dataset.sfen));
  await page.click('[data-save="ban"]');
  assert.ok((await files.next('kyokumen.ban')).equals(cli('ban', '-', '-o', '-', {input: sfen}).stdout));
});

test('no request leaves the page\'s origin, and the page works without its server', async () => {
  const origin = new URL(server.url).origin;
  const foreign = requests.filter((u) => !u.startsWith(origin) && !u.startsWith('data:') && !u.startsWith('blob:'));
  assert.deepEqual(foreign, []);
  assert.ok(requests.some((u) => u.endsWith('/vorn-core.wasm')), 'the requests were watched');
  // The service worker has the page's files: with the server stopped, the page opens and reads.
  await page.waitForFunction(async () => (await navigator.serviceWorker.ready).active?.state === 'activated', {timeout: TIMEOUT});
  await page.waitForFunction(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names.find((n) => n.startsWith('vorn-')));
    return !!(await cache.match('vorn-core.wasm'));
  }, {timeout: TIMEOUT});
  // Installable: the manifest, its icons and the service worker are what chromium asks for.
  const session = await page.createCDPSession();
  assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  await server.stop();
  const offline = await browser.newPage();
  await ready(offline, server.url);
  const [chooser] = await Promise.all([offline.waitForFileChooser({timeout: TIMEOUT}), offline.click('#file-label')]);
  await chooser.accept([KIF]);
  await said(offline, '棋譜 117手。開始局面');
  await offline.close();
});

test('without Web Serial the page says so and gives the stream as a download', async () => {
  const plain = await browser.newPage();
  await plain.evaluateOnNewDocument(noSerial);
  const server2 = await startServer();
  try {
    await ready(plain, server2.url);
    const [chooser] = await Promise.all([plain.waitForFileChooser({timeout: TIMEOUT}), plain.click('#file-label')]);
    await chooser.accept([KIF]);
    await said(plain, '棋譜 117手。開始局面');
    await plain.click('#print-button');
    await plain.waitForSelector('#print-dialog[open]', {timeout: TIMEOUT});
    assert.equal(await plain.$eval('#serial-note', (e) => e.hidden), false);
    assert.equal(await plain.$eval('#print-start', (e) => e.disabled), true);
    await plain.select('#model-field', '2');
    await plain.click('#print-download');
    const got = await files.next(`${BASE}-m000-esa721-10x11.bin`);
    assert.ok(got.equals(cli('emboss', KIF, '--model', 'esa721-10x11', '-o', '-').stdout));
  } finally {
    await plain.close();
    await server2.stop();
  }
});
