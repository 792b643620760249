// Streams a clip from a URL by byte ranges: the file's last bytes, then its header and index, then each
// group as one range at a rate chosen from the throughput measured and the time buffered ahead of
// playback; while well ahead it raises buffered groups with the ranges that continue them. The library
// plans every range (bytes held are never asked for again) in a reader worker of its own, so planning
// never waits on a decode; the decoding worker is fed the same bytes and only decodes. One request at a
// time, so each measures the throughput alone and no two can ask for the same bytes. Bytes are fed as
// they arrive and no request is abandoned (what was in flight would be asked for again): a group due to
// play before its range is whole plays at the rate its prefix gives (a prefix of a record decodes).
'use strict';
// eslint-disable-next-line no-unused-vars
function createStreamer({ url, reader, decoders, player, onUpdate }) {
  const trailerBytes = 12;
  const rungsBelowCoded = 6;     // the lowest rate fetched is the coded rate / 2^6
  const targetAheadGroups = 3;   // below this much buffered, new groups come before upgrades
  const maxAheadSeconds = 30;    // nothing is fetched further ahead than this
  const maxRetries = 3;          // a connection cut again and again is named
  const state = {
    fileSize: 0, etag: null, info: null, rungs: [], groups: [], requests: [], throughput: null,
    bytesSoFar: 0, done: false, stopped: false, error: null, wholeFile: null, retries: [], fetching: null,
  };
  let fast = null, slow = null; // throughput averages, bytes per second

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const groupFrames = (g) => state.info.groups[g].frames;
  const fps = () => state.info.fpsNum / state.info.fpsDen;
  const firstFrame = (g) => state.info.groups[g].firstFrame;

  // ---- One range, fed piece by piece as it arrives; checked against what was asked and against the
  // file first seen (its length and, where the server sends one, its ETag). A connection lost or cut
  // short throws an error marked `retry`, with the bytes that came (they are held: a retry asks for the
  // rest only). ----
  const cut = (message, received) => Object.assign(new Error(message), { retry: true, received });
  async function fetchRange(offset, size) {
    const started = performance.now();
    const response = await fetch(url, { headers: { Range: `bytes=${offset}-${offset + size - 1}` }, cache: 'no-store' })
      .catch((error) => { throw cut(`the connection failed (${error.message})`, 0); });
    if (response.status !== 206) throw new Error(`the server answered ${response.status} to a byte range`);
    const range = /bytes (\d+)-(\d+)\/(\d+)/.exec(response.headers.get('content-range') || '');
    if (!range || Number(range[1]) !== offset || Number(range[2]) !== offset + size - 1) throw new Error('the server sent other bytes than those asked for');
    const etag = response.headers.get('etag');
    if (Number(range[3]) !== state.fileSize || (state.etag && etag && etag !== state.etag)) throw new Error('the file changed on the server while it was read');
    const body = response.body.getReader();
    let received = 0;
    for (;;) {
      const { done, value } = await body.read().catch((error) => { throw cut(`the connection was cut (${error.message})`, received); });
      if (done) break;
      if (received + value.length > size) throw new Error(`a range of ${size} bytes brought more`);
      await feed(offset + received, value);
      received += value.length;
      onUpdate(state);
    }
    if (received !== size) throw cut(`a range of ${size} bytes brought ${received} (the connection was cut)`, received);
    return performance.now() - started;
  }

  // Bytes at `offset` into every worker, the decoders first, so that a rate the reader then allows is
  // one the decoders hold the bytes of. The decoders' copies are queued behind their decodes without
  // waiting.
  async function feed(offset, bytes) {
    if (!bytes.length) return;
    const length = bytes.length;
    bytes = bytes.slice(); // its own buffer, to hand over
    for (const decoder of decoders) {
      const copy = bytes.slice();
      decoder('feedAt', { offset, bytes: copy.buffer }, [copy.buffer]).then((reply) => { if (reply.error) fail(reply.error.message); });
    }
    const reply = await reader('feedAt', { offset, bytes: bytes.buffer }, [bytes.buffer]);
    if (reply.error) throw new Error(reply.error.message);
    state.info = reply.info;
    state.bytesSoFar += length;
  }

  function measure(bytes, ms) {
    if (ms <= 0 || bytes < 4096 && state.throughput !== null) return; // latency rules small requests
    const sample = bytes * 1000 / ms;
    fast = fast === null ? sample : 0.5 * fast + 0.5 * sample;
    slow = slow === null ? sample : 0.85 * slow + 0.15 * sample;
    state.throughput = Math.min(fast, slow);
  }

  async function getRanges(kind, group, rate) {
    const plan = await reader('plan', { first: group, count: 1, rate });
    if (plan.error) throw new Error(plan.error.message);
    for (const [offset, size] of plan.ranges) {
      let ms;
      try {
        ms = await fetchRange(offset, size);
      } catch (error) {
        if (error.retry) state.requests.push({ kind, group, rate, offset, size: error.received, cut: true });
        throw error;
      }
      measure(size, ms);
      state.requests.push({ kind, group, rate, offset, size, ms, throughput: state.throughput });
    }
  }

  // ---- The clip's own fields: the trailer first (it finds the index), then what the planner asks for
  // until the header and the index are held. ----
  async function openFile() {
    const response = await fetch(url, { headers: { Range: `bytes=-${trailerBytes}` }, cache: 'no-store' });
    if (response.status === 200) { state.wholeFile = response; return false; } // the server ignores ranges
    if (response.status !== 206) throw new Error(`${response.status} ${response.statusText}`);
    const range = /bytes (\d+)-(\d+)\/(\d+)/.exec(response.headers.get('content-range') || '');
    if (!range) throw new Error('the server sent no Content-Range');
    state.fileSize = Number(range[3]);
    state.etag = response.headers.get('etag');
    const trailer = new Uint8Array(await response.arrayBuffer());
    if (trailer.length !== Math.min(trailerBytes, state.fileSize) || Number(range[1]) !== state.fileSize - trailer.length) {
      throw new Error('the server sent other bytes than the file\'s last ones');
    }
    for (const ask of [reader, ...decoders]) {
      const reply = await ask('setFileSize', { size: state.fileSize });
      if (reply.error) throw new Error(reply.error.message);
    }
    await feed(Number(range[1]), trailer);
    state.requests.push({ kind: 'trailer', offset: Number(range[1]), size: trailer.length });
    for (let round = 0; !indexHeld(); ++round) {
      if (round > 4) throw new Error('the header and index did not arrive');
      const plan = await reader('plan', { first: 0, count: 1, rate: 0 });
      if (plan.error) throw new Error(plan.error.message);
      for (const [offset, size] of plan.ranges) state.requests.push({ kind: 'index', offset, size, ms: await fetchRange(offset, size) });
    }
    const coded = Math.max(state.info.rate, ...state.info.groups.map((g) => g.rate));
    state.rungs = Array.from({ length: rungsBelowCoded + 1 }, (_, k) => coded / 2 ** (rungsBelowCoded - k));
    state.groups = [];
    for (let g = 0; g < state.info.groups.length; ++g) {
      const sizes = await reader('groupBytes', { group: g, rates: state.rungs });
      if (sizes.error) throw new Error(sizes.error.message);
      state.groups.push({ rungBytes: sizes.bytes, rate: 0, bytes: 0, playedRate: null, throughput: null });
    }
    return true;
  }
  function indexHeld() {
    return state.info && state.info.groups.length > 0 && state.info.groups.every((g) => g.recordBytes > 0);
  }

  // ---- The choice: a new group at the rate the throughput sustains, or an upgrade of a buffered one
  // whose continuation arrives well before it plays. ----
  function heldBytes(g) { return state.info.groups[g].bytesHeld; }
  function bestRung(g, budget) {
    const cap = player.rateCap();
    let best = 0;
    state.rungs.forEach((rate, k) => { if (rate <= cap * (1 + 1e-9) && state.groups[g].rungBytes[k] - heldBytes(g) <= budget) best = k; });
    return best;
  }
  function decide() {
    const count = state.groups.length, position = Math.min(player.position(), state.info.frames - 1);
    const playGroup = state.info.groups.findIndex((g) => position < g.firstFrame + g.frames);
    let end = Math.max(0, playGroup);
    while (end < count && state.groups[end].rate > 0) end++;
    const endFrame = end < count ? firstFrame(end) : state.info.frames;
    const ahead = (endFrame - position) / fps();
    const groupSeconds = 16 / fps();
    const t = state.throughput;
    const untilPlay = (g) => (player.playing() ? (firstFrame(g) - position) / fps() : Infinity);
    const newGroup = () => {
      if (end >= count || ahead >= maxAheadSeconds) return null;
      const k = t === null ? 0 : bestRung(end, t * groupFrames(end) / fps() * (ahead < groupSeconds ? 0.5 : 0.8));
      return { kind: 'group', group: end, rate: state.rungs[k] };
    };
    if (ahead < targetAheadGroups * groupSeconds || t === null) return newGroup();
    // Groups from the first not yet bound to a rate (the one playing, or decoded ahead for play, is).
    for (let g = Math.max(0, playGroup + (player.playing() ? 1 : 0), player.boundThrough() + 1); g < end; ++g) {
      const until = untilPlay(g);
      // A quarter of the buffer beyond one group: a throughput falling to a quarter mid-request still
      // leaves a group to play while the next one starts.
      const allowance = t * Math.min(0.5 * until, (ahead - groupSeconds) / 4);
      const k = bestRung(g, allowance);
      if (state.rungs[k] > state.groups[g].rate * (1 + 1e-9)) return { kind: 'upgrade', group: g, rate: state.rungs[k] };
    }
    return newGroup();
  }

  // A range whole: its group reads at the rung fetched.
  function settle(choice) {
    const group = state.groups[choice.group];
    group.rate = Math.max(group.rate, choice.rate);
    group.bytes = heldBytes(choice.group);
    if (choice.kind === 'group') group.throughput = state.throughput;
  }

  function fail(message) {
    if (state.error) return;
    state.error = message;
    onUpdate(state);
  }

  async function run() {
    try {
      if (!(await openFile())) return state;
      onUpdate(state);
      while (!state.stopped) {
        state.fetching = null;
        const choice = decide();
        if (!choice) {
          const top = state.rungs.filter((rate) => rate <= player.rateCap() * (1 + 1e-9)).pop() || state.rungs[0];
          if (state.groups.every((g) => g.rate >= top * (1 - 1e-9))) break;
          await sleep(50);
          continue;
        }
        try {
          state.fetching = choice.group;
          await getRanges(choice.kind, choice.group, choice.rate);
        } catch (error) {
          if (!error.retry || state.retries.length >= maxRetries) throw error;
          // Chosen again: the plan asks for what is still missing.
          state.retries.push({ group: choice.group, reason: error.message });
          await sleep(250 * state.retries.length);
          continue;
        }
        settle(choice);
        onUpdate(state);
      }
      state.done = true;
      onUpdate(state);
    } catch (error) {
      fail(error.message);
    }
    return state;
  }

  return {
    state,
    run,
    stop() { state.stopped = true; },
    // The rate to read group g at: the last rung fetched whole; before any, what the prefix arrived so
    // far gives (0: not decodable yet).
    rateFor(g) {
      const group = state.groups[g];
      if (!group) return 0;
      const rate = group.rate > 0 ? group.rate : state.info.groups[g].decodable ? state.info.groups[g].rateAvailable : 0;
      return Math.min(rate, player.rateCap());
    },
    settled(g) { return Boolean(state.groups[g] && state.groups[g].rate > 0); },
    fetching() { return state.fetching; }, // the group whose range is on its way, or null
    markPlayed(g, rate) { if (state.groups[g] && state.groups[g].playedRate === null) { state.groups[g].playedRate = rate; onUpdate(state); } },
  };
}
