/* The byte layout of a version 2 clip file: parsing and writing the parts the elements move around. */
#include "clip_records.h"

#include <string.h>

static guint32 read_u32(const guint8 *p) {
  return (guint32)p[0] | (guint32)p[1] << 8 | (guint32)p[2] << 16 | (guint32)p[3] << 24;
}
static guint64 read_u64(const guint8 *p) { return (guint64)read_u32(p) | (guint64)read_u32(p + 4) << 32; }
static void write_u32(guint8 *p, guint32 v) {
  for (int i = 0; i < 4; ++i) p[i] = (guint8)(v >> (8 * i));
}
static void write_u64(guint8 *p, guint64 v) {
  write_u32(p, (guint32)v);
  write_u32(p + 4, (guint32)(v >> 32));
}

guint32 lg_clip_crc32(const guint8 *data, gsize size) {
  static guint32 table[256];
  static gsize table_ready = 0;
  if (g_once_init_enter(&table_ready)) {
    for (guint32 n = 0; n < 256; ++n) {
      guint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    g_once_init_leave(&table_ready, 1);
  }
  guint32 crc = 0xFFFFFFFFu;
  for (gsize i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

gboolean lg_clip_header_parse(const guint8 *data, gsize size, LgClipHeader *h) {
  if (size < LG_CLIP_HEADER_FIXED || memcmp(data, "CLIP3D", 6) != 0) return FALSE;
  memset(h, 0, sizeof *h);
  h->version = (guint)data[6] | (guint)data[7] << 8;
  if (h->version != 2) return TRUE;
  h->width = (guint)data[8] | (guint)data[9] << 8;
  h->height = (guint)data[10] | (guint)data[11] << 8;
  h->depth = data[12];
  h->chroma = data[13];
  h->planes = h->chroma == 0 ? 1 : 3;
  h->fps_num = read_u32(data + 16);
  h->fps_den = read_u32(data + 20);
  h->first_group = read_u32(data + 24);
  const guint32 metadata = read_u32(data + 32);
  if (h->width == 0 || h->height == 0 || h->depth < 8 || h->depth > 16 || h->chroma > 3 || data[15] != 0 ||
      h->fps_num == 0 || h->fps_den == 0 || metadata > LG_CLIP_MAX_METADATA)
    return FALSE;
  h->size = LG_CLIP_HEADER_FIXED + (gsize)metadata + 4;
  return TRUE;
}

gboolean lg_clip_header_check(const guint8 *data, const LgClipHeader *h) {
  return lg_clip_crc32(data, h->size - 4) == read_u32(data + h->size - 4);
}

guint8 *lg_clip_header_for_group(const guint8 *data, const LgClipHeader *h, guint first_group) {
  guint8 *copy = g_memdup2(data, h->size);
  write_u32(copy + 24, first_group);
  write_u32(copy + h->size - 4, lg_clip_crc32(copy, h->size - 4));
  return copy;
}

gsize lg_clip_record_fields_size(guint planes) { return 24 + 8 * (gsize)planes; }

gboolean lg_clip_record_parse(const guint8 *data, guint planes, LgClipRecord *r) {
  const gsize fields = lg_clip_record_fields_size(planes);
  if (memcmp(data, "CLGR", 4) != 0 || lg_clip_crc32(data, fields - 4) != read_u32(data + fields - 4)) return FALSE;
  if (data[9] != planes || data[8] < 1 || data[8] > 16) return FALSE;
  r->number = read_u32(data + 4);
  r->frames = data[8];
  r->fields_size = fields;
  r->size = fields;
  for (guint p = 0; p < planes; ++p) r->size += read_u32(data + 16 + 8 * p + 4);
  return TRUE;
}

gboolean lg_clip_is_index(const guint8 *data, gsize size) { return size >= 4 && memcmp(data, "CLIX", 4) == 0; }

guint8 *lg_clip_index_build(const guint64 *offsets, guint groups, guint64 frames, guint64 index_offset,
                            gsize *size) {
  const gsize crc_at = LG_CLIP_INDEX_FIXED + 8 * (gsize)groups;
  *size = crc_at + 4 + LG_CLIP_TRAILER_SIZE;
  guint8 *out = g_malloc0(*size);
  memcpy(out, "CLIX", 4);
  write_u32(out + 4, groups);
  write_u32(out + 8, (guint32)frames);
  for (guint g = 0; g < groups; ++g) write_u64(out + LG_CLIP_INDEX_FIXED + 8 * g, offsets[g]);
  write_u32(out + crc_at, lg_clip_crc32(out, crc_at));
  write_u64(out + crc_at + 4, index_offset);
  memcpy(out + crc_at + 12, "CLIE", 4);
  return out;
}

gboolean lg_clip_trailer_parse(const guint8 *data, guint64 *index_offset) {
  if (memcmp(data + 8, "CLIE", 4) != 0) return FALSE;
  *index_offset = read_u64(data);
  return TRUE;
}

gboolean lg_clip_index_groups(const guint8 *data, guint *groups) {
  if (!lg_clip_is_index(data, LG_CLIP_INDEX_FIXED)) return FALSE;
  *groups = read_u32(data + 4);
  return *groups >= 1 && *groups <= (1u << 24);
}

gboolean lg_clip_index_parse(const guint8 *data, guint groups, guint64 *offsets, guint64 *frames) {
  const gsize crc_at = LG_CLIP_INDEX_FIXED + 8 * (gsize)groups;
  if (lg_clip_crc32(data, crc_at) != read_u32(data + crc_at)) return FALSE;
  *frames = read_u32(data + 8);
  for (guint g = 0; g < groups; ++g) offsets[g] = read_u64(data + LG_CLIP_INDEX_FIXED + 8 * g);
  return TRUE;
}
