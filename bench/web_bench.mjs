// Figures for the WebAssembly core (not a test): the module's size, raw and gzipped, and a
// 300-move record read and its braille record built under node against vorn-cli on the same
// machine, the best of several runs each.
//   node bench/web_bench.mjs [build/bin/vorn-cli] [build-web]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

const cli = path.resolve(process.argv[2] ?? 'build/bin/vorn-cli');
const moduleDir = path.resolve(process.argv[3] ?? 'build-web');
const runs = 15;  // the best of these; the machine may be shared
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-web-bench-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
for (const f of ['vorn-core.js', 'vorn-core.wasm']) {
  const bytes = fs.readFileSync(path.join(moduleDir, f));
  console.log(`${f}: ${kb(bytes.length)} raw, ${kb(zlib.gzipSync(bytes, { level: 9 }).length)} gzip -9`);
}

// A KIF record of 300 moves: the kings step out and back (legal at every move).
const steps = ['５八玉(59)', '５二玉(51)', '５九玉(58)', '５一玉(52)'];
let kif = '手合割：平手\n手数----指手---------消費時間--\n';
for (let i = 0; i < 300; ++i) kif += `${i + 1} ${steps[i % 4]}   ( 0:01/00:00:01)\n`;
kif += '301 投了\n';
const name = 'long300.kif';
fs.writeFileSync(path.join(tmp, name), kif);
const bytes = new TextEncoder().encode(kif);
// The same a hundred times longer, where the work outweighs starting a process.
let big = '手合割：平手\n手数----指手---------消費時間--\n';
for (let i = 0; i < 30000; ++i) big += `${i + 1} ${steps[i % 4]}   ( 0:01/00:00:01)\n`;
const bigName = 'long30000.kif';
fs.writeFileSync(path.join(tmp, bigName), big);
const bigBytes = new TextEncoder().encode(big);

function best(f) {
  let t = Infinity;
  for (let i = 0; i < runs; ++i) {
    const s = process.hrtime.bigint();
    f();
    t = Math.min(t, Number(process.hrtime.bigint() - s) / 1e6);
  }
  return t;
}
// vorn-cli writes its files as it always does (each flushed to the disk before it is renamed).
const cliRun = (args) => () => {
  const r = spawnSync(cli, args, { cwd: tmp, maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error(r.stderr.toString());
};

let s = process.hrtime.bigint();
const { default: createVornCore } = await import(pathToFileURL(path.join(moduleDir, 'vorn-core.js')).href);
const core = await createVornCore();
console.log(`module start (import, compile, instantiate): ${(Number(process.hrtime.bigint() - s) / 1e6).toFixed(1)} ms`);

const floor = best(cliRun(['--version']));
const rows = [
  ['read (moves)', () => { core.openInput(bytes, name); core.movesText(); }, ['moves', name]],
  ['read + .txt, no diagrams (vorn-cli to standard output)', () => { core.openInput(bytes, name); core.brailleRecord({ output: 'txt' }); },
    ['kifu', name, '-o', '-']],
  ['read + .txt, 11 diagrams', () => { core.openInput(bytes, name); core.brailleRecord({ diagrams: '0-300/30', output: 'txt' }); },
    ['kifu', name, '--diagrams', '0-300/30', '-o', 'o.txt']],
  ['read + .pef, 11 diagrams', () => { core.openInput(bytes, name); core.brailleRecord({ diagrams: '0-300/30', output: 'pef' }); },
    ['kifu', name, '--diagrams', '0-300/30', '-o', 'o.pef']],
  ['read + pages as .rvl', () => { core.openInput(bytes, name); core.brailleRecord({ diagrams: '0-300/30', output: 'rvl' }); },
    ['kifu', name, '--diagrams', '0-300/30', '-o', 'p.rvl']],
  ['read + EVEREST stream of the pages', () => { core.openInput(bytes, name); core.embosserStream('everest', 1, { diagrams: '0-300/30' }); },
    ['kifu', name, '--diagrams', '0-300/30', '--model', 'everest', '-o', 'o.bin']],
  ['30,000 moves: read (moves)', () => { core.openInput(bigBytes, bigName); core.movesText(); }, ['moves', bigName]],
  ['30,000 moves: read + .txt (vorn-cli to standard output)', () => { core.openInput(bigBytes, bigName); core.brailleRecord({ output: 'txt' }); },
    ['kifu', bigName, '-o', '-']],
  ['30,000 moves: read + pages as .rvl', () => { core.openInput(bigBytes, bigName); core.brailleRecord({ output: 'rvl' }); },
    ['kifu', bigName, '-o', 'big.rvl']],
];
console.log(`vorn-cli --version (a process's floor): ${floor.toFixed(1)} ms`);
console.log('what | wasm under node | vorn-cli (process) | vorn-cli less its floor | ratio wasm / (vorn-cli less floor)');
// The module's code is compiled in tiers as it runs: a few warm-up calls first.
for (const [, wasm] of rows) for (let i = 0; i < 3; ++i) wasm();
for (const [what, wasm, args] of rows) {
  const w = best(wasm), n = best(cliRun(args));
  const net = Math.max(n - floor, 0.01);
  console.log(`${what} | ${w.toFixed(1)} ms | ${n.toFixed(1)} ms | ${net.toFixed(1)} ms | ${(w / net).toFixed(2)}`);
}
