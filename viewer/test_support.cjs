// What the viewer's browser tests share: the checks' tally, Y4M frames as clip3d writes them, and the
// system's chromium, headless.
'use strict';
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed++; else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `: ${detail}`}`);
}
function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}
function fail(error) {
  console.error(error);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exitCode = 1;
}

// Frames of a Y4M file (mono or 4:2:0, 8 to 16 bits) as arrays of samples, planes one after the other.
function parseY4m(bytes) {
  const headerEnd = bytes.indexOf(10);
  const header = bytes.subarray(0, headerEnd).toString().split(' ');
  const tag = (letter) => (header.find((t) => t[0] === letter) || '').slice(1);
  const width = Number(tag('W')), height = Number(tag('H')), colour = tag('C');
  const mono = /^mono/.test(colour), depth = Number((colour.match(/(\d+)$/) || [0, 8])[1]) || 8;
  const cw = Math.ceil(width / 2), ch = Math.ceil(height / 2);
  const samples = mono ? width * height : width * height + 2 * cw * ch, sampleBytes = depth > 8 ? 2 : 1;
  const frames = [];
  for (let at = headerEnd + 1; at < bytes.length;) {
    at = bytes.indexOf(10, at) + 1;
    const frame = new Uint16Array(samples);
    for (let k = 0; k < samples; ++k) frame[k] = sampleBytes === 2 ? bytes.readUInt16LE(at + 2 * k) : bytes[at + k];
    frames.push(frame);
    at += samples * sampleBytes;
  }
  return { width, height, mono, cw, depth, frames };
}
function decodeClip(clip3d, clip, rate) {
  return parseY4m(execFileSync(clip3d, ['decode', clip, '-', '--rate', String(rate), '--quiet'], { maxBuffer: 1 << 28 }));
}

function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

module.exports = { check, finish, fail, parseY4m, decodeClip, launchBrowser };
