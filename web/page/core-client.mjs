// The page's way to the core: every call goes to the worker (core-worker.mjs), so that the page
// never waits on the core. Long work can be cancelled: the worker is ended and a new one started,
// and the document it held is laid again from what the page kept of it (its recipe).

export class Cancelled extends Error {
  constructor() {
    super('cancelled');
    this.cancelled = true;
  }
}

// A refusal of the core: its text, as the desktop shows it; for pasted text also the reason the
// desktop shows alone (the core's `reason`: "" where it has none).
export class CoreError extends Error {
  constructor(text, reason) {
    super(text);
    this.coreText = text;
    this.reason = reason;
  }
}

export class CoreClient {
  constructor(workerUrl) {
    this.workerUrl = workerUrl;
    this.pending = new Map();
    this.nextId = 1;
    this.recipe = [];  // the calls that laid the worker's document, replayed after a restart
    this.busyListeners = new Set();
    this.start();
  }

  start() {
    this.worker = new Worker(this.workerUrl, {type: 'module'});
    this.ready = new Promise((resolve, reject) => {
      this.readyResolve = resolve;
      this.readyReject = reject;
    });
    this.worker.onmessage = (e) => this.answer(e.data);
    this.worker.onerror = (e) => {
      e.preventDefault();
      const text = 'プログラムの中心部（WebAssembly）を読み込めませんでした。' + (e.message ? `\n${e.message}` : '');
      this.readyReject(new CoreError(text));
      for (const [, p] of this.pending) p.reject(new CoreError(text));
      this.pending.clear();
    };
  }

  answer(msg) {
    if (msg.ready) {
      this.readyResolve(msg.info);
      return;
    }
    if (msg.loadError) {
      this.readyReject(new CoreError(msg.loadError));
      return;
    }
    const p = this.pending.get(msg.id);
    if (!p) return;
    this.pending.delete(msg.id);
    this.setBusy();
    if (msg.ok) p.resolve(msg.value);
    else p.reject(Object.assign(new CoreError(msg.error, msg.reason), {fatal: !!msg.fatal}));
    if (msg.fatal && !this.replaying) this.restart();
  }

  get busy() {
    return this.pending.size > 0;
  }

  onBusy(listener) {
    this.busyListeners.add(listener);
  }

  setBusy() {
    for (const l of this.busyListeners) l(this.busy);
  }

  // One call of the worker: `op` names it (core-worker.mjs), `args` its arguments; `transfer`
  // hands over buffers.
  call(op, args = {}, transfer = []) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, op});
      this.worker.postMessage({id, op, args}, transfer);
      this.setBusy();
    });
  }

  // A call that lays the document anew: kept, so that a restarted worker holds the same. A
  // refused one has dropped the document the worker held (the core makes room for the new one
  // first): it is laid again.
  async lay(op, args) {
    let value;
    try {
      value = await this.call(op, args);
    } catch (e) {
      if (e instanceof CoreError && !e.fatal) await this.relay();
      throw e;
    }
    this.recipe = [{op, args}];
    return value;
  }

  // Ends the worker and whatever it was doing; a new one gets the document back.
  async restart() {
    this.worker.terminate();
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const p of waiting) p.reject(new Cancelled());
    this.start();
    await this.relay();
  }

  // Lays the document kept again in the worker.
  async relay() {
    const recipe = this.recipe;
    this.replaying = true;
    try {
      for (const step of recipe) await this.call(step.op, step.args);
    } catch (e) {
      this.recipe = [];  // what could not be laid again is gone
    } finally {
      this.replaying = false;
    }
    this.setBusy();
  }
}
