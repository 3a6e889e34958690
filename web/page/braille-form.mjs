// 棋譜の点訳: the open record in braille, as the desktop's dialog makes it (the same request as
// vorn-cli kifu). The preview is a list read one line at a time; the files are downloaded, a
// set of them as one zip.
import {CoreError} from './core-client.mjs';
import {zipSync} from './fflate.mjs';

const $ = (id) => document.getElementById(id);

const FIELDS = [
  ['title-field', 'title', 'string'], ['sente-field', 'sente', 'string'], ['gote-field', 'gote', 'string'],
  ['diagrams-field', 'diagrams', 'string'], ['width-field', 'width', 'number'], ['lines-field', 'lines', 'number'],
  ['layout-field', 'layout', 'string'],
];

export class BrailleForm {
  constructor(page, dialog) {
    this.page = page;
    this.dialog = dialog;
    this.lines = [];  // [{cells, reading, page, line}] of the preview (line 0: the page line)
    this.cursor = 0;
    this.built = null;  // the request the preview shows
    this.generation = 0;
    const s = page.settings;
    for (const [id, key, type] of FIELDS) {
      const field = $(id);
      const kept = s.get(`braille.${key}`, type === 'number' ? Number(field.value) : field.value, (v) =>
        type !== 'number' || (v >= Number(field.min) && v <= Number(field.max)));
      field.value = String(kept);
      field.addEventListener('change', () => {
        s.set(`braille.${key}`, type === 'number' ? Number(field.value) : field.value);
        if (type === 'number') s.set(`braille.${key}Set`, true);
        this.rebuild(true);
      });
    }
    $('braille-close').addEventListener('click', () => this.close());
    dialog.addEventListener('close', () => this.page.afterDialog());
    $('braille-txt').addEventListener('click', () => this.save('txt'));
    $('braille-brf').addEventListener('click', () => this.save('brf'));
    $('braille-pef').addEventListener('click', () => this.save('pef'));
    $('braille-pictures').addEventListener('click', () => this.save($('layout-field').value === 'ij' ? 'rvi' : 'rvl'));
    $('braille-print').addEventListener('click', () => this.page.print.open({what: 'braille', request: this.request(null)}));
    $('braille-cancel').addEventListener('click', () => this.page.cancelWork('点訳をやめました'));
    const preview = $('preview');
    preview.addEventListener('keydown', (e) => this.previewKey(e));
    preview.addEventListener('focus', () => this.showCursor());
  }

  reset() {
    this.built = null;
    this.lines = [];
    $('preview').replaceChildren();
  }

  // The request of the form: what vorn-cli kifu takes. As on the desktop, the page's size goes
  // with a text file always, with pictures and to the embosser only where it was chosen (else the
  // paper decides).
  request(output = 'txt') {
    const base = this.page.name || 'kifu';
    const text = ['txt', 'brf', 'pef'].includes(output);
    const s = this.page.settings;
    const request = {
      title: $('title-field').value, sente: $('sente-field').value, gote: $('gote-field').value,
      diagrams: $('diagrams-field').value.trim(), output, layout: $('layout-field').value, name: base,
    };
    if (text || s.get('braille.widthSet', false)) request.width = Number($('width-field').value) || 0;
    if (text || s.get('braille.linesSet', false)) request.lines = Number($('lines-field').value) || 0;
    return request;
  }

  open() {
    if (!this.dialog.open) this.dialog.showModal();
    this.rebuild(false);
  }

  close() {
    this.dialog.close();
  }

  // Builds the pages again (in the worker: a long record takes a while, and can be cancelled).
  async rebuild(sayPages) {
    const generation = ++this.generation;
    const request = this.request('txt');
    const message = $('braille-message');
    let built;
    try {
      built = await this.page.long('点訳しています…', () => this.page.core.call('braille', {request: {...request, files: false}}),
                                   $('braille-cancel'));
    } catch (e) {
      if (e && e.cancelled) {
        message.textContent = '点訳をやめました';
        this.setButtons(false);
        return;
      }
      if (generation !== this.generation) return;
      const text = e instanceof CoreError ? e.coreText : String(e);
      message.textContent = text;
      this.page.showError(text);
      this.setButtons(false);
      return;
    }
    if (generation !== this.generation) return;
    this.page.clearError();
    this.built = request;
    // The core's lines, every page's in turn, each with its cells and its reading.
    this.linesPerPage = built.linesPerPage;
    this.lines = built.lines.map((l, i) => ({...l, page: Math.floor(i / built.linesPerPage) + 1, line: i % built.linesPerPage}));
    const said = `${built.pages} 頁、図 ${built.diagrams} 枚`;
    message.textContent = said;
    this.setButtons(true);
    this.fillPreview();
    if (sayPages) this.page.say(said);
    this.dialog.dataset.built = String(this.generation);
  }

  setButtons(on) {
    for (const id of ['braille-txt', 'braille-brf', 'braille-pef', 'braille-pictures', 'braille-print']) $(id).disabled = !on;
  }

