// The viewer streaming a real clip (footage/realshort.mp4, coded by clip3d, 4:2:0) from nginx on the
// loopback, through a throttle that follows a bandwidth trace, in headless chromium: every frame played
// equals `clip3d decode` of its group at the rate the page says it played; nginx's log shows no byte
// sent twice and as many bytes as the page counts; no stall on a trace whose floor is above the lowest
// rate the page fetches; the page raised the rate where the throughput allowed. Then a connection cut
// mid-range (the rest asked for again) and the file changed between requests (named).
// Usage: node stream_test.cjs PAGE.html CLIP3D WORK_DIR FOOTAGE.mp4 [--screenshot OUT.png]
// (--screenshot: the page as it ends playing, for docs/viewer.md)
'use strict';
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const { execFileSync, spawn } = require('child_process');
const { check, finish, fail, decodeClip, launchBrowser } = require('./test_support.cjs');

const [pagePath, clip3d, work, footage] = process.argv.slice(2, 6).map((arg) => path.resolve(arg));
const screenshotOut = process.argv.includes('--screenshot') ? process.argv[process.argv.indexOf('--screenshot') + 1] : null;
const site = path.join(work, 'site');
fs.mkdirSync(site, { recursive: true });

// Bytes per second from each time on (seconds from the first byte range asked for): steps down and up,
// the floor (30 kB/s) some 6 times what the lowest rate fetched needs.
const stepsTrace = [[0, 120000], [2, 30000], [4.5, 80000], [7, 200000]];

// The footage six times over (216 frames, 14 groups, 7.2 s at its 30 fps), coded at 1 bit per pixel in
// layered records (version 3), whose every prefix decodes.
function makeClip() {
  const y4m = path.join(work, 'real.y4m'), clip = path.join(site, 'real.clip');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-stream_loop', '5', '-i', footage, '-pix_fmt', 'yuv420p', '-f', 'yuv4mpegpipe', y4m]);
  execFileSync(clip3d, ['encode', y4m, clip, '--rate', '1', '--clip-version', '3', '--quiet', '--force']);
  return clip;
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => { const { port } = server.address(); server.close(() => resolve(port)); });
  });
}
async function waitForPort(port) {
  for (let tries = 0; tries < 100; ++tries) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`nothing listens on port ${port}`);
}

