/* The C interface of the lossy_gray library: whole clips (any length and size, mono or colour, 8 to 16
 * bits per sample) coded group by group into an embedded, rate-scalable clip file; decoding any frames
 * at any rate up to the coded one, also progressively from bytes as they arrive; cutting a clip to a
 * lower rate, joining parts and extracting one group as a plain compressed file.
 *
 * Usable from C99 and C++. Every name starts with lg_ or LG_. Handles are opaque. Every call that can
 * fail returns an lg_status; the handle it was given keeps a message for the last failure. No C++
 * exception crosses this interface, and the library never prints, reads the console or ends the process.
 *
 * Lifetimes: a handle's message (lg_*_message) stays valid until the next call on that handle or its
 * destruction, whichever comes first; copy it to keep it. Bytes handed over in an lg_buffer are the
 * caller's until lg_buffer_free. Other pointers the library hands out say how long they live where
 * they are declared. The library keeps no pointer the caller gave it after the call returns.
 *
 * Threads: a handle (lg_encoder, lg_decoder, lg_context) is used by one thread at a time; different
 * handles may be used on different threads at once. Calls without a handle (lg_version, lg_status_text,
 * the *_init calls, lg_buffer_free) may be called from any thread at any time. A handle may run its own
 * worker threads (the `threads` settings); the bytes and frames are the same for every thread count.
 *
 * Settings structures begin with a `size` field: set it with the matching *_init call (which also sets
 * every default), then change the fields you need. A library built later reads only the fields a caller
 * knows of; new fields are only ever added at the end.
 */
#ifndef LOSSY_GRAY_LOSSY_GRAY_H
#define LOSSY_GRAY_LOSSY_GRAY_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define LG_API
#else
#define LG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ---- */
/* The project's one record of its version: the build and the Python package read these three lines. */
#define LG_VERSION_MAJOR 1
#define LG_VERSION_MINOR 4
#define LG_VERSION_PATCH 0
/* One number that grows with every release: major * 10000 + minor * 100 + patch. */
#define LG_VERSION (LG_VERSION_MAJOR * 10000 + LG_VERSION_MINOR * 100 + LG_VERSION_PATCH)

/* LG_VERSION of the library actually linked (compare with the header's to detect a mismatch). */
LG_API unsigned lg_version(void);
/* The linked library's version as text, "MAJOR.MINOR.PATCH". */
LG_API const char *lg_version_string(void);

/* ---- Status codes ---- */
typedef enum lg_status {
  LG_OK = 0,
  LG_ERROR_INVALID_ARGUMENT = 1, /* a setting, rate, size, sample or call order the library refuses */
  LG_ERROR_CORRUPT = 2,          /* bytes that are not a clip or compressed file, or are damaged */
  LG_ERROR_NEED_MORE_DATA = 3,   /* the bytes so far do not reach what was asked (a progressive feed) */
  LG_ERROR_LIMIT = 4,            /* the data asks for more than the caller's lg_limits allow */
  LG_ERROR_OUT_OF_MEMORY = 5,
  LG_ERROR_UNSUPPORTED = 6       /* a clip file version or feature this library does not know */
} lg_status;

/* A fixed text for each status ("ok", "invalid argument", ...); never NULL. */
LG_API const char *lg_status_text(lg_status status);

/* ---- Constants of the format ---- */
#define LG_GROUP_FRAMES 16     /* frames per coded group; a short last group repeats its last frame */
#define LG_MIN_CODED_SIDE 113  /* smaller planes are padded to this side (by repeating their edges) */
#define LG_MAX_SIDE 8192       /* largest width and height */
#define LG_MAX_RATE 1.0e8      /* largest rate in bits per luma pixel */
/* Rate meaning "everything the stream holds"; any rate at or above a group's coded rate does the same. */
#define LG_RATE_ALL 1.0e300

typedef enum lg_chroma {
  LG_CHROMA_MONO = 0, /* one plane */
  LG_CHROMA_420 = 1,  /* chroma planes of half width and half height, rounded up */
  LG_CHROMA_422 = 2,  /* chroma planes of half width, rounded up */
  LG_CHROMA_444 = 3
} lg_chroma;

/* One frame in the caller's memory: planes Y (or gray), U, V. Samples are uint8_t at depth 8 and
 * native-endian uint16_t at depths 9 to 16; stride is the distance in bytes between rows (it may be
 * negative, for bottom-up pictures). Unused planes are ignored. */
