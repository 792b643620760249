/* The byte layout of a version 2 or 3 clip file as the plugin's elements need it: the header, each
 * group's record (its head: how large it is) and the end index. Only the library decodes records. */
#ifndef LG_GST_CLIP_RECORDS_H
#define LG_GST_CLIP_RECORDS_H

#include <glib.h>

G_BEGIN_DECLS

#define LG_CLIP_HEADER_FIXED 36  /* the header before its metadata block */
#define LG_CLIP_INDEX_FIXED 16   /* the end index before its offsets */
#define LG_CLIP_TRAILER_SIZE 12  /* offset of the index, then "CLIE" */
#define LG_CLIP_MAX_METADATA (1u << 20)

typedef struct {
  guint version;
  guint width, height, depth, chroma, planes;
  guint fps_num, fps_den;
  guint first_group;
  gsize size; /* the whole header, its checksum included */
} LgClipHeader;

typedef struct {
  guint number; /* from 0, in the whole clip */
  guint frames;
  gsize fields_size; /* the record's head: its fields (and version 3's layer table) before the streams */
  guint64 size;      /* the whole record, its streams included */
  /* What a version 3 index says of the record. */
  guint64 first_layer; /* bytes of its first layer (as far as the record holds it) */
  guint64 layer_bytes; /* bytes of its layers */
  guint32 rate_bits;   /* the group's rate, float32 as stored */
} LgClipRecord;

typedef enum { LG_RECORD_OK, LG_RECORD_MORE, LG_RECORD_BAD } LgRecordParse;

guint32 lg_clip_crc32(const guint8 *data, gsize size);

/* The fixed part of a header (LG_CLIP_HEADER_FIXED bytes): FALSE for bytes that are not a clip file.
 * Versions other than 2 and 3 are parsed as far as the magic and version go (the caller refuses them). */
gboolean lg_clip_header_parse(const guint8 *data, gsize size, LgClipHeader *header);
/* The whole header (header->size bytes) against its checksum. */
gboolean lg_clip_header_check(const guint8 *data, const LgClipHeader *header);
/* A copy of the header saying that the file starts at group `first_group`, its checksum redone: what a
 * single group's record needs before it to be read as a clip. */
guint8 *lg_clip_header_for_group(const guint8 *data, const LgClipHeader *header, guint first_group);

/* Bytes a record's head has at least (version 2: all of it), for a clip of `planes` planes. */
gsize lg_clip_record_fixed_size(guint version, guint planes);
/* The most bytes its head can have, from its fixed part (lg_clip_record_fixed_size bytes). */
gsize lg_clip_record_head_bound(const guint8 *fixed, guint version, guint planes);
/* A record's head from the first `available` bytes of the record: MORE while they end before it (read
 * more and ask again), BAD when its marker, fields or checksum are wrong. */
LgRecordParse lg_clip_record_parse(const guint8 *data, gsize available, guint version, guint planes,
                                   LgClipRecord *record);
gboolean lg_clip_is_index(const guint8 *data, gsize size);

/* The end index and trailer of a version 2 or 3 file whose records (each at offsets[i] in the file) hold
 * `frames` frames in all. */
guint8 *lg_clip_index_build(guint version, const LgClipRecord *records, const guint64 *offsets, guint groups,
                            guint64 frames, guint64 index_offset, gsize *size);

G_END_DECLS

#endif
