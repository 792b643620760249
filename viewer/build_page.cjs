// Writes the viewer as one HTML file: the page, its style and script, and the decoding worker (the
// WebAssembly module with the worker's code) inlined, so that it opens from disk as well as from a server.
// Usage: node build_page.cjs OUT.html page.html style.css main.js module.js worker.js [more page scripts...]
// (the page's scripts come first, main.js last, all in one script element)
'use strict';
const fs = require('fs');
const [out, page, style, main, wasmModule, worker, ...pageScripts] = process.argv.slice(2);
const read = (name) => fs.readFileSync(name, 'utf8');
const workerSource = read(wasmModule) + '\n' + read(worker);
const mainSource = [...pageScripts, main].map(read).join('\n');
for (const [name, body] of [['the page script', mainSource], ['worker', workerSource]]) {
  if (/<\/script/i.test(body)) throw new Error(`${name} holds a closing script tag; it cannot be inlined`);
}
const html = read(page)
  .replace('/*STYLE*/', () => read(style))
  .replace('/*WORKER*/', () => workerSource)
  .replace('/*MAIN*/', () => mainSource);
fs.writeFileSync(out, html);