typedef struct lg_picture {
  void *plane[3];
  ptrdiff_t stride[3];
} lg_picture;
/* The same for a frame the library only reads (lg_encoder_push_input): planes in const memory. */
typedef struct lg_input_picture {
  const void *plane[3];
  ptrdiff_t stride[3];
} lg_input_picture;

/* The size of plane `plane` (0 Y, 1 U, 2 V) of a width x height frame in the given layout. */
LG_API lg_status lg_plane_size(uint32_t width, uint32_t height, int32_t chroma, int plane, uint32_t *plane_width,
                               uint32_t *plane_height);

/* Bytes the library allocated and hands over: the caller's until lg_buffer_free, which frees them. */
typedef struct lg_buffer {
  uint8_t *data;
  size_t size;
} lg_buffer;
LG_API void lg_buffer_free(lg_buffer *buffer); /* frees the bytes and zeroes the buffer; NULL is fine */

/* ---- Limits a caller puts on what outside bytes may ask for ---- */
typedef struct lg_limits {
  size_t size;          /* sizeof(lg_limits), set by lg_limits_init */
  uint64_t max_samples; /* largest samples (padded width x height x 16) one group's plane may declare;
                           0: the format's own bound */
  uint64_t max_memory;  /* largest working memory in bytes one call may need for one group, as the
                           header declares it (about 12 bytes per declared sample); 0: no bound */
  uint64_t max_frames;  /* largest frame count a clip may declare; 0: no bound */
} lg_limits;
LG_API void lg_limits_init(lg_limits *limits);

/* ---- Encoding a clip ---- */
typedef enum lg_allocation {
  LG_ALLOCATION_SHARED = 0,  /* by distortion: the smallest summed squared error the group's bytes allow */
  LG_ALLOCATION_UNIFORM = 1  /* the same bits per sample for every plane */
} lg_allocation;

/* What a target PSNR is met on: all planes, each frame's MSE weighting them by their samples. */
typedef enum lg_psnr_kind {
  LG_PSNR_CLIP = 0,       /* the PSNR of the mean MSE over the clip's frames (FFmpeg's psnr "average") */
  LG_PSNR_EACH_GROUP = 1, /* the same over each group of 16 frames */
  LG_PSNR_EACH_FRAME = 2  /* every frame's own PSNR */
} lg_psnr_kind;

typedef struct lg_encoder_settings {
  size_t size;           /* sizeof(lg_encoder_settings), set by lg_encoder_settings_init */
  uint32_t width;        /* luma width, 1 to LG_MAX_SIDE */
  uint32_t height;       /* luma height, 1 to LG_MAX_SIDE */
  uint32_t depth;        /* bits per sample, 8 to 16 (default 8) */
  int32_t chroma;        /* an lg_chroma (default mono) */
  uint32_t fps_num;      /* frame rate as a fraction (default 25/1) */
  uint32_t fps_den;
  double rate;           /* bits per luma pixel, above 0, at most LG_MAX_RATE; with target_psnr the
                            ceiling (default 1). The file keeps it in single precision (the nearest
                            float), and the groups are coded at that */
  double target_psnr;    /* 0: none; else the fewest bytes whose PSNR (by psnr_kind) reaches it (dB, up
                            to 200; each group coded to it on its own) */
  int32_t smoothing;     /* 0 to 7 */
  int32_t threads;       /* worker threads; 0: all cores (default) */
  uint32_t first_group;  /* a part of a clip for lg_clip_join: groups first_group to last_group, from 1 */
  uint32_t last_group;   /* (0 and 0: the whole clip; last_group 0: to the end) */
  int32_t file_version;  /* clip file version written: 0 the newest (3: streamable, each group's planes
                            interleaved in layers, so that any prefix of a record decodes near the best
                            split of its bytes), 2 (streamable, plane after plane) or 1 (the whole file
                            comes out at lg_encoder_finish) */
  int32_t allocation;    /* an lg_allocation: how each group's bytes are split among its planes
                            (default LG_ALLOCATION_SHARED; version 1 files are always uniform) */
  int32_t psnr_kind;     /* an lg_psnr_kind: what target_psnr is met on (default LG_PSNR_CLIP) */
} lg_encoder_settings;
LG_API void lg_encoder_settings_init(lg_encoder_settings *settings);

typedef struct lg_encoder lg_encoder;

