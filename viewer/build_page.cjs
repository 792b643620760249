// Writes the viewer as one HTML file: the page, its style and script, and the decoding worker (the
// WebAssembly module with the worker's code) inlined, so that it opens from disk as well as from a server.
// Usage: node build_page.cjs OUT.html page.html style.css main.js module.js worker.js
'use strict';
const fs = require('fs');
const [out, page, style, main, wasmModule, worker] = process.argv.slice(2);
const read = (name) => fs.readFileSync(name, 'utf8');
const workerSource = read(wasmModule) + '\n' + read(worker);
for (const [name, body] of [[main, read(main)], ['worker', workerSource]]) {
  if (/<\/script/i.test(body)) throw new Error(`${name} holds a closing script tag; it cannot be inlined`);
}
const html = read(page)
  .replace('/*STYLE*/', () => read(style))
  .replace('/*WORKER*/', () => workerSource)
  .replace('/*MAIN*/', () => read(main));
fs.writeFileSync(out, html);
