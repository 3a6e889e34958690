// The WebAssembly core's memory on large inputs: each shape is opened a few times in a node of
// its own, and the module's memory (the WebAssembly memory it has taken) and the node's peak
// resident set are checked against the input's size. The module reads an input within three
// times its size and a few MiB, as vorn-cli does, and holds no more for a second open of it
// than for the first; the page gets the moves a window at a time.
//   node --expose-gc memory_test.mjs MODULE-DIR
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const MiB = 1 << 20;
const [moduleDir, shapeName] = process.argv.slice(2);

// The shapes: a record of the most moves each format holds in 60 MB (the kings walk forward and
// back), and text that a reader could take for many moves. [name, file name ("" pasted), text
// repeated after a head, opens]
const shapes = {
  'usi of 12 M moves': ['big.usi', 'position startpos moves', ' 5i5h 5a5b 5h5i 5b5a', 3],
  'usi of 12 M moves, pasted': ['', 'position startpos moves', ' 5i5h 5a5b 5h5i 5b5a', 2],
  'csa of 7.8 M moves': ['big.csa', 'V2.2\nPI\n+\n', '+5958OU\n-5152OU\n+5859OU\n-5251OU\n', 2],
  'ki2 of 4.6 M moves, pasted': ['', '手合割：平手\n', '▲５八玉 △５二玉 ▲５九玉 △５一玉\n', 4],
  'kif of 1.5 M moves': ['big.kif', '手合割：平手\n手数----指手---------消費時間--\n', null, 2],
  'usi of 60 MB of blanks': ['blanks.usi', 'position startpos moves', ' ', 2],
};
const inputBytes = 60_000_000;

function input(head, unit) {
  if (unit === null) {
    // KIF: numbered lines, a cycle of the four moves.
    const moves = ['５八玉(59)', '５二玉(51)', '５九玉(58)', '５一玉(52)'];
    const parts = [head];
    let size = Buffer.byteLength(head);
    for (let n = 1; ; ++n) {
      const line = `${n} ${moves[(n - 1) % 4]}   ( 0:01/00:00:01)\n`;
      size += Buffer.byteLength(line);
      if (size > inputBytes) break;
      parts.push(line);
    }
    return Buffer.from(parts.join(''));
  }
  const h = Buffer.from(head), u = Buffer.from(unit);
  const body = Buffer.alloc(Math.floor((inputBytes - h.length - 1) / u.length) * u.length, u);
  return Buffer.concat([h, body, Buffer.from('\n')]);
}

// One shape in this node: prints what it measured as JSON.
async function measure(name) {
  const [file, head, unit, opens] = shapes[name];
  const { default: createVornCore } = await import(pathToFileURL(path.join(moduleDir, 'vorn-core.js')).href);
  const core = await createVornCore();
  const bytes = new Uint8Array(input(head, unit));
  const heap = () => core.HEAP8.buffer.byteLength;
  global.gc();
  const before = { heap: heap(), rss: process.memoryUsage().rss };
  const after = [];
  let moveCount = 0, windowOk = true;
  for (let i = 0; i < opens; ++i) {
    const r = core.openInput(bytes, file);
    if (!r.ok) return { name, error: r.error };
    moveCount = r.moveCount;
    // What the page asks for: the positions at the end and a window of moves there.
    if (moveCount) {
      const last = core.movesAt(moveCount - 999, 1000);
      windowOk &&= core.positionAt(moveCount).ok && core.positionAt(moveCount - 1).ok && last.ok &&
        last.moves.length === Math.min(1000, moveCount) && last.moves.at(-1).number === moveCount;
    }
    global.gc();
    after.push(heap());
  }
  // The peak resident set of this node (KiB), from its start.
  const peakRss = process.resourceUsage().maxRSS * 1024;
  return { name, size: bytes.length, moveCount, windowOk, before, after, peakRss };
}

if (shapeName) {
  console.log(JSON.stringify(await measure(shapeName)));
  process.exit(0);
}

let fails = 0, checks = 0;
function check(name, ok, detail) {
  ++checks;
  if (ok) {
    console.log(`ok   ${name}`);
    return;
  }
  ++fails;
  console.log(`FAIL ${name}${detail ? '\n     ' + detail : ''}`);
}
const mib = (n) => `${(n / MiB).toFixed(0)} MiB`;
const here = fileURLToPath(import.meta.url);
for (const name of Object.keys(shapes)) {
  const child = spawnSync(process.execPath, ['--expose-gc', here, moduleDir, name], { encoding: 'utf8', timeout: 600000 });
  const line = (child.stdout || '').trim().split('\n').pop();
  let m;
  try {
    m = JSON.parse(line);
  } catch {
    check(`${name}: measured`, false, `${child.stdout}\n${child.stderr}`.slice(-2000));
    continue;
  }
  if (m.error) {
    check(`${name}: opened`, false, m.error);
    continue;
  }
  // The module's memory: what the input is read in (three times its size, and a few MiB).
  const bound = 3 * m.size + 6 * MiB;
  const grown = m.after.map((h) => h - m.before.heap);
  console.log(`     ${name}: ${mib(m.size)}, ${m.moveCount} moves; module memory ${mib(m.before.heap)} → ` +
    `${m.after.map(mib).join(' → ')} (growth bound ${mib(bound)}); node's peak ${mib(m.peakRss)}`);
  check(`${name}: the module's memory grows within 3 × input + 6 MiB`, grown.every((g) => g <= bound), grown.map(mib).join(', '));
  // Opened again and again: no more than for the second time (the first open leaves its record).
  check(`${name}: opened ${m.after.length} times, no more memory after the second`,
    m.after.slice(1).every((h) => h <= m.after[Math.min(1, m.after.length - 1)]), m.after.map(mib).join(', '));
  check(`${name}: the last moves and positions are given`, m.windowOk);
  // The node: the caller's bytes, the module's memory (within its bound), the copy of a named
  // input in the module's in-memory files while it is read, and the JavaScript engine's own.
  const nodeBound = m.before.rss + bound + m.size + 48 * MiB;
  check(`${name}: node's peak resident set within its memory before + 4 × input + 54 MiB`,
    m.peakRss <= nodeBound, `${mib(m.peakRss)} > ${mib(nodeBound)}`);
}
console.log(`${checks - fails}/${checks} checks passed`);
process.exit(fails ? 1 : 0);
