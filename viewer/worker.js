// The viewer's decoding thread: the library (compiled to WebAssembly, defined just above this text in the
// same worker script) behind messages, so that the page never waits on a decode.
'use strict';
let lib = null;
const ready = createViewerModule().then((module) => { lib = module; });

function text(pointer) { return pointer ? lib.UTF8ToString(pointer) : null; }
function info() { const json = text(lib._viewer_info_json()); return json ? JSON.parse(json) : null; }
function failure(status) { return { status, message: text(lib._viewer_message()) }; }

// Copies bytes into the module's memory for `use(pointer)` and frees them after.
function withBytes(bytes, use) {
  const at = lib._viewer_alloc(bytes.length);
  lib.HEAPU8.set(bytes, at);
  const status = use(at);
  lib._viewer_free(at);
  return status;
}
function feed(bytes) { return withBytes(bytes, (at) => lib._viewer_feed(at, bytes.length)); }
function statusReply(status) { return status ? { error: failure(status), info: info() } : { info: info() }; }

const handlers = {
  open() { lib._viewer_open(); return {}; },
  // A load's pieces come without the information (a partial group of a version 1 or 2 file prices its
  // rate by trial decodes); the page asks for it when it can use it.
  feed(request) {
    const status = feed(new Uint8Array(request.bytes));
    return status ? { error: failure(status), info: info() } : {};
  },
  info() { return { info: info() }; },
  end() { return statusReply(lib._viewer_feed_end()); },
  // Reading by byte ranges: the file's length, bytes at an offset, the ranges a rate still needs and
  // the bytes a group's read at a rate takes.
  setFileSize(request) { return statusReply(lib._viewer_set_file_size(request.size)); },
  feedAt(request) {
    const bytes = new Uint8Array(request.bytes);
    return statusReply(withBytes(bytes, (at) => lib._viewer_feed_at(request.offset, at, bytes.length)));
  },
  plan(request) {
    const json = text(lib._viewer_plan_rate_json(request.first, request.count, request.rate));
    return json === null ? { error: failure(1) } : { ranges: JSON.parse(json) };
  },
  groupBytes(request) {
    const bytes = request.rates.map((rate) => lib._viewer_group_bytes(request.group, rate));
    return bytes.some((b) => b < 0) ? { error: failure(1) } : { bytes };
  },
  frame(request) {
    const started = performance.now();
    const at = lib._viewer_frame_rgba(request.rate, request.frame);
    if (!at) return { error: failure(1) };
    const current = info();
    const rgba = lib.HEAPU8.slice(at, at + current.width * current.height * 4);
    const planesAt = lib._viewer_frame_planes();
    const planes = lib.HEAPU8.slice(planesAt, planesAt + lib._viewer_frame_bytes());
    return {
      width: current.width, height: current.height, rgba: rgba.buffer, planes: planes.buffer,
      rateReached: lib._viewer_rate_reached(), bytesRead: lib._viewer_bytes_read(),
      decodeMs: performance.now() - started,
      transfer: [rgba.buffer, planes.buffer],
    };
  },
  group(request) {
    const at = lib._viewer_group_planes(request.rate, request.group);
    if (!at) return { error: failure(1) };
    const frameBytes = lib._viewer_frame_bytes(), frames = lib._viewer_group_frames();
    const planes = lib.HEAPU8.slice(at, at + frameBytes * frames);
    return { planes: planes.buffer, frames, frameBytes, rateReached: lib._viewer_rate_reached(), transfer: [planes.buffer] };
  },
  // A group decoded and kept for the frames asked for next.
  prepare(request) { return lib._viewer_group_planes(request.rate, request.group) ? {} : { error: failure(1) }; },
  psnr(request) { return { psnr: lib._viewer_psnr(request.sum, request.count) }; },
  convert(request) {
    const bytes = new Uint8Array(request.planes);
    const source = lib._viewer_alloc(bytes.length);
    lib.HEAPU8.set(bytes, source);
    const at = lib._viewer_convert(source);
    lib._viewer_free(source);
    if (!at) return { error: failure(1) };
    const current = info();
    const rgba = lib.HEAPU8.slice(at, at + current.width * current.height * 4);
    return { width: current.width, height: current.height, rgba: rgba.buffer, transfer: [rgba.buffer] };
  },
};

onmessage = async (event) => {
  await ready;
  const request = event.data;
  const reply = handlers[request.type](request);
  const transfer = reply.transfer || [];
  delete reply.transfer;
  postMessage(Object.assign({ id: request.id, type: request.type }, reply), transfer);
};
