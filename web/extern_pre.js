// The loader of Debian's emscripten (3.1.6) reaches for CommonJS's require and __dirname under
// node, and for fetch wherever there is one (node 18 and later have it, and it cannot read a
// file path): here node gets the first two from the module's own URL and reads the .wasm file
// itself. Browsers and workers see their own fetch and nothing else.
const __vornNode = typeof process == 'object' && typeof process.versions == 'object' && typeof process.versions.node == 'string';
const require = __vornNode ? (await import('module')).createRequire(import.meta.url) : undefined;
const __dirname = __vornNode ? require('path').dirname(require('url').fileURLToPath(import.meta.url)) : undefined;
const fetch = __vornNode || typeof globalThis.fetch != 'function' ? undefined : globalThis.fetch.bind(globalThis);
