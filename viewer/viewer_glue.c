/* The viewer's bridge to the library, compiled to WebAssembly: one decoder fed with the clip's bytes
 * (whole or as they arrive), its information as JSON text, and one frame at a time decoded at a rate
 * and turned into RGBA for a canvas. The last group decoded is kept, so that stepping or playing through
 * a group at one rate decodes it once. */
#include "viewer_glue.h"

#include <lossy_gray/lossy_gray.h>

#include <emscripten/emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct viewer_state {
  lg_decoder *decoder;
  lg_clip_info info;
  int have_info;
  char message[512];
  char *json;
  /* The group kept: its frames' planes, as read at `kept_rate`. */
  long kept_group;
  double kept_rate;
  uint32_t kept_frames;
  uint32_t shown_frame; /* in the kept group */
  lg_read_result kept_result;
  uint8_t *planes;   /* kept_frames frames, each its planes one after the other */
  size_t frame_bytes;
  size_t plane_offset[3];
  uint32_t plane_width[3], plane_height[3];
  uint8_t *rgba;
  lg_read_result last_result;
} viewer_state;

static viewer_state state;

static void forget_group(void) {
  free(state.planes);
  state.planes = NULL;
  state.kept_group = -1;
}

static int fail(lg_status status, const char *text) {
  snprintf(state.message, sizeof state.message, "%s", text && *text ? text : lg_status_text(status));
  return (int)status;
}

EMSCRIPTEN_KEEPALIVE int viewer_open(void) {
  lg_decoder_destroy(state.decoder);
  forget_group();
  free(state.rgba);
  state.rgba = NULL;
  state.have_info = 0;
  state.message[0] = 0;
  lg_status status = lg_decoder_create(&state.decoder);
  if (status != LG_OK) return fail(status, NULL);
  /* The browser gives one thread to the worker; a bound on a group's memory keeps a hostile header from
   * asking for more than a page can have. */
  lg_decoder_set_threads(state.decoder, 1);
  lg_limits limits;
  lg_limits_init(&limits);
  limits.max_memory = (uint64_t)1536 << 20;
  lg_decoder_set_limits(state.decoder, &limits);
  return LG_OK;
}

EMSCRIPTEN_KEEPALIVE const char *viewer_message(void) { return state.message; }

