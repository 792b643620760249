// The viewer's decoding thread: the library (compiled to WebAssembly, defined just above this text in the
// same worker script) behind messages, so that the page never waits on a decode.
'use strict';
let lib = null;
const ready = createViewerModule().then((module) => { lib = module; });

function text(pointer) { return pointer ? lib.UTF8ToString(pointer) : null; }
function info() { const json = text(lib._viewer_info_json()); return json ? JSON.parse(json) : null; }
function failure(status) { return { status, message: text(lib._viewer_message()) }; }

function feed(bytes) {
  const at = lib._viewer_alloc(bytes.length);
  lib.HEAPU8.set(bytes, at);
  const status = lib._viewer_feed(at, bytes.length);
  lib._viewer_free(at);
  return status;
}

const handlers = {
  open() { lib._viewer_open(); return {}; },
  feed(request) {
    const status = feed(new Uint8Array(request.bytes));
    return status ? { error: failure(status), info: info() } : { info: info() };
  },
  end() {
    const status = lib._viewer_feed_end();
    return status ? { error: failure(status), info: info() } : { info: info() };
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
