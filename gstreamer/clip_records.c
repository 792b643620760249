/* The byte layout of a version 2 or 3 clip file: parsing and writing the parts the elements move around. */
#include "clip_records.h"

#include <string.h>

/* Built byte by byte, low byte first, so it gives the same value on any host and needs no
   alignment. The casts come before the shifts to keep the top byte out of the sign bit. */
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
/* Numbers of up to 63 bits in 7-bit groups, low first, the top bit saying that more follow (9 bytes at
 * most). read_varint: bytes used, 0 when `size` ends first, -1 for a longer one. */
static gsize write_varint(guint8 *p, guint64 v) {
  gsize n = 0;
  for (; v >= 0x80; v >>= 7) p[n++] = (guint8)((v & 0x7f) | 0x80);
  p[n++] = (guint8)v;
  return n;
}
static gssize read_varint(const guint8 *p, gsize size, guint64 *v) {
  *v = 0;
  for (gsize i = 0; i < 9; ++i) {
    /* Checked before the byte is read, so an empty or cut-off input gives 0 and is never read past
       its end. */
    if (i >= size) return 0;
    *v |= (guint64)(p[i] & 0x7f) << (7 * i);
    if (!(p[i] & 0x80)) return (gssize)i + 1;
  }
  return -1;
}
/* Caps the layer count a record may claim, and with it the size of the largest head. */
#define LG_MAX_LAYERS 1024
/* Keeps the sums in 64 bits: 1024 layers below 2^31 bytes stay below 2^41. */
#define LG_LAYER_LIMIT ((guint64)1 << 31) /* a layer holds fewer bytes */

/* The common reflected CRC-32, as in zlib: the bytes of "123456789" give 0xCBF43926, and no bytes
   give 0. */
guint32 lg_clip_crc32(const guint8 *data, gsize size) {
  static guint32 table[256];
  static gsize table_ready = 0;
  /* One thread fills the table while others wait here; it may be released only after the last
     entry is in. */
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
  /* Returns TRUE with all later fields zero, size included. Callers must therefore test the
     version before they use size or check the checksum. */
  if (h->version != 2 && h->version != 3) return TRUE;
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
  /* Fixed part, metadata and a 4-byte checksum: 10 bytes of metadata make 50. The data at hand may
     be shorter, so the caller must compare before reading that far. */
  h->size = LG_CLIP_HEADER_FIXED + (gsize)metadata + 4;
  return TRUE;
}

/* The last four bytes hold the CRC-32 of all those before them. Needs h->size readable bytes from
   a header of version 2 or 3. */
gboolean lg_clip_header_check(const guint8 *data, const LgClipHeader *h) {
  return lg_clip_crc32(data, h->size - 4) == read_u32(data + h->size - 4);
}

/* The group number must be written before the checksum, which covers it. The caller owns the copy
   and frees it with g_free. */
guint8 *lg_clip_header_for_group(const guint8 *data, const LgClipHeader *h, guint first_group) {
  guint8 *copy = g_memdup2(data, h->size);
  write_u32(copy + 24, first_group);
  write_u32(copy + h->size - 4, lg_clip_crc32(copy, h->size - 4));
  return copy;
}

gsize lg_clip_record_fixed_size(guint version, guint planes) {
  (void)version; /* version 3 has the 8-byte layer size where version 2 has its two checksums */
  /* 32 bytes for one plane and 48 for three. */
  return 24 + 8 * (gsize)planes;
}

/* Lets a reader map enough for the whole head before parsing it. In version 3, three planes and 2
   layers give 48 + 2 * 31 + 4 = 114 bytes; the limit on layers keeps a damaged count from asking
   for more than 31796. */
gsize lg_clip_record_head_bound(const guint8 *fixed, guint version, guint planes) {
  const gsize size = lg_clip_record_fixed_size(version, planes);
  if (version != 3) return size;
  const guint layers = (guint)fixed[10] | (guint)fixed[11] << 8;
  return size + MIN(layers, LG_MAX_LAYERS) * (9 * (gsize)planes + 4) + 4;
}

/* Version 3's layer table after the fixed fields: per layer a varint per plane and a CRC-32, then a
 * CRC-32 of the fields and the table. */