/* Bytes must be copied by the caller into memory from viewer_alloc. */
EMSCRIPTEN_KEEPALIVE void *viewer_alloc(size_t size) { return malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void viewer_free(void *p) { free(p); }

static int refresh_info(void) {
  lg_clip_info_init(&state.info);
  lg_status status = lg_decoder_info(state.decoder, &state.info);
  state.have_info = status == LG_OK;
  if (!state.have_info) return (int)status;
  size_t offset = 0;
  for (int plane = 0; plane < state.info.planes; ++plane) {
    lg_plane_size(state.info.width, state.info.height, state.info.chroma, plane, &state.plane_width[plane],
                  &state.plane_height[plane]);
    state.plane_offset[plane] = offset;
    offset += (size_t)state.plane_width[plane] * state.plane_height[plane] * (state.info.depth > 8 ? 2 : 1);
  }
  state.frame_bytes = offset;
  return LG_OK;
}

/* New bytes of the file. A group kept may now decode at a higher rate: it is read again. */
EMSCRIPTEN_KEEPALIVE int viewer_feed(const void *data, size_t size) {
  forget_group();
  lg_status status = lg_decoder_feed(state.decoder, data, size);
  if (status != LG_OK) return fail(status, lg_decoder_message(state.decoder));
  refresh_info();
  return LG_OK;
}

EMSCRIPTEN_KEEPALIVE int viewer_feed_end(void) {
  lg_status status = lg_decoder_feed_end(state.decoder);
  refresh_info();
  if (status != LG_OK) return fail(status, lg_decoder_message(state.decoder));
  return LG_OK;
}

static void append(char **text, size_t *used, size_t *capacity, const char *part) {
  size_t length = strlen(part);
  if (*used + length + 1 > *capacity) {
    size_t grown = (*capacity + length + 1) * 2;
    char *bigger = realloc(*text, grown);
    if (!bigger) return;
    *text = bigger;
    *capacity = grown;
  }
  memcpy(*text + *used, part, length + 1);
  *used += length;
}

static const char *const state_names[] = {"whole", "partial", "damaged", "missing"};

/* The clip and its groups as JSON, or NULL before the header has arrived. */
EMSCRIPTEN_KEEPALIVE const char *viewer_info_json(void) {
  if (!state.have_info && refresh_info() != LG_OK) return NULL;
  free(state.json);
  state.json = NULL;
  size_t used = 0, capacity = 0;
  char part[512];
  const lg_clip_info *i = &state.info;
  snprintf(part, sizeof part,
           "{\"version\":%u,\"width\":%u,\"height\":%u,\"depth\":%u,\"chroma\":%d,\"planes\":%d,"
           "\"fpsNum\":%u,\"fpsDen\":%u,\"rate\":%.17g,\"frames\":%llu,\"firstGroup\":%u,\"complete\":%d,"
           "\"groups\":[",
           i->file_version, i->width, i->height, i->depth, i->chroma, i->planes, i->fps_num, i->fps_den, i->rate,
           (unsigned long long)i->frames, i->first_group, i->complete);
  append(&state.json, &used, &capacity, part);
  for (uint32_t g = 0; g < i->groups; ++g) {
    lg_group_info group;
    lg_group_info_init(&group);
    if (lg_decoder_group_info(state.decoder, g, &group) != LG_OK) break;
    unsigned long long bytes = group.plane_bytes[0] + group.plane_bytes[1] + group.plane_bytes[2];
    snprintf(part, sizeof part,
             "%s{\"number\":%u,\"frames\":%u,\"firstFrame\":%llu,\"rate\":%.17g,\"rateAvailable\":%.17g,"
             "\"bytes\":%llu,\"state\":\"%s\",\"decodable\":%d,\"layers\":%u,\"recordBytes\":%llu,"
             "\"headBytes\":%llu}",
             g ? "," : "", group.number, group.frames, (unsigned long long)group.first_frame, group.rate,
             group.rate_available, bytes, state_names[group.state & 3], group.decodable, group.layers,
             (unsigned long long)group.record_bytes, (unsigned long long)group.head_bytes);
    append(&state.json, &used, &capacity, part);
  }
  append(&state.json, &used, &capacity, "]}");
  return state.json;
}

/* 8-bit value of a sample of the given depth: s x 255 / (2^depth - 1), rounded (the identity at 8 bits). */
static inline int to_8_bits(uint32_t sample, uint32_t depth) {
  if (depth == 8) return (int)sample;
  uint32_t peak = (1u << depth) - 1;
  return (int)((sample * 255u + peak / 2) / peak);
}

static inline uint8_t clamp_byte(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

static uint32_t sample_at(const uint8_t *plane, uint32_t width, uint32_t x, uint32_t y, int wide) {
  size_t at = (size_t)y * width + x;
  return wide ? ((const uint16_t *)plane)[at] : plane[at];
}

/* Frame `index` of the kept group into state.rgba. Mono: R = G = B = the 8-bit value. Colour: BT.601
 * limited range in integers, each chroma sample covering the luma samples it was taken from:
 * R = (298 (Y-16) + 409 (V-128) + 128) >> 8, G = (298 (Y-16) - 100 (U-128) - 208 (V-128) + 128) >> 8,
 * B = (298 (Y-16) + 516 (U-128) + 128) >> 8, each clamped to 0..255. */
static void to_rgba(const uint8_t *frame) {
  uint32_t width = state.info.width, height = state.info.height, depth = state.info.depth;
  int wide = depth > 8;
  uint8_t *out = state.rgba;
  const uint8_t *y_plane = frame + state.plane_offset[0];
  if (state.info.planes == 1) {
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x, out += 4) {
        uint8_t v = clamp_byte(to_8_bits(sample_at(y_plane, width, x, y, wide), depth));
        out[0] = out[1] = out[2] = v;
        out[3] = 255;
      }
    return;
  }
  const uint8_t *u_plane = frame + state.plane_offset[1], *v_plane = frame + state.plane_offset[2];
  uint32_t chroma_width = state.plane_width[1];
  int shift_x = state.plane_width[1] < width, shift_y = state.plane_height[1] < height;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      int c = to_8_bits(sample_at(y_plane, width, x, y, wide), depth) - 16;
      uint32_t cx = x >> shift_x, cy = y >> shift_y;
      int d = to_8_bits(sample_at(u_plane, chroma_width, cx, cy, wide), depth) - 128;
      int e = to_8_bits(sample_at(v_plane, chroma_width, cx, cy, wide), depth) - 128;
      out[0] = clamp_byte((298 * c + 409 * e + 128) >> 8);
      out[1] = clamp_byte((298 * c - 100 * d - 208 * e + 128) >> 8);
      out[2] = clamp_byte((298 * c + 516 * d + 128) >> 8);
      out[3] = 255;
    }
}

/* Keeps group `group` (from 0 in this file) decoded at `rate`, unless it is kept already; 0 with the
 * message set when it cannot be decoded. */