/* A new encoder (LG_OK or LG_ERROR_OUT_OF_MEMORY); *encoder is NULL on failure. */
LG_API lg_status lg_encoder_create(lg_encoder **encoder);
LG_API void lg_encoder_destroy(lg_encoder *encoder); /* NULL is fine */
/* The message of the last failure on this handle ("" if none). Valid until the next call on the
 * handle or its destruction. */
LG_API const char *lg_encoder_message(const lg_encoder *encoder);

/* Checks the settings and starts a clip. Must come first, once. */
LG_API lg_status lg_encoder_start(lg_encoder *encoder, const lg_encoder_settings *settings);
/* Metadata kept in the clip file and not used by the codec, before the first frame. Known keys:
 * "chroma_siting", "color_range", "pixel_aspect", "interlacing"; any other key is kept as it is.
 * Keys are 1 to 255 bytes, values up to 65535 (version 1 files keep none). */
LG_API lg_status lg_encoder_set_metadata(lg_encoder *encoder, const char *key, const char *value);
/* One frame, copied: every sample must fit the depth (a larger one is refused). */
LG_API lg_status lg_encoder_push_frame(lg_encoder *encoder, const lg_picture *frame);
/* lg_encoder_push_frame for a frame in const memory. */
LG_API lg_status lg_encoder_push_input(lg_encoder *encoder, const lg_input_picture *frame);
/* Codes what is left and closes the file. No frame may follow. */
LG_API lg_status lg_encoder_finish(lg_encoder *encoder);
/* The clip file bytes made since the last call (version 2: group by group as they are coded). The
 * bytes stay valid until the next call on the encoder (of any kind) or its destruction; copy them to
 * keep them. Concatenated, they are the whole file. */
LG_API lg_status lg_encoder_take_output(lg_encoder *encoder, const uint8_t **data, size_t *size);
/* Frames pushed so far (those outside a first_group..last_group range included); groups coded so far. */
LG_API uint64_t lg_encoder_frames(const lg_encoder *encoder);
LG_API uint32_t lg_encoder_groups_coded(const lg_encoder *encoder);
/* With a target PSNR, after lg_encoder_finish: the PSNR the clip got by the target's measure (as
 * decoded) and whether it reaches the target (a group the ceiling rate cannot bring to it is coded at
 * the ceiling). LG_ERROR_INVALID_ARGUMENT without a target or before the end. */
LG_API lg_status lg_encoder_psnr_result(const lg_encoder *encoder, double *psnr, int32_t *reached);

/* ---- Reading a clip ---- */
typedef struct lg_clip_info {
  size_t size;            /* sizeof(lg_clip_info): set it (or call lg_clip_info_init) before asking */
  uint32_t file_version;  /* 1, 2 or 3 */
  uint32_t width, height, depth;
  int32_t chroma;
  int32_t planes;         /* 1 or 3 */
  uint32_t fps_num, fps_den;
  int32_t smoothing;
  double rate;            /* the rate asked at encoding (the ceiling with a PSNR target) */
  uint64_t frames;        /* frames of the clip (of a part: through its last group); known so far */
  uint32_t first_group;   /* from 1: the first group this file holds */
  uint32_t groups;        /* groups this file holds (known so far) */
  int32_t open_end;       /* a part whose clip goes on */
  int32_t complete;       /* 1 once the whole file has been read and checked, every group intact */
  uint32_t scale;         /* the decoder's reduction (lg_decoder_set_reduction; 1 and 1: none). width, */
  uint32_t frame_step;    /* height, fps_num, fps_den and frames above are then the reduced clip's */
} lg_clip_info;
LG_API void lg_clip_info_init(lg_clip_info *info);

typedef struct lg_group_info {
  size_t size;             /* sizeof(lg_group_info), set by lg_group_info_init */
  uint32_t number;         /* from 1, in the whole clip */
  uint32_t frames;         /* 1 to 16 */
  uint64_t first_frame;    /* from 0, in the whole clip */
  double rate;             /* coded rate, bits per luma pixel */
  double plane_rate[3];    /* each plane's rate in bits per coded pixel, as its stream was coded */
  uint64_t plane_bytes[3]; /* each plane's stream size */
  double rate_available;   /* the rate the bytes received so far allow (rate itself once whole); 0
                              also when it does not decode at all: see `decodable` */
  int32_t state;           /* an lg_group_state */
  int32_t decodable;       /* 1: lg_decoder_read_frames decodes it (at up to rate_available, which
                              may be 0); 0: not yet (too few bytes) or never (damaged) */
  /* Since 1.4: where the group's record lies in the file (versions 1 and 2: its streams' bytes). */
  uint32_t layers;         /* layers of a version 3 record (0 for versions 1 and 2) */
  uint64_t record_offset;  /* file offset of its record (version 1: of its first stream byte) */
  uint64_t record_bytes;   /* the record's size, its fields and layer table included */
  uint64_t bytes_held;     /* bytes of the record held from its start on (a contiguous prefix) */
  uint64_t head_bytes;     /* the record's own fields and layer table (version 3; else the fields) */
} lg_group_info;
LG_API void lg_group_info_init(lg_group_info *info);

