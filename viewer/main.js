// The viewer page: opens a clip (picker, drop or the clip= URL parameter, which it streams by byte
// ranges), shows its information, and shows and plays frames at the rate of the slider (or, streaming,
// at the rate each group was fetched at), decoded by the worker. Everything a test needs is in the page:
// the URL parameters clip, rate, frame and stream, body data attributes set when a picture is shown
// (data-shown counts pictures, data-frame and data-rate say which) or a problem is named (data-error),
// and window.viewerPlayed (each picture shown: frame, rate, a hash of its samples) and
// window.viewerStreaming (per group the rate fetched and played, the requests, the stalls).
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const chromaNames = ['mono', '4:2:0', '4:2:2', '4:4:4'];
  const sliderSteps = 1000;

  // ---- Workers, from the script inlined in the page (a Blob URL works from disk too): one decodes; a
  // second, made when a clip streams, holds the same bytes to plan ranges without waiting on decodes. ----
  const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
  function makeWorker() {
    const worker = new Worker(workerUrl);
    let nextId = 1;
    const waiting = new Map();
    worker.onmessage = (event) => { const done = waiting.get(event.data.id); waiting.delete(event.data.id); done(event.data); };
    return (type, fields = {}, transfer = []) => {
      const id = nextId++;
      return new Promise((resolve) => { waiting.set(id, resolve); worker.postMessage(Object.assign({ id, type }, fields), transfer); });
    };
  }
  const ask = makeWorker();
  let askReader = null;
  // Streaming, a second decoding worker takes the odd groups, so that the next group decodes while one
  // plays (on a second core).
  let askAhead = null;
  function workerFor(frame) { return streamer && askAhead && groupOf(frame) % 2 ? askAhead : ask; }

  // ---- State of the page. ----
  let clip = null;        // { name, info } of the clip open
  let loadToken = 0;      // a newer load makes an older one stop
  let original = null;    // { frames: [Uint8Array planes], depth } of a Y4M file dropped beside
  let wanted = null;      // { frame, rate, movedAt } the picture to show next
  let busy = false;
  let playing = false;
  let shownCount = 0;
  let streamer = null;    // reading the clip open by byte ranges
  let waitingFrame = null; // streaming: a frame asked for whose group has not arrived
  let shownRate = 0;      // the rate of the picture shown
  let fedSoFar;           // bytes fed so far by a load under way (undefined otherwise)
  let lastSource = null;  // what to open again when the reading mode changes: a File, or null for the URL
  const rdPoints = [];
  window.viewerTimings = [];
  window.viewerStream = [];
  window.viewerPlayed = [];
  window.viewerStreaming = null;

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
  // Streaming reads no group above this: the rate asked, or no bound with the slider at the top.
  function rateCap() { return askedRate !== null ? askedRate : Number($('rate').value) >= sliderSteps ? Infinity : sliderRate(); }
  function groupOf(frame) { return clip.info.groups.findIndex((g) => frame < g.firstFrame + g.frames); }
  // The rate a frame is read at: the slider's, or streaming, the rate its group's bytes give (0: none yet).
  function rateFor(frame) { return streamer ? streamer.rateFor(groupOf(frame)) : currentRate(); }
  const format = (x, digits = 4) => Number(x).toPrecision(digits).replace(/\.?0+$/, '');

  // ---- Information tables. ----
  function showInfo() {
    const i = clip.info;
    const rows = [['file', clip.name], ['size', `${i.width} x ${i.height}`], ['bits', i.depth],
      ['chroma', chromaNames[i.chroma]], ['frames', `${i.frames} (${clockText(i.frames)})`], ['frame rate', `${fpsText()} fps`],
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
  // Frames count from 0 everywhere (the URL, the page, the groups table); frame f starts at f / fps.
  function fps() { return clip.info.fpsNum / clip.info.fpsDen; }
  function fpsText() { return String(Number(fps().toFixed(3))); }
  function clockText(frame) {
    const seconds = frame / fps(), minutes = Math.floor(seconds / 60);
    return `${minutes}:${(seconds - 60 * minutes).toFixed(2).padStart(5, '0')}`;
  }
  function frameText(frame) {
    const n = clip.info.frames;
    return `frame ${frame} of 0-${n - 1}, ${clockText(frame)} / ${clockText(n)}`;
  }

  // ---- Pictures: one request at a time; a newer wish replaces a waiting one. ----
  function show(frame, movedAt = performance.now(), rate = undefined, play = undefined) {
    if (!clip || !clip.info.frames) return;
    frame = Math.max(0, Math.min(frame, clip.info.frames - 1));
    if (rate === undefined) rate = rateFor(frame);
    if (!(rate > 0)) { // streaming: the picture comes when its group does
      waitingFrame = frame;
      $('frame').value = frame;
      $('frame-text').textContent = `${frameText(frame)} (waiting for its group)`;
      return;
    }
    waitingFrame = null;
    wanted = { frame, rate, movedAt, fed: fedSoFar, play };
    pump();
  }
  async function pump() {
    if (busy || !wanted) return;
    busy = true;
    const job = wanted;
    wanted = null;
    const token = loadToken;
    const reply = await workerFor(job.frame)('frame', { frame: job.frame, rate: job.rate });
    // A frame asked for by a play that has since been paused is not shown: pause holds the picture.
    if (token === loadToken && (job.play === undefined || job.play === playSession)) await present(job, reply);
    busy = false;
    pump();
  }
  async function present(job, reply) {
    if (reply.error) { say(`${clip.name}: frame ${job.frame}: ${reply.error.message}`, true); return; }
    paint($('canvas'), reply);
    if (window.viewerLoad && !window.viewerLoad.firstPictureMs) window.viewerLoad.firstPictureMs = performance.now();
    const split = await splitPicture(job);
    const shownMs = performance.now() - job.movedAt;
    window.viewerTimings.push({ decodeMs: reply.decodeMs, shownMs });
    $('frame').value = job.frame;
    shownRate = job.rate;
    $('frame-text').textContent = frameText(job.frame);
    $('rate-text').textContent = streamer ? `${format(job.rate)} bpp fetched${rateCap() < Infinity ? `, at most ${format(rateCap())}` : ''}` : `${format(job.rate)} bpp asked`;
    $('reached').textContent = `rate reached ${format(reply.rateReached)} bpp, ${reply.bytesRead} bytes of the group's ` +
      (clip.info.version >= 3 ? 'layers used (a prefix of its record)' : 'stream used');
    $('caption').textContent = `frame ${job.frame} at ${format(reply.rateReached)} bpp (decoded in ${reply.decodeMs.toFixed(0)} ms, shown ${shownMs.toFixed(0)} ms after the request)`;
    showQuality(job, reply);
    if (split) paint($('split-canvas'), split.picture);
    $('split-caption').textContent = split ? split.caption : '';
    fitPictures();
    window.viewerPlayed.push({ frame: job.frame, rate: job.rate, hash: fnv1a(new Uint8Array(reply.planes)) });
    // A load's log pairs the bytes fed when the picture was asked for with the rate they gave.
    if (job.fed !== undefined) window.viewerStream.push({ bytes: job.fed, rateReached: reply.rateReached });
    if (streamer) streamer.markPlayed(groupOf(job.frame), job.rate);
    if (!document.body.dataset.error || playing) say(`${clip.name}: ${readingText()}`);
    document.body.dataset.frame = job.frame;
    document.body.dataset.rate = job.rate;
    document.body.dataset.rateReached = reply.rateReached;
    document.body.dataset.bytesRead = reply.bytesRead;
    document.body.dataset.shown = ++shownCount;
  }
  function readingText() {
    if (!streamer) return clip.info.complete ? 'whole file read' : 'receiving';
    const s = streamer.state;
    return `${s.bytesSoFar} of ${s.fileSize} bytes read by byte ranges${s.done ? ', all it needs' : ''}`;
  }
  // FNV-1a of a picture's samples: what a test compares with its own decode, frame by frame.
  function fnv1a(bytes) {
    let hash = 0x811c9dc5;
    for (let k = 0; k < bytes.length; ++k) hash = Math.imul(hash ^ bytes[k], 0x01000193) >>> 0;
    return hash;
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
  function startLoad() {
    const token = ++loadToken;
    stop();
    if (streamer) streamer.stop();
    streamer = null;
    waitingFrame = null;
    shownRate = 0;
    fedSoFar = undefined;
    ahead = null;
    clip = null;
    askedRate = null;
    rdPoints.length = 0;
    $('rd').hidden = true;
    $('stream-plot').hidden = true;
    window.viewerStream = [];
    window.viewerPlayed = [];
    window.viewerStreaming = null;
    window.viewerStalls = [];
    window.viewerLoad = null;
    delete document.body.dataset.streamDone;
    delete document.body.dataset.ended;
    return token;
  }
  async function load(name, bytes) {
    const token = startLoad();
    await ask('open');
    const speed = Number($('stream-speed').value) || 0;
    const tick = 100;
    const chunk = speed > 0 ? Math.max(1, Math.round(speed * tick / 1000)) : bytes.length;
    say(`${name}: reading ${bytes.length} bytes${speed > 0 ? ` at ${speed} bytes/s` : ''}`);
    // The pieces leave on their schedule whatever the decodes do: the worker takes each between two
    // decodes, and the picture follows the bytes as fast as decoding allows.
    let failed = false, asking = null, fedSinceAsked = 0;
    const started = performance.now(), feeds = [];
    // One request for the information at a time, queued behind the pieces sent before it.
    const askInformation = async () => {
      while (fedSinceAsked && token === loadToken && !failed) {
        const fed = fedSinceAsked;
        fedSinceAsked = 0;
        const reply = await ask('info');
        if (reply.info && token === loadToken) received(name, reply.info, fed);
      }
      asking = null;
    };
    window.viewerLoad = { startedMs: started };
    for (let at = 0, k = 1; at < bytes.length || at === 0; at += chunk, ++k) {
      if (token !== loadToken || failed) return;
      const part = bytes.slice(at, at + chunk), fed = at + part.length;
      feeds.push(ask('feed', { bytes: part.buffer }, [part.buffer]).then((reply) => {
        if (token !== loadToken || failed) return;
        if (reply.error) { failed = true; say(`${name}: ${reply.error.message}`, true); return; }
        fedSinceAsked = fed;
        if (!asking) asking = askInformation();
      }));
      if (bytes.length === 0) break;
      if (at + chunk < bytes.length) await new Promise((r) => setTimeout(r, Math.max(0, started + k * tick - performance.now())));
    }
    window.viewerLoad.postedMs = performance.now();
    await Promise.all(feeds);
    while (asking) await asking;
    window.viewerLoad.fedMs = performance.now();
    if (token !== loadToken || failed) return;
    const end = await ask('end');
    if (end.info) {
      received(name, end.info, bytes.length);
      // The last picture is the whole file's before the load says it is done.
      await new Promise((resolve) => {
        const check = () => ((!busy && !wanted) || token !== loadToken || document.body.dataset.error ? resolve() : setTimeout(check, 5));
        check();
      });
    }
    fedSoFar = undefined;
    window.viewerLoad.doneMs = performance.now();
    document.body.dataset.streamDone = '1';
    if (end.error) say(`${name}: ${end.error.message}`, true);
    else if (!clip) say(`${name}: no clip header`, true);
  }
  // New information as the bytes of a load arrive: the picture is asked for again (a newer wish replaces
  // a waiting one), unless its group has nothing to decode yet (a damaged one shows its failure).
  function received(name, info, fed) {
    const first = !clip;
    clip = { name, info };
    showInfo();
    if (first) startAtUrlPosition();
    const frame = Number($('frame').value);
    const group = info.groups.find((g) => frame >= g.firstFrame && frame < g.firstFrame + g.frames);
    if (!group || (!(group.rateAvailable > 0) && group.state !== 'damaged')) return;
    fedSoFar = fed;
    show(frame);
  }

  // The rate and frame the URL names, for the first picture of a clip.
  function startAtUrlPosition() {
    if (params.has('rate')) { askedRate = Number(params.get('rate')); setSliderTo(askedRate); } else $('rate').value = sliderSteps;
    $('frame').value = Number(params.get('frame') || 0);
  }

  // ---- Streaming by byte ranges from a URL. ----
  // Reads `name` by ranges; false when the server sends whole files only (its answer is then `whole`).
  async function streamFromUrl(name) {
    const token = startLoad();
    askReader = askReader || makeWorker();
    askAhead = askAhead || makeWorker();
    await Promise.all([ask('open'), askReader('open'), askAhead('open')]);
    say(`${name}: reading by byte ranges`);
    streamer = createStreamer({
      url: new URL(name, location.href).href, reader: askReader, decoders: [ask, askAhead],
      player: { position: () => Number($('frame').value), playing: () => playing, rateCap,
        boundThrough: () => Math.max(playing ? playingGroup : -1, ahead ? ahead.group : -1) },
      onUpdate: (state) => streamUpdated(name, state, token),
    });
    const state = await streamer.run();
    if (token !== loadToken || !state.wholeFile) return { streamed: true };
    streamer = null;
    return { streamed: false, whole: state.wholeFile };
  }
  function streamUpdated(name, state, token) {
    if (token !== loadToken) return;
    if (state.error) {
      // Nothing came at all (a page opened from disk may not fetch): the button still opens the clip.
      say(state.fileSize ? `${name}: ${state.error}` : `${name}: cannot be fetched (${state.error}); open it with the button instead`, true);
      return;
    }
    if (!state.info) return;
    const first = !clip;
    clip = { name, info: state.info };
    showInfo();
    if (first) startAtUrlPosition();
    publishStreaming(state);
    drawStreamPlot(state);
    if (state.done) document.body.dataset.streamDone = '1';
    const frame = waitingFrame !== null ? waitingFrame : Number($('frame').value);
    // Paused or not yet playing: the picture comes with its group, and again when its group is raised.
    const rate = rateFor(frame);
    if (!busy && !wanted && !playing && rate > 0 && (waitingFrame !== null || rate !== shownRate)) show(frame);
    else if (!document.body.dataset.error) say(`${name}: ${readingText()}`);
  }
  // What a test reads: per group the rate fetched and played, the requests, throughput and stalls.
  function publishStreaming(state) {
    window.viewerStreaming = {
      fileSize: state.fileSize, bytesSoFar: state.bytesSoFar, throughput: state.throughput, done: state.done,
      rungs: state.rungs, requests: state.requests, retries: state.retries, stalls: window.viewerStalls,
      groups: state.groups.map((g, k) => ({ group: k, fetchedRate: g.rate, playedRate: g.playedRate, bytes: g.bytes, throughput: g.throughput })),
    };
  }
  // The plot under the picture: per group the rate fetched (bar), the rate played (dot) and the rate the
  // throughput measured at its fetch would sustain (line), on a log scale of rates; the bytes so far.
  function drawStreamPlot(state) {
    const canvas = $('stream-plot'), g = canvas.getContext('2d');
    if (!state.rungs.length) return;
    canvas.hidden = false;
    const w = canvas.width, h = canvas.height, left = 44, bottom = h - 18, top = 16;
    const low = state.rungs[0], high = state.rungs[state.rungs.length - 1];
    const y = (rate) => bottom - (Math.log2(Math.max(low, Math.min(high * 2, rate)) / low) / Math.log2(high * 2 / low)) * (bottom - top);
    const count = state.groups.length, step = (w - left - 4) / Math.max(1, count);
    const lumaSamples = clip.info.width * clip.info.height;
    g.clearRect(0, 0, w, h);
    g.font = '10px sans-serif'; g.fillStyle = '#444'; g.strokeStyle = '#ccc';
    for (const rate of [low, high]) { g.beginPath(); g.moveTo(left, y(rate)); g.lineTo(w, y(rate)); g.stroke(); g.fillText(`${format(rate, 3)} bpp`, 0, y(rate) + 3); }
    state.groups.forEach((group, k) => {
      const x = left + k * step;
      if (group.rate > 0) { g.fillStyle = '#9bc3e6'; g.fillRect(x + 1, y(group.rate), Math.max(1, step - 2), bottom - y(group.rate)); }
      if (group.playedRate !== null) { g.fillStyle = '#124'; g.fillRect(x + step / 2 - 2, y(group.playedRate) - 2, 4, 4); }
    });
    g.strokeStyle = '#e07b00'; g.beginPath();
    let drawn = 0;
    state.groups.forEach((group, k) => {
      if (group.throughput === null) return;
      const sustained = group.throughput * 8 / (lumaSamples * fps());
      const at = [left + k * step + step / 2, y(sustained)];
      if (drawn++) g.lineTo(...at); else g.moveTo(...at);
    });
    g.stroke();
    g.fillStyle = '#444';
    const stalled = (window.viewerStalls || []).reduce((sum, s) => sum + s.ms, 0);
    g.fillText(`${(state.bytesSoFar / 1000).toFixed(1)} kB of ${(state.fileSize / 1000).toFixed(1)} kB fetched` +
      `${state.throughput ? `, ${(state.throughput / 1000).toFixed(1)} kB/s` : ''}, stalled ${(stalled / 1000).toFixed(2)} s`, left, 10);
    g.fillText(`groups 1-${count}: bars the rate fetched, dots the rate played, line the throughput's`, left, h - 4);
  }

  async function openFiles(files) {
    if (!files.length) return;
    delete document.body.dataset.streamDone;
    say(`opening ${files.map((f) => f.name).join(', ')}`);
    for (const file of files) {
      if (/\.y4m$/i.test(file.name)) await openOriginal(file);
    }
    for (const file of files) {
      if (!/\.y4m$/i.test(file.name)) { lastSource = file; await load(file.name, new Uint8Array(await file.arrayBuffer())); }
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

  // ---- Playing: each frame at its time from the last one shown on time; a frame late (its decode, or
  // streaming, its group not yet arrived: a stall, logged) moves the clock on rather than rushing after. ----
  let playTimer = null, clock = null, stallStarted = null;
  // A group plays through at the rate it started at (a rate risen meanwhile would decode it again);
  // streaming, the next one is decoded ahead at the rate it has then, which binds it.
  let playingGroup = -1, playingRate = 0, ahead = null;
  let playSession = 0; // counts pauses
  window.viewerStalls = [];
  function stop() {
    playing = false;
    ++playSession;
    clearTimeout(playTimer);
    if (stallStarted !== null) window.viewerStalls.push({ frame: null, ms: performance.now() - stallStarted });
    stallStarted = null;
    $('play').textContent = 'Play';
  }
  function play() {
    if (!clip || !clip.info.frames) return;
    playing = true;
    clock = null;
    playingGroup = -1;
    ahead = null;
    delete document.body.dataset.ended;
    $('play').textContent = 'Pause';
    if (Number($('frame').value) >= clip.info.frames - 1) show(0); // from the end: again from the start
    tick();
  }
  function tick() {
    if (!playing) return;
    const later = (ms) => { playTimer = setTimeout(tick, ms); };
    if (busy || wanted) { later(4); return; }
    const now = performance.now();
    const next = waitingFrame !== null ? waitingFrame : Number($('frame').value) + 1;
    if (next >= clip.info.frames) { stop(); document.body.dataset.ended = '1'; return; }
    const group = groupOf(next);
    const rate = group === playingGroup ? playingRate : ahead && ahead.group === group ? ahead.rate : rateFor(next);
    if (!(rate > 0)) {
      if (stallStarted === null) stallStarted = now;
      $('frame-text').textContent = `${frameText(next)} (waiting for its group)`;
      later(10);
      return;
    }
    if (stallStarted !== null) { window.viewerStalls.push({ frame: next, ms: now - stallStarted }); stallStarted = null; clock = null; }
    const due = clock ? clock.at + (next - clock.frame) * 1000 / fps() : now;
    if (now < due - 1) { later(due - now); return; }
    if (!clock || now - due > 100) clock = { at: now, frame: next };
    if (!ahead || ahead.group !== group + 1) prepareAhead(group + 1);
    playingGroup = group;
    playingRate = rate;
    show(next, now, rate, playSession);
    later(4);
  }
  // Group g decoded ahead by its worker, once a rate of it is whole and no range of it is on its way
  // (a prefix or an upgrade still arriving would bind it to less than it is about to have).
  function prepareAhead(g) {
    if (!streamer || !askAhead || g >= clip.info.groups.length || !streamer.settled(g) || streamer.fetching() === g) return;
    const first = clip.info.groups[g].firstFrame;
    ahead = { group: g, rate: rateFor(first) };
    workerFor(first)('prepare', { group: g, rate: ahead.rate });
  }
  function step(delta) {
    if (!clip) return;
    stop();
    const n = clip.info.frames;
    show((Number($('frame').value) + delta + n) % n);
  }
  function seek(frame) { if (clip) { stop(); show(frame); } }
  function nudgeRate(delta) {
    if (!clip) return;
    askedRate = null;
    $('rate').value = Math.max(0, Math.min(sliderSteps, Number($('rate').value) + delta));
    show(Number($('frame').value));
  }
  // Buttons give the focus back after a click, so that space then plays and pauses.
  const clicked = (action) => (e) => { if (e.detail) e.currentTarget.blur(); action(); };
  $('play').onclick = clicked(() => (playing ? stop() : play()));
  $('step').onclick = clicked(() => step(1));
  $('step-back').onclick = clicked(() => step(-1));
  $('frame').oninput = () => show(Number($('frame').value));
  $('rate').oninput = () => { askedRate = null; show(Number($('frame').value)); };
  $('split').onchange = () => show(Number($('frame').value));

  // ---- Zoom (fit to the window, or whole multiples, pixels kept square and sharp) and fullscreen. ----
  const zoomChoices = ['fit', '1', '2', '4'];
  function fitPictures() {
    const canvases = $('split-figure').hidden ? [$('canvas')] : [$('canvas'), $('split-canvas')];
    const full = document.fullscreenElement === $('pictures');
    const mode = full ? 'fit' : $('zoom').value;
    let scale = Number(mode);
    if (mode === 'fit') {
      const width = (innerWidth - (full ? 0 : 40)) / canvases.length;
      const height = full ? innerHeight - 40 : innerHeight * 0.75;
      scale = Math.min(width / $('canvas').width, height / $('canvas').height);
    }
    for (const c of canvases) { c.style.width = `${c.width * scale}px`; c.style.height = `${c.height * scale}px`; }
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('pictures').requestFullscreen().catch((error) => say(`fullscreen refused: ${error.message}`, true));
  }
  $('zoom').onchange = fitPictures;
  $('fullscreen').onclick = toggleFullscreen;
  addEventListener('resize', fitPictures);
  document.addEventListener('fullscreenchange', fitPictures);

  // ---- Keys, as a video player has them (not while a menu has the focus: it takes the arrows). ----
  const keys = {
    ' ': () => $('play').click(),
    ArrowRight: (e) => step(e.shiftKey ? 16 : 1),
    ArrowLeft: (e) => step(e.shiftKey ? -16 : -1),
    Home: () => seek(0),
    End: () => seek(clip.info.frames - 1),
    ArrowUp: () => nudgeRate(50),
    ArrowDown: () => nudgeRate(-50),
    f: toggleFullscreen,
    z: () => { $('zoom').value = zoomChoices[(zoomChoices.indexOf($('zoom').value) + 1) % zoomChoices.length]; fitPictures(); },
  };
  document.addEventListener('keydown', (e) => {
    const action = keys[e.key];
    // A button with the keyboard's focus keeps space and Enter for itself, as buttons do.
    if (!action || e.ctrlKey || e.metaKey || e.altKey || e.target.tagName === 'SELECT' || !clip && e.key !== 'f' ||
        e.target.tagName === 'BUTTON' && e.key === ' ') return;
    e.preventDefault();
    action(e);
  });
  // The reading menu says what happens: by ranges is offered for a clip= URL only, and a speed the URL
  // names is shown as chosen. A change opens the clip again that way.
  (() => {
    const menu = $('stream-speed'), asked = params.get('stream');
    if (!params.has('clip')) menu.querySelector('option[value=ranges]').remove();
    if (asked && ![...menu.options].some((o) => o.value === asked)) menu.add(new Option(`at ${Number(asked) / 1000} kB/s (simulated)`, asked));
    menu.value = asked || (params.has('clip') ? 'ranges' : '0');
    menu.onchange = () => {
      if (lastSource) openFiles([lastSource]);
      else if (params.has('clip')) openFromUrl();
    };
  })();
  $('clip-file').onchange = (e) => openFiles([...e.target.files]);
  $('original-file').onchange = (e) => openFiles([...e.target.files]);
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => { e.preventDefault(); document.body.classList.remove('dragging'); openFiles([...e.dataTransfer.files]); });

  // ---- A clip named in the URL (served pages; a page opened from disk may not fetch files). ----
  async function openOriginalFromUrl() {
    const response = await fetch(params.get('original'));
    await openOriginal(new File([await response.arrayBuffer()], params.get('original')));
  }
  async function openFromUrl() {
    const name = params.get('clip');
    lastSource = null;
    try {
      let response = null;
      if ($('stream-speed').value === 'ranges') {
        const result = await streamFromUrl(name);
        if (result.streamed) return;
        response = result.whole;
        $('stream-speed').value = '0'; // what happens: the menu says so
        say(`${name}: the server does not send byte ranges; reading the whole file`);
      }
      response = response || await fetch(name);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      await load(name, new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      say(`${name}: cannot be fetched (${error.message}); open it with the button instead`, true);
    }
  }
  if (params.has('clip')) {
    if (params.has('original')) openOriginalFromUrl().then(openFromUrl); else openFromUrl();
  }
})();
