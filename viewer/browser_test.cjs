// The viewer in a real browser (the system's chromium, headless): frames at two rates and two frames
// against `clip3d decode` (mono exactly; 4:2:0 through the page's BT.601 rule, exactly, and within 1 of
// the real-valued formula), each rate read from a prefix of the group's layered record, a progressive
// load whose rate rises, damaged and truncated clips named in the page with the page working on, the
// page opened from disk and from a server.
// Usage: node browser_test.cjs PAGE.html CLIP3D WORK_DIR [--screenshot OUT.png] [--measure]
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { execFileSync } = require('child_process');
const { check, finish, fail, parseY4m, decodeClip, launchBrowser } = require('./test_support.cjs');

const [pagePath, clip3d, work] = process.argv.slice(2);
const screenshotOut = process.argv.includes('--screenshot') ? process.argv[process.argv.indexOf('--screenshot') + 1] : null;
const measure = process.argv.includes('--measure');
fs.mkdirSync(work, { recursive: true });
const inWork = (name) => path.join(work, name);

// ---- Clips: FFmpeg's moving test pattern, coded by clip3d. ----
function makeClip(name, { size, frames, pixFmt, rate, source = 'testsrc2', fps = '25' }) {
  const y4m = inWork(`${name}.y4m`), clip = inWork(`${name}.clip`);
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `${source}=size=${size}:rate=${fps}`, '-frames:v', String(frames),
    '-pix_fmt', pixFmt, '-strict', '-1', y4m]);
  execFileSync(clip3d, ['encode', y4m, clip, '--rate', String(rate), '--quiet', '--force']);
  return { y4m, clip, bytes: fs.readFileSync(clip) };
}
const decodeWithClip3d = (clip, rate) => decodeClip(clip3d, clip, rate);
// What the page must show for frame `index` of a clip3d decode: the rule of docs/viewer.md.
function expectedRgba(decoded, index, exactRule) {
  const { width, height, mono, cw, depth } = decoded;
  // Samples above 8 bits: s x 255 / (2^depth - 1), rounded to nearest.
  const peak = 2 ** depth - 1;
  const frame = depth === 8 ? decoded.frames[index] : decoded.frames[index].map((v) => Math.floor((v * 255 + (peak >> 1)) / peak));
  const out = new Float64Array(width * height * 4);
  const clamp = (v) => Math.min(255, Math.max(0, v));
  for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) {
    const o = (y * width + x) * 4, luma = frame[y * width + x];
    out[o + 3] = 255;
    if (mono) { out[o] = out[o + 1] = out[o + 2] = luma; continue; }
    const c = luma - 16, ci = (y >> 1) * cw + (x >> 1);
    const d = frame[width * height + ci] - 128, e = frame[width * height + cw * Math.ceil(height / 2) + ci] - 128;
    if (exactRule) {
      out[o] = clamp((298 * c + 409 * e + 128) >> 8);
      out[o + 1] = clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
      out[o + 2] = clamp((298 * c + 516 * d + 128) >> 8);
    } else {
      out[o] = clamp(255 / 219 * c + 255 / 224 * 1.402 * e);
      out[o + 1] = clamp(255 / 219 * c - 255 / 224 * (1.772 * 0.114 / 0.587) * d - 255 / 224 * (1.402 * 0.299 / 0.587) * e);
      out[o + 2] = clamp(255 / 219 * c + 255 / 224 * 1.772 * d);
    }
  }
  return out;
}

