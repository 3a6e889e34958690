// The page's figures in headless chromium: what it sends over the wire, and the time from asking
// for the page to the first position shown (the board drawn, the page ready), on a first visit and
// on a later one (the service worker's cache).
//   node bench/web_page_load.mjs [RUNS]        (build-web/ built; web/node_modules installed)
import zlib from 'node:zlib';
import fs from 'node:fs';
import path from 'node:path';
import {WEB_DIR, startServer, launch, close} from '../tests/webpage/harness.mjs';

const runs = Number(process.argv[2] || 5);

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// The files the page is made of (those its service worker keeps, and the worker itself), as they
// are and gzipped.
const kept = JSON.parse(fs.readFileSync(path.join(WEB_DIR, 'sw.js'), 'utf8').match(/const FILES = (\[[^\]]*\])/)[1]);
let raw = 0, gz = 0;
for (const name of [...kept.filter((n) => n !== './'), 'sw.js']) {
  const bytes = fs.readFileSync(path.join(WEB_DIR, name));
  raw += bytes.length;
  gz += zlib.gzipSync(bytes, {level: 9}).length;
}

const server = await startServer();
const first = [], later = [];
try {
  for (let i = 0; i < runs; ++i) {
    const browser = await launch();  // a new profile: nothing cached
    try {
      const page = await browser.newPage();
      for (const times of [first, later]) {
        const start = performance.now();
        await page.goto(server.url);
        await page.waitForSelector('body[data-ready="true"]', {timeout: 60000});
        times.push(performance.now() - start);
        // The service worker has taken the page before the later visit is timed.
        await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      }
    } finally {
      await close(browser);
    }
  }
} finally {
  await server.stop();
}
const kib = (n) => (n / 1024).toFixed(1) + ' KiB';
console.log(`the page with its module: ${kib(raw)} (${kib(gz)} gzipped)`);
console.log(`to the first position, first visit:  median ${median(first).toFixed(0)} ms of ${runs} (${first.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`to the first position, later visit: median ${median(later).toFixed(0)} ms of ${runs} (${later.map((t) => t.toFixed(0)).join(', ')})`);
