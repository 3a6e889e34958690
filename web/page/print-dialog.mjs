// 点字印刷: the print settings, and the run to the embosser through Web Serial. The bytes are the
// core's stream, exactly those vorn-cli emboss (a position) and kifu --model (a braille record)
// send. Where the browser has no Web Serial, the stream can be downloaded instead.
import {CoreError} from './core-client.mjs';

const $ = (id) => document.getElementById(id);

// The dialog's lists are the core's (printLists(): the models with their captions, the rates, the
// bit lengths, and the names of the stop bits, parities and flow controls, in the desktop's
// order; the settings keep the index). The captions of the last three lists are the desktop
// dialog's own and are in index.html.
const STALL_NOTICE = '点字プリンタがデータを受け取っていません。\nフロー制御で一時停止しているか、オフラインです。' +
  '\n中止するにはキャンセルを押してください。';
const XON = 0x11;
const XOFF = 0x13;
const CHUNK = 64;  // bytes a write: small enough that an XOFF stops the flow soon

const fullWidth = (n) => String(n).replace(/[0-9]/g, (d) => String.fromCharCode(0xff10 + Number(d)));

// Each list's field, its key in the settings and its list in printLists(); the initial values
// are the desktop's (the core's `initial`: 1200 baud, Xon/Xoff, 8 bits, one stop bit, no parity).
const SETTINGS = [
  ['model-field', 'print.model', 'models', 'model'], ['baud-field', 'print.baud', 'baudRates', 'baudRate'],
  ['data-bits-field', 'print.dataBits', 'dataBits', 'dataBits'], ['stop-bits-field', 'print.stopBits', 'stopBits', 'stopBits'],
  ['parity-field', 'print.parity', 'parity', 'parity'], ['flow-field', 'print.flow', 'flow', 'flow'],
];

export class PrintDialog {
  constructor(page, dialog) {
    this.page = page;
    this.dialog = dialog;
    this.job = null;
    const lists = page.info.printLists;
    this.lists = lists;
    const fill = (id, items) => $(id).replaceChildren(...items.map((text, i) => new Option(text, String(i))));
    fill('model-field', lists.models.map((m) => m.caption));
    fill('baud-field', lists.baudRates.map(fullWidth));
    fill('data-bits-field', lists.dataBits.map(fullWidth));
    const s = page.settings;
    for (const [id, key, list, initialKey] of SETTINGS) {
      const count = lists[list].length;
      const initial = lists.initial[initialKey];
      $(id).value = String(s.get(key, initial, (v) => Number.isInteger(v) && v >= 0 && v < count));
      $(id).addEventListener('change', () => s.set(key, Number($(id).value)));
    }
    $('copies-field').value = String(s.get('print.copies', 1, (v) => Number.isInteger(v) && v >= 1 && v <= 100));
    $('copies-field').addEventListener('change', () => s.set('print.copies', this.copies()));
    $('serial-note').hidden = !!navigator.serial;
    $('print-start').disabled = !navigator.serial;
    $('print-start').addEventListener('click', () => this.start());
    $('print-download').addEventListener('click', () => this.saveStream());
    $('print-cancel').addEventListener('click', () => this.cancel());
    $('print-close').addEventListener('click', () => this.dialog.close());
    dialog.addEventListener('cancel', (e) => {
      if (this.job) e.preventDefault();  // Esc during a run cancels it first
      this.cancel();
    });
    dialog.addEventListener('close', () => this.page.afterDialog());
  }

  copies() {
    return Math.max(1, Math.min(100, Math.trunc(Number($('copies-field').value) || 1)));
  }

  // what: {what: 'position'} for the position shown, or {what: 'braille', request} for 棋譜の点訳.
  open(what) {
    this.what = what;
    $('print-what').textContent = what.what === 'braille' ? '棋譜の点訳を印刷します。' :
      `局面 No.${this.page.state.number} を印刷します。`;
    $('print-progress-row').hidden = true;
    if (!this.dialog.open) this.dialog.showModal();
    $('model-field').focus();
  }

  async stream() {
    const model = this.lists.models[Number($('model-field').value)].name;
    // A braille record is embossed on the embosser's paper: the request without a file's kind.
    const {output, layout, ...braille} = this.what.request || {};
    void output, void layout;
    const what = this.what.what === 'braille' ? braille : [this.page.shown()];
    return this.page.long('点字プリンタに送るデータを作っています…', () =>
      this.page.core.call('stream', {model, copies: this.copies(), what}), $('print-cancel'));
  }

  async saveStream() {
    this.page.clearError();
    let bytes;
    try {
      bytes = await this.stream();
    } catch (e) {
      this.page.fail(e);
      return;
    }
    const model = this.lists.models[Number($('model-field').value)].name;
    const name = `${this.what.what === 'braille' ? this.page.name || 'kifu' : this.page.fileBase()}-${model}.bin`;
    this.page.download(name, bytes);
    this.page.say(`${name} をダウンロードしました`);
  }