static int keep_group(double rate, long group) {
  if (!state.have_info && refresh_info() != LG_OK) {
    fail(LG_ERROR_NEED_MORE_DATA, "the clip's header has not arrived");
    return 0;
  }
  if (group < 0 || (uint64_t)group * LG_GROUP_FRAMES >= state.info.frames) {
    fail(LG_ERROR_INVALID_ARGUMENT, "no such frame");
    return 0;
  }
  if (group != state.kept_group || rate != state.kept_rate) {
    forget_group();
    int wide = state.info.depth > 8;
    uint64_t first = (uint64_t)group * LG_GROUP_FRAMES;
    uint64_t left = state.info.frames - first;
    uint32_t count = left < LG_GROUP_FRAMES ? (uint32_t)left : LG_GROUP_FRAMES;
    state.planes = malloc(state.frame_bytes * count);
    if (!state.rgba) state.rgba = malloc((size_t)state.info.width * state.info.height * 4);
    if (!state.planes || !state.rgba) {
      fail(LG_ERROR_OUT_OF_MEMORY, NULL);
      forget_group();
      return 0;
    }
    lg_picture pictures[LG_GROUP_FRAMES];
    for (uint32_t f = 0; f < count; ++f)
      for (int plane = 0; plane < 3; ++plane) {
        int p = plane < state.info.planes ? plane : 0;
        pictures[f].plane[plane] = state.planes + f * state.frame_bytes + state.plane_offset[p];
        pictures[f].stride[plane] = (ptrdiff_t)state.plane_width[p] * (wide ? 2 : 1);
      }
    lg_read_result_init(&state.kept_result);
    lg_status status = lg_decoder_read_frames(state.decoder, first, count, rate, pictures, &state.kept_result);
    if (status != LG_OK) {
      fail(status, lg_decoder_message(state.decoder));
      forget_group();
      return 0;
    }
    state.kept_group = group;
    state.kept_rate = rate;
    state.kept_frames = count;
  }
  state.last_result = state.kept_result;
  return 1;
}

/* The samples of the frame last asked for: its planes one after the other, as in a Y4M frame. */
EMSCRIPTEN_KEEPALIVE const uint8_t *viewer_frame_planes(void) { return state.planes + state.shown_frame * state.frame_bytes; }

/* Decodes the group holding `frame` at `rate` (unless kept already) and returns the frame's RGBA
 * (width x height x 4 bytes), or NULL with the message set; viewer_frame_planes then has its samples. */
EMSCRIPTEN_KEEPALIVE const uint8_t *viewer_frame_rgba(double rate, uint32_t frame) {
  long group = (long)(frame / LG_GROUP_FRAMES);
  if (!keep_group(rate, group)) return NULL;
  if (frame >= state.info.frames) {
    fail(LG_ERROR_INVALID_ARGUMENT, "no such frame");
    return NULL;
  }
  state.shown_frame = frame - (uint32_t)group * LG_GROUP_FRAMES;
  to_rgba(viewer_frame_planes());
  return state.rgba;
}

EMSCRIPTEN_KEEPALIVE size_t viewer_frame_bytes(void) { return state.frame_bytes; }

/* Every frame of group `group` (from 0 in this file) at `rate`, frames one after the other, or NULL. */
EMSCRIPTEN_KEEPALIVE const uint8_t *viewer_group_planes(double rate, uint32_t group) {
  return keep_group(rate, (long)group) ? state.planes : NULL;
}
EMSCRIPTEN_KEEPALIVE uint32_t viewer_group_frames(void) { return state.kept_frames; }

/* A frame of the clip's shape from elsewhere (an original) as RGBA by the same rule. */
EMSCRIPTEN_KEEPALIVE const uint8_t *viewer_convert(const uint8_t *planes) {
  if (!state.have_info) return NULL;
  if (!state.rgba) state.rgba = malloc((size_t)state.info.width * state.info.height * 4);
  if (!state.rgba) return NULL;
  to_rgba(planes);
  return state.rgba;
}

/* What the last viewer_frame_rgba's group decoding reached. */
EMSCRIPTEN_KEEPALIVE double viewer_rate_reached(void) { return state.last_result.rate_reached; }
EMSCRIPTEN_KEEPALIVE double viewer_bytes_read(void) { return (double)state.last_result.bytes_read; }

/* The library's PSNR of frames of the open clip's depth whose squared errors sum to `squared_error`
 * over `samples` samples: frames of one size, so the PSNR of their mean MSE. -1 for no samples. */
EMSCRIPTEN_KEEPALIVE double viewer_psnr(double squared_error, double samples) {
  double psnr = -1;
  if (!state.have_info || !(samples >= 1)) return -1;
  lg_psnr(&squared_error, 1, (uint64_t)samples, (double)((1u << state.info.depth) - 1), LG_PSNR_OF_MEAN, &psnr);
  return psnr;
}