typedef enum lg_group_state {
  LG_GROUP_WHOLE = 0,   /* every byte received and its checksum right */
  LG_GROUP_PARTIAL = 1, /* bytes still missing; decodes at rate_available */
  LG_GROUP_DAMAGED = 2, /* its checksum fails: it does not decode, the others do */
  LG_GROUP_MISSING = 3  /* none of its stream bytes received yet */
} lg_group_state;

typedef struct lg_decoder lg_decoder;

LG_API lg_status lg_decoder_create(lg_decoder **decoder);
LG_API void lg_decoder_destroy(lg_decoder *decoder);
LG_API const char *lg_decoder_message(const lg_decoder *decoder);
/* Limits for everything this decoder reads (set before the first lg_decoder_feed; set later, they are
 * checked at once against the header already read). */
LG_API lg_status lg_decoder_set_limits(lg_decoder *decoder, const lg_limits *limits);
/* Worker threads for lg_decoder_read_frames (0: all cores, the default; 1: none). */
LG_API lg_status lg_decoder_set_threads(lg_decoder *decoder, int threads);
/* Appends bytes of the clip file (a whole file at once, or chunks of any size as they arrive; the
 * decoder keeps a copy). Fails only for bytes that cannot be a clip file or exceed the limits. */
LG_API lg_status lg_decoder_feed(lg_decoder *decoder, const void *data, size_t size);
/* No more bytes will come: checks the whole file. LG_ERROR_NEED_MORE_DATA for a file cut short (what is
 * missing is in the message; the groups received still decode), LG_ERROR_CORRUPT for a damaged one
 * (bytes that break the file's structure, or groups whose checksum fails: those are named in the
 * message, and the other groups still decode). */
LG_API lg_status lg_decoder_feed_end(lg_decoder *decoder);
/* Decoding at a reduced size and frame rate from the low bands every stream holds, without decoding
 * everything and resizing: width and height divided by `scale`, rounded up (each chroma plane's own size
 * divided the same way: the frames are those of a clip of the reduced size in the same layout), and
 * every frame_step-th frame kept from the first, the frame rate divided by frame_step. Each is 1, 2, 4
 * or 8 (1 and 1, the default: full decoding); anything else is LG_ERROR_INVALID_ARGUMENT. It may be set
 * at any time; from then on lg_decoder_info reports the reduced size, frame rate and frame count,
 * lg_decoder_group_info the reduced frames and first frame, and lg_decoder_read_frames counts and
 * shapes frames in the reduced clip. The bytes are read up to the rate asked as for full decoding. */
LG_API lg_status lg_decoder_set_reduction(lg_decoder *decoder, uint32_t scale, uint32_t frame_step);
/* LG_ERROR_NEED_MORE_DATA until the clip header has arrived. */
LG_API lg_status lg_decoder_info(lg_decoder *decoder, lg_clip_info *info);
/* `index` counts the groups this file holds from 0 (the group's number is in the info). */
LG_API lg_status lg_decoder_group_info(lg_decoder *decoder, uint32_t index, lg_group_info *info);
/* What one lg_decoder_read_frames call reached. */
typedef struct lg_read_result {
  size_t size;          /* sizeof(lg_read_result), set by lg_read_result_init */
  double rate_reached;  /* the lowest rate, bits per luma pixel, any group read was decoded at: never
                           above the rate asked */
  uint64_t bytes_read;  /* stream bytes the decoding of the groups read took */
} lg_read_result;
LG_API void lg_read_result_init(lg_read_result *result);