  // A line's place: "1 頁" for a page line (its cells are the page number), else "1 頁 3 行",
  // the lines counted below the page line, as the desktop counts them.
  linePlace(l) {
    return l.line === 0 ? `${l.page} 頁` : `${l.page} 頁 ${l.line} 行`;
  }

  // What a line says, as the desktop's preview says it: its place, then its reading ("1 頁 3 行
  // 1 76フ 34フ"); the page line its place alone.
  lineName(l) {
    return l.line === 0 || !l.reading ? this.linePlace(l) : `${this.linePlace(l)} ${l.reading}`;
  }

  // The preview holds the pages around the cursor only (a record of a thousand pages would
  // otherwise hold the page for seconds); each line says its place in the whole list.
  fillPreview() {
    this.cursor = Math.min(this.cursor, Math.max(0, this.lines.length - 1));
    this.shown = null;
    this.showCursor();
  }

  lineItem(i) {
    const l = this.lines[i];
    const li = document.createElement('li');
    li.id = `preview-line-${i}`;
    li.setAttribute('role', 'option');
    li.setAttribute('aria-selected', 'false');
    li.setAttribute('aria-posinset', String(i + 1));
    li.setAttribute('aria-setsize', String(this.lines.length));
    li.setAttribute('aria-label', this.lineName(l));
    if (l.line === 0) li.className = 'page';
    // Seen: the place, the cells and the reading; heard: the name above (a screen reader would
    // spell the cells out dot by dot).
    const place = document.createElement('span');
    place.className = 'place';
    place.textContent = this.linePlace(l);
    const cells = document.createElement('span');
    cells.className = 'cells';
    cells.textContent = l.cells.replace(/\u2800+$/, '');
    const reading = document.createElement('span');
    reading.className = 'reading';
    reading.textContent = l.line === 0 ? '' : l.reading;
    for (const part of [place, cells, reading]) part.setAttribute('aria-hidden', 'true');
    li.append(place, cells, reading);
    return li;
  }

  showCursor() {
    const preview = $('preview');
    if (!this.lines.length) {
      preview.replaceChildren();
      preview.removeAttribute('aria-activedescendant');
      return;
    }
    // The page of the cursor with the one before and the one after.
    const page = this.lines[this.cursor].page;
    const lastPage = this.lines[this.lines.length - 1].page;
    if (!this.shown || page < this.shown.first || page > this.shown.last || (page === this.shown.first && page > 1) ||
        (page === this.shown.last && page < lastPage)) {
      let from = this.cursor;
      while (from > 0 && this.lines[from - 1].page >= page - 1) --from;
      let to = this.cursor;
      while (to + 1 < this.lines.length && this.lines[to + 1].page <= page + 1) ++to;
      const items = [];
      for (let k = from; k <= to; ++k) items.push(this.lineItem(k));
      preview.replaceChildren(...items);
      this.shown = {first: this.lines[from].page, last: this.lines[to].page};
    }
    const old = preview.querySelector('[aria-selected="true"]');
    if (old) old.setAttribute('aria-selected', 'false');
    const li = $(`preview-line-${this.cursor}`);
    li.setAttribute('aria-selected', 'true');
    preview.setAttribute('aria-activedescendant', li.id);
    li.scrollIntoView({block: 'nearest'});
  }

  previewKey(e) {
    if (!this.lines.length) return;
    const perPage = this.linesPerPage || 18;
    const to = {
      ArrowDown: this.cursor + 1, ArrowUp: this.cursor - 1, PageDown: this.cursor + perPage, PageUp: this.cursor - perPage,
      Home: 0, End: this.lines.length - 1,
    }[e.key];
    if (to === undefined || e.altKey || e.ctrlKey) return;
    e.preventDefault();
    this.cursor = Math.max(0, Math.min(this.lines.length - 1, to));
    this.showCursor();
  }

  async save(output) {
    const request = this.request(output);
    let built;
    try {
      built = await this.page.long('点訳しています…', () => this.page.core.call('braille', {request: {...request, preview: false}}),
                                   $('braille-cancel'));
    } catch (e) {
      if (e && e.cancelled) return;
      const text = e instanceof CoreError ? e.coreText : String(e);
      $('braille-message').textContent = text;
      this.page.showError(text);
      return;
    }
    const files = built.files;
    let said;
    if (files.length === 1) {
      const mime = {txt: 'text/plain;charset=utf-8', brf: 'text/plain', pef: 'application/x-pef+xml'}[output] ||
        'application/octet-stream';
      this.page.download(files[0].name, files[0].bytes, mime);
      said = `${files[0].name} をダウンロードしました`;
    } else {
      // One download for the set: a browser lets a click download one file and may hold back
      // the others of a burst.
      const zip = `${request.name}-${output}.zip`;
      this.page.download(zip, zipSync(Object.fromEntries(files.map((f) => [f.name, f.bytes]))), 'application/zip');
      said = `${files[0].name} ほか ${files.length - 1} 個のファイルを ${zip} にまとめてダウンロードしました`;
    }
    $('braille-message').textContent = said;
    this.page.say(said);
  }
}