static LgRecordParse parse_layered(const guint8 *data, gsize available, guint planes, LgClipRecord *r) {
  const gsize fixed = lg_clip_record_fixed_size(3, planes);
  const guint layers = (guint)data[10] | (guint)data[11] << 8;
  if (layers == 0 || layers > LG_MAX_LAYERS) return LG_RECORD_BAD;
  r->layer_bytes = read_u64(data + fixed - 8);
  guint64 total = 0, before_last = 0;
  gsize at = fixed;
  for (guint k = 0; k < layers; ++k) {
    guint64 layer = 0;
    for (guint p = 0; p < planes; ++p) {
      guint64 v;
      const gssize used = read_varint(data + at, available - at, &v);
      if (used < 0 || (used > 0 && v >= LG_LAYER_LIMIT)) return LG_RECORD_BAD;
      if (used == 0) return LG_RECORD_MORE;
      at += (gsize)used;
      layer += v;
    }
    if (layer == 0 || layer >= LG_LAYER_LIMIT) return LG_RECORD_BAD;
    if (available - at < 4) return LG_RECORD_MORE;
    /* The layer's own CRC-32 is stepped over here, not compared. */
    at += 4;
    if (k == 0) r->first_layer = MIN(layer, r->layer_bytes);
    before_last = total;
    total += layer;
  }
  if (available - at < 4) return LG_RECORD_MORE;
  if (lg_clip_crc32(data, at) != read_u32(data + at)) return LG_RECORD_BAD;
  /* The stored bytes must end within the last listed layer. With layers of 100 and 50 bytes,
     before_last is 100 and total 150, so 101 to 150 are accepted: the last layer may be cut, but
     not missing. */
  if (r->layer_bytes <= before_last || r->layer_bytes > total) return LG_RECORD_BAD;
  r->fields_size = at + 4;
  r->size = r->fields_size + r->layer_bytes;
  return LG_RECORD_OK;
}

LgRecordParse lg_clip_record_parse(const guint8 *data, gsize available, guint version, guint planes,
                                   LgClipRecord *r) {
  const gsize fixed = lg_clip_record_fixed_size(version, planes);
  /* Compares as much of the marker as there is, so a wrong start is refused from its first byte
     while no bytes at all lead to LG_RECORD_MORE. */
  if (memcmp(data, version == 3 ? "CLGL" : "CLGR", MIN(available, 4)) != 0) return LG_RECORD_BAD;
  if (available < fixed) return LG_RECORD_MORE;
  if (data[9] != planes || data[8] < 1 || data[8] > 16) return LG_RECORD_BAD;
  memset(r, 0, sizeof *r);
  r->number = read_u32(data + 4);
  r->frames = data[8];
  r->rate_bits = read_u32(data + 12);
  if (version == 3) return parse_layered(data, available, planes, r);
  /* Version 2 ends its fixed part with the checksum of everything before it, so the plane sizes
     are verified before they are summed. */
  if (lg_clip_crc32(data, fixed - 4) != read_u32(data + fixed - 4)) return LG_RECORD_BAD;
  r->fields_size = fixed;
  r->size = fixed;
  /* Each plane has an 8-byte entry from byte 16 on, with its size in the second half: plane 1's is
     at byte 28. */
  for (guint p = 0; p < planes; ++p) r->size += read_u32(data + 16 + 8 * p + 4);
  return LG_RECORD_OK;
}

gboolean lg_clip_is_index(const guint8 *data, gsize size) { return size >= 4 && memcmp(data, "CLIX", 4) == 0; }

/* Returns a block the caller frees with g_free. Version 3 reads only offsets[0], so its records
   must lie in the file without gaps: a first record at 100 with a 60-byte head and 500 layer bytes
   puts the next at 660. */
guint8 *lg_clip_index_build(guint version, const LgClipRecord *records, const guint64 *offsets, guint groups,
                            guint64 frames, guint64 index_offset, gsize *size) {
  /* Version 3: the first record's offset, then per group its head, first layer and layer sizes and its
   * rate (the next records follow each other); version 2: every record's offset. */
  const gsize per_group = version == 3 ? 3 * 9 + 4 : 8;
  /* Sized for the longest varints, so *size is usually smaller than the block in version 3. Zeroed
     memory also supplies bytes 12 to 15, which nothing below writes. */
  guint8 *out = g_malloc0(LG_CLIP_INDEX_FIXED + 8 + per_group * (gsize)groups + 4 + LG_CLIP_TRAILER_SIZE);
  memcpy(out, "CLIX", 4);
  write_u32(out + 4, groups);
  write_u32(out + 8, (guint32)frames);
  gsize at = LG_CLIP_INDEX_FIXED;
  if (version == 3) {
    write_u64(out + at, groups ? offsets[0] : 0);
    at += 8;
  }
  for (guint g = 0; g < groups; ++g) {
    if (version != 3) {
      write_u64(out + at, offsets[g]);
      at += 8;
      continue;
    }
    at += write_varint(out + at, records[g].fields_size);
    at += write_varint(out + at, records[g].first_layer);
    at += write_varint(out + at, records[g].layer_bytes);
    write_u32(out + at, records[g].rate_bits);
    at += 4;
  }
  /* Covers the index up to this point but not the trailer. The trailer has a fixed length, so a
     reader can start from the file's last 12 bytes and find the index. */
  write_u32(out + at, lg_clip_crc32(out, at));
  write_u64(out + at + 4, index_offset);
  memcpy(out + at + 12, "CLIE", 4);
  *size = at + 4 + LG_CLIP_TRAILER_SIZE;
  return out;
}