// ---- A static server on the loopback address for the served page and clip= URLs. ----
function serve(files) {
  const server = http.createServer((request, response) => {
    const file = files[decodeURIComponent(new URL(request.url, 'http://x').pathname)];
    if (!file) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'content-type': file.endsWith('.html') ? 'text/html' : 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}


async function shown(page, before) {
  await page.waitForFunction((n) => Number(document.body.dataset.shown || 0) > n || document.body.dataset.error, before, { timeout: 60000 });
  return page.evaluate(() => ({ ...document.body.dataset }));
}
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
}
async function moveSlider(page, id, value) {
  const before = Number(await page.evaluate(() => document.body.dataset.shown || 0));
  await page.evaluate(([slider, v]) => { const s = document.getElementById(slider); s.value = v; s.dispatchEvent(new Event('input')); }, [id, value]);
  return shown(page, before);
}
function compare(name, actual, expected, tolerance) {
  let worst = 0;
  if (actual.length !== expected.length) { check(name, false, `${actual.length} values, ${expected.length} expected`); return; }
  for (let k = 0; k < actual.length; ++k) worst = Math.max(worst, Math.abs(actual[k] - expected[k]));
  check(name, worst <= tolerance, `largest difference ${worst}`);
}
// The picture shown against clip3d at the rate and frame the page says it shows.
async function checkPicture(page, clip, label) {
  const state = await page.evaluate(() => ({ ...document.body.dataset }));
  if (state.error) { check(`${label}: no error`, false, state.error); return; }
  const decoded = decodeWithClip3d(clip.clip, state.rate);
  const pixels = await canvasPixels(page);
  compare(`${label}: frame ${state.frame} at ${Number(state.rate).toPrecision(4)} bpp as clip3d decodes it`, pixels,
    expectedRgba(decoded, Number(state.frame), true), 0);
  if (!decoded.mono) compare(`${label}: within 1 of the real-valued BT.601 formula`, pixels, expectedRgba(decoded, Number(state.frame), false), 1);
}

// The clip is version 3 (clip3d's default): the rate shown read a prefix of its group's record, the
// layer bytes `clip3d info --rate` says a read at that rate takes (its record's bytes at the rate less
// the record's head), each plane's share of them to within its last few bytes (where its decoder stops).
async function checkPrefix(page, clip, label) {
  const state = await page.evaluate(() => ({ ...document.body.dataset }));
  const group = Math.floor(Number(state.frame) / 16) + 1;
  const info = execFileSync(clip3d, ['info', clip.clip, '--rate', state.rate]).toString();
  const row = info.split('\n').map((line) => line.trim().split(/\s+/)).find((cells) => cells[0] === String(group) && cells.length >= 14);
  const [layers, head, atRate] = row ? row.slice(11, 14).map(Number) : [0, 0, 0];
  check(`${label}: group ${group} read from a prefix of its ${layers} layers (${atRate - head} bytes)`,
    /clip file version 3/.test(info) && layers > 1 && Number(state.bytesRead) <= atRate - head &&
    Number(state.bytesRead) >= atRate - head - 3 * 16, `${state.bytesRead} bytes read\n${info}`);
}

async function main() {
  const mono = makeClip('mono', { size: '120x90', frames: 20, pixFmt: 'gray', rate: 1 });
  const deep = makeClip('deep', { size: '64x40', frames: 3, pixFmt: 'gray10le', rate: 2 });
  const colour = makeClip('colour', { size: '100x74', frames: 18, pixFmt: 'yuv420p', rate: 1.5, fps: '24000/1001' });
  const damaged = Buffer.from(colour.bytes);
  damaged[Math.floor(damaged.length * 0.3)] ^= 0x55;
  fs.writeFileSync(inWork('damaged.clip'), damaged);
  fs.writeFileSync(inWork('truncated.clip'), colour.bytes.subarray(0, Math.floor(colour.bytes.length * 0.7)));
  const files = { '/index.html': pagePath, '/mono.clip': mono.clip, '/colour.clip': colour.clip, '/colour.y4m': colour.y4m };
  const server = await serve(files);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    page.on('pageerror', (error) => check('no script error in the page', false, error.message));

    // From disk a clip= URL cannot be fetched: the page says so and points to the button.
    await page.goto(`file://${path.resolve(pagePath)}?clip=${encodeURIComponent(mono.clip)}`);
    await page.waitForFunction(() => document.body.dataset.error, null, { timeout: 60000 });
    const fromDisk = await page.evaluate(() => document.body.dataset.error);
    check('from disk, a clip= URL is named as not fetched, with the button offered', /cannot be fetched.*button/.test(fromDisk), fromDisk);

    // From disk: the clip through the file picker, at an exact rate and frame from the URL.
    await page.goto(`file://${path.resolve(pagePath)}?rate=0.3&frame=3`);
    await page.setInputFiles('#clip-file', mono.clip);
    await shown(page, 0);
    await checkPicture(page, mono, 'mono from disk');
    await moveSlider(page, 'rate', 1000);
    await checkPicture(page, mono, 'mono, rate slider at the coded rate');
    await moveSlider(page, 'frame', 17);
    await checkPicture(page, mono, 'mono, frame slider into the second group');
    const info = await page.evaluate(() => document.getElementById('info-table').textContent + document.getElementById('groups-table').textContent);
    check('information shows the size, layout and both groups', /120 x 90/.test(info) && /mono/.test(info) && /2whole/.test(info.replace(/\s/g, '')) === false && /16-19/.test(info), info);

    // 10 bits per sample, scaled to 8.
    let count = await page.evaluate(() => Number(document.body.dataset.shown || 0));
    await page.setInputFiles('#clip-file', deep.clip);
    await shown(page, count);
    await checkPicture(page, deep, 'mono 10-bit');

    // Damaged and truncated clips are named; the page goes on with a good clip.
    for (const [name, expected] of [['damaged.clip', /damaged|checksum/i], ['truncated.clip', /cut short|missing|ends|truncat/i]]) {
      await page.setInputFiles('#clip-file', inWork(name));
      await page.waitForFunction(() => document.body.dataset.error && document.body.dataset.streamDone, null, { timeout: 60000 });
      const message = await page.evaluate(() => document.getElementById('status').textContent);
      check(`${name} named in the page`, message.includes(name) && expected.test(message), message);
    }
    count = await page.evaluate(() => Number(document.body.dataset.shown || 0));
    await page.setInputFiles('#clip-file', mono.clip);
    await shown(page, count);
    await checkPicture(page, mono, 'a good clip after a damaged one');

    // Served: the 4:2:0 clip from the URL, two rates and two frames.
    await page.goto(`${base}/index.html?clip=colour.clip&rate=0.2&frame=2`);
    await shown(page, 0);
    await checkPicture(page, colour, '4:2:0 served');
    await checkPrefix(page, colour, '4:2:0 served');
    await moveSlider(page, 'rate', 800);
    await checkPicture(page, colour, '4:2:0, rate slider moved');
    await checkPrefix(page, colour, '4:2:0, rate slider moved');
    await moveSlider(page, 'frame', 16);
    await checkPicture(page, colour, '4:2:0, frame in the short last group');

    // As a player: the frame rate as a decimal, frames counted from 0 as the URL counts them, with the
    // time; keys step, jump and play.
    await page.goto(`${base}/index.html?clip=colour.clip&frame=5`);
    await shown(page, 0);
    const player = await page.evaluate(() => ({ frame: document.getElementById('frame-text').textContent,
      info: document.getElementById('info-table').textContent, caption: document.getElementById('caption').textContent,
      menu: document.getElementById('stream-speed').selectedOptions[0].textContent }));
    check('the frame rate as a decimal', player.info.includes('23.976 fps'), player.info);
    check('frame=5 shown as frame 5 of 0-17 with its time', player.frame.startsWith('frame 5 of 0-17, 0:00.21 / 0:00.75') &&
      player.caption.startsWith('frame 5 '), JSON.stringify(player));
    check('the menu says the clip was read whole (this server ignores byte ranges)', /whole file/.test(player.menu), player.menu);
    for (const [key, frame] of [['End', 17], ['Home', 0], ['ArrowRight', 1], ['Shift+ArrowRight', 17], ['ArrowLeft', 16], ['Shift+ArrowLeft', 0]]) {
      const before = await page.evaluate(() => Number(document.body.dataset.shown));
      await page.keyboard.press(key);
      const state = await shown(page, before);
      check(`key ${key} shows frame ${frame}`, Number(state.frame) === frame, `frame ${state.frame}`);
    }
    const beforeSpace = await page.evaluate(() => Number(document.body.dataset.shown));
    await page.keyboard.press(' ');
    await page.waitForFunction((n) => Number(document.body.dataset.shown) >= n + 3, beforeSpace, { timeout: 60000 });
    await page.keyboard.press(' ');
    const afterSpace = await page.evaluate(() => document.getElementById('play').textContent);
    check('space plays, and again pauses', afterSpace === 'Play', afterSpace);
    await page.keyboard.press('z');
    const zoomed = await page.evaluate(() => [document.getElementById('zoom').value, document.getElementById('canvas').style.width]);
    check('z zooms (2x after 1x: 200 pixels wide)', zoomed[0] === '2' && zoomed[1] === '200px', JSON.stringify(zoomed));

    // With the original: the split view shows it by the same rule, and the PSNRs are those of clip3d's
    // frames against it (all planes, peak 255).
    await page.goto(`${base}/index.html?clip=colour.clip&original=colour.y4m&rate=0.3&frame=4`);
    await shown(page, 0);
    const splitBefore = await page.evaluate(() => Number(document.body.dataset.shown));
    await page.selectOption('#split', 'original');
    await shown(page, splitBefore);
    await page.waitForFunction(() => /of the clip/.test(document.getElementById('quality').textContent), null, { timeout: 60000 });
    const originalClip = parseY4m(fs.readFileSync(colour.y4m));
    const splitPixels = await page.evaluate(() => {
      const canvas = document.getElementById('split-canvas');
      return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
    });
    compare('split view: the original by the same rule', splitPixels, expectedRgba(originalClip, 4, true), 0);
    const quality = await page.evaluate(() => document.getElementById('quality').textContent);
    const decoded = decodeWithClip3d(colour.clip, 0.3);
    const psnrOf = (frames) => {
      let sum = 0, count = 0;
      for (const f of frames) for (let k = 0; k < decoded.frames[f].length; ++k) { const d = decoded.frames[f][k] - originalClip.frames[f][k]; sum += d * d; count++; }
      return (10 * Math.log10(255 * 255 * count / sum)).toFixed(2);
    };
    const allFrames = decoded.frames.map((_, k) => k);
    check('PSNR of the frame and of the clip as clip3d\'s frames give them',
      quality.includes(`this frame ${psnrOf([4])} dB`) && quality.includes(`of the clip ${psnrOf(allFrames)} dB`), quality);

    // Play runs on through the frames (wrapping to the first group); pause holds the picture.
    const before = await page.evaluate(() => Number(document.body.dataset.shown));
    await page.click('#play');
    await page.waitForFunction((n) => Number(document.body.dataset.shown) >= n + 4, before, { timeout: 60000 });
    await page.click('#play');
    await page.waitForTimeout(300);
    const paused = await page.evaluate(() => ({ ...document.body.dataset }));
    await page.waitForTimeout(300);
    const later = await page.evaluate(() => ({ ...document.body.dataset }));
    check('play moves on to other frames, pause stops', paused.frame !== '16' && paused.shown === later.shown, JSON.stringify([paused, later]));
    await checkPicture(page, colour, '4:2:0, paused after playing');

    // Progressive: about a tenth of the file every 100 ms; the rate reached rises to the coded one.
    const speed = Math.ceil(colour.bytes.length / 1.2);
    await page.goto(`${base}/index.html?clip=colour.clip&stream=${speed}`);
    const streamMenu = await page.evaluate(() => document.getElementById('stream-speed').selectedOptions[0].textContent);
    check('the menu shows the speed the URL asks for', streamMenu.includes(`${speed / 1000} kB/s`), streamMenu);
    await page.waitForFunction(() => document.body.dataset.streamDone, null, { timeout: 60000 });
    const log = await page.evaluate(() => window.viewerStream);
    const rates = log.map((entry) => entry.rateReached);
    const rising = rates.every((r, k) => k === 0 || r >= rates[k - 1]);
    check('progressive load: pictures while the bytes arrive', rates.length >= 4, JSON.stringify(log));
    check('progressive load: the rate reached never falls and ends above where it started', rising && rates[rates.length - 1] > rates[0], JSON.stringify(rates));
    await checkPicture(page, colour, 'after the progressive load, the whole clip');

    // The page as docs/viewer.md shows it: the 4:2:0 clip with its original beside.
    if (screenshotOut) await screenshot(browser, screenshotOut);
    if (measure) await measureSlider(browser);
  } finally {
    await browser.close();
    server.close();
  }
  finish();
}

