// Settings kept in the browser (localStorage): the braille record's form and the print settings.
// A value out of range falls back to its initial value, as the desktop's settings files do.
const KEY = 'vorn.settings.v1';

export class Settings {
  constructor() {
    try {
      this.values = JSON.parse(localStorage.getItem(KEY) || '{}') || {};
      if (typeof this.values !== 'object' || Array.isArray(this.values)) this.values = {};
    } catch (e) {
      this.values = {};
    }
  }

  // The kept value of `name` when `valid` takes it, else `fallback`.
  get(name, fallback, valid = () => true) {
    const v = this.values[name];
    return v !== undefined && typeof v === typeof fallback && valid(v) ? v : fallback;
  }

  set(name, value) {
    this.values[name] = value;
    try {
      localStorage.setItem(KEY, JSON.stringify(this.values));
    } catch (e) {
      // Storage full or switched off: the page works on without keeping them.
    }
  }
}
