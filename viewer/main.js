// The viewer page: opens a clip (picker, drop or the clip= URL parameter), shows its information, and
// shows frames at the rate of the slider, decoded by the worker. Everything a test needs is in the page:
// the URL parameters clip, rate, frame and stream, and body data attributes set when a picture is shown
// (data-shown counts pictures, data-frame and data-rate say which) or a problem is named (data-error).
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const chromaNames = ['mono', '4:2:0', '4:2:2', '4:4:4'];
  const sliderSteps = 1000;

  // ---- The worker, from the script inlined in the page (a Blob URL works from disk too). ----
  const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
  const worker = new Worker(workerUrl);
  let nextId = 1;
  const waiting = new Map();
  worker.onmessage = (event) => { const done = waiting.get(event.data.id); waiting.delete(event.data.id); done(event.data); };
  function ask(type, fields = {}, transfer = []) {
    const id = nextId++;
    return new Promise((resolve) => { waiting.set(id, resolve); worker.postMessage(Object.assign({ id, type }, fields), transfer); });
  }

  // ---- State of the page. ----
  let clip = null;        // { name, info } of the clip open
  let loadToken = 0;      // a newer load makes an older one stop
  let original = null;    // { frames: [Uint8Array planes], depth } of a Y4M file dropped beside
  let wanted = null;      // { frame, rate, movedAt } the picture to show next
  let busy = false;
  let playing = null;
  let shownCount = 0;
  const rdPoints = [];
  window.viewerTimings = [];
  window.viewerStream = [];

  function say(text, isError) {
    $('status').textContent = text;
    $('status').className = isError ? 'error' : '';
    if (isError) document.body.dataset.error = text; else delete document.body.dataset.error;
  }

  // ---- Rates: the slider runs on a log scale from 1/256 of the coded rate to the coded rate. ----
  function codedRate() { return clip ? Math.max(clip.info.rate, ...clip.info.groups.map((g) => g.rate)) : 1; }
  function lowestRate() { return codedRate() / 256; }
  function sliderRate() {
    const t = $('rate').value / sliderSteps;
    return t >= 1 ? codedRate() : lowestRate() * Math.pow(codedRate() / lowestRate(), t);
  }
  function setSliderTo(rate) {
    const t = Math.log(rate / lowestRate()) / Math.log(codedRate() / lowestRate());
    $('rate').value = Math.round(Math.min(1, Math.max(0, t)) * sliderSteps);
  }
  let askedRate = null;   // a rate given exactly (URL), kept until the slider moves
  function currentRate() { return askedRate !== null ? askedRate : sliderRate(); }
  const format = (x, digits = 4) => Number(x).toPrecision(digits).replace(/\.?0+$/, '');

  // ---- Information tables. ----
  function showInfo() {
    const i = clip.info;
    const rows = [['file', clip.name], ['size', `${i.width} x ${i.height}`], ['bits', i.depth],
      ['chroma', chromaNames[i.chroma]], ['frames', i.frames], ['frame rate', `${i.fpsNum}/${i.fpsDen}`],
      ['groups', i.groups.length], ['rate asked', `${format(i.rate)} bpp`], ['file version', i.version]];
    $('info-table').innerHTML = rows.map(([k, v]) => `<tr><td>${k}</td><td>${escape(String(v))}</td></tr>`).join('');
    // Version 3: the layers each group's record holds its planes in (a read at any rate takes a prefix).
    const layered = i.version >= 3;
    $('groups-table').innerHTML = '<tr><th>group</th><th>frames</th><th>coded rate</th><th>rate received</th><th>bytes</th>' +
      `${layered ? '<th>layers</th>' : ''}<th>state</th></tr>` +
      i.groups.map((g) => `<tr><td>${g.number}</td><td>${g.firstFrame}-${g.firstFrame + g.frames - 1}</td><td>${format(g.rate)}</td>` +
        `<td>${format(g.rateAvailable)}</td><td>${g.bytes}</td>${layered ? `<td>${g.layers}</td>` : ''}<td>${g.state}</td></tr>`).join('');
    $('frame').max = Math.max(0, i.frames - 1);
    for (const id of ['play', 'step', 'step-back', 'frame', 'rate']) $(id).disabled = i.frames === 0;
  }
  function escape(text) { return text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`); }

  // ---- Pictures: one request at a time; a newer wish replaces a waiting one. ----
  function show(frame, movedAt = performance.now()) {
    if (!clip || !clip.info.frames) return;
    wanted = { frame: Math.min(frame, clip.info.frames - 1), rate: currentRate(), movedAt };
    pump();
  }
  async function pump() {
    if (busy || !wanted) return;
    busy = true;
    const job = wanted;
    wanted = null;
    const token = loadToken;
    const reply = await ask('frame', { frame: job.frame, rate: job.rate });
    if (token === loadToken) await present(job, reply);
    busy = false;
    pump();
  }
  async function present(job, reply) {
    if (reply.error) { say(`${clip.name}: frame ${job.frame}: ${reply.error.message}`, true); return; }
    paint($('canvas'), reply);
    const split = await splitPicture(job);
    const shownMs = performance.now() - job.movedAt;
    window.viewerTimings.push({ decodeMs: reply.decodeMs, shownMs });
    $('frame').value = job.frame;
    $('frame-text').textContent = `${job.frame + 1} / ${clip.info.frames}`;
    $('rate-text').textContent = `${format(job.rate)} bpp asked`;
    $('reached').textContent = `rate reached ${format(reply.rateReached)} bpp, ${reply.bytesRead} bytes of the group's ` +
      (clip.info.version >= 3 ? 'layers used (a prefix of its record)' : 'stream used');
    $('caption').textContent = `frame ${job.frame + 1} at ${format(reply.rateReached)} bpp (decoded in ${reply.decodeMs.toFixed(0)} ms, shown ${shownMs.toFixed(0)} ms after the request)`;
    showQuality(job, reply);
    if (split) paint($('split-canvas'), split.picture);
    $('split-caption').textContent = split ? split.caption : '';
    if (!document.body.dataset.error || playing) say(`${clip.name}: ${clip.info.complete ? 'whole file read' : 'receiving'}`);
    document.body.dataset.frame = job.frame;
    document.body.dataset.rate = job.rate;
    document.body.dataset.rateReached = reply.rateReached;
    document.body.dataset.bytesRead = reply.bytesRead;
    document.body.dataset.shown = ++shownCount;
  }
  function paint(canvas, picture) {
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(picture.rgba), picture.width, picture.height), 0, 0);
  }

  // ---- Split view: the coded rate, or the original, beside. ----
  async function splitPicture(job) {
    const mode = $('split').value;
    $('split-figure').hidden = !mode;
    if (mode === 'rate') {
      const reply = await ask('frame', { frame: job.frame, rate: codedRate() });
      return reply.error ? null : { picture: reply, caption: `the same frame at the coded rate, ${format(reply.rateReached)} bpp` };
    }
    if (mode === 'original' && original && original.frames[job.frame]) {
      const planes = original.frames[job.frame].slice();
      const reply = await ask('convert', { planes: planes.buffer }, [planes.buffer]);
      return reply.error ? null : { picture: reply, caption: 'the original' };
    }
    return null;
  }

  // ---- Quality against an original: PSNR of the frame shown and of the clip at the rate, RD curve. ----
  function planeShapes() {
    const i = clip.info, w = i.width, h = i.height;
    const cw = i.chroma === 3 ? w : Math.ceil(w / 2), ch = i.chroma === 1 ? Math.ceil(h / 2) : h;
    return i.planes === 1 ? [w * h] : [w * h, cw * ch, cw * ch];
  }
  function squaredErrors(decoded, originalFrame) {
    const wide = clip.info.depth > 8;
    const a = wide ? new Uint16Array(decoded.buffer, decoded.byteOffset, decoded.byteLength / 2) : decoded;
    const b = wide ? new Uint16Array(originalFrame.buffer, originalFrame.byteOffset, originalFrame.byteLength / 2) : originalFrame;
    let sum = 0;
    for (let k = 0; k < a.length; ++k) { const d = a[k] - b[k]; sum += d * d; }
    return { sum, count: a.length };
  }
  // The library's PSNR (an error-free result counts as 100 dB), computed in the worker.
  async function psnr(sum, count) {
    return (await ask('psnr', { sum, count })).psnr;
  }
  let qualityToken = 0;
  async function showQuality(job, reply) {
    if (!original) { $('quality').textContent = ''; return; }
    const frameError = squaredErrors(new Uint8Array(reply.planes), original.frames[job.frame]);
    const token = ++qualityToken;
    const framePsnr = await psnr(frameError.sum, frameError.count);
    if (token !== qualityToken) return;
    $('quality').textContent = `PSNR of this frame ${framePsnr.toFixed(2)} dB (all planes); clip: measuring...`;
    // The whole clip at this rate, group by group, unless the slider moves on meanwhile.
    let sum = 0, count = 0, reached = Infinity;
    for (const group of clip.info.groups) {
      if (token !== qualityToken) return;
      const planes = await ask('group', { group: group.number - clip.info.firstGroup, rate: job.rate });
      if (planes.error) return;
      reached = Math.min(reached, planes.rateReached);
      const frameBytes = planes.frameBytes;
      for (let f = 0; f < planes.frames; ++f) {
        const e = squaredErrors(new Uint8Array(planes.planes, f * frameBytes, frameBytes), original.frames[group.firstFrame + f]);
        sum += e.sum; count += e.count;
      }
    }
    if (token !== qualityToken) return;
    const clipPsnr = await psnr(sum, count);
    if (token !== qualityToken) return;
    $('quality').textContent = `PSNR of this frame ${framePsnr.toFixed(2)} dB, of the clip ${clipPsnr.toFixed(2)} dB at ${format(reached)} bpp (all planes)`;
    rdPoints.push([reached, clipPsnr]);
    drawRd();
  }
  function drawRd() {
    const canvas = $('rd'), g = canvas.getContext('2d');
    canvas.hidden = false;
    const points = rdPoints.slice().sort((a, b) => a[0] - b[0]);
    const maxRate = codedRate(), psnrs = points.map((p) => p[1]);
    const low = Math.floor(Math.min(...psnrs) - 1), high = Math.ceil(Math.max(...psnrs) + 1);
    const x = (r) => 40 + (r / maxRate) * (canvas.width - 50), y = (p) => canvas.height - 25 - (p - low) / (high - low) * (canvas.height - 35);
    g.clearRect(0, 0, canvas.width, canvas.height);
    g.strokeStyle = '#888'; g.fillStyle = '#444'; g.font = '11px sans-serif';
    g.strokeRect(40, 10, canvas.width - 50, canvas.height - 35);
    g.fillText(`${low} dB`, 2, canvas.height - 25); g.fillText(`${high} dB`, 2, 18);
    g.fillText('0', 40, canvas.height - 10); g.fillText(`${format(maxRate)} bpp`, canvas.width - 60, canvas.height - 10);
    g.strokeStyle = '#26a'; g.beginPath();
    points.forEach(([r, p], k) => (k ? g.lineTo(x(r), y(p)) : g.moveTo(x(r), y(p))));
    g.stroke();
    for (const [r, p] of points) g.fillRect(x(r) - 2, y(p) - 2, 4, 4);
  }

  // ---- Loading: whole, or at a chosen speed with the picture redrawn as bytes arrive. ----
  async function load(name, bytes) {
    const token = ++loadToken;
    stop();
    clip = null;
    askedRate = null;
    rdPoints.length = 0;
    $('rd').hidden = true;
    window.viewerStream = [];
    delete document.body.dataset.streamDone;
    await ask('open');
    const speed = Number(params.get('stream') || $('stream-speed').value);
    const tick = 100;
    const chunk = speed > 0 ? Math.max(1, Math.round(speed * tick / 1000)) : bytes.length;
    say(`${name}: reading ${bytes.length} bytes${speed > 0 ? ` at ${speed} bytes/s` : ''}`);
    for (let at = 0; at < bytes.length || at === 0; at += chunk) {
      if (token !== loadToken) return;
      const part = bytes.slice(at, at + chunk);
      const reply = await ask('feed', { bytes: part.buffer }, [part.buffer]);
      if (reply.error) { say(`${name}: ${reply.error.message}`, true); return; }
      if (reply.info) await received(name, reply.info, token, at + part.length);
      if (at + chunk < bytes.length) await new Promise((r) => setTimeout(r, tick));
      if (bytes.length === 0) break;
    }
    if (token !== loadToken) return;
    const end = await ask('end');
    if (end.info) await received(name, end.info, token, bytes.length);
    document.body.dataset.streamDone = '1';
    if (end.error) say(`${name}: ${end.error.message}`, true);
    else if (!clip) say(`${name}: no clip header`, true);
  }
  async function received(name, info, token, bytesSoFar) {
    const first = !clip;
    clip = { name, info };
    showInfo();
    if (first) {
      if (params.has('rate')) { askedRate = Number(params.get('rate')); setSliderTo(askedRate); }
      $('frame').value = Number(params.get('frame') || 0);
    }
    // Nothing to show until the group of the frame decodes at a rate above 0 (a damaged one shows its failure).
    const frame = Number($('frame').value);
    const group = info.groups.find((g) => frame >= g.firstFrame && frame < g.firstFrame + g.frames);
    if (!group || (!(group.rateAvailable > 0) && group.state !== 'damaged')) return;
    // Wait for this picture, so that the stream log pairs bytes with the rate they gave.
    await new Promise((resolve) => {
      const before = shownCount;
      show(frame);
      const check = () => (shownCount > before || token !== loadToken || document.body.dataset.error ? resolve() : setTimeout(check, 5));
      check();
    });
    window.viewerStream.push({ bytes: bytesSoFar, rateReached: Number(document.body.dataset.rateReached) });
  }

  async function openFiles(files) {
    if (!files.length) return;
    delete document.body.dataset.streamDone;
    say(`opening ${files.map((f) => f.name).join(', ')}`);
    for (const file of files) {
      if (/\.y4m$/i.test(file.name)) await openOriginal(file);
    }
    for (const file of files) {
      if (!/\.y4m$/i.test(file.name)) await load(file.name, new Uint8Array(await file.arrayBuffer()));
    }
  }

  // ---- Original: Y4M frames, as planes in the decoder's layout. ----
  async function openOriginal(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const headerEnd = bytes.indexOf(10);
    const header = new TextDecoder().decode(bytes.subarray(0, headerEnd)).split(' ');
    if (header[0] !== 'YUV4MPEG2') { say(`${file.name}: not a Y4M file`, true); return; }
    const tag = (letter) => (header.find((t) => t[0] === letter) || '').slice(1);
    const width = Number(tag('W')), height = Number(tag('H')), colour = tag('C') || '420jpeg';
    const depth = Number((colour.match(/p(\d+)$/) || [0, 8])[1]);
    const wide = depth > 8;
    const cw = /^444/.test(colour) ? width : Math.ceil(width / 2), ch = /^420/.test(colour) ? Math.ceil(height / 2) : height;
    const frameBytes = (/^mono/.test(colour) ? width * height : width * height + 2 * cw * ch) * (wide ? 2 : 1);
    const frames = [];
    let at = headerEnd + 1;
    while (at < bytes.length) {
      const lineEnd = bytes.indexOf(10, at);
      if (lineEnd < 0) break;
      at = lineEnd + 1;
      if (at + frameBytes > bytes.length) break;
      frames.push(bytes.slice(at, at + frameBytes));
      at += frameBytes;
    }
    original = { name: file.name, frames, width, height, depth };
    say(`${file.name}: original of ${frames.length} frames`);
    if (clip) show(Number($('frame').value));
  }

  // ---- Controls. ----
  function stop() { if (playing) clearInterval(playing); playing = null; $('play').textContent = 'Play'; }
  function step(delta) {
    if (!clip) return;
    const n = clip.info.frames;
    show((Number($('frame').value) + delta + n) % n);
  }
  $('play').onclick = () => {
    if (playing) { stop(); return; }
    $('play').textContent = 'Pause';
    const period = 1000 * clip.info.fpsDen / clip.info.fpsNum;
    playing = setInterval(() => { if (!busy) step(1); }, period);
  };
  $('step').onclick = () => { stop(); step(1); };
  $('step-back').onclick = () => { stop(); step(-1); };
  $('frame').oninput = () => show(Number($('frame').value));
  $('rate').oninput = () => { askedRate = null; show(Number($('frame').value)); };
  $('split').onchange = () => show(Number($('frame').value));
  $('clip-file').onchange = (e) => openFiles([...e.target.files]);
  $('original-file').onchange = (e) => openFiles([...e.target.files]);
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => { e.preventDefault(); document.body.classList.remove('dragging'); openFiles([...e.dataTransfer.files]); });

  // ---- A clip named in the URL (served pages; a page opened from disk may not fetch files). ----
  async function openFromUrl() {
    if (params.has('original')) {
      const response = await fetch(params.get('original'));
      await openOriginal(new File([await response.arrayBuffer()], params.get('original')));
    }
    const name = params.get('clip');
    try {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      await load(name, new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      say(`${name}: cannot be fetched (${error.message}); open it with the button instead`, true);
    }
  }
  if (params.has('clip')) openFromUrl();
})();