/* Frames first .. first + count - 1 (from 0, in the whole clip) into the caller's pictures (one per frame,
 * shaped as the clip's planes), each group decoded at `rate` bits per luma pixel or, when lower, at the
 * rate its bytes allow (LG_RATE_ALL: everything there is). Rates are single precision inside, as in the
 * file: `rate` is taken as the nearest float (so a clip coded at 0.1 and read at 0.1 gives all its
 * bytes), and a rate reached at it is reported as `rate` itself. Every sample is within the clip's
 * depth (the coder's reconstruction of a sharp edge can overshoot it; it is clamped). `result` may be
 * NULL.
 * LG_ERROR_NEED_MORE_DATA when a frame's group has not arrived far enough to decode at all,
 * LG_ERROR_CORRUPT when it is damaged (it is named). A negative, NaN or infinite rate is refused. */
LG_API lg_status lg_decoder_read_frames(lg_decoder *decoder, uint64_t first, uint32_t count, double rate,
                                        lg_picture *pictures, lg_read_result *result);
/* ---- Reading a clip by byte ranges (a file on a server or in object storage, read in pieces) ----
 * A version 3 record holds its planes' streams interleaved in layers, so that a read at any rate needs
 * one contiguous range of each group's record, from its start: [record offset, offset + head + N(rate)),
 * N(rate) being the layer bytes the rate takes (the group's budget at that rate, about its luma pixels
 * x frames x rate / 8 bytes; at least its first layer, at most what the record holds). The trailer and the index (small: a few bytes per group)
 * say where each record lies and how large its head is, so a reader plans every range from them alone,
 * and a group it holds at one rate needs one more range (the continuation) to reach a higher one.
 * Versions 1 and 2 are read the same way, a group at a time: their planes follow each other, so any
 * rate takes the whole group (one range). */
typedef struct lg_range {
  uint64_t offset;
  uint64_t size;
} lg_range;
#define LG_TRAILER_BYTES 12 /* the file's last bytes, which point to its index (versions 2 and 3) */
/* The length of the file the decoder is fed by lg_decoder_feed_at, before the first range (the planned
 * ranges start with its last LG_TRAILER_BYTES). */
LG_API lg_status lg_decoder_set_file_size(lg_decoder *decoder, uint64_t size);
/* Bytes of the file at `offset`, in any order and in pieces of any size; bytes overlapping bytes already
 * held must equal them (else LG_ERROR_CORRUPT: "the file changed"). Bytes past the file size are
 * refused (LG_ERROR_INVALID_ARGUMENT). Not mixed with lg_decoder_feed on one decoder. The header, index
 * and each record's head are checked (CRC) once whole; a record's layers as each is whole. A group then
 * decodes at the rate its contiguous prefix from the record's start allows (lg_group_info: bytes_held,
 * rate_available), and lg_decoder_read_frames works as on a fed file. */
LG_API lg_status lg_decoder_feed_at(lg_decoder *decoder, uint64_t offset, const void *data, size_t size);
/* The ranges still missing (merged where adjacent, in file order) for groups first .. first + count - 1
 * (indices in this file, from 0) to be read at `rate` (bits per luma pixel, as lg_decoder_read_frames
 * takes it; LG_RATE_ALL: whole). While the trailer, header or index are not yet held, those are the
 * ranges given (call again once they are fed). Writes at most `capacity` ranges (ranges may be NULL when
 * capacity is 0); *needed gets how many there are. Bytes held are never asked for again, so planning a
 * higher rate after a lower one gives each group's continuation only. count 0: every group from first.
 * LG_ERROR_INVALID_ARGUMENT for groups the file does not hold or a rate refused by the reading rule. */
LG_API lg_status lg_decoder_plan_rate(lg_decoder *decoder, uint32_t first, uint32_t count, double rate,
                                      lg_range *ranges, size_t capacity, size_t *needed);
/* The same for a budget of layer bytes per group: budgets[i] for group first + i, the record's fields
 * not counted; at least the group's first layer is taken (every plane decodes from it), at most all
 * (versions 1 and 2: the whole group). count 0 is not allowed here. */
LG_API lg_status lg_decoder_plan_budgets(lg_decoder *decoder, uint32_t first, uint32_t count,
                                         const uint64_t *budgets, lg_range *ranges, size_t capacity,
                                         size_t *needed);
/* Bytes of group `index`'s record (its fields and layer table included) a read at `rate` needs in all,
 * held or not: what a player weighs against its throughput. Needs the index (versions 2 and 3) or the
 * header (version 1). */
