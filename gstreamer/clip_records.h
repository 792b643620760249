/* The byte layout of a version 2 clip file as the plugin's elements need it: the header, each group's
 * record and the end index. The elements hand records around whole; only the library decodes them. */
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
  gsize fields_size; /* the record before its streams */
  guint64 size;      /* the whole record, its streams included */
} LgClipRecord;

guint32 lg_clip_crc32(const guint8 *data, gsize size);

/* The fixed part of a header (LG_CLIP_HEADER_FIXED bytes): FALSE for bytes that are not a clip file.
 * Versions other than 2 are parsed as far as the magic and version go (the caller refuses them). */
gboolean lg_clip_header_parse(const guint8 *data, gsize size, LgClipHeader *header);
/* The whole header (header->size bytes) against its checksum. */
gboolean lg_clip_header_check(const guint8 *data, const LgClipHeader *header);
/* A copy of the header saying that the file starts at group `first_group`, its checksum redone: what a
 * single group's record needs before it to be read as a clip. */
guint8 *lg_clip_header_for_group(const guint8 *data, const LgClipHeader *header, guint first_group);

/* Bytes of a record's fields for a clip of `planes` planes. */
gsize lg_clip_record_fields_size(guint planes);
/* A record's fields (lg_clip_record_fields_size bytes): FALSE when the marker or their checksum is wrong. */
gboolean lg_clip_record_parse(const guint8 *data, guint planes, LgClipRecord *record);
gboolean lg_clip_is_index(const guint8 *data, gsize size);

/* The end index and trailer for records at `offsets` (in the file) holding `frames` frames in all. */
guint8 *lg_clip_index_build(const guint64 *offsets, guint groups, guint64 frames, guint64 index_offset,
                            gsize *size);
/* The index offset a file's last LG_CLIP_TRAILER_SIZE bytes name; FALSE without a trailer. */
gboolean lg_clip_trailer_parse(const guint8 *data, guint64 *index_offset);
/* The group count of an index's fixed part (LG_CLIP_INDEX_FIXED bytes); FALSE without its marker. */
gboolean lg_clip_index_groups(const guint8 *data, guint *groups);
/* A whole index (LG_CLIP_INDEX_FIXED + 8 x groups + 4 bytes) checked; its offsets and frames out. */
gboolean lg_clip_index_parse(const guint8 *data, guint groups, guint64 *offsets, guint64 *frames);

G_END_DECLS

#endif