  // The port's options; a value Web Serial cannot set is refused with what it can.
  portOptions() {
    const dataBits = this.lists.dataBits[Number($('data-bits-field').value)];
    const stopBits = Number(this.lists.stopBits[Number($('stop-bits-field').value)]);
    if (dataBits !== 7 && dataBits !== 8) {
      throw new CoreError(`ブラウザのシリアルポートはビット長 ${fullWidth(dataBits)} で送れません（７ か ８ を選んでください）。`);
    }
    if (stopBits === 1.5) throw new CoreError('ブラウザのシリアルポートはストップビット １．５ で送れません（１ か ２ を選んでください）。');
    return {
      baudRate: this.lists.baudRates[Number($('baud-field').value)], dataBits, stopBits,
      parity: this.lists.parity[Number($('parity-field').value)], flowControl: 'none', bufferSize: 4096,
    };
  }

  progress(sent, total) {
    $('print-progress').max = Math.max(1, total);
    $('print-progress').value = sent;
    $('print-progress-text').textContent = `${sent} / ${total} バイト送信済み`;
  }

  async start() {
    if (this.job) return;
    this.page.clearError();
    let options;
    let bytes;
    let port;
    try {
      options = this.portOptions();
      bytes = await this.stream();
      port = await navigator.serial.requestPort();
    } catch (e) {
      if (e && e.name === 'NotFoundError') return;  // no port chosen
      this.page.fail(e);
      return;
    }
    const job = {cancelled: false, paused: false, resume: null, sent: 0};
    this.job = job;
    $('print-cancel').hidden = false;
    $('print-start').disabled = true;
    $('print-progress-row').hidden = false;
    this.progress(0, bytes.length);
    this.page.say('点字プリンタへの送信を始めています…');
    let failure = null;
    let writer = null;
    let reader = null;
    try {
      await port.open(options);
      if (this.lists.flow[Number($('flow-field').value)] === 'xonxoff' && port.readable) reader = this.watchFlow(port, job);
      writer = port.writable.getWriter();
      job.writer = writer;
      for (let at = 0; at < bytes.length && !job.cancelled; at += CHUNK) {
        if (job.paused && !job.cancelled) {
          // Held by the embosser's XOFF: said as the desktop says a stall, until its XON.
          this.dialog.dataset.paused = 'true';
          $('print-progress-text').textContent = `${job.sent} / ${bytes.length} バイト送信済み\n${STALL_NOTICE}`;
          this.page.say(STALL_NOTICE);
          while (job.paused && !job.cancelled) await new Promise((resolve) => { job.resume = resolve; });
          delete this.dialog.dataset.paused;
        }
        if (job.cancelled) break;
        const chunk = bytes.subarray(at, Math.min(bytes.length, at + CHUNK));
        await writer.write(chunk);
        job.sent += chunk.length;
        this.progress(job.sent, bytes.length);
      }
      if (!job.cancelled) await writer.close();
    } catch (e) {
      if (!job.cancelled) failure = e && e.message ? e.message : String(e);
    }
    try {
      if (writer) {
        if (job.cancelled) await writer.abort().catch(() => {});
        writer.releaseLock();
      }
      if (reader) {
        await reader.cancel().catch(() => {});
      }
      await port.close();
    } catch (e) {
      if (!failure && !job.cancelled) failure = e && e.message ? e.message : String(e);
    }
    this.job = null;
    $('print-cancel').hidden = true;
    $('print-start').disabled = false;
    if (job.cancelled) {
      this.page.say(`点字印刷を取り消しました（${job.sent} バイト送信済み）。`);
      $('print-progress-text').textContent = `点字印刷を取り消しました（${job.sent} バイト送信済み）。`;
    } else if (failure) {
      this.page.showError(`点字プリンタへの送信が途中で止まりました。印刷を中止します。\n${failure}`);
    } else {
      const done = this.what.what === 'braille' ? '棋譜の点訳を点字プリンタに送りました。' :
        `局面 No.${this.page.state.number} を点字プリンタに送りました。`;
      $('print-progress-text').textContent = done;
      this.page.say(done);
    }
    this.dialog.dataset.runs = String(Number(this.dialog.dataset.runs || 0) + 1);
  }

  // Software flow control: XOFF from the embosser holds the sending until its XON.
  watchFlow(port, job) {
    const reader = port.readable.getReader();
    (async () => {
      try {
        for (;;) {
          const {value, done} = await reader.read();
          if (done) break;
          for (const b of value) {
            if (b === XOFF) job.paused = true;
            if (b === XON) {
              job.paused = false;
              if (job.resume) job.resume();
            }
          }
        }
      } catch (e) {
        // The port closed.
      } finally {
        reader.releaseLock();
      }
    })();
    return reader;
  }

  cancel() {
    const job = this.job;
    if (!job) {
      // The stream is still being made: its worker ends.
      if (this.page.longWork && !$('print-cancel').hidden) this.page.cancelWork('点字印刷を取り消しました。');
      return;
    }
    job.cancelled = true;
    if (job.resume) job.resume();
    // A write the device does not take ends here.
    if (job.writer) job.writer.abort().catch(() => {});
  }
}