LG_API lg_status lg_decoder_group_bytes(lg_decoder *decoder, uint32_t index, double rate, uint64_t *bytes);

/* Metadata pairs of the clip file, index from 0; *key and *value stay valid until the decoder is
 * destroyed. */
LG_API uint32_t lg_decoder_metadata_count(const lg_decoder *decoder);
LG_API lg_status lg_decoder_metadata(const lg_decoder *decoder, uint32_t index, const char **key,
                                     const char **value);

/* ---- Comparing frames ---- */
/* What a PSNR over several frames is (each frame's MSE over all its planes, weighting them by their
 * samples). */
typedef enum lg_psnr_summary {
  LG_PSNR_OF_MEAN = 0, /* the PSNR of the mean MSE over the frames (what LG_PSNR_CLIP targets) */
  LG_PSNR_MEAN = 1,    /* the mean of the frames' own PSNRs */
  LG_PSNR_WORST = 2    /* the lowest of the frames' own PSNRs (what LG_PSNR_EACH_FRAME targets) */
} lg_psnr_summary;
/* What an error-free frame (or clip) counts as, in dB; a frame's own PSNR never counts above it. */
#define LG_PSNR_ERROR_FREE 100.0
/* The PSNR in dB of `frames` frames, frame i's squared error summed over its samples (all planes) being
 * squared_errors[i], each frame holding frame_samples samples (all planes) of at most `peak`:
 * 10 log10(peak^2 / mse), an error-free mse counting as LG_PSNR_ERROR_FREE, summed up as `summary`
 * says. The one PSNR of clips the library, its encoder's PSNR target and its tools report. */
LG_API lg_status lg_psnr(const double *squared_errors, size_t frames, uint64_t frame_samples, double peak,
                         int32_t summary, double *psnr);
/* The mean squared error of each plane of frame `b` against frame `a` (both of the given shape) into
 * mse[0 .. planes - 1]. LG_ERROR_INVALID_ARGUMENT for a shape the encoder would refuse. */
LG_API lg_status lg_frame_mse(uint32_t width, uint32_t height, uint32_t depth, int32_t chroma, const lg_picture *a,
                              const lg_picture *b, double mse[3]);

/* ---- Whole-file operations ---- */
typedef struct lg_context lg_context;

LG_API lg_status lg_context_create(lg_context **context);
LG_API void lg_context_destroy(lg_context *context);
LG_API const char *lg_context_message(const lg_context *context);
LG_API lg_status lg_context_set_limits(lg_context *context, const lg_limits *limits);
LG_API lg_status lg_context_set_threads(lg_context *context, int threads);

/* The clip every group of which is brought down to `rate` (at most the clip's rate; as a float, as
 * lg_decoder_read_frames takes it), without decoding: decoding all of the cut gives the very frames
 * lg_decoder_read_frames gives from the input at `rate`. Each plane keeps the share of its group's
 * bytes it was coded with. So a clip coded by the uniform rule (mono, LG_ALLOCATION_UNIFORM or file
 * version 1) comes out byte for byte as an encode at `rate` writes it; a clip whose planes share the
 * bytes by distortion does not in general, as such an encode chooses the shares afresh for the lower
 * rate. A version 3 clip is cut by truncating each record to the bytes a read at `rate` takes (its
 * layer table cut to the layers kept, the last one partial): the cut is a prefix of each record, and a
 * read of it gives the frames a read of the input at `rate` gives. The output has the input's file
 * version. */
LG_API lg_status lg_clip_cut(lg_context *context, const void *clip, size_t size, double rate, lg_buffer *out);
/* Parts made with first_group/last_group, in any order, as one clip file (of the first part's version). */
LG_API lg_status lg_clip_join(lg_context *context, const void *const *parts, const size_t *sizes, size_t count,
                              lg_buffer *out);
/* lg_clip_join whose messages name each part by names[i] (names, or any of them, may be NULL: "part N"). */
LG_API lg_status lg_clip_join_named(lg_context *context, const void *const *parts, const size_t *sizes,
                                    const char *const *names, size_t count, lg_buffer *out);
/* Plane `plane` (0 Y, 1 U, 2 V) of group `number` (from 1, in the whole clip) as the plain compressed
 * file of one group of 16 frames. */
LG_API lg_status lg_clip_extract(lg_context *context, const void *clip, size_t size, uint32_t number, int plane,
                                 lg_buffer *out);

#ifdef __cplusplus
}
#endif

#endif