// ---- nginx: a temporary prefix, one process in the foreground, a log of each request's range and the
// bytes of the body sent. ----
async function startNginx() {
  const prefix = path.join(work, 'nginx');
  fs.rmSync(prefix, { recursive: true, force: true });
  fs.mkdirSync(path.join(prefix, 'tmp'), { recursive: true });
  const port = await freePort();
  const log = path.join(prefix, 'access.log');
  const conf = path.join(prefix, 'nginx.conf');
  fs.writeFileSync(conf, `daemon off;
master_process off;
worker_processes 1;
pid ${prefix}/nginx.pid;
error_log ${prefix}/error.log;
events { worker_connections 64; }
http {
  types { text/html html; application/octet-stream clip; }
  log_format ranges '$request_method $uri $status "$http_range" $body_bytes_sent';
  access_log ${log} ranges;
  client_body_temp_path ${prefix}/tmp/body;
  proxy_temp_path ${prefix}/tmp/proxy;
  fastcgi_temp_path ${prefix}/tmp/fastcgi;
  uwsgi_temp_path ${prefix}/tmp/uwsgi;
  scgi_temp_path ${prefix}/tmp/scgi;
  server {
    listen 127.0.0.1:${port};
    root ${site};
    location / { }
  }
}
`);
  const child = spawn('/usr/sbin/nginx', ['-p', prefix, '-c', conf, '-e', path.join(prefix, 'error.log')], { stdio: 'inherit' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await waitForPort(port);
  return { port, log, stop: () => { child.kill('SIGTERM'); return exited; } };
}

// ---- The throttle in front of nginx: the clip's bytes leave at the trace's rate (all responses share
// it; after an idle spell a burst of at most 100 ms of it, as late timers on a busy machine need), the
// page's at once. The trace's clock starts at the first range. ----
// `hooks.clipRequest()` runs before each request for the clip goes to nginx; a number it returns cuts
// that response's connection after so many bytes of its body.
function startThrottle(upstreamPort, trace, hooks) {
  const queue = [];
  let started = null, tokens = 0, last = Date.now();
  const rateAt = (seconds) => trace.filter(([from]) => from <= seconds).pop()[1];
  const pump = setInterval(() => {
    const now = Date.now();
    if (started === null) { last = now; return; }
    const rate = rateAt((now - started) / 1000);
    tokens = Math.min(tokens + rate * (now - last) / 1000, rate * 0.1);
    last = now;
    while (queue.length && (tokens >= 1 || !queue[0].chunk.length)) {
      const item = queue[0];
      if (item.response.destroyed || item.response.cutDone) { queue.shift(); continue; }
      let n = Math.min(item.chunk.length, Math.floor(tokens));
      if (item.response.cutAt !== undefined && item.response.sent + n >= item.response.cutAt) {
        n = item.response.cutAt - item.response.sent;
        item.response.cutDone = true;
        // The connection closed a moment after those bytes, so that they reach the page first.
        item.response.write(item.chunk.subarray(0, n), () => setTimeout(() => item.response.socket.end(), 300));
        queue.shift();
        continue;
      }
      item.response.sent = (item.response.sent || 0) + n;
      if (n) item.response.write(item.chunk.subarray(0, n));
      item.chunk = item.chunk.subarray(n);
      tokens -= n;
      if (item.chunk.length) continue;
      queue.shift();
      if (item.end) item.response.end();
    }
  }, 5);
  const server = http.createServer((request, response) => {
    const paced = request.url.split('?')[0].endsWith('.clip');
    if (paced && started === null) started = Date.now();
    if (paced) {
      const cutAt = hooks.clipRequest();
      if (cutAt !== undefined) Object.assign(response, { cutAt, sent: 0 });
    }
    const upstream = http.request({ host: '127.0.0.1', port: upstreamPort, path: request.url, method: request.method, headers: request.headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      if (!paced) { answer.pipe(response); return; }
      answer.on('data', (chunk) => queue.push({ response, chunk }));
      answer.on('end', () => queue.push({ response, chunk: Buffer.alloc(0), end: true }));
    });
    upstream.on('error', () => response.destroy());
    request.pipe(upstream);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port, stop: () => { clearInterval(pump); server.close(); },
  })));
}

function fnv1a(samples) {
  let hash = 0x811c9dc5;
  for (let k = 0; k < samples.length; ++k) hash = Math.imul(hash ^ samples[k], 0x01000193) >>> 0;
  return hash;
}

// The byte intervals nginx sent of `file`: [first, end) per request, from its Range and body bytes.
function sentIntervals(logText, file, fileSize) {
  const intervals = [];
  for (const line of logText.split('\n')) {
    const m = /^GET (\S+) (\d+) "([^"]*)" (\d+)$/.exec(line);
    if (!m || m[1] !== file) continue;
    const sent = Number(m[4]), range = /^bytes=(\d*)-(\d*)$/.exec(m[3]);
    const first = m[2] !== '206' || !range ? 0 : range[1] === '' ? fileSize - Number(range[2]) : Number(range[1]);
    const asked = m[2] !== '206' || !range ? fileSize : range[1] === '' ? Number(range[2]) : Number(range[2]) - first + 1;
    intervals.push({ first, end: first + sent, asked, status: Number(m[2]) });
  }
  return intervals;
}

