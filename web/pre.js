// Under node the .wasm file is found by its path beside this file (the loader would otherwise
// take its file: URL for a path).
if (__vornNode && !Module['locateFile']) Module['locateFile'] = function (name, folder) { return folder + name; };
