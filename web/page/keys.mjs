// Keys as the core's key table names them (KeyboardEvent.code, Shift, Ctrl): the one table the
// desktop builds its keys from.

// The table's entry for a key event in `scope` ("board" or "record"), or null.
export function findKey(table, e, scope) {
  if (e.altKey || e.metaKey) return null;
  // The keypad's digits are the digits (the desktop takes the keypad's keys as the same keys).
  const code = /^Numpad[0-9]$/.test(e.code) ? `Digit${e.code.slice(6)}` : e.code;
  const match = (shift) =>
    table.find((k) => k.scope === scope && k.code === code && !!k.shift === shift && !!k.ctrl === e.ctrlKey);
  // K and G have no promoted form: with Shift they are the same piece.
  return match(e.shiftKey) || (e.shiftKey && (code === 'KeyK' || code === 'KeyG') ? match(false) : null) || null;
}
