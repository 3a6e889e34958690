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
  Module['openInput'] = function (bytes, name) { return call('openInput', [bytes, name === undefined ? '' : String(name)]); };
  Module['closeInput'] = function () { call('closeInput', []); };
  // A window of the moves as a list, from their texts one a line.
  Module['movesAt'] = function (first, count) {
    var r = call('movesAt', [Number(first) | 0, count === undefined ? 1 : Number(count) | 0]);
    if (r.ok) {
      var texts = r.texts.split('\n');
      r.moves = [];
      for (var i = 0; i + 1 < texts.length; ++i)
        r.moves.push({ number: r.first + i, text: texts[i], label: (r.first + i) + '手目 ' + texts[i] });
      delete r.first;
      delete r.texts;
    }
    return r;
  };
  Module['movesText'] = function () {
    var r = call('movesText', []);
    if (r.ok) {
      r.text = r.pieces.join('');
      delete r.pieces;
    }
    return r;
  };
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
