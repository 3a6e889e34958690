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
const runs = 7;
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

function best(f) {
  let t = Infinity;
  for (let i = 0; i < runs; ++i) {
    const s = process.hrtime.bigint();
    f();
    t = Math.min(t, Number(process.hrtime.bigint() - s) / 1e6);
  }
  return t;
}
const cliRun = (args) => () => {
  const r = spawnSync(cli, args, { cwd: tmp });
  if (r.status !== 0) throw new Error(r.stderr.toString());
};

let s = process.hrtime.bigint();
const { default: createVornCore } = await import(pathToFileURL(path.join(moduleDir, 'vorn-core.js')).href);
const core = await createVornCore();
console.log(`module start (import, compile, instantiate): ${(Number(process.hrtime.bigint() - s) / 1e6).toFixed(1)} ms`);

const floor = best(cliRun(['--version']));
const rows = [
  ['read (moves)', () => core.openInput(bytes, name), ['moves', name]],
  ['read + .txt, 11 diagrams', () => { core.openInput(bytes, name); core.brailleRecord({ diagrams: '0-300/30', output: 'txt' }); },
    ['kifu', name, '--diagrams', '0-300/30', '-o', 'o.txt']],
  ['read + .pef, 11 diagrams', () => { core.openInput(bytes, name); core.brailleRecord({ diagrams: '0-300/30', output: 'pef' }); },
    ['kifu', name, '--diagrams', '0-300/30', '-o', 'o.pef']],
  ['read + pages as .rvl', () => { core.openInput(bytes, name); core.brailleRecord({ diagrams: '0-300/30', output: 'rvl' }); },
    ['kifu', name, '--diagrams', '0-300/30', '-o', 'p.rvl']],
  ['read + EVEREST stream of the pages', () => { core.openInput(bytes, name); core.embosserStream('everest', 1, { diagrams: '0-300/30' }); },
    ['kifu', name, '--diagrams', '0-300/30', '--model', 'everest', '-o', 'o.bin']],
];
console.log(`vorn-cli --version (a process's floor): ${floor.toFixed(1)} ms`);
console.log('what | wasm under node | vorn-cli (process) | vorn-cli less its floor | ratio wasm / (vorn-cli less floor)');
for (const [what, wasm, args] of rows) {
  const w = best(wasm), n = best(cliRun(args));
  const net = Math.max(n - floor, 0.01);
  console.log(`${what} | ${w.toFixed(1)} ms | ${n.toFixed(1)} ms | ${net.toFixed(1)} ms | ${(w / net).toFixed(2)}`);
}
