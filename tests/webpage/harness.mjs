// What the page's tests share: Debian's chromium driven by puppeteer-core, the page's server, the
// downloads a page makes, a stand-in serial port, and waits for states (never for a time).
import {createRequire} from 'node:module';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const require = createRequire(path.join(ROOT, 'web', 'package.json'));
export const puppeteer = require('puppeteer-core');
export const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
// The page's own zip writer's reader, for the sets of files the page downloads as one zip.
export const {unzipSync} = require('fflate');

export const CLI = process.env.VORN_CLI || path.join(ROOT, 'build', 'bin', 'vorn-cli');
export const WEB_DIR = process.env.VORN_WEB_DIR || path.join(ROOT, 'build-web');
export const CHROMIUM = process.env.VORN_CHROMIUM || '/usr/bin/chromium';
export const TIMEOUT = Number(process.env.VORN_WEB_TIMEOUT || 60000);  // for a state to come; only a failure waits that long

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// vorn-cli's output (stdout bytes, stderr text, status); a last argument {cwd, input} says where it
// runs and what it reads on standard input.
export function cli(...args) {
  const {cwd, input} = args.length && typeof args[args.length - 1] === 'object' ? args.pop() : {};
  const run = spawnSync(CLI, args, {maxBuffer: 256 << 20, cwd, input});
  return {stdout: run.stdout, stderr: run.stderr.toString('utf8'), status: run.status};
}

// The refusal vorn-cli prints for a command on a file named as the page names it (its name
// alone): the line after "vorn-cli: ".
export function cliRefusal(command, file, ...rest) {
  const run = cli(command, path.basename(file), ...rest, {cwd: path.dirname(file)});
  if (run.status === 0) throw new Error(`vorn-cli ${command} ${file} did not refuse`);
  return run.stderr.replace(/^vorn-cli: /, '').replace(/\n$/, '');
}

// The page's server (scripts/serve-web) on a free port of 127.0.0.1; every path asked for is kept.
export async function startServer(dir = WEB_DIR) {
  const child = spawn('python3', [path.join(ROOT, 'scripts', 'serve-web'), dir, '--port', '0'],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  const asked = [];
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
    for (const m of String(d).matchAll(/"GET ([^ ]+) HTTP/g)) asked.push(m[1]);
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^(http:\/\/127\.0\.0\.1:\d+\/)\n/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`serve-web ended (${code}): ${err}`)));
  });
  return {url, asked, stop: () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();  // ended already
    child.on('exit', resolve);
    child.kill('SIGTERM');
  })};
}

export async function launch({headless = true, args = [], env} = {}) {
  const profile = tempDir('vorn-chromium-');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless,
    env,
    userDataDir: profile,
    args: ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-features=Translate,OptimizationHints,MediaRouter',
      '--lang=ja', ...args],
  });
  return browser;
}

// Closes a browser of launch() and removes its profile (once the browser has ended).
export async function close(browser) {
  const profile = browser.process() && browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir='));
  await browser.close();
  if (profile) fs.rmSync(profile.slice('--user-data-dir='.length), {recursive: true, force: true, maxRetries: 10});
}

// Downloads of a browser into `dir`: `next(name)` waits until a file of that name is complete.
export async function downloads(browser, dir) {
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir, eventsEnabled: true});
  const names = new Map();
  const done = new Set();
  const waiters = [];
  session.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  session.on('Browser.downloadProgress', (e) => {
    if (e.state !== 'completed') return;
    done.add(names.get(e.guid));
    for (const w of waiters.splice(0)) w();
  });
  return {
    async next(name) {
      const deadline = Date.now() + TIMEOUT;
      while (!done.has(name)) {
        if (Date.now() > deadline) throw new Error(`no download ${name} (done: ${[...done].join(', ')})`);
        await new Promise((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 1000);  // only to look at the deadline again
        });
      }
      done.delete(name);
      return fs.readFileSync(path.join(dir, name));
    },
  };
}

// A stand-in for navigator.serial, put into the page before its own scripts run: one port that
// keeps what is written to it (window.__serial.written) and the options it was opened with.
// window.__serial.send(bytes) is what the device sends back (XON); with xoffOnFirstWrite set, the
// device answers the first write with XOFF, and that write returns only once the page has read
// the XOFF (the page asks for more of what the device sends), so the run is held from there on.
export function serialDouble() {
  const state = {written: [], opened: null, closed: false, writes: 0, requests: 0, controller: null,
    xoffOnFirstWrite: false, pulled: null};
  window.__serial = state;
  state.send = (bytes) => state.controller.enqueue(new Uint8Array(bytes));
  const port = {
    async open(options) {
      state.opened = options;
      state.closed = false;
      state.writes = 0;
      this.readable = new ReadableStream({
        start(c) { state.controller = c; },
        pull() {
          if (state.pulled) state.pulled();
          state.pulled = null;
        },
      }, {highWaterMark: 0});
      this.writable = new WritableStream({
        async write(chunk) {
          state.writes += 1;
          for (const b of chunk) state.written.push(b);
          if (state.writes === 1 && state.xoffOnFirstWrite) {
            const read = new Promise((resolve) => { state.pulled = resolve; });
            state.send([0x13]);
            await read;
          }
        },
      });
    },
    async close() {
      state.closed = true;
    },
    getInfo() {
      return {};
    },
  };
  const serial = {
    async requestPort() {
      state.requests += 1;
      return port;
    },
    async getPorts() {
      return [port];
    },
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => serial, configurable: true});
}

// Holds the page's calls of the named kinds (window.__hold, a Set of core-worker.mjs's ops): they
// do not reach the worker, so the page waits on them as on long work, for as long as the test
// wants; the calls of a new worker go through once the test empties the set, and
// window.__release() sends the calls held to the workers they were for, as if the work ended now.
export function workerHold() {
  const Native = window.Worker;
  window.__hold = new Set();
  window.__held = [];
  const kept = [];
  window.__release = () => {
    window.__hold.clear();
    for (const k of kept.splice(0)) Native.prototype.postMessage.call(k.worker, k.message, k.transfer);
  };
  window.Worker = class extends Native {
    postMessage(message, transfer) {
      if (message && window.__hold.has(message.op)) {
        window.__held.push(message.op);
        kept.push({worker: this, message, transfer});
        return;
      }
      super.postMessage(message, transfer);
    }
  };
}

// A browser without Web Serial.
export function noSerial() {
  Object.defineProperty(Navigator.prototype, 'serial', {get: () => undefined, configurable: true});
}

// Waits until the page's status region says `text` (after the text it said before).
export async function said(page, text) {
  try {
    await page.waitForFunction((t) => document.getElementById('status').textContent.replace(/\u200b$/, '') === t,
                               {timeout: TIMEOUT}, text);
  } catch (e) {
    const now = await page.$eval('#status', (s) => s.textContent).catch(() => '?');
    throw new Error(`the page did not say ${JSON.stringify(text)} (it says ${JSON.stringify(now)})`);
  }
}

export async function ready(page, url) {
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', {timeout: TIMEOUT});
}

export async function openFile(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser({timeout: TIMEOUT}), page.click('#file-label')]);
  await chooser.accept([file]);
}

export async function alertText(page) {
  await page.waitForFunction(() => {
    const a = document.getElementById('alert');
    return !a.hidden && a.textContent !== '';
  }, {timeout: TIMEOUT});
  return page.$eval('#alert', (a) => a.textContent);
}