async function main() {
  const clip = makeClip();
  fs.copyFileSync(pagePath, path.join(site, 'index.html'));
  const fileSize = fs.statSync(clip).size;
  const nginx = await startNginx();
  const hooks = { clipRequest: () => {} };
  const throttle = await startThrottle(nginx.port, stepsTrace, hooks);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (error) => check('no script error in the page', false, error.message));
    await page.goto(`http://127.0.0.1:${throttle.port}/index.html?clip=real.clip`);
    await page.waitForFunction(() => Number(document.body.dataset.shown || 0) > 0 || document.body.dataset.error, null, { timeout: 60000 });
    const firstPicture = await page.evaluate(() => performance.now());
    const opened = await page.evaluate(() => document.body.dataset.error);
    if (opened) { check('streams without an error', false, opened); return; }
    await page.click('#play');
    await page.waitForFunction(() => document.body.dataset.ended || document.body.dataset.error, null, { timeout: 120000 });
    const ended = await page.evaluate(() => performance.now());
    if (screenshotOut) { await page.screenshot({ path: screenshotOut }); console.log(`screenshot: ${screenshotOut}`); }
    const result = await page.evaluate(() => ({ error: document.body.dataset.error, played: window.viewerPlayed, streaming: window.viewerStreaming, timings: window.viewerTimings,
      menu: document.getElementById('stream-speed').selectedOptions[0].textContent }));
    if (result.error) { check('streams without an error', false, result.error); return; }
    const s = result.streaming;
    console.log(`streamed ${fileSize} bytes' clip: first picture ${(firstPicture / 1000).toFixed(2)} s after the page opened, played to its end ` +
      `${((ended - firstPicture) / 1000).toFixed(2)} s later; ${s.bytesSoFar} bytes fetched; rungs ${s.rungs.map((r) => r.toPrecision(3)).join(' ')} bpp`);
    for (const g of s.groups) {
      console.log(`  group ${g.group + 1}: fetched at ${g.fetchedRate.toPrecision(4)} bpp, played at ${g.playedRate === null ? '-' : g.playedRate.toPrecision(4)} bpp, ` +
        `${g.bytes} bytes, throughput at its fetch ${g.throughput === null ? '-' : `${(g.throughput / 1000).toFixed(1)} kB/s`}`);
    }
    const upgrades = s.requests.filter((r) => r.kind === 'upgrade');
    console.log(`  requests: ${s.requests.length} (${upgrades.length} upgrades); stalls: ${JSON.stringify(s.stalls)}`);
    const groupDecodes = result.timings.map((t) => t.decodeMs).filter((ms) => ms > 10).sort((a, b) => a - b);
    if (groupDecodes.length) {
      console.log(`  group decodes in the worker: ${groupDecodes.length}, median ${groupDecodes[groupDecodes.length >> 1].toFixed(0)} ms, ` +
        `longest ${groupDecodes[groupDecodes.length - 1].toFixed(0)} ms (a group plays for ${(16 / 30).toFixed(2)} s)`);
    }

    check('the menu says the clip is read by byte ranges', /byte ranges/.test(result.menu), result.menu);
    check('every group played, at a rate the page reports', s.groups.every((g) => g.playedRate > 0), JSON.stringify(s.groups));
    const frames = new Set(result.played.map((p) => p.frame));
    check('every frame shown while playing', frames.size === 216, `${frames.size} frames`);

    // Each picture against clip3d's decode of the whole file at the rate the page read its group at.
    const decodes = new Map();
    const wrongPictures = (played) => played.filter((shown) => {
      if (!decodes.has(shown.rate)) decodes.set(shown.rate, decodeClip(clip3d, clip, shown.rate));
      return fnv1a(decodes.get(shown.rate).frames[shown.frame]) !== shown.hash;
    }).map((shown) => `frame ${shown.frame} at ${shown.rate}`);
    const wrong = wrongPictures(result.played);
    check(`every picture equals clip3d decode at its group's rate (${result.played.length} pictures, ${decodes.size} rates)`, wrong.length === 0, wrong.slice(0, 5).join(', '));

    // nginx's log: each byte of the clip sent at most once, each range sent whole, and the bytes the page counted.
    const intervals = sentIntervals(fs.readFileSync(nginx.log, 'utf8'), '/real.clip', fileSize).sort((a, b) => a.first - b.first);
    const overlaps = intervals.filter((r, k) => k > 0 && r.first < intervals[k - 1].end);
    check(`nginx sent no byte of the clip twice (${intervals.length} ranges)`, overlaps.length === 0 && intervals.every((r) => r.status === 206), JSON.stringify(overlaps.length ? overlaps : intervals));
    check('nginx sent each range whole', intervals.every((r) => r.end - r.first === r.asked), JSON.stringify(intervals.filter((r) => r.end - r.first !== r.asked)));
    const sent = intervals.reduce((sum, r) => sum + r.end - r.first, 0);
    check('the bytes the page counts are those nginx sent', sent === s.bytesSoFar, `nginx ${sent}, page ${s.bytesSoFar}`);

    check('no stall on a trace whose floor is above the lowest rate', s.stalls.length === 0, JSON.stringify(s.stalls));
    check('the rate rose above the lowest where the throughput allowed', s.groups.some((g) => g.fetchedRate > s.rungs[0]), JSON.stringify(s.groups.map((g) => g.fetchedRate)));
    check('buffered groups raised by the ranges that continue them', upgrades.length > 0, JSON.stringify(s.requests));

    // A connection cut in the middle of a group's range (the sixth request, after 3000 bytes), the rates
    // held at 1/16 of the coded one: the page asks again for the rest of that range only, and reads on.
    let cutRequests = 0;
    hooks.clipRequest = () => (++cutRequests === 6 ? 3000 : undefined);
    await page.goto(`http://127.0.0.1:${throttle.port}/index.html?clip=real.clip&rate=${s.rungs[2]}`);
    await page.waitForFunction(() => document.body.dataset.streamDone || document.body.dataset.error, null, { timeout: 60000 });
    const afterCut = await page.evaluate(() => ({ error: document.body.dataset.error, streaming: window.viewerStreaming, played: window.viewerPlayed }));
    const requests = afterCut.streaming ? afterCut.streaming.requests : [];
    const cutAt = requests.findIndex((r) => r.cut), resumed = requests[cutAt + 1];
    check('a cut connection: the rest of its range asked for once more, and the clip read to its end',
      !afterCut.error && afterCut.streaming.retries.length === 1 && cutAt >= 0 && resumed &&
      resumed.offset === requests[cutAt].offset + requests[cutAt].size && resumed.offset > requests[cutAt].offset,
      afterCut.error || JSON.stringify(requests.slice(Math.max(0, cutAt - 1), cutAt + 2)));
    const wrongAfterCut = wrongPictures(afterCut.played);
    check('after a cut connection the pictures equal clip3d decode at their rates', afterCut.played.length > 0 && wrongAfterCut.length === 0, wrongAfterCut.join(', '));

    // The file replaced on the server while the page reads it (after its index, before the first
    // group's range): named.
    let changeRequests = 0;
    hooks.clipRequest = () => { if (++changeRequests === 5) fs.appendFileSync(clip, Buffer.alloc(100)); };
    await page.goto(`http://127.0.0.1:${throttle.port}/index.html?clip=real.clip`);
    await page.waitForFunction(() => document.body.dataset.error, null, { timeout: 60000 }).catch(() => {});
    const changed = await page.evaluate(() => document.body.dataset.error || `no error; ${document.getElementById('status').textContent}`);
    check('a file changed between requests is named', /changed/.test(changed), changed);
  } finally {
    await browser.close();
    throttle.stop();
    await nginx.stop();
  }
  finish();
}

if (!fs.existsSync(footage)) console.log(`skip: ${footage} is not there (tools/fetch_footage.sh fetches it)`);
else main().catch(fail);