// A CIF 4:2:0 clip at a low rate with its original beside and a few points of its RD curve.
async function screenshot(browser, out) {
  const cif = makeClip('shot', { size: '352x288', frames: 16, pixFmt: 'yuv420p', rate: 1 });
  const server = await serve({ '/index.html': pagePath, '/shot.clip': cif.clip, '/shot.y4m': cif.y4m });
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?clip=shot.clip&original=shot.y4m&frame=8`);
  await shown(page, 0);
  await page.selectOption('#split', 'original');
  for (const position of [300, 500, 700, 850, 600]) {
    await moveSlider(page, 'rate', position);
    await page.waitForFunction(() => /of the clip/.test(document.getElementById('quality').textContent), null, { timeout: 60000 });
  }
  await page.screenshot({ path: out });
  console.log(`screenshot: ${out}`);
  server.close();
}

// Rate slider moves on 352x288, 16-frame clips (mono and 4:2:0): the time from the move to the new picture, and the
// WebAssembly decode time beside clip3d's native one at the same rates.
async function measureSlider(browser) {
  for (const pixFmt of ['gray', 'yuv420p']) await measureClip(browser, pixFmt);
}
async function measureClip(browser, pixFmt) {
  const cif = makeClip(`cif_${pixFmt}`, { size: '352x288', frames: 16, pixFmt, rate: 1 });
  const server = await serve({ '/index.html': pagePath, '/cif.clip': cif.clip });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?clip=cif.clip`);
  await shown(page, 0);
  console.log(`measure: 352x288x16 ${pixFmt} clip coded at 1 bpp, ${cif.bytes.length} bytes`);
  for (const position of [200, 400, 600, 800, 1000, 300, 700]) {
    await page.evaluate(() => { window.viewerTimings = []; });
    const state = await moveSlider(page, 'rate', position);
    const timing = await page.evaluate(() => window.viewerTimings[0]);
    const started = process.hrtime.bigint();
    execFileSync(clip3d, ['decode', cif.clip, inWork('cif_out.y4m'), '--rate', state.rate, '--quiet', '--force', '--threads', '1']);
    const nativeMs = Number(process.hrtime.bigint() - started) / 1e6;
    console.log(`measure: rate ${Number(state.rate).toFixed(4)} bpp: shown ${timing.shownMs.toFixed(0)} ms after the move, ` +
      `WebAssembly decode of the group ${timing.decodeMs.toFixed(0)} ms, native clip3d decode ${nativeMs.toFixed(0)} ms (1 thread, whole program)`);
  }
  server.close();
}

main().catch(fail);
