// The API of web/API.md over the functions the module binds (named with a leading "_core_"):
// optional arguments take their defaults, and a call with arguments of the wrong type is
// refused as a value, as every other refusal is.
(function () {
  function call(name, args) {
    try {
      return Module['_core_' + name].apply(null, args);
    } catch (e) {
      if (e && (e.name === 'BindingError' || e instanceof TypeError))
        return { ok: false, error: '引数が正しくありません: ' + e.message, status: 2 };
      throw e;
    }
  }
  Module['version'] = function () { return call('version', []); };
  // The moves as a list, from the first lines of the text vorn-cli's moves prints ("12 ▲７六歩").
  Module['openInput'] = function (bytes, name) {
    var r = call('openInput', [bytes, name === undefined ? '' : String(name)]);
    if (r.ok) {
      r.moves = r.movesText.split('\n', r.moveCount).map(function (line) {
        var space = line.indexOf(' '), number = Number(line.slice(0, space)), text = line.slice(space + 1);
        return { number: number, text: text, label: number + '手目 ' + text };
      });
    }
    return r;
  };
  Module['closeInput'] = function () { call('closeInput', []); };
  Module['checkInputSize'] = function (name, size) { return call('checkInputSize', [String(name), Number(size)]); };
  Module['positionAt'] = function (n) { return call('positionAt', [n | 0]); };
  Module['describePosition'] = function (sfen, number) { return call('describePosition', [String(sfen), number === undefined ? 0 : number | 0]); };
  Module['makeSfen'] = function (pieces, hands, toMove) { return call('makeSfen', [pieces, hands === undefined ? {} : hands, toMove === undefined ? 'sente' : String(toMove)]); };
  Module['tenzu'] = function (sfen, number, layout, kind) { return call('tenzu', [String(sfen), number | 0, String(layout), kind === undefined ? 'file' : String(kind)]); };
  Module['ban'] = function (sfen, number) { return call('ban', [String(sfen), number === undefined ? 0 : number | 0]); };
  Module['dots'] = function (sfen, number, layout) { return call('dots', [String(sfen), number | 0, layout === undefined ? 'ij' : String(layout)]); };
  // The preview's lines from the two texts of a line each (the cells, the reading).
  Module['brailleRecord'] = function (request) {
    var r = call('brailleRecord', [request === undefined ? {} : request]);
    if (r.ok && r.cellsText !== undefined) {
      var cells = r.cellsText.split('\n'), readings = r.readingsText.split('\n');
      r.lines = [];
      for (var i = 0; i + 1 < cells.length; ++i) r.lines.push({ cells: cells[i], reading: readings[i] });
      delete r.cellsText;
      delete r.readingsText;
    }
    return r;
  };
  Module['embosserStream'] = function (model, copies, what) { return call('embosserStream', [String(model), copies === undefined ? 1 : copies | 0, what === undefined ? [] : what]); };
  Module['keyTable'] = function () { return call('keyTable', []); };
  Module['printLists'] = function () { return call('printLists', []); };
})();
